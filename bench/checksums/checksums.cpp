// Digests of what the kit, the C++ objects and the C plans compute for fixed
// random inputs: one line "case digest" each, to compare two builds' results
// bit for bit (diff the outputs).  Built against an installed sphercoef.
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include <sphercoef/sphercoef.h>
#include <sphercoef/sphercoef.hpp>
#include <sphercoef/sphercoef_plan.h>

#include "digest.hpp"

namespace {

using checksums::Digest;
using checksums::print;
using checksums::random_values;
using Complexes = std::vector<std::complex<double>>;

// Pairs the two arrays index by index; the length comes from re, so im must be at least as long.
// It gives the interleaved calls the same field values as the split ones.
Complexes interleave(const std::vector<double> &re, const std::vector<double> &im)
{
    Complexes out(re.size());
    for (std::size_t i = 0; i < re.size(); ++i) out[i] = {re[i], im[i]};
    return out;
}

// The kit's forward, inverse and zonal transforms at one bw and cutoff,
// complex and real.
void kit_case(int bw, int cutoff)
{
    const int n = 2 * bw;
    auto gridRe = random_values(n * n, 1), gridIm = random_values(n * n, 2);
    auto coefRe = random_values(bw * bw, 3), coefIm = random_values(bw * bw, 4);
    // The grid plans below split the first 8 * bw * bw values into two halves of n * n, since n *
    // n is 4 * bw * bw. At bw 16 that is 2048 values plus 160 more.
    std::vector<double> weights(4 * bw), scratch(8 * bw * bw + 10 * bw);
    // Room for two kinds of table, divided by the cutoff. The table pointers made below lead into
    // this block and its transpose into tblock, so both vectors have to outlive the transforms.
    std::vector<double> block(Reduced_SpharmonicTableSize(bw, cutoff) +
                              Reduced_Naive_TableSize(bw, cutoff));
    std::vector<double> tblock(block.size());
    double **table = SemiNaive_Naive_Pml_Table(bw, cutoff, block.data(), scratch.data());
    double **ttable = Transpose_SemiNaive_Naive_Pml_Table(table, bw, cutoff, tblock.data(),
                                                          scratch.data());
    makeweights(bw, weights.data());
    std::vector<double> outRe(n * n), outIm(n * n), cRe(bw * bw), cIm(bw * bw);
    std::vector<double> work(n * n * 2);
    // FFTW_ESTIMATE plans without writing to the arrays, so the weights just computed survive; a
    // measuring flag would overwrite them. It also chooses by heuristic rather than by timing,
    // which keeps the plan, and so the rounding, from varying between runs. FFTW_UNALIGNED lets
    // the plan be executed on arrays whose alignment differs from these two.
    fftw_plan dctII = fftw_plan_r2r_1d(n, weights.data(), work.data(), FFTW_REDFT10,
                                       FFTW_ESTIMATE | FFTW_UNALIGNED);
    fftw_plan dctIII = fftw_plan_r2r_1d(n, weights.data(), work.data(), FFTW_REDFT01,
                                        FFTW_ESTIMATE | FFTW_UNALIGNED);
    double *s = scratch.data();
    // Planned on the very arrays that FST_semi_memo receives below: the grid as input and the two
    // halves of scratch as output. Changing an array in one place means changing it in the other.
    fftw_plan fwd = fwdGridPlan_create(bw, gridRe.data(), gridIm.data(), s, s + n * n, 0);
    // Both pairs are given in the opposite order to the forward plan: second half of scratch
    // before the first, outIm before outRe. Exchanging real and imaginary parts is how a split
    // FFTW transform reverses its sign, so the order must stay.
    fftw_plan inv = invGridPlan_create(bw, s + n * n, s, outIm.data(), outRe.data(), 0);
    const std::string tag = "kit bw " + std::to_string(bw) + " cutoff " + std::to_string(cutoff);
    // Both passes share the tables, plans and output arrays, so each result is digested before the
    // next call overwrites it.
    for (int real = 0; real < 2; ++real) {
        FST_semi_memo(gridRe.data(), gridIm.data(), cRe.data(), cIm.data(), bw, table,
                      scratch.data(), real, cutoff, &dctII, &fwd, weights.data());
        print(tag + " forward real " + std::to_string(real), Digest().add(cRe).add(cIm));
        InvFST_semi_memo(coefRe.data(), coefIm.data(), outRe.data(), outIm.data(), bw, ttable,
                         scratch.data(), real, cutoff, &dctIII, &inv);
        // In the real pass outIm stays out of the digest, so whatever it holds cannot change the
        // line.
        print(tag + " inverse real " + std::to_string(real),
              real ? Digest().add(outRe) : Digest().add(outRe).add(outIm));
        // The zonal transform works from the order 0 table alone, and table[0] is of the
        // cosine-series kind only when the cutoff takes in order 0.
        if (cutoff >= 1) {
            std::vector<double> zRe(bw), zIm(bw);
            FZT_semi_memo(gridRe.data(), gridIm.data(), zRe.data(), zIm.data(), bw, table[0],
                          scratch.data(), real, &dctII, weights.data());
            print(tag + " zonal real " + std::to_string(real), Digest().add(zRe).add(zIm));
        }
    }
    fftw_destroy_plan(dctII);
    fftw_destroy_plan(dctIII);
    fftw_destroy_plan(fwd);
    fftw_destroy_plan(inv);
    // Releases just the array of pointers; the table values belong to block and tblock.
    std::free(table);
    std::free(ttable);
}

// Convolves two real fields, with one zero array serving as the imaginary part of both. The call
// takes no tables or plans, only scratch with room for two full table sets and 12 * bw * bw + 12 *
// bw further values (3264 at bw 16).
void kit_convolution(int bw)
{
    const int n = 2 * bw;
    auto signal = random_values(n * n, 5), filter = random_values(n * n, 6);
    std::vector<double> zeros(n * n), outRe(n * n), outIm(n * n);
    std::vector<double> scratch(2 * Reduced_SpharmonicTableSize(bw, bw) + 12 * bw * bw + 12 * bw);
    Conv2Sphere_semi_memo(signal.data(), zeros.data(), filter.data(), zeros.data(), outRe.data(),
                          outIm.data(), bw, scratch.data());
    print("kit bw " + std::to_string(bw) + " convolution", Digest().add(outRe).add(outIm));
}

const char *legendre_name(sphercoef::Legendre legendre)
{
    switch (legendre) {
    case sphercoef::Legendre::tables: return "tables";
    case sphercoef::Legendre::on_the_fly: return "on_the_fly";
    // Covers automatic and any value without a case of its own, so a name is returned on every
    // path.
    default: return "automatic";
    }
}

// Every form of the C++ objects at one bw and options, k fields.
void object_case(int bw, const sphercoef::TransformOptions &options, int k)
{
    // The cast comes before the multiplication by k, so the product is formed in std::size_t
    // rather than int. For bw 8 and k 9 it is 2304 samples.
    const std::size_t grid = 4 * static_cast<std::size_t>(bw) * bw * k;
    const std::size_t coefs = static_cast<std::size_t>(bw) * bw * k;
    auto gRe = random_values(grid, 11), gIm = random_values(grid, 12);
    auto cRe = random_values(coefs, 13), cIm = random_values(coefs, 14);
    // One pair of objects serves all the forms below, so the digests also cover reuse of an object
    // after a different kind of call.
    sphercoef::ForwardTransform forward(bw, options);
    sphercoef::InverseTransform inverse(bw, options);
    const std::string tag = "object bw " + std::to_string(bw) + " cutoff " +
                            std::to_string(options.cutoff) + " threads " +
                            std::to_string(options.threads) + " " +
                            legendre_name(options.legendre) + " k " + std::to_string(k);
    // Sized for k fields. The objects are never told k; the array lengths are all that carries it.
    std::vector<double> oRe(coefs), oIm(coefs), sRe(grid), sIm(grid);
    forward.transform(gRe, gIm, oRe, oIm);
    print(tag + " forward split", Digest().add(oRe).add(oIm));
    const Complexes g = interleave(gRe, gIm);
    forward.transform(g, oRe, oIm);
    print(tag + " forward interleaved", Digest().add(oRe).add(oIm));
    forward.transform_real(gRe, oRe, oIm);
    print(tag + " forward real", Digest().add(oRe).add(oIm));
    inverse.transform(cRe, cIm, sRe, sIm);
    print(tag + " inverse split", Digest().add(sRe).add(sIm));
    Complexes s(grid);
    inverse.transform(cRe, cIm, s);
    print(tag + " inverse interleaved", Digest().add(s));
    inverse.transform_real(cRe, cIm, sRe);
    print(tag + " inverse real", Digest().add(sRe));
}

// Every form of the C plans at one bw and options, k fields.
void plan_case(int bw, sphercoef_options options, int k)
{
    const std::size_t grid = 4 * static_cast<std::size_t>(bw) * bw * k;
    const std::size_t coefs = static_cast<std::size_t>(bw) * bw * k;
    auto gRe = random_values(grid, 21), gIm = random_values(grid, 22);
    auto cRe = random_values(coefs, 23), cIm = random_values(coefs, 24);
    const Complexes g = interleave(gRe, gIm), c = interleave(cRe, cIm);
    sphercoef_plan *plan = sphercoef_plan_create(bw, &options);
    if (!plan) {
        // A failed plan leaves a line of its own in place of the digests, so it shows up in a diff
        // while the remaining cases still run. The exit status does not report it.
        std::printf("plan bw %d failed: %s\n", bw, sphercoef_last_error());
        return;
    }
    const std::string tag = "plan bw " + std::to_string(bw) + " cutoff " +
                            std::to_string(options.cutoff) + " threads " +
                            std::to_string(options.threads) + " legendre " +
                            std::to_string(static_cast<int>(options.legendre)) + " k " +
                            std::to_string(k);
    std::vector<double> oRe(coefs), oIm(coefs), sRe(grid), sIm(grid);
    Complexes oc(coefs), sc(grid);
    // Here k is passed explicitly, because bare pointers carry no length. The arrays must hold k
    // whole fields: 4 * bw * bw samples and bw * bw coefficients each.
    sphercoef_forward(plan, k, g.data(), oc.data());
    print(tag + " forward", Digest().add(oc));
    sphercoef_forward_split(plan, k, gRe.data(), gIm.data(), oRe.data(), oIm.data());
    print(tag + " forward split", Digest().add(oRe).add(oIm));
    sphercoef_forward_real(plan, k, gRe.data(), oc.data());
    print(tag + " forward real", Digest().add(oc));
    sphercoef_forward_real_split(plan, k, gRe.data(), oRe.data(), oIm.data());
    print(tag + " forward real split", Digest().add(oRe).add(oIm));
    sphercoef_inverse(plan, k, c.data(), sc.data());
    print(tag + " inverse", Digest().add(sc));
    sphercoef_inverse_split(plan, k, cRe.data(), cIm.data(), sRe.data(), sIm.data());
    print(tag + " inverse split", Digest().add(sRe).add(sIm));
    sphercoef_inverse_real(plan, k, c.data(), sRe.data());
    print(tag + " inverse real", Digest().add(sRe));
    sphercoef_inverse_real_split(plan, k, cRe.data(), cIm.data(), sRe.data());
    print(tag + " inverse real split", Digest().add(sRe));
    sphercoef_plan_destroy(plan);
}

// Zonal output has bw values, against bw * bw for a full transform. The same two random grids feed
// the zonal and convolution objects.
void other_objects(int bw)
{
    const int n = 2 * bw;
    auto gRe = random_values(n * n, 31), gIm = random_values(n * n, 32);
    std::vector<double> zRe(bw), zIm(bw), out(n * n);
    sphercoef::ZonalTransform zonal(bw);
    zonal.transform(gRe, gIm, zRe, zIm);
    print("zonal bw " + std::to_string(bw), Digest().add(zRe).add(zIm));
    zonal.transform_real(gRe, zRe, zIm);
    print("zonal real bw " + std::to_string(bw), Digest().add(zRe).add(zIm));
    sphercoef::Convolution convolution(bw);
    // gIm acts as the second real field here, not as an imaginary part.
    convolution.convolve(gRe, gIm, out);
    print("convolution bw " + std::to_string(bw), Digest().add(out));
}

}  // namespace

