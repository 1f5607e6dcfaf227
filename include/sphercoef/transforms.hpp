/// @file
/// Transform objects of the C++ interface: `sphercoef::ForwardTransform`
/// (samples to coefficients), `sphercoef::InverseTransform` (coefficients
/// to samples) and `sphercoef::Convolution` (samples of a function and of a
/// zonal filter to the samples of their convolution).
///
/// An object is made once for a bandwidth bw and owns everything its
/// transform needs (tables, weights, FFTW plans, scratch); it then serves any
/// number of calls.  Grids are the (2bw)^2 samples of the equiangular grid:
/// sample (j, k) at j*2bw + k, colatitude theta_j = (2j+1) pi / (4bw),
/// longitude phi_k = 2 pi k / (2bw).  Coefficients are bw^2 values in the
/// layout of coefficients.hpp.  Real and imaginary parts always sit in
/// separate arrays; outputs must not overlap each other or the inputs (the
/// call throws std::invalid_argument naming both), inputs may.
///
/// Options: a forward or inverse object is made from the bandwidth and a
/// `TransformOptions`, e.g. `ForwardTransform f(bw, {.threads = 8,
/// .legendre = Legendre::on_the_fly})`; the constructors of (bw), (bw,
/// cutoff) and (bw, cutoff, threads) remain, as the options with
/// `legendre = Legendre::tables` and no memory budget.  Write
/// `ForwardTransform(bw, TransformOptions{})` for all the defaults: a bare
/// `{}` picks the (bw, cutoff) constructor with cutoff 0.  The options are
/// checked and resolved once into a `TransformSettings`, from which a
/// forward and an inverse object can both be made
/// (`TransformSettings s(bw, options); ForwardTransform f(s); InverseTransform
/// i(s);`); an object's queries (TransformQueries) answer those settings.
///
/// Many fields: the transform and transform_real calls of ForwardTransform
/// and InverseTransform that take spans also take k >= 1 fields at once, one
/// after another in every span, each in the layout of a single field: field
/// f's samples at f (2bw)^2 of each sample array (f 2 (2bw)^2 doubles of an
/// interleaved one), its coefficients at f bw^2.  k is the common multiple
/// of the spans: each holds k times one field's values, or the call throws
/// std::invalid_argument naming the first span that is not a whole multiple
/// or that disagrees with the first span's k.  The results are those of k
/// calls of one field each, to the bit.  The fields go through the transform
/// in groups of up to 8, each step for all of a group at once (the step on
/// the fly runs its recurrence once for the whole group, its analysis for
/// three fields or more); a group needs a
/// Fourier grid per field, 16 (2bw)^2 bytes (268 MB at bw 2048), made at the
/// first call of that many fields, then kept and counted in bytes().  The
/// overloads that return or take a Coefficients are of one field.
///
/// Errors: a bad bandwidth, cutoff or option, a span of the wrong size, spans
/// that overlap, or a size that exceeds an int throws std::invalid_argument
/// naming the argument or the option's field; a failed allocation throws
/// std::bad_alloc; a thread that cannot be started (the threads are started
/// by the first call whose work takes them) throws std::system_error naming
/// the thread and the count; calling a transform on a moved-from object
/// throws std::logic_error.  The outputs are untouched when a call throws.
///
/// Threads: one caller at a time, as with the standard containers: an object
/// computes in its own scratch and must not be used by two threads at once
/// (the C plans and Python's Transform serialise their calls themselves);
/// distinct objects may be made, used and destroyed on different threads at
/// once (see owners.hpp for FFTW's planner).  A forward or inverse transform
/// may itself compute on several threads, its `threads` argument: it shares
/// the work of every call among as many of them as that work pays for,
/// starting each thread when a call first needs it, and hands them back
/// when it is destroyed (the process keeps up to one idle thread per core
/// for the objects it makes later).  Results do not depend on the thread
/// count, to the last bit.
///
/// Adjoints: with Y the inverse transform (coefficients to samples) and W
/// the diagonal of the sample weights W_j = w_j 2 pi / (2bw) (w_j the
/// quadrature weight of ring j in cos theta, summing to 2), the forward
/// transform is A = Y^H W.  InverseTransform::adjoint computes Y^H
/// (samples to coefficients, no weights: c(l, m) = sum_{j,k} s(j, k)
/// conj(Y_l^m(theta_j, phi_k))) and ForwardTransform::adjoint computes
/// A^H = W Y (coefficients to samples, each ring scaled by W_j), so that
/// <Y a, s> = <a, Y^H s> and <A s, a> = <s, A^H a> for the inner products
/// <s, t> = sum_{j,k} conj(s(j, k)) t(j, k) and <a, b> = sum_{l,m}
/// conj(a(l, m)) b(l, m).  The real forms are adjoint for the real inner
/// products: sum_{j,k} s(j, k) t(j, k) on samples and, on the coefficients of
/// real functions, sum_l Re(conj(a(l, 0)) b(l, 0)) + 2 sum_{l, m>0}
/// Re(conj(a(l, m)) b(l, m)).  An object makes what its adjoint needs (the
/// other direction's plans, Legendre step and workspaces, of the same
/// cutoff, threads and step) at its first adjoint call, and counts it in
/// bytes() from then on (the table step's tables, shared with the object's
/// own, a second time); the adjoints take k fields, are checked and throw
/// as the transforms, and their results do not depend on the thread count.
///
/// Accuracy: the forward and inverse transforms work with the nearest
/// doubles to pi and 1/sqrt(2) and with cosine-series tables of the
/// functions themselves, where the kit's functions (FST_semi_memo,
/// InvFST_semi_memo) keep their 15-digit constants; both agree to about
/// 1e-15 * bw relative, and these objects are the closer to the exact
/// transform (about 1.5e-13 of the largest coefficient at bw 512).
#ifndef SPHERCOEF_TRANSFORMS_HPP
#define SPHERCOEF_TRANSFORMS_HPP

