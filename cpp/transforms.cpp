/*
 * Checks the arrays of forward, inverse and adjoint calls and passes them to the engines that
 * compute. A public span overload wraps its samples in a CallSamples, fetches the object's state,
 * and gives both to one of four templates, which derive the field count k from the span lengths
 * before an engine sees bare pointers. Overloads that take or return a Coefficients make a check
 * of their own and then call a span overload. Forward and inverse objects mirror each other: each
 * owns the engine of its direction from construction and builds the opposite one at its first
 * adjoint call.
 */
#include <sphercoef/transforms.hpp>

#include <initializer_list>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

#include "support/checks.hpp"
#include "engine/engine.hpp"
#include "sample_forms.hpp"
#include "options.hpp"

namespace sphercoef {

namespace {

using detail::checked_state;
using detail::check_grid_span;

// The number of fields k >= 1 of a call of many fields: every span argument
// holds k times the values of one field's array, k taken from the first; and
// no span that the call writes overlaps another (DisjointArrays).
class FieldCount {
public:
    // Keeps `where` as a bare pointer, so the text has to outlive this object; the callers pass
    // string literals. The span that should set k goes first in the chain.
    FieldCount(const char *where, int bw) : where_(where), bw_(bw), arrays_(where) {}

    // The spans of k sample grids, (2bw)^2 samples each, of a call's form.
    template <class T>
    FieldCount &samples(const detail::CallSamples<T> &samples)
    {
        // Each span of the form is counted by itself, so separate real and imaginary arrays must
        // both hold k grids. The overlap check takes the extent in bytes, because a complex sample
        // is wider than a double.
        for (const detail::SpanArgument<T> &a : samples.arguments()) {
            count(a.name, a.size, detail::grid_doubles(bw_).as_int(), "(2bw)^2");
            // The element type tells the direction: const samples are read by the call and
            // registered as input, the others are written and registered as output. Registering a
            // written grid as input would let an overlap with another input pass.
            if constexpr (std::is_const_v<T>) arrays_.input(a.name, a.data, a.bytes);
            else arrays_.output(a.name, a.data, a.bytes);
        }
        return *this;
    }
    // Span `name` of k coefficient arrays, bw^2 values each.
    template <class T>
    FieldCount &coefficients(const char *name, std::span<T> values)
    {
        // Counting comes first, so a span of wrong length is reported as such before its overlap
        // with others is considered. At bw 4 a field takes 16 values here, against 64 samples in a
        // grid.
        count(name, values.size(), detail::coefficient_doubles(bw_).as_int(), "bw^2");
        arrays_.span(name, values);
        return *this;
    }

    // Is 0 until a span has been counted and at least 1 afterwards, since a span without a whole
    // field fails in count().
    int fields() const noexcept { return fields_; }

private:
    // Checks that `size` values are k >= 1 times `one` field's, k the first
    // span's.
    void count(const char *name, std::size_t size, int one, const char *formula)
    {
        // `one` has to be positive, as it divides below.
        const std::size_t per = static_cast<std::size_t>(one);
        const std::string expected = std::string(formula) + " = " + std::to_string(one);
        const std::string got = std::string(name) + " has " + std::to_string(size) + " values, ";
        // An empty span needs its own test, because 0 % per is 0 and would pass as k = 0. With per
        // = 64, 192 values give k = 3, while 100 leave a remainder of 36 and fail.
        if (size == 0 || size % per != 0)
            detail::fail(where_, got + "expected " + expected + " per field, for k >= 1 fields");
        const std::size_t k = size / per;
        // The engines take the number of fields as an int; this test, made while k is still a
        // size_t, keeps the cast below from changing its value.
        if (k > static_cast<std::size_t>(std::numeric_limits<int>::max()))
            detail::fail(where_, got + "more fields than an int counts");
        // As k is at least 1 here, a fields_ of 0 can only mean that no span has come before.
        // Later spans must agree with the first: at bw 4, a coefRe of 32 values sets k = 2, and a
        // coefIm of 16 then gives k = 1 and fails, though 16 is a whole field.
        if (fields_ == 0) {
            fields_ = static_cast<int>(k);
            first_ = name;
        } else if (k != static_cast<std::size_t>(fields_)) {
            detail::fail(where_, got + "expected " + expected + " per field for the k = " +
                                     std::to_string(fields_) + " fields that " + first_ +
                                     " holds");
        }
    }