// Cases run in a fixed order and each tag names its parameters, so the lines of two outputs match
// up in a diff.
int main()
{
    for (int bw : {1, 2, 3, 5, 8, 16, 31, 64, 100, 128}) {
        // Integer halving gives 5, 2, 0 for bw 5. At bw 1 the list is 1, 0, 0, so the cutoff 0
        // lines appear twice.
        for (int cutoff : {bw, bw / 2, 0}) kit_case(bw, cutoff);
        kit_convolution(bw);
        other_objects(bw);
    }
    using sphercoef::Legendre;
    for (int bw : {1, 2, 3, 7, 8, 16, 18, 33, 64, 100, 128, 256}) {
        for (Legendre legendre : {Legendre::tables, Legendre::on_the_fly, Legendre::automatic}) {
            for (int threads : {1, 3}) {
                for (int cutoff : {-1, bw / 2}) {
                    for (int k : {1, 9}) {
                        // Leaves the largest batch to the three-thread cases: 6 of the 24
                        // combinations at bw 256 are skipped. One grid array there holds 2359296
                        // doubles, about 19 MB.
                        if (bw == 256 && k == 9 && threads == 1) continue;
                        object_case(bw, {cutoff, threads, legendre, 0}, k);
                    }
                }
            }
        }
        // The C enum is reached by casting plain numbers, and the tag prints the same number,
        // unlike the names in the object lines.
        for (int legendre : {0, 1, 2}) {
            for (int k : {1, 3}) {
                plan_case(bw, {-1, 2, static_cast<sphercoef_legendre>(legendre), 0}, k);
            }
        }
    }
    return 0;
}
