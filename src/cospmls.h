/* Geometry, generation, assembly and transposition of the per-order Legendre
 * tables.
 *
 * The cosine-series table of order m (p = m mod 2) holds, for each degree
 * l = m..bw-1, one row of RowSize(m, l) coefficients of cos(k theta),
 * k = (l-p) mod 2, (l-p) mod 2 + 2, ..., l-p, of P_l^m(cos theta) / sin^p(theta).
 * The row of degree l starts at NewTableOffset(m, l); the table has
 * TableSize(m, bw) doubles.  The transposed table holds the same doubles
 * regrouped by cosine index k = 0..bw-1, each row in increasing degree.
 * The sampled table of order m is described in pmls.h.
 *
 * A table set for a cutoff c (0 <= c <= bw) lays out, in one tableBlock, the
 * cosine-series tables (forward or transposed) of orders 0..c-1 followed by
 * the sampled tables of orders c..bw-1, and a PmlTable of pointers into it:
 * entry m points at the table of order m.  The assemblers allocate the
 * pointer array with malloc (the caller frees it with free) and return NULL,
 * having touched nothing, when that allocation fails. */
#ifndef SPHERCOEF_COSPMLS_H
#define SPHERCOEF_COSPMLS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Doubles in the cosine-series table of order m; 0 <= m <= bw (0 for m = bw). */
int TableSize(int m, int bw);

/* Index of the first entry of degree l in the cosine-series table of order m;
 * m <= l <= bw.  NewTableOffset(m, bw) = TableSize(m, bw). */
int NewTableOffset(int m, int l);

/* Entries of degree l in the cosine-series table of order m; 0 when l < m. */
int RowSize(int m, int l);

/* Entries of row `row` (cosine index) of the transposed table of order m;
 * 0 <= row <= bw-1, 0 <= m <= bw-1. */
int Transpose_RowSize(int row, int m, int bw);

/* A size that holds the cosine-series tables of all orders of bw: a closed
 * form for bw <= 512 (at least the exact total), the exact total above. */
int Spharmonic_TableSize(int bw);

/* Doubles in the cosine-series tables of orders 0..cutoff-1; 0 <= cutoff <= bw. */
int Reduced_SpharmonicTableSize(int bw, int cutoff);

/* Doubles in the sampled tables of orders cutoff..bw-1; 0 <= cutoff <= bw. */
int Reduced_Naive_TableSize(int bw, int cutoff);

/* The cosine-series table of order m, in the scaling the seminaive
 * transforms expect: if P_l^m(cos t)/sin^p(t) = a_0 + sum_k a_k cos(kt), the
 * table holds sqrt(bw)*a_k for k >= 1 and 2*0.707106781186547*sqrt(bw)*a_0.
 * Creates and destroys its own DCT plan.  Where sin^m(t) lies below the range
 * of a double, the recurrence carries a binary exponent until its values have
 * grown into it.  1 <= bw, 0 <= m <= bw-1. */
void CosPmlTableGen(int bw, int m, double *cosTable /* TableSize(m, bw) */,
                    double *scratch /* 9bw */);

/* Builds the forward table set for `cutoff` (cosine-series below it, sampled
 * from it on) in tableBlock and returns its PmlTable of bw+1 entries (entry bw
 * set only when cutoff = bw, to the end of the block).  tableBlock:
 * Reduced_SpharmonicTableSize(bw, cutoff) + Reduced_Naive_TableSize(bw, cutoff)
 * doubles; scratch: 9bw doubles when cutoff = bw, else 16bw.  1 <= bw,
 * 0 <= cutoff <= bw.  NULL when the pointer array cannot be allocated. */
double **SemiNaive_Naive_Pml_Table(int bw, int cutoff, double *tableBlock,
                                   double *scratch);

/* Builds the cosine-series tables of all orders in tableBlock
 * (Reduced_SpharmonicTableSize(bw, bw) doubles) and returns their PmlTable of
 * bw entries; scratch: 9bw doubles.  NULL when the allocation fails. */
double **Spharmonic_Pml_Table(int bw, double *tableBlock, double *scratch);

/* Writes the transposed form of the cosine-series table of order m:
 * rows k = 0..bw-1 (0..bw-2 for odd m), row k holding Transpose_RowSize(k, m, bw)
 * entries in increasing degree.  cosTable and transTable must not overlap. */
void Transpose_CosPmlTableGen(int bw, int m, const double *cosTable /* TableSize(m, bw) */,
                              double *transTable /* TableSize(m, bw) */);

/* Transposes every order of a forward set of cosine-series tables into
 * tableBlock (Reduced_SpharmonicTableSize(bw, bw) doubles) and returns the
 * transposed PmlTable of bw entries.  scratch is not used.  NULL when the
 * allocation fails. */
double **Transpose_Spharmonic_Pml_Table(double **PmlTable, int bw, double *tableBlock,
                                        double *scratch);

/* Builds the transposed table set for `cutoff`: orders below it transposed
 * from PmlTable (entries 0..cutoff-1 read), sampled tables generated anew from
 * it on.  tableBlock sized as for SemiNaive_Naive_Pml_Table; scratch 16bw
 * doubles (used only when cutoff < bw).  Returns bw+1 entries, NULL when the
 * allocation fails. */
double **Transpose_SemiNaive_Naive_Pml_Table(double **PmlTable, int bw, int cutoff,
                                             double *tableBlock, double *scratch);

#ifdef __cplusplus
}
#endif

#endif
