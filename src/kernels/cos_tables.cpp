#include "kernels/cos_tables.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <type_traits>
#include <vector>

#include "cospmls.h"

namespace sphercoef::kernels {
namespace {

// With p = m mod 2, g(t) = P_l^m(cos t) / sin^p(t) is a cosine polynomial of
// degree l - p, g = sum_n a_n e^{int} with a_{-n} = a_n.  Legendre's
// equation, written for g and expanded in e^{int}, gives for every n
//   A(n) a_{n-2} + (B(n) - 4m^2) a_n + C(n) a_{n+2} = 0,
//   A(n) = (n - l - 2 + p)(n + l - 1 + p),  C(n) = (n + l + 2 - p)(n - l + 1 - p),
//   B(n) = 2 (l(l+1) - n^2),
// which, run down from the top coefficient a_{l-p} (known in closed form),
// yields the row of degree l in O(l) operations.  This direction is stable:
// the coefficients grow as n falls from the top.  (The recurrence in the
// degree, run on cosine coefficients, is not: its rounding errors grow
// exponentially where P_l^m is small.)  A and C depend on l, n and p only, so
// up to eight orders of one parity run as the lanes of one loop and share them.
//
// The table holds sqrt(bw) times the cosine coefficients: 2 sqrt(bw) a_n for
// n >= 1 and 2 p00 sqrt(bw) a_0.

constexpr int kLanes = 8;
using Lanes = double __attribute__((vector_size(kLanes * sizeof(double))));

// The same lanes in long double, for the orders whose rows need it: the
// recurrence is sensitive to the rounding of its coefficients in proportion
// to the square of its length, most for the small odd orders (in double,
// m = 1 is off by 3e-13 at bw 512, m = 17, the first odd order in double,
// by 3e-14).
struct LongLanes {
    long double v[kLanes];
    long double operator[](int j) const { return v[j]; }
};

template <class Op>
LongLanes lanewise(const LongLanes &a, const LongLanes &b, Op op)
{
    LongLanes r;
    for (int j = 0; j < kLanes; ++j) r.v[j] = op(a.v[j], b.v[j]);
    return r;
}

LongLanes broadcast(long double x)
{
    LongLanes r;
    for (long double &v : r.v) v = x;
    return r;
}

LongLanes operator+(const LongLanes &a, const LongLanes &b)
{
    return lanewise(a, b, [](long double u, long double v) { return u + v; });
}

LongLanes operator*(const LongLanes &a, const LongLanes &b)
{
    return lanewise(a, b, [](long double u, long double v) { return u * v; });
}

LongLanes operator-(long double x, const LongLanes &a)
{
    return lanewise(broadcast(x), a, [](long double u, long double v) { return u - v; });
}

LongLanes operator*(const LongLanes &a, long double x) { return a * broadcast(x); }
LongLanes operator*(long double x, const LongLanes &a) { return a * broadcast(x); }

// The lanes of each precision, their scalar, and how to load them.
template <class L>
struct LaneTraits;
template <>
struct LaneTraits<Lanes> {
    using Real = double;
    static void set(Lanes &r, const long double (&v)[kLanes])
    {
        for (int j = 0; j < kLanes; ++j) r[j] = static_cast<double>(v[j]);
    }
};
template <>
struct LaneTraits<LongLanes> {
    using Real = long double;
    static void set(LongLanes &r, const long double (&v)[kLanes])
    {
        for (int j = 0; j < kLanes; ++j) r.v[j] = v[j];
    }
};

// Whether some lane of v lies outside [-bound, bound].
template <class L>
bool exceeds(const L &v, double bound)
{
    bool outside = false;
    for (int j = 0; j < kLanes; ++j) outside = outside || v[j] > bound || v[j] < -bound;
    return outside;
}

// r := x in every lane.
template <class L>
void fill(L &r, long double x)
{
    long double v[kLanes];
    for (long double &e : v) e = x;
    LaneTraits<L>::set(r, v);
}

// Odd orders below this run in long double.
constexpr int kLongDoubleOddOrders = 2 * kLanes;

// The top coefficients a_{l-p} of order m, degree after degree from l = m:
// for even m (-1)^{m/2} s_l, for odd m -(-1)^{(m-1)/2} 2 s_l, where
//   s_l = sqrt((2l+1)/2) * 4^{-l} C(2l, l) * sqrt(prod_{i=1}^m (l-m+i)/(l+i)),
// times p00 sqrt(2) for m = 0 (the functions of order 0 scale with P_0^0).
// Long double, because the product underflows a double for large m.
class TopCoefficients {
public:
    TopCoefficients(int m, double p00) : m_(m), l_(m)
    {
        for (int i = 1; i <= m; ++i) {
            central_ *= (2.0L * i - 1.0L) / (2.0L * i);
            ratio_ *= static_cast<long double>(i) / (m + i);
        }
        const bool negative = m % 2 == 0 ? (m / 2) % 2 == 1 : ((m - 1) / 2) % 2 == 0;
        factor_ = (negative ? -1.0L : 1.0L) * (m % 2 == 1 ? 2.0L : 1.0L) *
                  (m == 0 ? p00 * std::sqrt(2.0L) : 1.0L);
    }

