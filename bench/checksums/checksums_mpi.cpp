// Digests of what the distributed transforms (C++ objects and C plans)
// compute for fixed random inputs, gathered on rank 0: one line "case
// digest" each there.  Run under mpirun with any number of ranks; the
// digests do not depend on it.
#include <complex>
#include <string>
#include <vector>

#include <mpi.h>
#include <sphercoef/sphercoef_mpi.hpp>
#include <sphercoef/sphercoef_mpi_plan.h>

#include "digest.hpp"

namespace {

using checksums::Digest;
using checksums::print;
using checksums::random_values;
namespace mpi = sphercoef::mpi;

// Every rank has to make this call with the same arguments, since the scatters, transforms and
// gathers work across the communicator. The inverse starts from its own random coefficients, not
// the forward result, so an error in one direction leaves the other digest unchanged.
void object_case(int bw, const sphercoef::TransformOptions &options, bool real)
{
    mpi::ForwardTransform forward(MPI_COMM_WORLD, bw, options);
    mpi::InverseTransform inverse(MPI_COMM_WORLD, bw, options);
    // This one distribution also sizes and scatters the inverse's arrays, which relies on both
    // objects being built from the same communicator, bandwidth and options.
    const mpi::Distribution &d = forward.distribution();
    const int n = 2 * bw;
    // Fixed seeds give each rank the same full arrays whatever the rank count; for bw 8 that is
    // 256 samples and 64 coefficients per part.
    auto wRe = random_values(n * n, 41), wIm = random_values(n * n, 42);
    auto cRe = random_values(bw * bw, 43), cIm = random_values(bw * bw, 44);
    std::vector<double> gRe(d.samples(d.rank())), gIm(gRe.size());
    std::vector<double> lRe(d.coefficients(d.rank())), lIm(lRe.size());
    mpi::scatter_grid(d, wRe, gRe);
    mpi::scatter_grid(d, wIm, gIm);
    std::vector<double> oRe(lRe.size()), oIm(lRe.size());
    if (real) {
        forward.transform_real(gRe, oRe, oIm);
    } else {
        forward.transform(gRe, gIm, oRe, oIm);
    }
    std::vector<double> allRe(bw * bw), allIm(bw * bw);
    mpi::gather_coefficients(d, oRe, allRe);
    mpi::gather_coefficients(d, oIm, allIm);
    const std::string tag = "mpi object bw " + std::to_string(bw) + " cutoff " +
                            std::to_string(options.cutoff) + " legendre " +
                            std::to_string(static_cast<int>(options.legendre)) +
                            (real ? " real" : " complex");
    // The second add continues from the first one's state, so a single digest covers both parts
    // and depends on their order.
    if (d.rank() == 0) print(tag + " forward", Digest().add(allRe).add(allIm));
    mpi::scatter_coefficients(d, cRe, lRe);
    mpi::scatter_coefficients(d, cIm, lIm);
    std::vector<double> sRe(gRe.size()), sIm(gRe.size()), outRe(n * n), outIm(n * n);
    if (real) {
        inverse.transform_real(lRe, lIm, sRe);
    } else {
        inverse.transform(lRe, lIm, sRe, sIm);
    }
    mpi::gather_grid(d, sRe, outRe);
    mpi::gather_grid(d, sIm, outIm);
    if (d.rank() == 0) {
        // The real inverse never receives sIm, which stays zero, so only the real part is
        // digested.
        print(tag + " inverse", real ? Digest().add(outRe) : Digest().add(outRe).add(outIm));
    }
}

}  // namespace

int main(int argc, char **argv)
{
    MPI_Init(&argc, &argv);
    using sphercoef::Legendre;
    for (int bw : {1, 2, 7, 8, 16, 33, 64, 128}) {
        for (Legendre legendre : {Legendre::tables, Legendre::on_the_fly}) {
            // Integer division makes the second cutoff 0 for bw 1 and 3 for bw 7.
            for (int cutoff : {-1, bw / 2}) {
                for (bool real : {false, true}) object_case(bw, {cutoff, 2, legendre, 0}, real);
            }
        }
    }
    // The transforms are local to object_case, so they are destroyed before MPI shuts down.
    MPI_Finalize();
    return 0;
}
