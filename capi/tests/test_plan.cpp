// The plans of the C interface: every form of every transform gives what
// the C++ objects give, to the bit, for one field and for many; the queries
// report what the plan runs; bad arguments and options return a status and a
// text naming them, leave the outputs untouched and cross no exception; the
// last status and text belong to the calling thread.
#include "sphercoef_plan.h"

#include <complex>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "coefficients.hpp"
#include "reference.hpp"
#include "status.hpp"
#include "transforms.hpp"

namespace {

using sphercoef::ForwardTransform;
using sphercoef::InverseTransform;
using Values = std::vector<double>;
using ComplexValues = std::vector<std::complex<double>>;

constexpr sphercoef_options kDefaults = SPHERCOEF_OPTIONS_DEFAULT;

// A plan that is destroyed with its scope.
struct ScopedPlan {
    // Null when sphercoef_plan_create fails. Tests assert on it directly or notice the failure in
    // the status of their later calls.
    sphercoef_plan *plan;
    ScopedPlan(int bw, const sphercoef_options *options) : plan(sphercoef_plan_create(bw, options)) {}
    ~ScopedPlan() { sphercoef_plan_destroy(plan); }
    // A copy would make two destructors destroy the same plan.
    ScopedPlan(const ScopedPlan &) = delete;
    ScopedPlan &operator=(const ScopedPlan &) = delete;
};

// Gives the C++ objects the plan's options, in the member order of TransformOptions. The cast
// needs sphercoef::Legendre to number its values as the C enum does; otherwise the objects would
// run another method than the plan and the comparison would mean nothing.
sphercoef::TransformOptions cpp_options(const sphercoef_options &o)
{
    return {o.cutoff, o.threads, static_cast<sphercoef::Legendre>(o.legendre), o.memory_budget};
}

// The length comes from re, so im must hold at least as many values.
ComplexValues interleaved(const Values &re, const Values &im)
{
    ComplexValues z(re.size());
    for (std::size_t i = 0; i < z.size(); ++i) z[i] = {re[i], im[i]};
    return z;
}

// Real parts, then imaginary parts.
Values parts(const ComplexValues &z)
{
    // Three complex values give six doubles: the real parts at 0..2, the imaginary parts at 3..5.
    Values v(2 * z.size());
    for (std::size_t i = 0; i < z.size(); ++i) {
        v[i] = z[i].real();
        v[z.size() + i] = z[i].imag();
    }
    return v;
}

// For re and im of equal length this is the layout of parts(), so the results of a split call and
// of an interleaved call can be compared directly.
Values joined(const Values &a, const Values &b)
{
    Values v = a;
    v.insert(v.end(), b.begin(), b.end());
    return v;
}

// The inputs of `fields` fields of bandwidth bw: complex and real samples,
// coefficients.
struct Inputs {
    // The declaration order matters: members are initialized in this order, and gridIm and coefIm
    // take their lengths from gridRe and coefRe. For bw = 8 and 3 fields the grid arrays hold 4 *
    // 64 * 3 = 768 values each and the coefficient arrays 64 * 3 = 192.
    Values gridRe, gridIm, coefRe, coefIm;
    Inputs(int bw, int fields)
        : gridRe(reference::random_values(std::size_t(4 * bw * bw * fields), 1)),
          gridIm(reference::random_values(gridRe.size(), 2)),
          coefRe(reference::random_values(std::size_t(bw * bw * fields), 3)),
          coefIm(reference::random_values(coefRe.size(), 4))
    {
    }
};

// The outputs of call(re, im) into split arrays of n values each, the real
// parts before the imaginary ones.
template <class Call>
Values split_out(std::size_t n, Call call)
{
    // Both arrays start as zeros, so an element that the call fails to write stays 0 in the
    // result.
    Values re(n), im(n);
    call(re, im);
    return joined(re, im);
}

// The outputs of call(values) into n complex values, as split_out gives them.
template <class Call>
Values complex_out(std::size_t n, Call call)
{
    ComplexValues values(n);
    call(values);
    return parts(values);
}

// The outputs of call(values) into n real values.
template <class Call>
Values real_out(std::size_t n, Call call)
{
    Values values(n);
    call(values);
    return values;
}

// One form of a transform: its result through the plan and through the C++
// objects, both as doubles.
struct Form {
    const char *name;
    // The C functions are told the number of fields, so this side receives it; the objects below
    // get no count and see it only in the lengths of the arrays.
    std::function<Values(sphercoef_plan *, int fields, const Inputs &)> plan;
    std::function<Values(ForwardTransform &, InverseTransform &, const Inputs &)> objects;
};

// Serves both the interleaved and the split form of the real forward transform, because
// complex_out and split_out return the same layout. The unnamed parameter is there to fit
// Form::objects.
Values objects_forward_real(ForwardTransform &f, InverseTransform &, const Inputs &in)
{
    return split_out(in.coefRe.size(), [&](Values &re, Values &im) {
        f.transform_real(in.gridRe, re, im);
    });
}

// Shared by the interleaved and the split form of the real inverse transform: they differ in how
// the coefficients come in, not in the real grid that goes out.
Values objects_inverse_real(ForwardTransform &, InverseTransform &g, const Inputs &in)
{
    return real_out(in.gridRe.size(), [&](Values &grid) {
        g.transform_real(in.coefRe, in.coefIm, grid);
    });
}

using P = sphercoef_plan *;
using F = ForwardTransform &;
using G = InverseTransform &;
using In = const Inputs &;

// Each entry pairs a C function, called with its own array layout, with the C++ call that must
// give the same numbers. The statuses are checked with EXPECT_EQ because the ASSERT macros return
// void and cannot be used in a lambda that returns a value; after a failed call the comparison
// still runs.
const Form kForms[] = {
    {"sphercoef_forward",
     [](P p, int k, In in) {
         return complex_out(in.coefRe.size(), [&](ComplexValues &coefs) {
             // Named rather than passed as a temporary's data(), so that the samples live until
             // the call has returned.
             const ComplexValues grid = interleaved(in.gridRe, in.gridIm);
             EXPECT_EQ(sphercoef_forward(p, k, grid.data(), coefs.data()), SPHERCOEF_OK);
         });
     },
     [](F f, G, In in) {
         // The object takes interleaved samples but writes split coefficients, so its result goes
         // through split_out while the plan's goes through complex_out; both end as real parts
         // followed by imaginary parts.
         return split_out(in.coefRe.size(), [&](Values &re, Values &im) {
             f.transform(interleaved(in.gridRe, in.gridIm), re, im);
         });
     }},
    {"sphercoef_forward_split",
     [](P p, int k, In in) {
         return split_out(in.coefRe.size(), [&](Values &re, Values &im) {
             EXPECT_EQ(sphercoef_forward_split(p, k, in.gridRe.data(), in.gridIm.data(),
                                               re.data(), im.data()),
                       SPHERCOEF_OK);
         });
     },
     [](F f, G, In in) {
         return split_out(in.coefRe.size(), [&](Values &re, Values &im) {
             f.transform(in.gridRe, in.gridIm, re, im);
         });
     }},
    {"sphercoef_forward_real",
     [](P p, int k, In in) {
         return complex_out(in.coefRe.size(), [&](ComplexValues &coefs) {
             EXPECT_EQ(sphercoef_forward_real(p, k, in.gridRe.data(), coefs.data()),
                       SPHERCOEF_OK);
         });
     },
     objects_forward_real},
    {"sphercoef_forward_real_split",
     [](P p, int k, In in) {
         return split_out(in.coefRe.size(), [&](Values &re, Values &im) {
             EXPECT_EQ(sphercoef_forward_real_split(p, k, in.gridRe.data(), re.data(), im.data()),
                       SPHERCOEF_OK);
         });
     },
     objects_forward_real},
    {"sphercoef_inverse",
     [](P p, int k, In in) {
         return complex_out(in.gridRe.size(), [&](ComplexValues &grid) {
             const ComplexValues coefs = interleaved(in.coefRe, in.coefIm);
             EXPECT_EQ(sphercoef_inverse(p, k, coefs.data(), grid.data()), SPHERCOEF_OK);
         });
     },
     [](F, G g, In in) {
         // Here the object writes the complex grid itself, from split coefficients, so both sides
         // go through complex_out.
         return complex_out(in.gridRe.size(), [&](ComplexValues &grid) {
             g.transform(in.coefRe, in.coefIm, grid);
         });
     }},
    {"sphercoef_inverse_split",
     [](P p, int k, In in) {
         return split_out(in.gridRe.size(), [&](Values &re, Values &im) {
             EXPECT_EQ(sphercoef_inverse_split(p, k, in.coefRe.data(), in.coefIm.data(),
                                               re.data(), im.data()),
                       SPHERCOEF_OK);
         });
     },
     [](F, G g, In in) {
         return split_out(in.gridRe.size(), [&](Values &re, Values &im) {
             g.transform(in.coefRe, in.coefIm, re, im);
         });
     }},
    {"sphercoef_inverse_real",
     [](P p, int k, In in) {
         return real_out(in.gridRe.size(), [&](Values &grid) {
             const ComplexValues coefs = interleaved(in.coefRe, in.coefIm);
             EXPECT_EQ(sphercoef_inverse_real(p, k, coefs.data(), grid.data()), SPHERCOEF_OK);
         });
     },
     objects_inverse_real},
    {"sphercoef_inverse_real_split",
     [](P p, int k, In in) {
         return real_out(in.gridRe.size(), [&](Values &grid) {
             EXPECT_EQ(sphercoef_inverse_real_split(p, k, in.coefRe.data(), in.coefIm.data(),
                                                    grid.data()),
                       SPHERCOEF_OK);
         });
     },
     objects_inverse_real},
};

// Bandwidths and options that reach every step of the engine.
struct PlanSetup {
    const char *name;
    int bw;
    sphercoef_options options;
};

// The options are cutoff, threads, Legendre method and memory budget, in that order. With cutoff 3
// at bandwidth 12 the orders 0..2 fall below the cutoff and 3..11 do not, so both kinds of table
// are used.
const PlanSetup kSetups[] = {
    {"defaults", 8, kDefaults},
    {"tables, cutoff 3, 2 threads", 12, {3, 2, SPHERCOEF_LEGENDRE_TABLES, 0}},
    {"on the fly, 3 threads", 9, {-1, 3, SPHERCOEF_LEGENDRE_ON_THE_FLY, 0}},
};

TEST(CPlan, EveryFormGivesTheResultsOfTheCppObjectsToTheBit)
{
    // One plan and one pair of objects serve all eight forms, first with one field and then with
    // three, so anything that a call leaves behind in the plan and that changes a later result
    // shows up as a difference.
    for (const PlanSetup &setup : kSetups) {
        const ScopedPlan plan(setup.bw, &setup.options);
        // Stops the test here, since every form below needs a working plan; the text of the failed
        // creation explains why.
        ASSERT_NE(plan.plan, nullptr) << sphercoef_last_error();
        ForwardTransform forward(setup.bw, cpp_options(setup.options));
        InverseTransform inverse(setup.bw, cpp_options(setup.options));
        for (int fields : {1, 3}) {
            const Inputs inputs(setup.bw, fields);
            for (const Form &form : kForms) {
                SCOPED_TRACE(std::string(setup.name) + ", " + form.name + ", fields " +
                             std::to_string(fields));
                // Compares without a tolerance: both sides must do the same arithmetic in the same
                // order, not merely agree to rounding.
                EXPECT_EQ(form.plan(plan.plan, fields, inputs),
                          form.objects(forward, inverse, inputs));
            }
        }
    }
}

TEST(CPlan, RoundTripsBandLimitedCoefficients)
{
    // The trip starts from coefficients, not samples: a grid has 4 * 256 = 1024 values against 256
    // coefficients, so arbitrary samples would not come back from a forward and an inverse
    // transform.
    const int bw = 16;
    const ScopedPlan plan(bw, nullptr);
    Values re = reference::random_values(bw * bw, 5), im = reference::random_values(bw * bw, 6);
    const ComplexValues coefs = interleaved(re, im);
    ComplexValues grid(4 * bw * bw), back(coefs.size());
    // ASSERT, because after a failed call the comparison below would only look at zeros.
    ASSERT_EQ(sphercoef_inverse(plan.plan, 1, coefs.data(), grid.data()), SPHERCOEF_OK);
    ASSERT_EQ(sphercoef_forward(plan.plan, 1, grid.data(), back.data()), SPHERCOEF_OK);
    EXPECT_LT(reference::max_abs_diff(parts(back), parts(coefs)), 1e-13);
}

TEST(CPlan, QueriesReportWhatThePlanRuns)
{
    // hardware_concurrency() may return 0 when the number is unknown; a plan still reports at
    // least one thread.
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    // Cutoff -1 and 0 threads leave the choice to the plan. The queries must report what was
    // chosen, here 16 and the number of cores, not the values passed in.
    const sphercoef_options allCores = {-1, 0, SPHERCOEF_LEGENDRE_ON_THE_FLY, 0};
    const sphercoef_options tables = {5, 2, SPHERCOEF_LEGENDRE_TABLES, 0};
    const ScopedPlan a(16, &allCores), b(16, &tables), automatic(16, nullptr);
    ASSERT_NE(a.plan, nullptr);
    ASSERT_NE(b.plan, nullptr);
    ASSERT_NE(automatic.plan, nullptr);
    EXPECT_EQ(sphercoef_plan_bandwidth(a.plan), 16);
    EXPECT_EQ(sphercoef_plan_cutoff(a.plan), 16);
    EXPECT_EQ(sphercoef_plan_cutoff(b.plan), 5);
    EXPECT_EQ(sphercoef_plan_threads(a.plan), cores);
    EXPECT_EQ(sphercoef_plan_threads(b.plan), 2);
    EXPECT_EQ(sphercoef_plan_legendre(a.plan), SPHERCOEF_LEGENDRE_ON_THE_FLY);
    EXPECT_EQ(sphercoef_plan_legendre(b.plan), SPHERCOEF_LEGENDRE_TABLES);
    // Null options leave the method open too; the query gives the method picked for bandwidth 16,
    // not SPHERCOEF_LEGENDRE_AUTOMATIC.
    EXPECT_EQ(sphercoef_plan_legendre(automatic.plan), SPHERCOEF_LEGENDRE_SAMPLED);

    // The bytes of both objects, then also the staged coefficients of an
    // interleaved call.
    const ForwardTransform f(16, cpp_options(tables));
    const InverseTransform g(16, cpp_options(tables));
    // Holds exactly only while the plan has run no transform, so this check must stay ahead of the
    // interleaved call below.
    EXPECT_EQ(sphercoef_plan_bytes(b.plan), f.bytes() + g.bytes());
    ComplexValues grid(4 * 16 * 16), coefs(16 * 16);
    ASSERT_EQ(sphercoef_forward(b.plan, 1, grid.data(), coefs.data()), SPHERCOEF_OK);
    // The staged coefficients are a real and an imaginary array of 16 * 16 = 256 doubles, 4096
    // bytes with 8-byte doubles. This is a lower bound, so the plan may hold more.
    EXPECT_GE(sphercoef_plan_bytes(b.plan), f.bytes() + g.bytes() + 2 * sizeof(double) * 256);

    // A null plan gives neutral values from the queries instead of a crash.
    EXPECT_EQ(sphercoef_plan_bandwidth(nullptr), 0);
    EXPECT_EQ(sphercoef_plan_cutoff(nullptr), 0);
    EXPECT_EQ(sphercoef_plan_threads(nullptr), 0);
    EXPECT_EQ(sphercoef_plan_legendre(nullptr), SPHERCOEF_LEGENDRE_AUTOMATIC);
    EXPECT_EQ(sphercoef_plan_bytes(nullptr), 0u);
}

// The last text starts with `where` and contains `fragment`.
void expect_failure(sphercoef_status status, const std::string &where, const std::string &fragment)
{
    // Copied, because the pointer leads to the thread's text buffer, which the next recorded
    // outcome overwrites.
    const std::string text = sphercoef_last_error();
    EXPECT_EQ(sphercoef_last_status(), status) << text;
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(text.rfind(where + ": ", 0), 0u) << text;
    EXPECT_NE(text.find(fragment), std::string::npos) << text;
}

TEST(CPlan, BadBandwidthsAndOptionsAreRefusedNamingThem)
{
    struct Case {
        int bw;
        sphercoef_options options;
        const char *fragment;
    };
    // Each row has one bad value, so the fragment shows which check refused it. The cutoffs 9 and
    // -2 lie just outside what bandwidth 8 takes, -1 being allowed, and a budget of 1 is too small
    // for the tables requested.
    const Case cases[] = {
        {0, kDefaults, "bw must be at least 1 (got 0)"},
        {1 << 30, kDefaults, "is too large"},
        {8, {9, 1, SPHERCOEF_LEGENDRE_AUTOMATIC, 0}, "cutoff"},
        {8, {-2, 1, SPHERCOEF_LEGENDRE_AUTOMATIC, 0}, "cutoff"},
        {8, {-1, -1, SPHERCOEF_LEGENDRE_AUTOMATIC, 0}, "threads"},
        {8, {-1, 1025, SPHERCOEF_LEGENDRE_AUTOMATIC, 0}, "threads"},
        {8, {-1, 1, static_cast<sphercoef_legendre>(4), 0}, "legendre must be"},
        {8, {-1, 1, SPHERCOEF_LEGENDRE_TABLES, 1}, "memory_budget"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fragment);
        EXPECT_EQ(sphercoef_plan_create(c.bw, &c.options), nullptr);
        // Reads what the creation above recorded, so no other recording call may come between
        // them.
        expect_failure(SPHERCOEF_INVALID_ARGUMENT, "sphercoef_plan_create", c.fragment);
        // Messages from the C++ classes start with a name such as ForwardTransform; the C
        // function's name must have replaced it.
        EXPECT_EQ(std::string(sphercoef_last_error()).find("Transform"), std::string::npos)
            << "a C++ name in " << sphercoef_last_error();
    }
}

// One transform function called with `arrays` (each at least a grid's worth
// of complex values), for the error cases.
struct Call {
    const char *name;
    // The parameter names in the order of the C function's array arguments. They double as the
    // expected text when that argument is null.
    std::vector<const char *> arrays;
    std::function<sphercoef_status(sphercoef_plan *, int, const std::vector<double *> &)> call;
};

std::vector<Call> calls()
{
    using Z = sphercoef_complex;
    // Keeps a null pointer null, which the null-argument cases rely on.
    auto z = [](double *p) { return reinterpret_cast<Z *>(p); };
    using A = const std::vector<double *> &;
    // The lambdas that use z capture it by value, since they run after calls() has returned.
    return {
        {"sphercoef_forward", {"grid", "coefs"},
         [=](sphercoef_plan *p, int k, A a) { return sphercoef_forward(p, k, z(a[0]), z(a[1])); }},
        {"sphercoef_forward_split", {"gridRe", "gridIm", "coefRe", "coefIm"},
         [](sphercoef_plan *p, int k, A a) {
             return sphercoef_forward_split(p, k, a[0], a[1], a[2], a[3]);
         }},
        {"sphercoef_forward_real", {"grid", "coefs"},
         [=](sphercoef_plan *p, int k, A a) { return sphercoef_forward_real(p, k, a[0], z(a[1])); }},
        {"sphercoef_forward_real_split", {"grid", "coefRe", "coefIm"},
         [](sphercoef_plan *p, int k, A a) {
             return sphercoef_forward_real_split(p, k, a[0], a[1], a[2]);
         }},
        {"sphercoef_inverse", {"coefs", "grid"},
         [=](sphercoef_plan *p, int k, A a) { return sphercoef_inverse(p, k, z(a[0]), z(a[1])); }},
        {"sphercoef_inverse_split", {"coefRe", "coefIm", "gridRe", "gridIm"},
         [](sphercoef_plan *p, int k, A a) {
             return sphercoef_inverse_split(p, k, a[0], a[1], a[2], a[3]);
         }},
        {"sphercoef_inverse_real", {"coefs", "grid"},
         [=](sphercoef_plan *p, int k, A a) { return sphercoef_inverse_real(p, k, z(a[0]), a[1]); }},
        {"sphercoef_inverse_real_split", {"coefRe", "coefIm", "grid"},
         [](sphercoef_plan *p, int k, A a) {
             return sphercoef_inverse_real_split(p, k, a[0], a[1], a[2]);
         }},
    };
}

TEST(CPlan, BadTransformArgumentsAreRefusedNamingThemAndLeaveTheOutputs)
{
    const int bw = 4;
    const ScopedPlan plan(bw, nullptr);
    const double sentinel = 12345.0;
    for (const Call &c : calls()) {
        SCOPED_TRACE(c.name);
        // 2 * 4 * 16 = 128 doubles hold 64 complex samples, the largest array that one field of
        // bandwidth 4 needs, so the same storage fits every argument of every form.
        std::vector<Values> storage(c.arrays.size(), Values(2 * 4 * bw * bw, sentinel));
        std::vector<double *> arrays;
        // The pointers stay valid because storage is not resized afterwards.
        for (Values &v : storage) arrays.push_back(v.data());

        // The refused calls come first and the good one last, since a successful call writes its
        // outputs and would destroy the sentinels.
        EXPECT_EQ(c.call(nullptr, 1, arrays), SPHERCOEF_INVALID_ARGUMENT);
        expect_failure(SPHERCOEF_INVALID_ARGUMENT, c.name, "plan is NULL");
        for (int fields : {0, -1}) {
            EXPECT_EQ(c.call(plan.plan, fields, arrays), SPHERCOEF_INVALID_ARGUMENT);
            expect_failure(SPHERCOEF_INVALID_ARGUMENT, c.name,
                           "fields must be at least 1 (got " + std::to_string(fields) + ")");
        }
        // One array is null at a time and the others are valid, so the message has to name exactly
        // that one.
        for (std::size_t i = 0; i < arrays.size(); ++i) {
            std::vector<double *> withNull = arrays;
            withNull[i] = nullptr;
            EXPECT_EQ(c.call(plan.plan, 1, withNull), SPHERCOEF_INVALID_ARGUMENT);
            expect_failure(SPHERCOEF_INVALID_ARGUMENT, c.name,
                           std::string(c.arrays[i]) + " is NULL");
        }
        // Checked after all the refusals together: a single write by one of them, to an input or
        // an output, would show here.
        for (const Values &v : storage) EXPECT_EQ(v, Values(v.size(), sentinel));

        // A success clears the last failure.
        EXPECT_EQ(c.call(plan.plan, 1, arrays), SPHERCOEF_OK);
        EXPECT_EQ(sphercoef_last_status(), SPHERCOEF_OK);
        EXPECT_STREQ(sphercoef_last_error(), "");
    }
}

TEST(CPlan, CoefficientIndexIsTheLayoutsAndRefusesBadDegreesAndOrders)
{
    // Covers all 1 + 3 + 5 + 7 + 9 = 25 pairs of degree and order at bandwidth 5.
    for (int l = 0; l < 5; ++l)
        for (int m = -l; m <= l; ++m)
            EXPECT_EQ(sphercoef_coefficient_index(5, l, m), sphercoef::coefficient_index(5, l, m));
    EXPECT_EQ(sphercoef_last_status(), SPHERCOEF_OK);
    // Degrees run from 0 to bw - 1, so 5 is the first one out of range; likewise -3 is the first
    // order below those of degree 2. The result -1 signals the failure, and the status and text
    // give the reason.
    EXPECT_EQ(sphercoef_coefficient_index(5, 5, 0), -1);
    expect_failure(SPHERCOEF_INVALID_ARGUMENT, "sphercoef_coefficient_index", "l = 5");
    EXPECT_EQ(sphercoef_coefficient_index(5, 2, -3), -1);
    expect_failure(SPHERCOEF_INVALID_ARGUMENT, "sphercoef_coefficient_index", "m = -3");
    EXPECT_EQ(sphercoef_coefficient_index(0, 0, 0), -1);
    expect_failure(SPHERCOEF_INVALID_ARGUMENT, "sphercoef_coefficient_index", "bw must be");
}

TEST(CPlan, EveryExceptionBecomesAStatusAndAText)
{
    struct Case {
        const char *name;
        std::function<void()> body;
        sphercoef_status status;
        std::string text;
    };
    // Only the first name is dropped, so "a: b: c d" keeps "b: c d", while "thread 2 of 4"
    // contains spaces and stays whole. A system_error is also a runtime_error, so its row fails if
    // the general handler is tried first. The long text fills the 512-byte buffer: 511 characters
    // and the terminator, 7 of them "where: ", which leaves 504 of the x.
    const Case cases[] = {
        {"C++ argument check", [] { throw std::invalid_argument("ForwardTransform::transform: x"); },
         SPHERCOEF_INVALID_ARGUMENT, "where: x"},
        {"text without a name", [] { throw std::invalid_argument("a: b: c d"); },
         SPHERCOEF_INVALID_ARGUMENT, "where: b: c d"},
        {"bad_alloc", [] { throw std::bad_alloc(); }, SPHERCOEF_OUT_OF_MEMORY,
         "where: out of memory"},
        {"system_error",
         [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread 2 of 4"); },
         SPHERCOEF_SYSTEM_ERROR,
         "where: thread 2 of 4: " +
             std::make_error_code(std::errc::resource_unavailable_try_again).message()},
        {"other exception", [] { throw std::runtime_error("odd"); }, SPHERCOEF_INTERNAL_ERROR,
         "where: odd"},
        {"not an exception", [] { throw 42; }, SPHERCOEF_INTERNAL_ERROR,
         "where: unknown exception"},
        {"long text", [] { throw std::invalid_argument(std::string(2000, 'x')); },
         SPHERCOEF_INVALID_ARGUMENT, "where: " + std::string(511 - 7, 'x')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // guarded is noexcept, so an exception that it let through would end the program rather
        // than fail one case.
        EXPECT_EQ(sphercoef::capi::guarded("where", c.body), c.status);
        EXPECT_EQ(sphercoef_last_status(), c.status);
        EXPECT_EQ(sphercoef_last_error(), c.text);
    }
}

TEST(CPlan, TheLastFailureBelongsToItsThread)
{
    EXPECT_EQ(sphercoef_plan_create(0, nullptr), nullptr);
    // A copy, not the pointer: the final comparison would otherwise compare the buffer with itself
    // and always pass.
    const std::string mine = sphercoef_last_error();
    // Joined at once, so the other thread has recorded its own failure before this thread looks at
    // its status again.
    std::thread([] {
        // A new thread starts with the initial values of the thread-local status and text,
        // whatever this thread has recorded.
        EXPECT_EQ(sphercoef_last_status(), SPHERCOEF_OK);
        EXPECT_STREQ(sphercoef_last_error(), "");
        EXPECT_EQ(sphercoef_forward(nullptr, 1, nullptr, nullptr), SPHERCOEF_INVALID_ARGUMENT);
    }).join();
    EXPECT_EQ(sphercoef_last_status(), SPHERCOEF_INVALID_ARGUMENT);
    EXPECT_EQ(sphercoef_last_error(), mine);
}

}  // namespace
