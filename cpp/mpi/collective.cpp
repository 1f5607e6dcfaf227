/*
 * Brings the ranks of a communicator to one verdict before they go on: all return, or all throw.
 * agree() turns a local exception into a kind and a message, packs it with the rank's Call into
 * one reduction, and from the result each rank takes the same branch. Only when that result shows
 * a failure or a difference do further collectives run, in throw_failure() or throw_difference(),
 * to build the message. The phrase functions turn the compared integers back into words for it.
 */
#include "mpi/collective.hpp"

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/stages.hpp"
#include <sphercoef/transforms.hpp>

namespace sphercoef::mpi::detail {

namespace {

// What a failure is, as told between ranks.
enum Kind : int { kNone = 0, kArgument = 1, kOther = 2 };

// Rethrows the stored exception to learn its type and leaves its text in message. A null failure
// gives kNone and leaves message as it was.
Kind kind_of(std::exception_ptr failure, std::string &message)
{
    if (!failure) return kNone;
    try {
        // std::invalid_argument derives from std::exception, so its handler has to come first;
        // otherwise such a failure would be reported as kOther.
        std::rethrow_exception(failure);
    } catch (const std::invalid_argument &e) {
        message = e.what();
        return kArgument;
    } catch (const std::exception &e) {
        message = e.what();
    } catch (...) {
        message = "unknown exception";
    }
    return kOther;
}

// The number may come from another rank. One that matches no enumerator passes through the switch
// to the last return.
const char *operation_phrase(long long operation)
{
    switch (static_cast<Operation>(operation)) {
    case Operation::unnamed: return "is in another call";
    case Operation::make_distribution: return "makes a Distribution";
    case Operation::make_forward: return "makes a ForwardTransform";
    case Operation::make_inverse: return "makes an InverseTransform";
    case Operation::forward: return "calls the forward transform";
    case Operation::inverse: return "calls the inverse transform";
    case Operation::scatter_grid: return "calls scatter_grid";
    case Operation::gather_grid: return "calls gather_grid";
    case Operation::scatter_coefficients: return "calls scatter_coefficients";
    case Operation::gather_coefficients: return "calls gather_coefficients";
    }
    return "makes an unknown call";
}

const char *samples_phrase(long long samples)
{
    switch (static_cast<Samples>(samples)) {
    case Samples::unnamed: return "names no samples";
    case Samples::complex: return "transforms complex samples";
    case Samples::real: return "transforms real samples";
    }
    return "names unknown samples";
}

std::string legendre_phrase(long long legendre)
{
    switch (static_cast<Legendre>(legendre)) {
    case Legendre::automatic: return "asks for the automatic step";
    case Legendre::tables: return "asks for the table step";
    case Legendre::on_the_fly: return "asks for the step on the fly";
    case Legendre::sampled: return "asks for the sampled step";
    }
    return "asks for no step";
}

std::string step_phrase(long long step)
{
    using sphercoef::detail::LegendreStep;
    // A negative step marks a call without one (Call's default is -1), so it is answered before
    // the cast to the enum.
    if (step < 0) return "names no step";
    switch (static_cast<LegendreStep>(step)) {
    case LegendreStep::tables: return "runs the table step";
    case LegendreStep::sampled: return "runs the sampled step";
    case LegendreStep::on_the_fly: return "runs the step on the fly";
    }
    return "runs an unknown step";
}

std::string has(long long value) { return "has " + std::to_string(value); }

// The members of a Call that the ranks compare, in the order a difference
// is told, and how each is named and read in messages.
enum Member : int {
    kOperation, kSamples, kFields, kBw, kCutoff, kLegendre, kStep, kValue, kMembers
};

using Values = std::array<long long, kMembers>;

// The order here must be that of enum Member, whose values index this array in agree(),
// member_name() and reading(). All members are widened to long long so that one MPI type carries
// them.
Values compared(const Call &call)
{
    return {static_cast<long long>(call.operation), static_cast<long long>(call.samples),
            call.fields, call.bw, call.cutoff, call.legendre, call.step, call.value};
}

std::string member_name(const Call &call, int member)
{
    constexpr const char *kNames[kMembers] = {"the call", "the kind of samples", "fields", "bw",
                                              "cutoff", "legendre", "the Legendre step", ""};
    // valueName is not itself compared, so each rank uses the name from its own call.
    return member == kValue ? call.valueName : kNames[member];
}

std::string reading(int member, long long value)
{
    switch (member) {
    case kOperation: return operation_phrase(value);
    case kSamples: return samples_phrase(value);
    case kLegendre: return legendre_phrase(value);
    case kStep: return step_phrase(value);
    default: return has(value);
    }
}

// Ends the parenthesis that the caller's text has opened, as in "(rank 2 of 4)".
std::string of_ranks(int rank, int ranks)
{
    return std::to_string(rank) + " of " + std::to_string(ranks) + ")";
}

// Collective: every rank throws the failure of the lowest failing rank,
// `first`, as agree() says.
[[noreturn]] void throw_failure(MPI_Comm comm, int first, std::exception_ptr failure, int kind,
                                std::string message)
{
    int rank = 0, ranks = 1;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &ranks);
    // The length goes ahead of the text because the other ranks must size their strings before the
    // second broadcast. A higher rank that failed too has its own kind and text overwritten here.
    int told[2] = {kind, static_cast<int>(message.size())};
    MPI_Bcast(told, 2, MPI_INT, first, comm);
    message.resize(static_cast<std::size_t>(told[1]));
    MPI_Bcast(message.data(), told[1], MPI_CHAR, first, comm);
    if (told[0] == kArgument)
        throw std::invalid_argument(message + " (rank " + of_ranks(first, ranks));
    // Only the failing rank holds the exception object, so it alone can keep the original type;
    // the others know just the text.
    if (rank == first) std::rethrow_exception(failure);
    throw std::runtime_error(message + " (on rank " + of_ranks(first, ranks));
}

// Collective: every rank throws the difference of the lowest rank whose call
// differs from rank 0's, as agree() says.
[[noreturn]] void throw_difference(MPI_Comm comm, const Call &call)
{
    int ranks = 1;
    MPI_Comm_size(comm, &ranks);
    const Values mine = compared(call);
    std::vector<long long> all(static_cast<std::size_t>(ranks) * kMembers);
    // Each rank gets the whole table, one row of kMembers values per rank, and so finds the same
    // first difference without another message.
    MPI_Allgather(mine.data(), kMembers, MPI_LONG_LONG, all.data(), kMembers, MPI_LONG_LONG, comm);
    // Rank 0 is the reference, so the search starts at rank 1. With bw 64, 64 and 128 on three
    // ranks the text reads "bw differs between ranks: rank 2 has 128, rank 0 has 64 (rank 2 of
    // 3)".
    for (int r = 1; r < ranks; ++r)
        for (int member = 0; member < kMembers; ++member) {
            const long long theirs = all[static_cast<std::size_t>(r) * kMembers + member];
            const long long first = all[static_cast<std::size_t>(member)];
            if (theirs == first) continue;
            throw std::invalid_argument(std::string(call.where) + ": " + member_name(call, member) +
                                        " differs between ranks: rank " + std::to_string(r) + " " +
                                        reading(member, theirs) + ", rank 0 " +
                                        reading(member, first) + " (rank " + of_ranks(r, ranks));
        }
    // Not reached after agree() has seen a least value unlike the largest, since then some row
    // differs from rank 0's. It also keeps the function from returning, as [[noreturn]] demands.
    throw std::logic_error(std::string(call.where) + ": the ranks' calls differ, but none told");
}

}  // namespace

