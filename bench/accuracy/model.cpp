/*
 * Recomputes one order of the Legendre step scalar by scalar. model_values takes a starting value
 * at each ring pair, carries it up the degrees through the chosen recurrence, and stores the
 * values as a table of pairs by degrees with one scale per degree. model_synthesis and
 * model_analysis read that table and apply the scales themselves, so they need the Variant that
 * made it: they work out again from it whether the scales count as doubles. Values too small for a
 * double travel as a mantissa and an exponent until they have grown.
 */
#include "model.hpp"

#include <cmath>

namespace accuracy {

namespace kernels = sphercoef::kernels;

namespace {

// The factors A_l and scales sigma_l of order m in long double, made as the
// engine makes them before it rounds them (legendre_on_the_fly.cpp).
void long_double_constants(int bw, int m, std::vector<Real> &factor, std::vector<Real> &scale)
{
    // The radicand's denominator is positive because l >= m makes next > m. For m = 0, a(0) =
    // sqrt(3) and a(1) = sqrt(15/4).
    const auto a = [m](int l) {
        const Real next = l + 1.0L;
        return std::sqrt((4.0L * next * next - 1.0L) / ((next - m) * (next + m)));
    };
    factor.assign(bw - m, 0.0L);
    scale.assign(bw - m, 1.0L);
    Real sigmaOld = 1.0L, sigma = 1.0L, aOld = a(m);
    // Written without a test, so the caller must pass m < bw. scale[0] keeps the 1 from assign,
    // which makes Q_m equal to P_m^m.
    factor[0] = aOld;
    for (int l = m + 1; l < bw; ++l) {
        const Real al = a(l);
        // Choosing sigma_{l+1} = sigma_{l-1} a_l / a_{l-1} turns the coefficient of Q_{l-1} into
        // exactly one, so a step needs a single factor. For m = 0 and l = 1: sigma_2 = 1.936 /
        // 1.732 = 1.118, and the factor is 1.936 / 1.118 = 1.732.
        const Real sigmaNext = sigmaOld * (al / aOld);
        scale[l - m] = sigma;
        factor[l - m] = al * (sigma / sigmaNext);
        sigmaOld = sigma;
        sigma = sigmaNext;
        aOld = al;
    }
}

// 2^f for |f| <= 1/2 as the kernels compute it: the Taylor series of
// exp(f ln 2) to degree 13 by Horner's rule in fused multiply-adds.
double kernel_exp2(double f)
{
    constexpr int kTerms = 14;
    double c[kTerms];
    long double term = 1.0L;
    for (int k = 0; k < kTerms; ++k) {
        // c[k] = (ln 2)^k / k!, so 1, 0.6931, 0.2402 and so on. The running term stays in long
        // double, so each coefficient is rounded once and errors do not build up along the series.
        c[k] = static_cast<double>(term);
        term = term * 0.693147180559945309417232121458176568L / (k + 1);
    }
    double r = c[kTerms - 1];
    for (int k = kTerms - 2; k >= 0; --k) r = std::fma(r, f, c[k]);
    return r;
}

// A value q 2^e of the recurrence, with the value before it; e < 0 only
// where the value lies far below the double range's middle.
template <class T>
struct Scaled {
    // q and qOld share the exponent e; a rescaling that touched one of them alone would break the
    // next step.
    T q, qOld = 0;
    int e;

