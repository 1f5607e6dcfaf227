// Making, destroying and asking a distributed plan.
#include "mpi_plan.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <utility>

#include "c_options.hpp"
#include "mpi/collective.hpp"
#include "mpi_guard.hpp"

namespace {

using sphercoef::capi::c_legendre;
using sphercoef::capi::collectively_guarded;
using sphercoef::capi::fail;
using sphercoef::capi::guarded;
using sphercoef::mpi::Distribution;
using sphercoef::mpi::detail::collectively;

// Collective: this rank's part of the plan; throws on every rank when it
// fails on one.
sphercoef_mpi_plan *made_plan(const char *where, MPI_Comm comm, int bw,
                              const sphercoef_options *options)
{
    sphercoef::TransformOptions o;
    // The options are checked on all ranks before either object is built, so a bad value on one
    // rank makes every rank throw here, and none goes on alone into the constructors below.
    collectively(comm, [&] { o = sphercoef::capi::checked_cpp_options(where, bw, options); });
    // Both objects get the same communicator, bandwidth and options, and every rank builds them in
    // this order. That is why distribution(), bandwidth() and the like can be answered from the
    // forward object alone.
    sphercoef::mpi::ForwardTransform forward(comm, bw, o);
    sphercoef::mpi::InverseTransform inverse(comm, bw, o);
    sphercoef_mpi_plan *plan = nullptr;
    collectively(comm, [&] {
        plan = new sphercoef_mpi_plan{std::move(forward), std::move(inverse), {}};
    });
    return plan;
}

// Throws unless 0 <= rank < d.ranks().
void check_rank(const char *where, const Distribution &d, int rank)
{
    // With 4 ranks, 0 to 3 pass, while 4 throws with "rank must be in 0..3 (got 4)".
    if (rank < 0 || rank >= d.ranks())
        fail(where, "rank must be in 0.." + std::to_string(d.ranks() - 1) + " (got " +
                        std::to_string(rank) + ")");
}

// query(distribution) of the plan, the call recorded as guarded() records
// it; -1 for a NULL plan or when query throws.
template <class Value, class Query>
Value queried(const char *where, const sphercoef_mpi_plan *plan, Query query) noexcept
{
    // The value is assigned only after query has returned, so a failure at any point leaves the
    // -1. Value must therefore be a signed type.
    Value value = -1;
    guarded(where, [&] {
        // The NULL check runs inside the guarded body, so it becomes a recorded status like any
        // other failure instead of an exception leaving this noexcept function.
        if (!plan) fail(where, "plan is NULL");
        value = query(plan->distribution());
    });
    return value;
}

// query(distribution, rank) of the plan after the check of the rank, as
// queried() runs it.
template <class Value, class Query>
Value rank_queried(const char *where, const sphercoef_mpi_plan *plan, int rank,
                   Query query) noexcept
{
    // Nesting the rank check in the query puts it after the NULL check, when there is a
    // distribution to give the range. A bad rank then yields -1 and a recorded status, and query
    // never sees it.
    return queried<Value>(where, plan, [&](const Distribution &d) {
        check_rank(where, d, rank);
        return query(d, rank);
    });
}

}  // namespace