    const char *where_;
    int bw_;
    // 0 stands for "no span counted yet".
    int fields_ = 0;
    // The span that set fields_, kept so that the message on a mismatch can name it.
    const char *first_ = "";
    // Gathers the spans of the whole chain: one FieldCount has to see samples and coefficients
    // alike, or an overlap between the two would go unnoticed.
    detail::DisjointArrays arrays_;
};

// The fields of a call from samples to coefficients (a forward transform,
// an inverse object's adjoint), every span checked.
int analysis_fields(const char *where, int bw, const detail::CallSamples<const double> &samples,
                    std::span<double> coefRe, std::span<double> coefIm)
{
    // The samples come first and so set k; when the lengths disagree, the message names the
    // coefficient span as the odd one.
    return FieldCount(where, bw)
        .samples(samples)
        .coefficients("coefRe", coefRe)
        .coefficients("coefIm", coefIm)
        .fields();
}

// The fields of a call from coefficients to samples (an inverse transform,
// a forward object's adjoint), every span checked.
int synthesis_fields(const char *where, int bw, std::span<const double> coefRe,
                     std::span<const double> coefIm, const detail::CallSamples<double> &samples)
{
    // Here coefRe sets k, and coefIm and the samples are measured against it: the inputs of the
    // call decide how many fields it writes.
    return FieldCount(where, bw)
        .coefficients("coefRe", coefRe)
        .coefficients("coefIm", coefIm)
        .samples(samples)
        .fields();
}

// A forward call on the object's state s: the samples of k fields in any
// form into their coefficients, every span checked first.
template <class State>
void analyse(const char *where, State &s, const detail::CallSamples<const double> &samples,
             std::span<double> coefRe, std::span<double> coefIm)
{
    // The lengths are lost once data() is taken, so this check is the last place where they can be
    // compared with the bandwidth. A call that fails here has written nothing.
    const int fields = analysis_fields(where, s.engine.bandwidth(), samples, coefRe, coefIm);
    s.engine.analyse(samples.grid(), coefRe.data(), coefIm.data(), fields);
}

// An inverse call on the object's state s: the samples of k fields in any
// form from their coefficients, every span checked first.
template <class State>
void synthesize(const char *where, State &s, std::span<const double> coefRe,
                std::span<const double> coefIm, const detail::CallSamples<double> &samples)
{
    const int fields = synthesis_fields(where, s.engine.bandwidth(), coefRe, coefIm, samples);
    s.engine.synthesize(coefRe.data(), coefIm.data(), samples.grid(), fields);
}

// The adjoint of an inverse object's synthesis on its state s: the samples
// of k fields in any form into coefficients, every span checked first.
template <class State>
void adjoint_of_synthesis(const char *where, State &s,
                          const detail::CallSamples<const double> &samples,
                          std::span<double> coefRe, std::span<double> coefIm)
{
    // Run before adjoint_engine(), so that a call with bad spans does not build the second engine.
    const int fields = analysis_fields(where, s.engine.bandwidth(), samples, coefRe, coefIm);
    s.adjoint_engine().adjoint_of_synthesis(samples.grid(), coefRe.data(), coefIm.data(), fields);
}

// The adjoint of a forward object's analysis on its state s: the weighted
// samples of k fields in any form from coefficients, every span checked
// first.
template <class State>
void adjoint_of_analysis(const char *where, State &s, std::span<const double> coefRe,
                         std::span<const double> coefIm, const detail::CallSamples<double> &samples)
{
    const int fields = synthesis_fields(where, s.engine.bandwidth(), coefRe, coefIm, samples);
    // The weights belong to the object's own forward engine, while the computation runs on the
    // inverse engine. Analysis weights the samples before it sums them, so its adjoint scales the
    // samples by the same weights after synthesis; adjoint_of_synthesis has no such factor to
    // pass.
    const double *ringScale = s.engine.sample_weights();
    s.adjoint_engine().adjoint_of_analysis(coefRe.data(), coefIm.data(), samples.grid(), fields,
                                           ringScale);
}

// Checks that coef has bandwidth bw.
void check_bandwidth_of(const char *where, const Coefficients &coef, int bw)
{
    // The span overloads cannot catch this mismatch, because they would take it for several
    // fields. A Coefficients of bandwidth 8 has 64 values per part, which an object of bw 4 counts
    // as 4 fields of 16, and a grid of 256 samples fits both readings.
    if (coef.bandwidth() != bw)
        detail::fail(where, "coef has bandwidth " + std::to_string(coef.bandwidth()) +
                                ", expected bw = " + std::to_string(bw));
}

// The coefficients of one field ((2bw)^2 samples in each of `grids`) that
// `fill` writes into a new Coefficients, the spans checked first.
template <class Fill>
Coefficients new_coefficients(const char *where, int bw,
                              std::initializer_list<std::pair<const char *, std::size_t>> grids,
                              Fill fill)
{
    // Only a single field is accepted, as the result has room for one: a grid of two fields would
    // otherwise fail later, in a message about coefRe, a span the user never passed. Checking
    // first also spares the allocation of a result that cannot be filled.
    for (const auto &[name, size] : grids) check_grid_span(where, name, size, bw);
    Coefficients coef(bw);
    fill(coef);
    return coef;
}

// What a forward or inverse object holds: its engine, made with the
// object's settings, and the other direction's engine that its adjoint
// runs, made by the first adjoint call.
template <class Engine, class AdjointEngine>
struct EngineState {
    Engine engine;
    // Null until adjoint_engine() is first called, so an object that never runs an adjoint does
    // not pay for a second engine.
    std::unique_ptr<AdjointEngine> adjoint;