#include <complex>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "coefficients.hpp"

namespace sphercoef {

/// The Legendre step of a forward or inverse object.  `tables`: the
/// functions' cosine-series tables, made when the object is made (some
/// bw^3/6 doubles, shared by the forward and inverse objects of one
/// bandwidth and cutoff that live at the same time); the fastest steady
/// state at most bandwidths, paid for by set-up time and memory.
/// `on_the_fly`: the functions computed by their recurrence as each
/// transform runs; no tables, little set-up.  `sampled`: the functions at
/// the rings of every order, computed when the object is made and summed
/// without recurrence (about bw^3/2 doubles a direction: for small
/// bandwidths, up to 1400).  `automatic`: `sampled` up to a measured
/// bandwidth where its tables fit the memory budget, `on_the_fly` beyond (the
/// rule and its measured crossovers are in the guide).  An object's
/// legendre() names the step it runs, never `automatic`.
enum class Legendre { automatic, tables, on_the_fly, sampled };

/// The options of a forward or inverse object; each field's default is the
/// one a caller who never sets it gets.
struct TransformOptions {
    /// Orders with |m| below the cutoff by the seminaive algorithm, the
    /// others by the naive one; 0 <= cutoff <= bw, or -1 for bw (the fastest).
    int cutoff = -1;
    /// Threads the transforms compute on (the caller's among them), 0 to
    /// 1024; 0 means one per core (std::thread::hardware_concurrency()).
    int threads = 1;
    /// The Legendre step.
    Legendre legendre = Legendre::automatic;
    /// The bytes the tables may take; 0 means a quarter of the physical
    /// memory.  `automatic` takes the sampled tables only when they fit;
    /// `tables` and `sampled` refuse (std::invalid_argument naming
    /// memory_budget) when theirs do not.  The tables' size is that of the
    /// full set, whether or not another object already holds it.
    std::size_t memory_budget = 0;
};

/// The most threads an object computes on: TransformOptions::threads lies
/// in 0..max_threads.
inline constexpr int max_threads = 1024;

/// The fields a transform takes at once (see Many fields above): a binding
/// that hands a call's fields over in groups hands at most this many.
inline constexpr int fields_at_once = 8;

/// The names by which an interface's callers know the Legendre steps, for
/// the messages of the checks of TransformSettings: "Legendre::on_the_fly"
/// in C++, the enum's constants in C, the strings in Python.
struct LegendreNames {
    const char *automatic;   ///< The name of Legendre::automatic.
    const char *tables;      ///< The name of Legendre::tables.
    const char *on_the_fly;  ///< The name of Legendre::on_the_fly.
    const char *sampled;     ///< The name of Legendre::sampled.
};

/// The names of the C++ interface, "Legendre::automatic" and so on.
inline constexpr LegendreNames cpp_legendre_names = {
    "Legendre::automatic", "Legendre::tables", "Legendre::on_the_fly", "Legendre::sampled"};

/// The settings an object runs: the options of bandwidth bw checked and
/// resolved once (the cutoff -1 made bw, the threads 0 made the cores, the
/// step `automatic` decided), so that a forward and an inverse object made
/// from one value run the same step and share its tables.  A binding that
/// makes both objects of a bandwidth resolves its options here, once, with
/// its own names in the messages; ForwardTransform(bw, options) does the
/// same with the names of the C++ interface.
class TransformSettings {
public:
    /// Checks every field of `options` for bandwidth bw (and the sizes of
    /// bw) and resolves them.  Throws std::invalid_argument "<where>: <field>
    /// ..." naming bw or the field (cutoff, threads, legendre or
    /// memory_budget), the steps called by `names`.
    TransformSettings(int bw, const TransformOptions &options,
                      const char *where = "TransformSettings",
                      const LegendreNames &names = cpp_legendre_names);

