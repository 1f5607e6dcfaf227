#include <span>
#include <stdexcept>
#include <string>
#include <optional>
#include <type_traits>
#include <utility>

#include "sample_forms.hpp"
#include "support/checks.hpp"
#include "mpi/rank_state.hpp"
#include <sphercoef/sphercoef_mpi.hpp>

namespace sphercoef::mpi {

namespace {

namespace engine = sphercoef::detail;
using detail::Call;
using detail::check_local_size;
using detail::collectively;
using detail::Operation;
using detail::Samples;
using engine::SampleForm;

// These names reach the error messages of the settings and the threads; RankEngine's kForward is a
// separate, boolean constant.
constexpr const char *kForward = "sphercoef::mpi::ForwardTransform";
constexpr const char *kInverse = "sphercoef::mpi::InverseTransform";

// A span argument of a transform: its name, its values and bytes, whether it
// holds samples (the rank's samples) or coefficients (its coefficients), and
// whether the call writes it.
struct SpanArgument {
    const char *name;
    const void *data;
    std::size_t size;
    std::size_t bytes;
    bool samples;
    bool written;
};

// The arguments of a call, in the order it takes them: at most two spans of
// samples and two of coefficients.
struct CallArguments {
    SpanArgument spans[4];
    int count = 0;

    template <class T>
    CallArguments &samples(const engine::CallSamples<T> &samples)
    {
        for (const engine::SpanArgument<T> &a : samples.arguments())
            spans[count++] = {a.name, a.data, a.size, a.bytes, true, !std::is_const_v<T>};
        return *this;
    }
    template <class T>
    CallArguments &coefficients(std::span<T> re, std::span<T> im)
    {
        constexpr bool written = !std::is_const_v<T>;
        spans[count++] = {"coefRe", re.data(), re.size(), re.size_bytes(), false, written};
        spans[count++] = {"coefIm", im.data(), im.size(), im.size_bytes(), false, written};
        return *this;
    }
};

// Collective: a call of `operation` on samples of `form`, agreed by every
// rank, its spans checked on every rank: each of the rank's samples or
// coefficients, and none that the call writes overlapping another.
void check_call(const char *where, const detail::RankState &s, Operation operation,
                SampleForm form, const CallArguments &arguments)
{
    const Distribution &d = s.distribution;
    collectively(d.communicator(),
                 [&] {
                     engine::DisjointArrays disjoint(where);
                     for (int i = 0; i < arguments.count; ++i) {
                         const SpanArgument &a = arguments.spans[i];
                         if (a.samples)
                             check_local_size(where, a.name, a.size, d.samples(d.rank()),
                                              "samples");
                         else
                             check_local_size(where, a.name, a.size, d.coefficients(d.rank()),
                                              "coefficients");
                         if (a.written)
                             disjoint.output(a.name, a.data, a.bytes);
                         else
                             disjoint.input(a.name, a.data, a.bytes);
                     }
                 },
                 {.where = where,
                  .operation = operation,
                  .samples = form == SampleForm::real ? Samples::real : Samples::complex,
                  .bw = d.bandwidth(),
                  .cutoff = s.settings.cutoff(),
                  .step = static_cast<int>(engine::engine_step(s.settings.legendre()))});
}

// Collective: a forward call on this rank, the samples of its rings in any
// form into its coefficients.
void analyse(const char *where, detail::RankState &s,
             const engine::CallSamples<const double> &samples, std::span<double> coefRe,
             std::span<double> coefIm)
{
    check_call(where, s, Operation::forward, samples.form,
               CallArguments().samples(samples).coefficients(coefRe, coefIm));
    s.engine_of<detail::AnalysisStep>().analyse(samples.grid(), coefRe.data(), coefIm.data());
}

// Collective: an inverse call on this rank, the samples of its rings in any
// form from its coefficients.
void synthesize(const char *where, detail::RankState &s, std::span<const double> coefRe,
                std::span<const double> coefIm, const engine::CallSamples<double> &samples)
{
    check_call(where, s, Operation::inverse, samples.form,
               CallArguments().coefficients(coefRe, coefIm).samples(samples));
    s.engine_of<detail::SynthesisStep>().synthesize(coefRe.data(), coefIm.data(), samples.grid());
}

// Collective: the settings of `options` on this rank, checked on every rank,
// with the same cutoff and Legendre option on all; `automatic` takes the
// sampled step where every rank would take it (its bandwidth within the
// limit of the rank's threads, the tables within the rank's budget), the
// step on the fly otherwise, so that every rank runs the same step.
TransformSettings agreed_settings(MPI_Comm comm, const char *where, int bw,
                                  const TransformOptions &options, bool forward)
{
    std::optional<TransformSettings> settings;
    // The work fills in the resolved cutoff and this rank's choice before
    // the ranks compare the call.
    Call call{.where = where,
              .operation = forward ? Operation::make_forward : Operation::make_inverse,
              .bw = bw,
              .legendre = static_cast<int>(options.legendre)};
    const bool everyRankTakesSampled = collectively(
        comm,
        [&] {
            settings.emplace(bw, options, where);
            call.cutoff = settings->cutoff();
            call.least = settings->legendre() == Legendre::sampled;
        },
        call);
    if (options.legendre == Legendre::automatic && !everyRankTakesSampled) {
        // This rank's choice of the step on the fly, with the checks passed.
        TransformOptions onTheFly = options;
        onTheFly.legendre = Legendre::on_the_fly;
        settings.emplace(bw, onTheFly, where);
    }
    return *settings;
}

}  // namespace

namespace detail {

RankState::RankState(MPI_Comm comm, int bw, const TransformOptions &options, const char *where,
                     bool forward)
    : distribution(comm, bw),
      settings(agreed_settings(distribution.communicator(), where, bw, options, forward))
{
    MPI_Comm own = distribution.communicator();
    collectively(
        own,
        [&] {
            if (forward)
                engine = std::make_unique<RankEngine<AnalysisStep>>(distribution, settings, where);
            else
                engine = std::make_unique<RankEngine<SynthesisStep>>(distribution, settings, where);
        },
        {.where = where, .operation = forward ? Operation::make_forward : Operation::make_inverse});
}

}  // namespace detail

// DistributedTransform

DistributedTransform::DistributedTransform(MPI_Comm comm, int bw, const TransformOptions &options,
                                           bool forward)
    : DistributedTransform(std::make_unique<detail::RankState>(
          comm, bw, options, forward ? kForward : kInverse, forward))
{
}
DistributedTransform::DistributedTransform(std::unique_ptr<detail::RankState> state)
    : TransformQueries(state->settings), state_(std::move(state))
{
}
DistributedTransform::DistributedTransform(DistributedTransform &&other) noexcept = default;
DistributedTransform &DistributedTransform::operator=(DistributedTransform &&other) noexcept =
    default;
DistributedTransform::~DistributedTransform() = default;

detail::RankState &DistributedTransform::state(const char *where)
{
    if (!state_) throw std::logic_error(std::string(where) + ": the object has been moved from");
    return *state_;
}

const Distribution &DistributedTransform::distribution() const
{
    if (!state_) throw std::logic_error("sphercoef::mpi: distribution() of a moved-from object");
    return state_->distribution;
}
std::size_t DistributedTransform::held_bytes() const noexcept { return state_->engine->bytes(); }
StageTimes DistributedTransform::stage_times() const noexcept
{
    return state_ ? state_->engine->times() : StageTimes{};
}

// ForwardTransform

ForwardTransform::ForwardTransform(MPI_Comm comm, int bw, const TransformOptions &options)
    : DistributedTransform(comm, bw, options, true)
{
}

void ForwardTransform::transform(std::span<const double> gridRe, std::span<const double> gridIm,
                                 std::span<double> coefRe, std::span<double> coefIm)
{
    constexpr const char *where = "sphercoef::mpi::ForwardTransform::transform";
    analyse(where, state(where), engine::CallSamples<const double>::split(gridRe, gridIm), coefRe,
            coefIm);
}

void ForwardTransform::transform(std::span<const std::complex<double>> grid,
                                 std::span<double> coefRe, std::span<double> coefIm)
{
    constexpr const char *where = "sphercoef::mpi::ForwardTransform::transform";
    analyse(where, state(where), engine::CallSamples<const double>::interleaved(grid), coefRe,
            coefIm);
}

void ForwardTransform::transform_real(std::span<const double> grid, std::span<double> coefRe,
                                      std::span<double> coefIm)
{
    constexpr const char *where = "sphercoef::mpi::ForwardTransform::transform_real";
    analyse(where, state(where), engine::CallSamples<const double>::real(grid), coefRe, coefIm);
}

// InverseTransform

InverseTransform::InverseTransform(MPI_Comm comm, int bw, const TransformOptions &options)
    : DistributedTransform(comm, bw, options, false)
{
}

void InverseTransform::transform(std::span<const double> coefRe, std::span<const double> coefIm,
                                 std::span<double> gridRe, std::span<double> gridIm)
{
    constexpr const char *where = "sphercoef::mpi::InverseTransform::transform";
    synthesize(where, state(where), coefRe, coefIm,
               engine::CallSamples<double>::split(gridRe, gridIm));
}

void InverseTransform::transform(std::span<const double> coefRe, std::span<const double> coefIm,
                                 std::span<std::complex<double>> grid)
{
    constexpr const char *where = "sphercoef::mpi::InverseTransform::transform";
    synthesize(where, state(where), coefRe, coefIm, engine::CallSamples<double>::interleaved(grid));
}

void InverseTransform::transform_real(std::span<const double> coefRe,
                                      std::span<const double> coefIm, std::span<double> grid)
{
    constexpr const char *where = "sphercoef::mpi::InverseTransform::transform_real";
    synthesize(where, state(where), coefRe, coefIm, engine::CallSamples<double>::real(grid));
}

}  // namespace sphercoef::mpi
