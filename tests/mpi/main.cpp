// The MPI tests' main: MPI around GoogleTest, every rank running every test
// (the tests are collective).  Rank 0 prints the whole run, the others only
// their failures.
#include <gtest/gtest.h>
#include <mpi.h>

int main(int argc, char **argv)
{
    MPI_Init(&argc, &argv);
    ::testing::InitGoogleTest(&argc, argv);
    int rank = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    if (rank != 0) GTEST_FLAG_SET(brief, true);
    const int failed = RUN_ALL_TESTS();
    MPI_Finalize();
    return failed;
}