    /// The bandwidth bw, at least 1.
    int bandwidth() const noexcept { return bw_; }
    /// The cutoff, 0..bw.
    int cutoff() const noexcept { return resolved_.cutoff; }
    /// The threads, 1..max_threads.
    int threads() const noexcept { return resolved_.threads; }
    /// The step, tables, on_the_fly or sampled; never automatic.
    Legendre legendre() const noexcept { return resolved_.legendre; }
    /// The options as resolved: every field as the accessors above give it,
    /// memory_budget as asked.
    const TransformOptions &options() const noexcept { return resolved_; }

private:
    int bw_;
    TransformOptions resolved_;
};

/// What a forward or inverse object (single process or distributed) answers
/// about itself, from the settings it was made with; a moved-from object
/// answers 0, and automatic for legendre().
class TransformQueries {
public:
    /// The bandwidth bw; 0 for a moved-from object.
    int bandwidth() const noexcept { return settings_ ? settings_->bandwidth() : 0; }
    /// The cutoff; 0 for a moved-from object.
    int cutoff() const noexcept { return settings_ ? settings_->cutoff() : 0; }
    /// The number of threads the transforms compute on (a distributed
    /// object's: this rank's); 0 for a moved-from object.
    int threads() const noexcept { return settings_ ? settings_->threads() : 0; }
    /// The Legendre step the object runs (every rank of a distributed one),
    /// tables, on_the_fly or sampled (for `automatic`, the one it chose);
    /// automatic for a moved-from object.
    Legendre legendre() const noexcept
    {
        return settings_ ? settings_->legendre() : Legendre::automatic;
    }
    /// The bytes the object holds (a distributed object: this rank), as
    /// each object's documentation counts them; 0 for a moved-from object.
    std::size_t bytes() const noexcept { return settings_ ? held_bytes() : 0; }

protected:
    /// The queries of an object made with `settings`.
    explicit TransformQueries(const TransformSettings &settings) : settings_(settings) {}
    /// Takes the other's settings; the other then answers as moved from.
    TransformQueries(TransformQueries &&other) noexcept
        : settings_(std::exchange(other.settings_, std::nullopt))
    {
    }
    /// Takes the other's settings; the other then answers as moved from.
    TransformQueries &operator=(TransformQueries &&other) noexcept
    {
        settings_ = std::exchange(other.settings_, std::nullopt);
        return *this;
    }
    ~TransformQueries() = default;

private:
    /// The bytes of an object that has not been moved from.
    virtual std::size_t held_bytes() const noexcept = 0;