    // Only the engine keeps the settings; adjoint_engine() reads them back from it.
    explicit EngineState(const TransformSettings &settings)
        : engine(settings.bandwidth(), settings.cutoff(), settings.threads(),
                 detail::engine_step(settings.legendre()))
    {
    }

    // The engine of the adjoint, of the same bandwidth, cutoff, threads and
    // step as `engine`.
    AdjointEngine &adjoint_engine()
    {
        // Made once and then reused. If the construction throws, `adjoint` stays null and the next
        // call tries again. No lock guards the test, so adjoint calls on one object have to come
        // one at a time.
        if (!adjoint)
            adjoint = std::make_unique<AdjointEngine>(engine.bandwidth(), engine.cutoff(),
                                                      engine.threads(), engine.step());
        return *adjoint;
    }

    std::size_t bytes() const noexcept
    {
        // The sum grows after the first adjoint call, when the second engine comes into being.
        return engine.bytes() + (adjoint ? adjoint->bytes() : 0);
    }
};

// The state of an object made with `settings`, FFTW's planner checked first
// (the engine makes its plans before its arrays).
template <class State>
std::unique_ptr<State> made_state(const TransformSettings &settings)
{
    detail::check_planner_headroom();
    return std::make_unique<State>(settings);
}

}  // namespace

// ForwardTransform

struct ForwardTransform::State : EngineState<detail::ForwardEngine, detail::InverseEngine> {
    using EngineState::EngineState;
};

// The other constructors that take a bandwidth all end here. The settings are only read during
// construction: the engine is built from them before this returns.
ForwardTransform::ForwardTransform(const TransformSettings &settings)
    : TransformQueries(settings), state_(made_state<State>(settings))
{
}

// The temporary TransformSettings lives until the delegated constructor has returned, so passing
// it by reference is enough.
ForwardTransform::ForwardTransform(int bw, const TransformOptions &options)
    : ForwardTransform(TransformSettings(bw, options, "ForwardTransform"))
{
}

// The cutoff defaults to the bandwidth; the next overload adds a thread count of 1, and the one
// after it turns the three numbers into options.
ForwardTransform::ForwardTransform(int bw) : ForwardTransform(bw, bw) {}

ForwardTransform::ForwardTransform(int bw, int cutoff) : ForwardTransform(bw, cutoff, 1) {}

ForwardTransform::ForwardTransform(int bw, int cutoff, int threads)
    : ForwardTransform(bw, detail::table_step_options("ForwardTransform", bw, cutoff, threads))
{
}

// The moves and the destructor are defaulted here, below the definition of State, because
// destroying a State through its owning pointer needs the complete type.
ForwardTransform::ForwardTransform(ForwardTransform &&) noexcept = default;
ForwardTransform &ForwardTransform::operator=(ForwardTransform &&) noexcept = default;
ForwardTransform::~ForwardTransform() = default;

std::size_t ForwardTransform::held_bytes() const noexcept { return state_->bytes(); }

// Calls that compute reach the engine through this check; `where` is the public method's name, for
// the error.
ForwardTransform::State &ForwardTransform::state(const char *where) { return checked_state(state_, where); }

void ForwardTransform::transform(std::span<const double> gridRe, std::span<const double> gridIm,
                                 std::span<double> coefRe, std::span<double> coefIm)
{
    const char *where = "ForwardTransform::transform";
    analyse(where, state(where), detail::CallSamples<const double>::split(gridRe, gridIm), coefRe,
            coefIm);
}

// Real samples still have complex coefficients in general, so both output spans are needed and
// checked.
void ForwardTransform::transform_real(std::span<const double> grid, std::span<double> coefRe,
                                      std::span<double> coefIm)
{
    const char *where = "ForwardTransform::transform_real";
    analyse(where, state(where), detail::CallSamples<const double>::real(grid), coefRe, coefIm);
}

void ForwardTransform::transform(std::span<const std::complex<double>> grid,
                                 std::span<double> coefRe, std::span<double> coefIm)
{
    const char *where = "ForwardTransform::transform";
    analyse(where, state(where), detail::CallSamples<const double>::interleaved(grid), coefRe,
            coefIm);
}

Coefficients ForwardTransform::transform(std::span<const double> gridRe,
                                         std::span<const double> gridIm)
{
    const char *where = "ForwardTransform::transform";
    // The grid sizes are checked here for one field, and the span overload called by the lambda
    // then checks all spans again, with k = 1.
    return new_coefficients(where, state(where).engine.bandwidth(),
                            {{"gridRe", gridRe.size()}, {"gridIm", gridIm.size()}},
                            [&](Coefficients &coef) { transform(gridRe, gridIm, coef.re(), coef.im()); });
}

Coefficients ForwardTransform::transform_real(std::span<const double> grid)
{
    const char *where = "ForwardTransform::transform_real";
    return new_coefficients(where, state(where).engine.bandwidth(), {{"grid", grid.size()}},
                            [&](Coefficients &coef) { transform_real(grid, coef.re(), coef.im()); });
}

void ForwardTransform::adjoint(std::span<const double> coefRe, std::span<const double> coefIm,
                               std::span<double> gridRe, std::span<double> gridIm)
{
    const char *where = "ForwardTransform::adjoint";
    // An adjoint of the forward transform takes coefficients to samples, so its spans are checked
    // as those of a synthesis.
    adjoint_of_analysis(where, state(where), coefRe, coefIm,
                        detail::CallSamples<double>::split(gridRe, gridIm));
}

void ForwardTransform::adjoint(std::span<const double> coefRe, std::span<const double> coefIm,
                               std::span<std::complex<double>> grid)
{
    const char *where = "ForwardTransform::adjoint";
    adjoint_of_analysis(where, state(where), coefRe, coefIm,
                        detail::CallSamples<double>::interleaved(grid));
}

void ForwardTransform::adjoint_real(std::span<const double> coefRe,
                                    std::span<const double> coefIm, std::span<double> grid)
{
    const char *where = "ForwardTransform::adjoint_real";
    adjoint_of_analysis(where, state(where), coefRe, coefIm, detail::CallSamples<double>::real(grid));
}

void ForwardTransform::adjoint(const Coefficients &coef, std::span<double> gridRe,
                               std::span<double> gridIm)
{
    // After this check coef counts as exactly one field, so the span overload accepts only grids
    // of (2bw)^2 samples.
    check_bandwidth_of("ForwardTransform::adjoint", coef,
                       state("ForwardTransform::adjoint").engine.bandwidth());
    adjoint(coef.re(), coef.im(), gridRe, gridIm);
}

void ForwardTransform::adjoint_real(const Coefficients &coef, std::span<double> grid)
{
    check_bandwidth_of("ForwardTransform::adjoint_real", coef,
                       state("ForwardTransform::adjoint_real").engine.bandwidth());
    adjoint_real(coef.re(), coef.im(), grid);
}

// InverseTransform

struct InverseTransform::State : EngineState<detail::InverseEngine, detail::ForwardEngine> {
    using EngineState::EngineState;
};

// Mirrors the forward constructor; the State above swaps the two engine types, so the inverse
// engine is built now and the forward one by the first adjoint call.
InverseTransform::InverseTransform(const TransformSettings &settings)
    : TransformQueries(settings), state_(made_state<State>(settings))
{
}

InverseTransform::InverseTransform(int bw, const TransformOptions &options)
    : InverseTransform(TransformSettings(bw, options, "InverseTransform"))
{
}

InverseTransform::InverseTransform(int bw) : InverseTransform(bw, bw) {}

InverseTransform::InverseTransform(int bw, int cutoff) : InverseTransform(bw, cutoff, 1) {}

InverseTransform::InverseTransform(int bw, int cutoff, int threads)
    : InverseTransform(bw, detail::table_step_options("InverseTransform", bw, cutoff, threads))
{
}

InverseTransform::InverseTransform(InverseTransform &&) noexcept = default;
InverseTransform &InverseTransform::operator=(InverseTransform &&) noexcept = default;
InverseTransform::~InverseTransform() = default;

std::size_t InverseTransform::held_bytes() const noexcept { return state_->bytes(); }

InverseTransform::State &InverseTransform::state(const char *where) { return checked_state(state_, where); }

void InverseTransform::transform(std::span<const double> coefRe, std::span<const double> coefIm,
                                 std::span<double> gridRe, std::span<double> gridIm)
{
    const char *where = "InverseTransform::transform";
    synthesize(where, state(where), coefRe, coefIm,
               detail::CallSamples<double>::split(gridRe, gridIm));
}

void InverseTransform::transform(std::span<const double> coefRe, std::span<const double> coefIm,
                                 std::span<std::complex<double>> grid)
{
    const char *where = "InverseTransform::transform";
    synthesize(where, state(where), coefRe, coefIm,
               detail::CallSamples<double>::interleaved(grid));
}

void InverseTransform::transform_real(std::span<const double> coefRe,
                                      std::span<const double> coefIm, std::span<double> grid)
{
    const char *where = "InverseTransform::transform_real";
    synthesize(where, state(where), coefRe, coefIm, detail::CallSamples<double>::real(grid));
}

void InverseTransform::transform(const Coefficients &coef, std::span<double> gridRe,
                                 std::span<double> gridIm)
{
    // Must come before the span overload, which would read a larger coef as several fields.
    check_bandwidth_of("InverseTransform::transform", coef,
                       state("InverseTransform::transform").engine.bandwidth());
    transform(coef.re(), coef.im(), gridRe, gridIm);
}

void InverseTransform::transform_real(const Coefficients &coef, std::span<double> grid)
{
    check_bandwidth_of("InverseTransform::transform_real", coef,
                       state("InverseTransform::transform_real").engine.bandwidth());
    transform_real(coef.re(), coef.im(), grid);
}

void InverseTransform::adjoint(std::span<const double> gridRe, std::span<const double> gridIm,
                               std::span<double> coefRe, std::span<double> coefIm)
{
    const char *where = "InverseTransform::adjoint";
    // This is the transpose of the synthesis and not its inverse: no sample weights are applied,
    // so feeding it the output of transform() does not in general give the coefficients back.
    adjoint_of_synthesis(where, state(where), detail::CallSamples<const double>::split(gridRe, gridIm),
                         coefRe, coefIm);
}

void InverseTransform::adjoint_real(std::span<const double> grid, std::span<double> coefRe,
                                    std::span<double> coefIm)
{
    const char *where = "InverseTransform::adjoint_real";
    adjoint_of_synthesis(where, state(where), detail::CallSamples<const double>::real(grid), coefRe,
                         coefIm);
}

void InverseTransform::adjoint(std::span<const std::complex<double>> grid,
                               std::span<double> coefRe, std::span<double> coefIm)
{
    const char *where = "InverseTransform::adjoint";
    adjoint_of_synthesis(where, state(where), detail::CallSamples<const double>::interleaved(grid),
                         coefRe, coefIm);
}

Coefficients InverseTransform::adjoint(std::span<const double> gridRe,
                                       std::span<const double> gridIm)
{
    const char *where = "InverseTransform::adjoint";
    return new_coefficients(where, state(where).engine.bandwidth(),
                            {{"gridRe", gridRe.size()}, {"gridIm", gridIm.size()}},
                            [&](Coefficients &coef) { adjoint(gridRe, gridIm, coef.re(), coef.im()); });
}

Coefficients InverseTransform::adjoint_real(std::span<const double> grid)
{
    const char *where = "InverseTransform::adjoint_real";
    // The lambda picks the span overload by its three arguments; that overload does the work and
    // writes straight into the new object's arrays.
    return new_coefficients(where, state(where).engine.bandwidth(), {{"grid", grid.size()}},
                            [&](Coefficients &coef) { adjoint_real(grid, coef.re(), coef.im()); });
}

}  // namespace sphercoef