    // The top coefficient of the current degree; then moves to the next.
    long double next()
    {
        const long double top =
            factor_ * std::sqrt((2.0L * l_ + 1.0L) / 2.0L * ratio_) * central_;
        ++l_;
        central_ *= (2.0L * l_ - 1.0L) / (2.0L * l_);
        ratio_ *= static_cast<long double>(l_) / (l_ - m_) * l_ / (l_ + m_);
        return top;
    }

private:
    int m_;
    int l_;
    long double central_ = 1.0L;  // 4^{-l} C(2l, l)
    long double ratio_ = 1.0L;    // prod_{i=1}^m (l-m+i)/(l+i)
    long double factor_ = 1.0L;
};

// Up to kLanes orders of one parity, in increasing order, as the lanes of
// one loop with lane type L.
template <class L>
class OrderGroup {
public:
    using Real = typename LaneTraits<L>::Real;

    OrderGroup(int bw, const int *orders, int count, const TableConstants &constants,
               double *const *tables)
        : bw_(bw), count_(count), p00_(constants.p00)
    {
        long double fourM2[kLanes];
        for (int j = 0; j < kLanes; ++j) {
            // Unused lanes repeat the first order and store nothing.
            orders_[j] = orders[j < count ? j : 0];
            fourM2[j] = 4.0L * orders_[j] * orders_[j];
            tables_[j] = tables[orders_[j]];
        }
        LaneTraits<L>::set(fourM2_, fourM2);
    }

    // Rows of every degree, lane j from its own first degree on.
    void write() const
    {
        std::vector<L> lanes(bw_ / 2 + 1);
        std::vector<TopCoefficients> tops;
        for (int j = 0; j < count_; ++j) tops.emplace_back(orders_[j], p00_);
        RowShifts shifts;
        const long double twiceSqrtBw = 2.0L * std::sqrt(static_cast<double>(bw_));
        const int p = orders_[0] % 2;
        for (int l = orders_[0]; l < bw_; ++l) {
            const int top = l - p;
            const long double startValue = std::ldexp(1.0L, -start(top));
            recur(l, top, startValue, lanes.data(), shifts);
            for (int j = 0; j < count_ && l >= orders_[j]; ++j) {
                double *row = tables_[j] + NewTableOffset(orders_[j], l);
                const long double factor = twiceSqrtBw * tops[j].next() / startValue;
                store_row(factor, lanes.data(), j, top / 2, shifts.at[j], row);
                if (top % 2 == 0) row[0] *= p00_;
            }
        }
    }

private:
    // A row starts at 2^-start(top) and grows as n falls by up to about
    // 2^top: from l ~ 2000 on, more than a double spans.  A lane found above
    // kShiftFactor = 2^512 is multiplied by 2^-512, which changes none of its
    // mantissas; at[j] lists the indices, decreasing, from which lane j
    // carries one more such factor.  One step multiplies the larger of the
    // latest two values by at most l + 1, so a lane checked every
    // kStepsPerCheck steps stays below 2^512 (l+1)^8, far below the largest
    // double.  The start keeps rows that hardly grow (small m) clear of the
    // subnormals, and is 2^{-top/2} wherever that stays in range.
    static constexpr long double kShiftFactor = 0x1p512L;
    static constexpr int kStepsPerCheck = 8;
    static constexpr int kLargestStart = 1000;
    static int start(int top) { return std::min(top / 2, kLargestStart); }
    struct RowShifts {
        std::vector<int> at[kLanes];
    };

    // row[i] := the value that lanes[i][j] stands for, i <= last: the lane
    // times factor (what the start value stands for: 2 sqrt(bw) times the
    // top coefficient, over the start value) and times 2^512 for each shift
    // at or above i.  A scale below the normal doubles is applied in long
    // double, so that the values it gives keep what precision a double has
    // for them.
    static void store_row(long double factor, const L *lanes, int j, int last,
                          const std::vector<int> &at, double *row)
    {
        int end = last + 1;
        long double scale = factor;
        for (std::size_t k = 0; k <= at.size(); ++k, scale *= kShiftFactor) {
            const int begin = k < at.size() ? at[k] + 1 : 0;
            if (std::is_same_v<Real, long double> || std::fabs(scale) >= DBL_MIN) {
                const Real s = static_cast<Real>(scale);
                for (int i = begin; i < end; ++i) row[i] = static_cast<double>(s * lanes[i][j]);
            } else {
                for (int i = begin; i < end; ++i)
                    row[i] = static_cast<double>(scale * static_cast<long double>(lanes[i][j]));
            }
            end = begin;
        }
    }