    std::optional<TransformSettings> settings_;
};

/// The forward spherical transform of bandwidth bw: the bw^2 coefficients of
/// a function from its samples, exact for functions of bandwidth bw.  Orders
/// with |m| below the cutoff are analysed by the seminaive algorithm, the
/// others by the naive one (same results to floating-point error; cutoff = bw
/// is the fastest).  One caller at a time: calls from two threads at once on
/// one object are not allowed.  Its queries (bandwidth, cutoff, threads,
/// legendre, bytes) are those of TransformQueries; bytes() counts its
/// arrays, workspaces and tables, a table set shared with other objects in
/// full for each, and the Fourier grids of the largest group of fields a
/// call has needed.
class ForwardTransform : public TransformQueries {
public:
    /// A transform with settings resolved before (TransformSettings).
    /// Throws std::bad_alloc when memory runs out, and std::system_error
    /// naming the thread and the count when a thread cannot be started.
    explicit ForwardTransform(const TransformSettings &settings);
    /// A transform with the given options.  Throws std::invalid_argument
    /// when bw < 1, the sizes exceed an int or a field of `options` is out
    /// of range (naming the field: cutoff, threads, legendre or
    /// memory_budget), std::bad_alloc when memory runs out, and
    /// std::system_error naming the thread and the count when a thread
    /// cannot be started.
    ForwardTransform(int bw, const TransformOptions &options);
    /// A transform with cutoff = bw and the table step.  Throws
    /// std::invalid_argument when bw < 1 or the sizes exceed an int,
    /// std::bad_alloc when memory runs out.
    explicit ForwardTransform(int bw);
    /// A transform with the given cutoff, 0 <= cutoff <= bw, and the table
    /// step.  Throws as above, and std::invalid_argument for a cutoff out of
    /// range.
    ForwardTransform(int bw, int cutoff);
    /// A transform with the table step that computes on up to `threads`
    /// threads (the caller's among them; each step wakes as many as its work
    /// pays for); 0 means one per core (std::thread::hardware_concurrency()).
    /// Throws as ForwardTransform(bw, cutoff), std::invalid_argument when
    /// threads < 0 or threads > 1024, and std::system_error naming the
    /// thread and the count when a thread cannot be started.
    ForwardTransform(int bw, int cutoff, int threads);
    /// Takes the other's state; the other may then only be destroyed or
    /// assigned to.
    ForwardTransform(ForwardTransform &&other) noexcept;
    /// Releases this state and takes the other's.
    ForwardTransform &operator=(ForwardTransform &&other) noexcept;
    ForwardTransform(const ForwardTransform &) = delete;
    ForwardTransform &operator=(const ForwardTransform &) = delete;
    ~ForwardTransform();

    /// Coefficients of complex samples gridRe + i gridIm ((2bw)^2 each) into
    /// coefRe, coefIm (bw^2 each), as FST_semi_memo with realData = 0; or of
    /// k fields, k (2bw)^2 samples and k bw^2 coefficients each (see Many
    /// fields above).
    void transform(std::span<const double> gridRe, std::span<const double> gridIm,
                   std::span<double> coefRe, std::span<double> coefIm);
    /// Coefficients of real samples grid ((2bw)^2) into coefRe, coefIm (bw^2
    /// each); the negative orders follow from c(l, -m) = (-1)^m conj(c(l, m)).
    /// Or of k fields, k (2bw)^2 samples and k bw^2 coefficients each.
    void transform_real(std::span<const double> grid, std::span<double> coefRe,
                        std::span<double> coefIm);
    /// Coefficients of complex samples given as one array of (2bw)^2
    /// std::complex<double> (real and imaginary parts interleaved) into
    /// coefRe, coefIm (bw^2 each); the same results as the split form.  Or of
    /// k fields, k (2bw)^2 samples and k bw^2 coefficients each.
    void transform(std::span<const std::complex<double>> grid, std::span<double> coefRe,
                   std::span<double> coefIm);
    /// As transform(gridRe, gridIm, coefRe, coefIm) of one field ((2bw)^2
    /// samples each), into a new Coefficients.
    Coefficients transform(std::span<const double> gridRe, std::span<const double> gridIm);
    /// As transform_real(grid, coefRe, coefIm) of one field ((2bw)^2
    /// samples), into a new Coefficients.
    Coefficients transform_real(std::span<const double> grid);

