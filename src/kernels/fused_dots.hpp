// Fused dot products of one order's cosine-series table with up to
// kMaxBatchVectors vectors at once (those of up to kMaxFields fields), the
// inner loop of the seminaive analysis and synthesis, and the fused row
// additions (axpys) that synthesise from the table in the form the analysis
// reads.  Every table entry is read from memory once for all vectors; the
// vectors are split by parity so that each row's products run over
// contiguous memory.  Each vector's results are the same to the bit
// whichever other vectors share the call and wherever it stands among them.
// Vectorised for AVX2 and AVX-512 with a portable fallback, chosen at run
// time.
// Internal to the kit; not installed.
#ifndef SPHERCOEF_KERNELS_FUSED_DOTS_HPP
#define SPHERCOEF_KERNELS_FUSED_DOTS_HPP

namespace sphercoef::kernels {

// The vectors that share one table: re/im parts of orders +m and -m (two
// of them for real samples or m = 0).
inline constexpr int kMaxVectors = 4;

// Fields that one kernel call serves at once, and their vectors: the fields
// of one batch share each table read (or each step of a recurrence), and
// every vector's result is the same to the bit whichever other vectors share
// its call.
inline constexpr int kMaxFields = 8;
inline constexpr int kMaxBatchVectors = kMaxVectors * kMaxFields;

// One order's table and its vectors.
//
// Forward form (transposed = false): the cosine-series table of order m, one
// row per degree l = m..bw-1; out[v][l-m] = sum_k row_l[k] * D_v[s + 2k] with
// s = (l-m) mod 2, D_v the cosine coefficients of vector v (D_0..D_{bw-1}).
//
// Transposed form (transposed = true): the transposed table of order m, one
// row per cosine index i = 0..bw-1 (0..bw-2 for odd m); out[v][i] =
// sum_k row_i[k] * c_v[s_i + 2k], c_v the bw-m coefficients of vector v and
// s_i their index of the lowest degree of row i.
//
// Either way the vector is passed split by parity: even[v][j] is element 2j,
// odd[v][j] element 2j+1.
struct DotsJob {
    int bw;
    int m;
    bool transposed;
    const double *table;  // TableSize(m, bw)
    int nvec;             // even, 2 .. kMaxBatchVectors
    const double *even[kMaxBatchVectors];
    const double *odd[kMaxBatchVectors];
    double *out[kMaxBatchVectors];  // bw-m (forward) or bw (transposed) each
};

// Number of rows of the job's table.
int dots_rows(const DotsJob &job);

// Runs the job with the selected instruction set: the vectors of one or
// two fields one table row at a time, a sweep over the table for each
// field's, more in passes of several rows (the same sums to the bit
// either way).
void fused_dots(const DotsJob &job);

// The same in passes of several rows whatever the number of vectors: for
// tests and benchmarks that hold the two forms side by side.
void fused_dots_in_passes(const DotsJob &job);

// The synthesis of one order from its cosine-series table in forward form
// (one row per degree l = m..bw-1, as DotsJob with transposed = false reads
// it): the cosine coefficients C_v[k] = sum_l row_l[(k - s_l)/2] in[v][l-m]
// over the degrees whose row holds index k (s_l = (l-m) mod 2, row_l[i]
// belongs to index s_l + 2i), k = 0..axpys_cosines(job)-1, the same sums as
// the transposed form's dots in another order.  The rows are added to the
// coefficients of their parity, several degrees per pass.  The output is
// split by parity: even[v][j] = C_v[2j], odd[v][j] = C_v[2j+1].
struct AxpysJob {
    int bw;
    int m;
    const double *table;  // TableSize(m, bw), forward form
    int nvec;             // even, 2 .. kMaxBatchVectors
    const double *in[kMaxBatchVectors];  // bw-m coefficients each, degrees m..bw-1
    double *even[kMaxBatchVectors];      // (axpys_cosines + 1)/2 each
    double *odd[kMaxBatchVectors];       // axpys_cosines/2 each
};

// Number of cosine coefficients of the job's order: bw for even m, bw - 1
// for odd m.
int axpys_cosines(const AxpysJob &job);

// Runs the job with the selected instruction set.
void fused_axpys(const AxpysJob &job);

// Instruction sets with their own implementation of fused_dots.
enum class Isa { generic, avx2, avx512 };

// Whether this CPU (and build) can run `isa`.
bool isa_supported(Isa isa);

// The instruction set fused_dots and fused_axpys use: the best supported one unless a test
// or benchmark selected another.
Isa active_isa();

// Makes fused_dots and fused_axpys use `isa` (which must be supported) and returns the
// previous choice.  For tests and benchmarks; not to be called while a
// transform runs on another thread.
Isa select_isa(Isa isa);

const char *isa_name(Isa isa);

// The per-instruction-set implementations behind fused_dots and fused_axpys.
// fused_dots_<isa> runs passes of several table rows, whose vector loads
// serve several rows: faster for many vectors.  fused_row_dots_<isa> (up to
// kMaxVectors vectors, one field's) runs one row at a time, the table read
// as one stream: faster from memory for few; the AVX-512 one adds
// AVX-512's eight lanes on 256-bit instructions.  Both give the same sums
// to the bit.
void fused_dots_generic(const DotsJob &job);
void fused_dots_avx2(const DotsJob &job);
void fused_dots_avx512(const DotsJob &job);
void fused_row_dots_avx2(const DotsJob &job);
void fused_row_dots_avx512(const DotsJob &job);
void fused_axpys_generic(const AxpysJob &job);
void fused_axpys_avx2(const AxpysJob &job);
void fused_axpys_avx512(const AxpysJob &job);

}  // namespace sphercoef::kernels

#endif
