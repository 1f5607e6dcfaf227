#include <stdexcept>
#include <string>
#include <utility>

#include "mpi/rank_state.hpp"
#include "mpi/sphercoef_mpi.hpp"

namespace sphercoef::mpi {

namespace {

namespace engine = sphercoef::detail;
using detail::check_local_size;
using detail::collectively;
using engine::SampleForm;

constexpr const char *kForward = "sphercoef::mpi::ForwardTransform";
constexpr const char *kInverse = "sphercoef::mpi::InverseTransform";

// The state of an object, or std::logic_error when it has been moved from.
template <class State>
State &checked(const std::unique_ptr<State> &state, const char *where)
{
    if (!state) throw std::logic_error(std::string(where) + ": the object has been moved from");
    return *state;
}

// Collective: the sample spans (the rank's samples each) and coefficient
// spans (its coefficients each) of a call, checked on every rank.
struct CallSpans {
    const char *where;
    const Distribution &d;

    void check(std::initializer_list<std::pair<const char *, std::size_t>> samples,
               std::initializer_list<std::pair<const char *, std::size_t>> coefficients) const
    {
        collectively(d.communicator(), [&] {
            for (const auto &[name, size] : samples)
                check_local_size(where, name, size, d.samples(d.rank()), "samples");
            for (const auto &[name, size] : coefficients)
                check_local_size(where, name, size, d.coefficients(d.rank()), "coefficients");
        });
    }
};

}  // namespace

namespace detail {

void check_local_size(const char *where, const char *name, std::size_t size,
                      std::int64_t expected, const char *what)
{
    if (size == static_cast<std::size_t>(expected)) return;
    throw std::invalid_argument(std::string(where) + ": " + name + " has " + std::to_string(size) +
                                " values, expected " + std::to_string(expected) + " (this rank's " +
                                what + ")");
}

}  // namespace detail

// ForwardTransform

struct ForwardTransform::State : detail::RankState<detail::AnalysisStep> {
    using RankState::RankState;
};

ForwardTransform::ForwardTransform(MPI_Comm comm, int bw, const TransformOptions &options)
    : state_(std::make_unique<State>(comm, bw, options, kForward))
{
}
ForwardTransform::ForwardTransform(ForwardTransform &&other) noexcept = default;
ForwardTransform &ForwardTransform::operator=(ForwardTransform &&other) noexcept = default;
ForwardTransform::~ForwardTransform() = default;

ForwardTransform::State &ForwardTransform::state(const char *where) { return checked(state_, where); }

const Distribution &ForwardTransform::distribution() const
{
    return checked(state_, kForward).distribution;
}
int ForwardTransform::bandwidth() const noexcept { return state_ ? state_->distribution.bandwidth() : 0; }
int ForwardTransform::cutoff() const noexcept { return state_ ? state_->engine->cutoff() : 0; }
int ForwardTransform::threads() const noexcept { return state_ ? state_->engine->threads() : 0; }
Legendre ForwardTransform::legendre() const noexcept
{
    return state_ ? engine::legendre_of(state_->engine->step()) : Legendre::automatic;
}
std::size_t ForwardTransform::bytes() const noexcept { return state_ ? state_->engine->bytes() : 0; }
StageTimes ForwardTransform::stage_times() const noexcept
{
    return state_ ? state_->engine->times() : StageTimes{};
}

void ForwardTransform::transform(std::span<const double> gridRe, std::span<const double> gridIm,
                                 std::span<double> coefRe, std::span<double> coefIm)
{
    constexpr const char *where = "sphercoef::mpi::ForwardTransform::transform";
    State &s = state(where);
    CallSpans{where, s.distribution}.check({{"gridRe", gridRe.size()}, {"gridIm", gridIm.size()}},
                                           {{"coefRe", coefRe.size()}, {"coefIm", coefIm.size()}});
    s.engine->analyse({SampleForm::split, gridRe.data(), gridIm.data()}, coefRe.data(),
                      coefIm.data());
}

void ForwardTransform::transform_real(std::span<const double> grid, std::span<double> coefRe,
                                      std::span<double> coefIm)
{
    constexpr const char *where = "sphercoef::mpi::ForwardTransform::transform_real";
    State &s = state(where);
    CallSpans{where, s.distribution}.check({{"grid", grid.size()}},
                                           {{"coefRe", coefRe.size()}, {"coefIm", coefIm.size()}});
    s.engine->analyse({SampleForm::real, grid.data()}, coefRe.data(), coefIm.data());
}

// InverseTransform

struct InverseTransform::State : detail::RankState<detail::SynthesisStep> {
    using RankState::RankState;
};

InverseTransform::InverseTransform(MPI_Comm comm, int bw, const TransformOptions &options)
    : state_(std::make_unique<State>(comm, bw, options, kInverse))
{
}
InverseTransform::InverseTransform(InverseTransform &&other) noexcept = default;
InverseTransform &InverseTransform::operator=(InverseTransform &&other) noexcept = default;
InverseTransform::~InverseTransform() = default;

InverseTransform::State &InverseTransform::state(const char *where) { return checked(state_, where); }

const Distribution &InverseTransform::distribution() const
{
    return checked(state_, kInverse).distribution;
}
int InverseTransform::bandwidth() const noexcept { return state_ ? state_->distribution.bandwidth() : 0; }
int InverseTransform::cutoff() const noexcept { return state_ ? state_->engine->cutoff() : 0; }
int InverseTransform::threads() const noexcept { return state_ ? state_->engine->threads() : 0; }
Legendre InverseTransform::legendre() const noexcept
{
    return state_ ? engine::legendre_of(state_->engine->step()) : Legendre::automatic;
}
std::size_t InverseTransform::bytes() const noexcept { return state_ ? state_->engine->bytes() : 0; }
StageTimes InverseTransform::stage_times() const noexcept
{
    return state_ ? state_->engine->times() : StageTimes{};
}

void InverseTransform::transform(std::span<const double> coefRe, std::span<const double> coefIm,
                                 std::span<double> gridRe, std::span<double> gridIm)
{
    constexpr const char *where = "sphercoef::mpi::InverseTransform::transform";
    State &s = state(where);
    CallSpans{where, s.distribution}.check({{"gridRe", gridRe.size()}, {"gridIm", gridIm.size()}},
                                           {{"coefRe", coefRe.size()}, {"coefIm", coefIm.size()}});
    s.engine->synthesize(coefRe.data(), coefIm.data(),
                         {SampleForm::split, gridRe.data(), gridIm.data()});
}

void InverseTransform::transform_real(std::span<const double> coefRe,
                                      std::span<const double> coefIm, std::span<double> grid)
{
    constexpr const char *where = "sphercoef::mpi::InverseTransform::transform_real";
    State &s = state(where);
    CallSpans{where, s.distribution}.check({{"grid", grid.size()}},
                                           {{"coefRe", coefRe.size()}, {"coefIm", coefIm.size()}});
    s.engine->synthesize(coefRe.data(), coefIm.data(), {SampleForm::real, grid.data()});
}

}  // namespace sphercoef::mpi