    /// The adjoint of this analysis, (Y^H W)^H = W Y (see Adjoints above):
    /// the samples of the coefficients coefRe, coefIm (bw^2 each), ring j
    /// scaled by its sample weight W_j, into gridRe, gridIm ((2bw)^2 each);
    /// or of k fields.  Checked as InverseTransform::transform.
    void adjoint(std::span<const double> coefRe, std::span<const double> coefIm,
                 std::span<double> gridRe, std::span<double> gridIm);
    /// As adjoint(coefRe, coefIm, gridRe, gridIm) into one array of (2bw)^2
    /// std::complex<double>; or of k fields.
    void adjoint(std::span<const double> coefRe, std::span<const double> coefIm,
                 std::span<std::complex<double>> grid);
    /// The adjoint of transform_real for the real inner products: the real
    /// samples grid ((2bw)^2) W Y c of the coefficients of a real function,
    /// which reads what InverseTransform::transform_real reads (orders m >= 0,
    /// not the imaginary parts of order 0); or of k fields.
    void adjoint_real(std::span<const double> coefRe, std::span<const double> coefIm,
                      std::span<double> grid);
    /// As adjoint(coef.re(), coef.im(), gridRe, gridIm) of one field; coef
    /// must have bandwidth bw.
    void adjoint(const Coefficients &coef, std::span<double> gridRe, std::span<double> gridIm);
    /// As adjoint_real(coef.re(), coef.im(), grid) of one field; coef must
    /// have bandwidth bw.
    void adjoint_real(const Coefficients &coef, std::span<double> grid);

private:
    struct State;
    State &state(const char *where);
    std::size_t held_bytes() const noexcept override;
    std::unique_ptr<State> state_;
};

/// The inverse spherical transform of bandwidth bw: the samples of the
/// band-limited function sum_{l<bw} sum_{|m|<=l} c(l, m) Y_l^m on the grid.
/// The cutoff plays the same part as in ForwardTransform.  One caller at a
/// time: calls from two threads at once on one object are not allowed.  Its
/// queries are those of TransformQueries, bytes() counted as
/// ForwardTransform's.
class InverseTransform : public TransformQueries {
public:
    /// A transform with settings resolved before, as
    /// ForwardTransform(settings).  Throws as that constructor.
    explicit InverseTransform(const TransformSettings &settings);
    /// A transform with the given options.  Throws as
    /// ForwardTransform(bw, options).
    InverseTransform(int bw, const TransformOptions &options);
    /// A transform with cutoff = bw and the table step.  Throws as
    /// ForwardTransform(bw).
    explicit InverseTransform(int bw);
    /// A transform with the given cutoff, 0 <= cutoff <= bw, and the table
    /// step.  Throws as ForwardTransform(bw, cutoff).
    InverseTransform(int bw, int cutoff);
    /// A transform with the table step on `threads` threads, as
    /// ForwardTransform(bw, cutoff, threads).  Throws as that constructor.
    InverseTransform(int bw, int cutoff, int threads);
    /// Takes the other's state; the other may then only be destroyed or
    /// assigned to.
    InverseTransform(InverseTransform &&other) noexcept;
    /// Releases this state and takes the other's.
    InverseTransform &operator=(InverseTransform &&other) noexcept;
    InverseTransform(const InverseTransform &) = delete;
    InverseTransform &operator=(const InverseTransform &) = delete;
    ~InverseTransform();

    /// Complex samples gridRe + i gridIm ((2bw)^2 each) of the coefficients
    /// coefRe, coefIm (bw^2 each), as InvFST_semi_memo with realData = 0; or
    /// of k fields, k bw^2 coefficients and k (2bw)^2 samples each (see Many
    /// fields above).
    void transform(std::span<const double> coefRe, std::span<const double> coefIm,
                   std::span<double> gridRe, std::span<double> gridIm);
    /// Samples grid ((2bw)^2) of a real function from its coefficients
    /// (bw^2 each), as InvFST_semi_memo with realData != 0: the negative
    /// orders are not read (they are implied by c(l, -m) = (-1)^m
    /// conj(c(l, m))), nor are the imaginary parts of the order-0
    /// coefficients, which a real function has zero.  Or of k fields, k bw^2
    /// coefficients each and k (2bw)^2 samples.
    void transform_real(std::span<const double> coefRe, std::span<const double> coefIm,
                        std::span<double> grid);
    /// Complex samples into one array of (2bw)^2 std::complex<double> (real
    /// and imaginary parts interleaved) from coefRe, coefIm (bw^2 each); the
    /// same results as the split form.  Or of k fields, k bw^2 coefficients
    /// each and k (2bw)^2 samples.
    void transform(std::span<const double> coefRe, std::span<const double> coefIm,
                   std::span<std::complex<double>> grid);
    /// As transform(coef.re(), coef.im(), gridRe, gridIm) of one field; coef
    /// must have bandwidth bw.
    void transform(const Coefficients &coef, std::span<double> gridRe, std::span<double> gridIm);
    /// As transform_real(coef.re(), coef.im(), grid) of one field; coef must
    /// have bandwidth bw.
    void transform_real(const Coefficients &coef, std::span<double> grid);