    // From a long double value: plain where it lies above 2^-1000, else a
    // mantissa and an exponent.
    static Scaled from(Real value)
    {
        int e = 0;
        const Real mantissa = std::frexp(value, &e);
        // frexp gives a mantissa of magnitude in [1/2, 1), so e > -1000 means at least 2^-1000.
        // Zero comes back with e = 0 and also takes the plain path.
        if (e > -1000) return {static_cast<T>(value), 0, 0};
        return {static_cast<T>(mantissa), 0, e};
    }
    Real value() const { return std::ldexp(static_cast<Real>(q), e); }
    void renormalise()
    {
        // The shift is capped at -e, so the exponent climbs to zero and stops there: -1500, -900,
        // -300, 0. From then on this does nothing, and q is the plain value.
        if (e < 0 && std::fabs(q) > 0x1p600) {
            const int shift = std::min(600, -e);
            q = std::ldexp(q, -shift);
            qOld = std::ldexp(qOld, -shift);
            e += shift;
        }
    }
};

// Q_m at pair j as the kernels compute it (start_lanes).
Real kernel_start(const kernels::RingPoints &points, const kernels::RingRecurrence &rec, int j)
{
    const double m = rec.m, hi = points.log2SinHi[j], lo = points.log2SinLo[j];
    const double p = m * hi;
    const double k = std::nearbyint(p);
    // p - k is exact, and the fma recovers what rounding m hi to p lost; m lo adds the low part of
    // the logarithm. For sin = 0.9 and m = 10: p = -1.52, k = -2, f = 0.48, and 2^0.48 / 4 =
    // 0.3487 = 0.9^10.
    const double f = (p - k) + (std::fma(m, hi, -p) + m * lo);
    // The power of two is applied in long double, because k can lie far below the exponents a
    // double can hold.
    return std::ldexp(static_cast<Real>(rec.pmmFactor * kernel_exp2(f)), static_cast<int>(k));
}

// a b as a pair of doubles (hi, lo) and the sum of two pairs.
struct Pair {
    double hi, lo;
};
Pair two_sum(double a, double b)
{
    // s plus the second member equals a + b exactly, whichever is larger: 1 and 2^-60 give (1,
    // 2^-60). This relies on rounding to nearest and on the compiler keeping the order of the
    // operations.
    const double s = a + b, bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}
Pair quick_two_sum(double a, double b)
{
    // Shorter than two_sum, but the error is exact only if a is zero or at least as large as b in
    // magnitude.
    const double s = a + b;
    return {s, b - (s - a)};
}

// One degree of a double recurrence of the kind: the next value of pair
// (q, ql) (ql only for double_double) from (qOld, qOldLo).
struct DoubleStep {
    Recurrence kind;
    double a, aLo, x, xLo, d;

    Pair next(Pair q, Pair qOld) const
    {
        const double t = a * x;
        const double plain = std::fma(t, q.hi, -qOld.hi);
        switch (kind) {
        // fma(a, x, -t) is the exact rounding error of t. With a xLo added it is the part of the
        // product that plain lacks, multiplied by Q and added last.
        case Recurrence::x_split: return {std::fma(std::fma(a, xLo, std::fma(a, x, -t)), q.hi, plain), 0};
        case Recurrence::xa_split: {
            const double rest = std::fma(aLo, x, std::fma(a, xLo, std::fma(a, x, -t)));
            return {std::fma(rest, q.hi, plain), 0};
        }
        case Recurrence::x_rest: return {std::fma(a * xLo, q.hi, plain), 0};
        case Recurrence::d_form:
            if (x <= 0.5) return {plain, 0};
            // Close to x = 1 the small d holds the angle with far more relative precision than x
            // does. The small term is joined to -qOld first, and the large a Q comes in by the
            // final fma.
            return {std::fma(a, q.hi, std::fma(-(a * d), q.hi, -qOld.hi)), 0};
        case Recurrence::double_double: {
            // The pair (t, tLo) is the product of (a, aLo) and (x, xLo) without the tiny aLo xLo.
            // The next two lines multiply it by (q.hi, q.lo) in the same way.
            const double tLo = std::fma(a, x, -t) + (a * xLo + aLo * x);
            const double ph = t * q.hi;
            const double pl = std::fma(t, q.hi, -ph) + (t * q.lo + tLo * q.hi);
            Pair s = two_sum(ph, -qOld.hi);
            // Folds the low parts into the sum so that the returned lo is again small beside hi,
            // as the next step expects.
            return quick_two_sum(s.hi, s.lo + (pl - qOld.lo));
        }
        default: return {plain, 0};
        }
    }
};

}  // namespace

ModelValues model_values(const ModelOrder &order, const Variant &variant)
{
    const RingPairs &rings = order.rings;
    const OrderValues *reference = order.reference;
    const int m = order.m, degrees = rings.bw - m, pairs = rings.pairs();
    std::vector<double> workspace;
    const kernels::RingRecurrence rec = order.library.order(m, workspace);
    const kernels::RingPoints &points = order.library.points();
    std::vector<Real> factorLong, scaleLong;
    long_double_constants(rings.bw, m, factorLong, scaleLong);

    const bool inDouble = variant.recurrence != Recurrence::long_double;
    // A recurrence in double reads the factors in rec, so its scales must be the matching doubles
    // as well; the long double scales belong to slightly different factors.
    const bool roundFactors = inDouble || variant.roundFactors;
    ModelValues out{std::vector<Real>(static_cast<std::size_t>(pairs) * degrees), {}, degrees};
    for (int i = 0; i < degrees; ++i) out.sigma.push_back(roundFactors ? rec.scale[i] : scaleLong[i]);

    for (int j = 0; j < pairs; ++j) {
        // The reference's P_m^m serves as Q_m directly because the first scale is 1.
        const Real start = variant.start == Start::kernel ? kernel_start(points, rec, j) : reference->value(j, 0);
        Real *q = out.q.data() + static_cast<std::size_t>(j) * degrees;
        if (!inDouble) {
            const Real x = variant.roundX ? static_cast<Real>(points.x[j]) : std::cos(rings.theta[j]);
            Scaled<Real> s = Scaled<Real>::from(start);
            for (int i = 0; i < degrees; ++i) {
                // Stored before the step, so entry i belongs to degree m + i. The step after the
                // last degree yields a value nobody reads.
                q[i] = s.value();
                const Real a = roundFactors ? static_cast<Real>(rec.factor[i]) : factorLong[i];
                const Real next = a * x * s.q - s.qOld;
                s.qOld = s.q;
                s.q = next;
                s.renormalise();
            }
            continue;
        }
        Scaled<double> s = Scaled<double>::from(start);
        double lo = 0, loOld = 0;  // the second doubles of double_double
        const Real theta = rings.theta[j];
        // The two zeros are a and aLo, filled in at each degree. d is 1 - cos theta in a form
        // without cancellation: at theta = 0.01 it is about 5e-5, where the direct difference
        // would lose leading digits.
        DoubleStep step{variant.recurrence, 0, 0, points.x[j], order.library.x_rest()[j],
                        static_cast<double>(2.0L * std::sin(theta / 2) * std::sin(theta / 2))};
        for (int i = 0; i < degrees; ++i) {
            // Waits until the exponent is zero, since the new values are stored as plain doubles.
            // With reseedEvery = 100 it acts at i = 100, 200 and so on, and i > 0 keeps i - 1 in
            // range.
            if (variant.reseedEvery > 0 && i > 0 && i % variant.reseedEvery == 0 && s.e == 0) {
                // The reference holds P, so dividing by the scale gives Q. Both terms of the
                // recurrence are replaced, or the old error would return through qOld.
                s.q = static_cast<double>(reference->value(j, i) / rec.scale[i]);
                s.qOld = static_cast<double>(reference->value(j, i - 1) / rec.scale[i - 1]);
                lo = loOld = 0;
            }
            q[i] = s.value() + std::ldexp(static_cast<Real>(lo), s.e);
            step.a = rec.factor[i];
            // What rounding the factor to double dropped, as far as long double shows it.
            step.aLo = static_cast<double>(factorLong[i] - rec.factor[i]);
            const Pair next = step.next({s.q, lo}, {s.qOld, loOld});
            s.qOld = s.q;
            loOld = lo;
            s.q = next.hi;
            lo = next.lo;
            const int before = s.e;
            s.renormalise();
            // renormalise knows nothing of lo and loOld, so they get the same shift here. Going
            // from e = -1500 to -900 multiplies them by 2^-600.
            if (s.e != before) {
                lo = std::ldexp(lo, before - s.e);
                loOld = std::ldexp(loOld, before - s.e);
            }
        }
    }
    return out;
}

namespace {

// A running sum of one of the kinds in double; add(c, v) adds c v.
class DoubleSum {
public:
    explicit DoubleSum(Sum kind) : kind_(kind) {}