long long agree(MPI_Comm comm, std::exception_ptr failure, const Call &call)
{
    int rank = 0, ranks = 1;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &ranks);
    std::string message;
    const int kind = kind_of(failure, message);
    // Under MPI_MAX: the lowest failing rank and the least `least` as their
    // negatives, and each compared member as its negative (its least value)
    // and itself (its largest).
    const Values values = compared(call);
    std::array<long long, 2 + 2 * kMembers> reduced;
    // A rank without a failure enters the number of ranks, which is above every real rank. If
    // ranks 1 and 3 of 4 fail, the entries are -4, -1, -4, -3, the maximum is -1 and first becomes
    // 1; if none fails, first is 4.
    reduced[0] = -(kind == kNone ? ranks : rank);
    reduced[1] = -call.least;
    for (int member = 0; member < kMembers; ++member) {
        reduced[2 + member] = -values[member];
        reduced[2 + kMembers + member] = values[member];
    }
    // Every rank must come here, failed or not, or the others would wait. Afterwards reduced is
    // identical on all ranks, which is why they all choose the same branch below and meet in the
    // same later collectives.
    MPI_Allreduce(MPI_IN_PLACE, reduced.data(), static_cast<int>(reduced.size()), MPI_LONG_LONG,
                  MPI_MAX, comm);
    const int first = static_cast<int>(-reduced[0]);
    // Failures are told before differences, so a rank's own error is not hidden by a mismatch of
    // the calls.
    if (first < ranks) throw_failure(comm, first, failure, kind, message);
    // Least and largest agree only if all ranks gave the same value: bw 64 and 128 reduce to -64
    // and 128, and 64 != 128.
    for (int member = 0; member < kMembers; ++member)
        if (-reduced[2 + member] != reduced[2 + kMembers + member]) throw_difference(comm, call);
    return -reduced[1];
}

// The other compared members keep their defaults, so a rank that is meanwhile in a named operation
// is refused for that difference first.
void check_same(MPI_Comm comm, const char *where, const char *name, long long value)
{
    agree(comm, nullptr, {.where = where, .valueName = name, .value = value});
}

// Local, not collective: it throws on this rank alone, so the other ranks learn of it only if the
// failure is passed on through agree(), for instance by running the check inside collectively().
void check_local_size(const char *where, const char *name, std::size_t size,
                      std::int64_t expected, const char *what)
{
    if (size == static_cast<std::size_t>(expected)) return;
    throw std::invalid_argument(std::string(where) + ": " + name + " has " + std::to_string(size) +
                                " values, expected " + std::to_string(expected) + " (this rank's " +
                                what + ")");
}

}  // namespace sphercoef::mpi::detail