extern "C" {

sphercoef_mpi_plan *sphercoef_mpi_plan_create(MPI_Comm comm, int bw,
                                              const sphercoef_options *options)
{
    const char *where = "sphercoef_mpi_plan_create";
    sphercoef_mpi_plan *plan = nullptr;
    // This case has to stay out of collectively_guarded(), whose failure path calls MPI_Allreduce
    // on comm. The failure is recorded on the calling rank alone.
    if (comm == MPI_COMM_NULL) {
        guarded(where, [&] { fail(where, "comm is MPI_COMM_NULL"); });
        return nullptr;
    }
    // The assignment happens only if made_plan() returns, so after a failure the caller gets NULL
    // and finds the reason in the recorded status.
    collectively_guarded(comm, where, [&] { plan = made_plan(where, comm, bw, options); });
    return plan;
}

// Deleting NULL does nothing, so a failed create needs no special case.
void sphercoef_mpi_plan_destroy(sphercoef_mpi_plan *plan) { delete plan; }

/* The queries of the plan: from capi/forms.py (edit its tables and run it). */
int sphercoef_mpi_plan_bandwidth(const sphercoef_mpi_plan *plan)
{
    // A NULL plan gives 0 here and leaves the recorded status as it was, unlike the queries that
    // go through queried().
    return plan ? plan->forward.bandwidth() : 0;
}

int sphercoef_mpi_plan_cutoff(const sphercoef_mpi_plan *plan)
{
    return plan ? plan->forward.cutoff() : 0;
}

int sphercoef_mpi_plan_threads(const sphercoef_mpi_plan *plan)
{
    return plan ? plan->forward.threads() : 0;
}

sphercoef_legendre sphercoef_mpi_plan_legendre(const sphercoef_mpi_plan *plan)
{
    return plan ? c_legendre(plan->forward.legendre()) : SPHERCOEF_LEGENDRE_AUTOMATIC;
}

size_t sphercoef_mpi_plan_bytes(const sphercoef_mpi_plan *plan)
{
    // Counts what this rank's part of the plan holds, not the sum over the ranks.
    return plan ? plan->bytes() : 0;
}
/* End of the queries of the plan. */

int sphercoef_mpi_plan_ranks(const sphercoef_mpi_plan *plan)
{
    return plan ? plan->distribution().ranks() : 0;
}

int sphercoef_mpi_plan_rank(const sphercoef_mpi_plan *plan)
{
    // NULL gives -1 because 0 is a real rank.
    return plan ? plan->distribution().rank() : -1;
}

int sphercoef_mpi_plan_first_ring(const sphercoef_mpi_plan *plan, int rank)
{
    return rank_queried<int>("sphercoef_mpi_plan_first_ring", plan, rank,
                             [](const Distribution &d, int r) { return d.rings(r).first; });
}

int sphercoef_mpi_plan_ring_count(const sphercoef_mpi_plan *plan, int rank)
{
    return rank_queried<int>("sphercoef_mpi_plan_ring_count", plan, rank,
                             [](const Distribution &d, int r) { return d.rings(r).count; });
}

int sphercoef_mpi_plan_order_count(const sphercoef_mpi_plan *plan, int rank)
{
    return rank_queried<int>("sphercoef_mpi_plan_order_count", plan, rank,
                             [](const Distribution &d, int r) {
                                 // This is the number of ints that sphercoef_mpi_plan_orders()
                                 // writes for the same rank, so callers can size their array by
                                 // it.
                                 return static_cast<int>(d.orders(r).size());
                             });
}

sphercoef_status sphercoef_mpi_plan_orders(const sphercoef_mpi_plan *plan, int rank, int *orders)
{
    const char *where = "sphercoef_mpi_plan_orders";
    // The 0 returned by the lambda only satisfies rank_queried(), and its result is dropped. What
    // counts is the status it records.
    rank_queried<int>(where, plan, rank, [&](const Distribution &d, int r) {
        const std::span<const int> mine = d.orders(r);
        // NULL is accepted for a rank that holds no orders, since the copy of an empty range then
        // writes nothing.
        if (!orders && !mine.empty()) fail(where, "orders is NULL");
        std::copy(mine.begin(), mine.end(), orders);
        return 0;
    });
    // The query above has just recorded its outcome, so this is the status of this very call,
    // including a NULL plan or a bad rank.
    return sphercoef_last_status();
}

int sphercoef_mpi_plan_owner(const sphercoef_mpi_plan *plan, int m)
{
    // m goes to owner() as given, and -1 comes back if that throws.
    return queried<int>("sphercoef_mpi_plan_owner", plan,
                        [&](const Distribution &d) { return d.owner(m); });
}

int64_t sphercoef_mpi_plan_samples(const sphercoef_mpi_plan *plan, int rank)
{
    return rank_queried<int64_t>("sphercoef_mpi_plan_samples", plan, rank,
                                 [](const Distribution &d, int r) { return d.samples(r); });
}

int64_t sphercoef_mpi_plan_coefficients(const sphercoef_mpi_plan *plan, int rank)
{
    return rank_queried<int64_t>("sphercoef_mpi_plan_coefficients", plan, rank,
                                 [](const Distribution &d, int r) { return d.coefficients(r); });
}

int64_t sphercoef_mpi_plan_coefficient_index(const sphercoef_mpi_plan *plan, int l, int m)
{
    return queried<int64_t>("sphercoef_mpi_plan_coefficient_index", plan,
                            [&](const Distribution &d) { return d.index(l, m); });
}

}