    void add(double c, double v)
    {
        switch (kind_) {
        case Sum::blocks:
            // Terms gather in block_ and reach sum_ sixteen at a time, so sum_ undergoes fewer
            // roundings.
            block_ = std::fma(c, v, block_);
            if (++count_ == kBlock) flush();
            break;
        case Sum::compensated: {
            const double p = c * v;
            // Both errors of the step go to rest_: that of the addition from two_sum and that of
            // the product from the fma.
            const Pair s = two_sum(sum_, p);
            sum_ = s.hi;
            rest_ += s.lo + std::fma(c, v, -p);
            break;
        }
        default: sum_ = std::fma(c, v, sum_);
        }
    }
    // The sum: its double and the rest carried beside it.
    Pair total()
    {
        // Brings in an unfinished block: after 20 terms, 16 are already in sum_ and 4 still wait.
        // For the other kinds block_ is zero and nothing changes.
        flush();
        return {sum_, rest_};
    }

private:
    static constexpr int kBlock = 16;
    void flush()
    {
        sum_ += block_;
        block_ = 0;
        count_ = 0;
    }
    Sum kind_;
    double sum_ = 0, rest_ = 0, block_ = 0;
    int count_ = 0;
};

bool sums_in_double(const Variant &variant) { return variant.sum != Sum::long_double; }

}  // namespace

std::vector<Real> model_synthesis(const ModelValues &values, const Variant &variant,
                                  const std::vector<double> &coef)
{
    const int degrees = values.degrees;
    const int pairs = static_cast<int>(values.q.size() / degrees);
    // The same condition as roundFactors in model_values; the two must stay in step.
    const bool roundCoef = variant.recurrence != Recurrence::long_double || variant.roundFactors;
    std::vector<Real> scaled(degrees);
    for (int i = 0; i < degrees; ++i)
        scaled[i] = roundCoef ? static_cast<Real>(static_cast<double>(values.sigma[i]) * coef[i])
                              : values.sigma[i] * coef[i];
    std::vector<Real> row(2 * static_cast<std::size_t>(pairs));
    for (int j = 0; j < pairs; ++j) {
        const Real *q = values.q.data() + static_cast<std::size_t>(j) * degrees;
        Real even = 0, odd = 0;
        if (!sums_in_double(variant)) {
            // P_{m+i}^m is even in x for even i and odd for odd i. One pass over the degrees
            // therefore serves both rings, as even + odd in the north and even - odd in the south.
            for (int i = 0; i < degrees; ++i) (i % 2 == 0 ? even : odd) += scaled[i] * q[i];
            row[j] = even + odd;
            row[2 * pairs - 1 - j] = even - odd;
            continue;
        }
        DoubleSum sums[2] = {DoubleSum(variant.sum), DoubleSum(variant.sum)};
        for (int i = 0; i < degrees; ++i)
            sums[i % 2].add(static_cast<double>(scaled[i]), static_cast<double>(q[i]));
        const Pair e = sums[0].total(), o = sums[1].total();
        // The leading doubles are combined first and the carried rests last, so the rests correct
        // the final result instead of vanishing in a partial sum.
        row[j] = static_cast<double>((e.hi + o.hi) + (e.lo + o.lo));
        row[2 * pairs - 1 - j] = static_cast<double>((e.hi - o.hi) + (e.lo - o.lo));
    }
    return row;
}

std::vector<Real> model_analysis(const ModelValues &values, const Variant &variant,
                                 const std::vector<double> &row, const std::vector<double> &weights)
{
    const int degrees = values.degrees;
    const int pairs = static_cast<int>(values.q.size() / degrees);
    constexpr int kLanes = 8;
    std::vector<Real> coef(degrees);
    // The even and odd combinations of the weighted rows at each pair.
    std::vector<Real> combination[2];
    for (int j = 0; j < pairs; ++j) {
        const int s = 2 * pairs - 1 - j;
        if (sums_in_double(variant)) {
            // The weighted rows and their combinations are rounded to double here, before any
            // Legendre value is involved.
            const double n = row[j] * weights[j], so = row[s] * weights[s];
            combination[0].push_back(n + so);
            combination[1].push_back(n - so);
        } else {
            const Real n = static_cast<Real>(row[j]) * weights[j], so = static_cast<Real>(row[s]) * weights[s];
            combination[0].push_back(n + so);
            combination[1].push_back(n - so);
        }
    }
    const bool roundScale = variant.recurrence != Recurrence::long_double || variant.roundFactors;
    for (int i = 0; i < degrees; ++i) {
        const std::vector<Real> &c = combination[i % 2];
        Real sum = 0;
        if (!sums_in_double(variant)) {
            for (int j = 0; j < pairs; ++j) sum += c[j] * values.q[static_cast<std::size_t>(j) * degrees + i];
        } else {
            std::vector<DoubleSum> lanes(kLanes, DoubleSum(variant.sum));
            // Pairs 0, 8, 16 and so on share lane 0, so the order of additions, and with it the
            // rounding, follows the lanes.
            for (int j = 0; j < pairs; ++j)
                lanes[j % kLanes].add(static_cast<double>(c[j]),
                                      static_cast<double>(values.q[static_cast<std::size_t>(j) * degrees + i]));
            // The lanes' sums as a vector's reduction adds them: halves, then quarters.
            Pair p[kLanes];
            for (int k = 0; k < kLanes; ++k) p[k] = lanes[k].total();
            double hi[kLanes], lo = 0;
            for (int k = 0; k < kLanes; ++k) hi[k] = p[k].hi, lo += p[k].lo;
            // Widths 4, 2, 1: hi[0] first takes hi[4], then hi[2], then hi[1], each already
            // holding its own partial sums. The rests were added up separately and join at the
            // end.
            for (int width = kLanes / 2; width >= 1; width /= 2)
                for (int k = 0; k < width; ++k) hi[k] = hi[k] + hi[k + width];
            sum = static_cast<double>(hi[0] + lo);
        }
        coef[i] = roundScale ? static_cast<Real>(static_cast<double>(values.sigma[i]) * static_cast<double>(sum))
                             : values.sigma[i] * sum;
    }
    return coef;
}

}  // namespace accuracy
