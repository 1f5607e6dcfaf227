// Cosine-series tables of the layout and scaling of CosPmlTableGen, by a
// three-term recurrence in the cosine index: O(l) operations per degree, no
// sampling and no DCT.  Orders are independent of one another.
// Internal to the kit; not installed.
#ifndef SPHERCOEF_KERNELS_COS_TABLES_HPP
#define SPHERCOEF_KERNELS_COS_TABLES_HPP

#include "constants.hpp"

namespace sphercoef::kernels {

// The constant a table depends on: the value of P_0^0, which is also the
// extra factor s_0 of cosine coefficient 0.
struct TableConstants {
    double p00;
};

// That of CosPmlTableGen, and the nearest double to 1/sqrt(2).
inline constexpr TableConstants kKitTableConstants{detail::kP00};
inline constexpr TableConstants kExactTableConstants{0.70710678118654752440};

// Writes the cosine-series tables of orders mBegin..mEnd-1 into tables[m]
// (TableSize(m, bw) doubles each, exactly those written), in the layout and
// the scaling of CosPmlTableGen: if P_l^m(cos t) / sin^p(t) = a_0 +
// sum_k a_k cos(kt) (p = m mod 2), row l holds sqrt(bw)*a_k for k >= 1 and
// 2*p00*sqrt(bw)*a_0, with P_0^0 = p00 (the functions of order 0 scale with
// it, by p00*sqrt(2)).  These are the coefficients of the functions
// themselves, which CosPmlTableGen's samples and DCT reproduce when its
// sample angles use the DCT's own pi; with the kit's 15-digit pi its rows
// differ from them by up to about (pi - pi')*bw relative.  Rounding: within
// 3e-14 of an order's largest entry at bw 512 (1e-14 up to bw 256); at bw
// 2048 to 2343, measured, within 1e-13 of each row's largest entry, 3e-13
// for the odd orders from 17 to about 50.  Entries below the range of a
// double are rounded as a double holds them (to a subnormal or 0).
// Allocates 8*(bw/2 + 1) doubles of workspace (std::bad_alloc if it cannot);
// tables of different orders may be written by different threads, and a
// table does not depend on the range of orders of the call that writes it.
// 1 <= bw, 0 <= mBegin <= mEnd <= bw.
void cos_tables_by_recurrence(int bw, int mBegin, int mEnd, const TableConstants &constants,
                              double *const *tables);

// The same for the `count` orders orders[0..count-1] (distinct, 0 <= m < bw,
// in any order): the tables that a call of a range holding them writes.
void cos_tables_of_orders(int bw, const int *orders, int count, const TableConstants &constants,
                          double *const *tables);

}  // namespace sphercoef::kernels

#endif