    /// The adjoint of this synthesis, Y^H (see Adjoints above): the
    /// coefficients coefRe, coefIm (bw^2 each) of the complex samples gridRe
    /// + i gridIm ((2bw)^2 each) with no quadrature weights; or of k fields.
    /// Checked as ForwardTransform::transform.
    void adjoint(std::span<const double> gridRe, std::span<const double> gridIm,
                 std::span<double> coefRe, std::span<double> coefIm);
    /// The adjoint of transform_real for the real inner products: Y^H of the
    /// real samples grid ((2bw)^2) into coefRe, coefIm (bw^2 each), every
    /// order written, the negative ones by c(l, -m) = (-1)^m conj(c(l, m)),
    /// as ForwardTransform::transform_real writes them; or of k fields.
    void adjoint_real(std::span<const double> grid, std::span<double> coefRe,
                      std::span<double> coefIm);
    /// As adjoint(gridRe, gridIm, coefRe, coefIm) of samples given as one
    /// array of (2bw)^2 std::complex<double>; or of k fields.
    void adjoint(std::span<const std::complex<double>> grid, std::span<double> coefRe,
                 std::span<double> coefIm);
    /// As adjoint(gridRe, gridIm, coefRe, coefIm) of one field, into a new
    /// Coefficients.
    Coefficients adjoint(std::span<const double> gridRe, std::span<const double> gridIm);
    /// As adjoint_real(grid, coefRe, coefIm) of one field, into a new
    /// Coefficients.
    Coefficients adjoint_real(std::span<const double> grid);

private:
    struct State;
    State &state(const char *where);
    std::size_t held_bytes() const noexcept override;
    std::unique_ptr<State> state_;
};

/// The convolution of bandwidth bw of a real function with a real zonal
/// filter (a function of colatitude only), both given by their samples: the
/// samples of sum_{l<bw} sum_{|m|<=l} sqrt(4 pi/(2l+1)) z_l c(l, m) Y_l^m,
/// c the coefficients of the signal and z_l = c(l, 0) those of the filter.
/// The same computation as Conv2Sphere_semi_memo, with tables and plans made
/// once.  One caller at a time: calls from two threads at once on one object
/// are not allowed.
class Convolution {
public:
    /// Throws std::invalid_argument when bw < 1 or the sizes exceed an int,
    /// std::bad_alloc when memory runs out.
    explicit Convolution(int bw);
    /// Takes the other's state; the other may then only be destroyed or
    /// assigned to.
    Convolution(Convolution &&other) noexcept;
    /// Releases this state and takes the other's.
    Convolution &operator=(Convolution &&other) noexcept;
    Convolution(const Convolution &) = delete;
    Convolution &operator=(const Convolution &) = delete;
    ~Convolution();

    /// The bandwidth bw; 0 for a moved-from object.
    int bandwidth() const noexcept;

    /// Samples out ((2bw)^2) of the convolution of the real samples signal
    /// ((2bw)^2) with the filter whose real samples are filter ((2bw)^2).
    /// Only the order-0 part of the filter (its mean over each ring) matters.
    void convolve(std::span<const double> signal, std::span<const double> filter,
                  std::span<double> out);

private:
    struct State;
    State &state(const char *where);
    std::unique_ptr<State> state_;
};

}  // namespace sphercoef

#endif