    // lanes[i] := the coefficient of index top mod 2 + 2i of degree l in
    // every lane, up to the factor that makes the top one startValue, and
    // shifts.at[j] the indices of lane j's shifts.
    void recur(int l, int top, long double startValue, L *lanes, RowShifts &shifts) const
    {
        const int p = orders_[0] % 2;
        const Real a1 = -l - 2 + p, a2 = l - 1 + p, c1 = l + 2 - p, c2 = -l + 1 - p;
        const Real b = static_cast<Real>(l) * (l + 1);
        const double bound = kShiftFactor;
        L an, above;
        fill(an, startValue);
        fill(above, 0);
        for (std::vector<int> &at : shifts.at) at.clear();
        lanes[top / 2] = an;
        for (int n = top; n >= 2;) {
            // kStepsPerCheck steps (n falls by 2 each), then the check.
            const int blockEnd = std::max(n - 2 * kStepsPerCheck, 1);
            for (; n > blockEnd; n -= 2) {
                // a_{n-2} = (B/-A) a_n + (C/-A) a_{n+2}: the quotients stay
                // off the chain of dependent operations.
                const Real dn = n;
                const Real minusInvA = Real(-1) / ((dn + a1) * (dn + a2));
                const Real ratioC = (dn + c1) * (dn + c2) * minusInvA;
                const L ratioB = (Real(2) * (b - dn * dn) - fourM2_) * minusInvA;
                const L next = ratioB * an + ratioC * above;
                above = an;
                an = next;
                lanes[(n - 2) / 2] = next;
            }
            if (exceeds(an, bound)) shift_down(n / 2, an, above, lanes, shifts);
        }
    }

    // Multiplies the lanes of an that pass 2^512, with their above and
    // lanes[i], by 2^-512, and notes the shift at i.
    [[gnu::noinline]] static void shift_down(int i, L &an, L &above, L *lanes,
                                             RowShifts &shifts)
    {
        const double bound = kShiftFactor;
        long double factor[kLanes];
        for (int j = 0; j < kLanes; ++j) {
            const bool passes = an[j] > bound || an[j] < -bound;
            factor[j] = passes ? 1 / kShiftFactor : 1.0L;
            if (passes) shifts.at[j].push_back(i);
        }
        L f;
        LaneTraits<L>::set(f, factor);
        an = an * f;
        above = above * f;
        lanes[i] = an;
    }

    int bw_;
    int count_;
    double p00_;
    int orders_[kLanes];
    L fourM2_;
    double *tables_[kLanes];
};

// The orders in groups of kLanes, with lanes of type L.
template <class L>
void write_groups(int bw, const std::vector<int> &orders, const TableConstants &constants,
                  double *const *tables)
{
    for (std::size_t g = 0; g < orders.size(); g += kLanes) {
        const int count = static_cast<int>(std::min<std::size_t>(kLanes, orders.size() - g));
        OrderGroup<L>(bw, orders.data() + g, count, constants, tables).write();
    }
}

// The orders of one parity among orders[0..count-1], split by the
// precision they need.
void write_orders(int bw, const int *orders, int count, int parity,
                  const TableConstants &constants, double *const *tables)
{
    std::vector<int> longDouble, plain;
    for (int i = 0; i < count; ++i) {
        const int m = orders[i];
        if (m % 2 != parity) continue;
        (m % 2 == 1 && m < kLongDoubleOddOrders ? longDouble : plain).push_back(m);
    }
    write_groups<LongLanes>(bw, longDouble, constants, tables);
    write_groups<Lanes>(bw, plain, constants, tables);
}

}  // namespace

void cos_tables_of_orders(int bw, const int *orders, int count, const TableConstants &constants,
                          double *const *tables)
{
    for (int parity = 0; parity < 2; ++parity)
        write_orders(bw, orders, count, parity, constants, tables);
}

void cos_tables_by_recurrence(int bw, int mBegin, int mEnd, const TableConstants &constants,
                              double *const *tables)
{
    std::vector<int> orders(static_cast<std::size_t>(mEnd - mBegin));
    for (int m = mBegin; m < mEnd; ++m) orders[static_cast<std::size_t>(m - mBegin)] = m;
    cos_tables_of_orders(bw, orders.data(), mEnd - mBegin, constants, tables);
}

}  // namespace sphercoef::kernels
