// The plans of the C interface: every form of every transform gives what
// the C++ objects give, to the bit, for one field and for many; the queries
// report what the plan runs; bad arguments and options return a status and a
// text naming them, leave the outputs untouched and cross no exception; the
// last status and text belong to the calling thread.
#include <sphercoef/sphercoef_plan.h>

#include <algorithm>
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

#include <sphercoef/coefficients.hpp>
#include "reference.hpp"
#include "status.hpp"
#include <sphercoef/transforms.hpp>

namespace {

using sphercoef::ForwardTransform;
using sphercoef::InverseTransform;
using Values = std::vector<double>;
using ComplexValues = std::vector<std::complex<double>>;

constexpr sphercoef_options kDefaults = SPHERCOEF_OPTIONS_DEFAULT;

// A plan that is destroyed with its scope.
struct ScopedPlan {
    sphercoef_plan *plan;
    ScopedPlan(int bw, const sphercoef_options *options) : plan(sphercoef_plan_create(bw, options)) {}
    ~ScopedPlan() { sphercoef_plan_destroy(plan); }
    // The struct owns its plan alone: a copy would hold the same pointer, and the plan would be
    // destroyed twice.
    ScopedPlan(const ScopedPlan &) = delete;
    ScopedPlan &operator=(const ScopedPlan &) = delete;
};

// Converts the C options by position: cutoff, threads, legendre, memory_budget. The cast carries
// the number of the legendre value over unchanged, so the comparison of plan and objects relies on
// both enums numbering their steps alike.
sphercoef::TransformOptions cpp_options(const sphercoef_options &o)
{
    return {o.cutoff, o.threads, static_cast<sphercoef::Legendre>(o.legendre), o.memory_budget};
}

ComplexValues interleaved(const Values &re, const Values &im)
{
    ComplexValues z(re.size());
    for (std::size_t i = 0; i < z.size(); ++i) z[i] = {re[i], im[i]};
    return z;
}

// Real parts, then imaginary parts.
Values parts(const ComplexValues &z)
{
    // Value i lands at i and n + i, the layout that joined gives two split arrays, so interleaved
    // and split results can be compared directly: {1+2i, 3+4i} becomes {1, 3, 2, 4}.
    Values v(2 * z.size());
    for (std::size_t i = 0; i < z.size(); ++i) {
        v[i] = z[i].real();
        v[z.size() + i] = z[i].imag();
    }
    return v;
}

Values joined(const Values &a, const Values &b)
{
    Values v = a;
    v.insert(v.end(), b.begin(), b.end());
    return v;
}

// The inputs of `fields` fields of bandwidth bw: complex and real samples,
// coefficients.
struct Inputs {
    // The order of declaration matters: members are initialized in this order, and gridIm and
    // coefIm take their lengths from gridRe and coefRe. For bw = 8 and 3 fields the grids hold
    // 4*8*8*3 = 768 values and the coefficients 8*8*3 = 192.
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
    // The plan is told the number of fields; the C++ objects below get no count, just arrays whose
    // lengths cover all fields. The status is checked inside these functions, while the returned
    // values are compared by the tests.
    std::function<Values(sphercoef_plan *, int fields, const Inputs &)> plan;
    std::function<Values(ForwardTransform &, InverseTransform &, const Inputs &)> objects;
};

// Serves both the interleaved and the split C form: each delivers real parts, then imaginary
// parts, so one expected result fits both. The unnamed inverse object keeps the signature that
// Form::objects calls.
Values objects_forward_real(ForwardTransform &f, InverseTransform &, const Inputs &in)
{
    return split_out(in.coefRe.size(), [&](Values &re, Values &im) {
        f.transform_real(in.gridRe, re, im);
    });
}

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

// In each row the C call comes first and the matching C++ call second. Both must end in the same
// layout, real parts before imaginary ones or real values alone, because the tests compare whole
// vectors. The position of a row also serves as its index into the expected results of the test
// with many threads.
const Form kForms[] = {
    {"sphercoef_forward",
     [](P p, int k, In in) {
         return complex_out(in.coefRe.size(), [&](ComplexValues &coefs) {
             const ComplexValues grid = interleaved(in.gridRe, in.gridIm);
             EXPECT_EQ(sphercoef_forward(p, k, grid.data(), coefs.data()), SPHERCOEF_OK);
         });
     },
     [](F f, G, In in) {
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

// The braces give cutoff, threads, legendre and memory_budget. A cutoff of -1 stands for bw, so
// the third setup runs with cutoff 9, while the second sets 3 for bw = 12.
const PlanSetup kSetups[] = {
    {"defaults", 8, kDefaults},
    {"tables, cutoff 3, 2 threads", 12, {3, 2, SPHERCOEF_LEGENDRE_TABLES, 0}},
    {"on the fly, 3 threads", 9, {-1, 3, SPHERCOEF_LEGENDRE_ON_THE_FLY, 0}},
};

TEST(CPlan, EveryFormGivesTheResultsOfTheCppObjectsToTheBit)
{
    for (const PlanSetup &setup : kSetups) {
        const ScopedPlan plan(setup.bw, &setup.options);
        ASSERT_NE(plan.plan, nullptr) << sphercoef_last_error();
        ForwardTransform forward(setup.bw, cpp_options(setup.options));
        InverseTransform inverse(setup.bw, cpp_options(setup.options));
        for (int fields : {1, 3}) {
            const Inputs inputs(setup.bw, fields);
            for (const Form &form : kForms) {
                SCOPED_TRACE(std::string(setup.name) + ", " + form.name + ", fields " +
                             std::to_string(fields));
                EXPECT_EQ(form.plan(plan.plan, fields, inputs),
                          form.objects(forward, inverse, inputs));
            }
        }
    }
}

// Calls on one plan from several threads at once take turns: every form,
// on every step, gives each thread the results of the calls made one at a
// time, to the bit.
TEST(CPlan, CallsFromManyThreadsOnOnePlanGiveTheSingleThreadResults)
{
    // Per setup, 8 callers times 3 rounds times the 8 forms make 192 calls from the threads on one
    // plan.
    const int callers = 8, rounds = 3, fields = 2;
    for (const PlanSetup &setup : kSetups) {
        SCOPED_TRACE(setup.name);
        const ScopedPlan plan(setup.bw, &setup.options);
        ASSERT_NE(plan.plan, nullptr) << sphercoef_last_error();
        const Inputs inputs(setup.bw, fields);
        std::vector<Values> expected;
        // The reference comes from the same plan, one call after another, before a thread starts.
        // Its order is that of kForms, so expected[f] belongs to kForms[f].
        for (const Form &form : kForms) expected.push_back(form.plan(plan.plan, fields, inputs));

        // One counter per caller: each thread writes its own element, so no lock is needed, and
        // the main thread reads them after the joins. Counting also keeps long vectors out of the
        // output of a failure.
        std::vector<int> mismatches(callers, 0);
        std::vector<std::thread> threads;
        // t is captured by value, as the loop changes it while earlier threads run; the plan, the
        // inputs and the expected results are shared by reference and outlive the joins.
        for (int t = 0; t < callers; ++t)
            threads.emplace_back([&, t] {
                for (int round = 0; round < rounds; ++round)
                    for (std::size_t f = 0; f < std::size(kForms); ++f)
                        if (kForms[f].plan(plan.plan, fields, inputs) != expected[f])
                            ++mismatches[t];
            });
        // Joining comes before the counters are read: it makes the threads' writes visible here,
        // and a std::thread destroyed while still joinable ends the program.
        for (std::thread &thread : threads) thread.join();
        for (int t = 0; t < callers; ++t) EXPECT_EQ(mismatches[t], 0) << "caller " << t;
    }
}

TEST(CPlan, RoundTripsBandLimitedCoefficients)
{
    const int bw = 16;
    const ScopedPlan plan(bw, nullptr);
    Values re = reference::random_values(bw * bw, 5), im = reference::random_values(bw * bw, 6);
    // The trip starts from coefficients, not samples: 16 * 16 = 256 coefficients fix a
    // band-limited function, while the 4 * 256 = 1024 samples of an arbitrary grid would in
    // general not return from so few numbers.
    const ComplexValues coefs = interleaved(re, im);
    ComplexValues grid(4 * bw * bw), back(coefs.size());
    ASSERT_EQ(sphercoef_inverse(plan.plan, 1, coefs.data(), grid.data()), SPHERCOEF_OK);
    ASSERT_EQ(sphercoef_forward(plan.plan, 1, grid.data(), back.data()), SPHERCOEF_OK);
    EXPECT_LT(reference::max_abs_diff(parts(back), parts(coefs)), 1e-13);
}

TEST(CPlan, QueriesReportWhatThePlanRuns)
{
    // hardware_concurrency may return 0 when the count is unknown; the expected number of threads
    // is then 1.
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    // threads = 0 asks for every core and cutoff = -1 for bw; the queries below must return the
    // resolved values, cores and 16, not the options as given.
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
    // Left to choose, a plan of bw 16 takes the sampled step, and the query tells that choice
    // instead of SPHERCOEF_LEGENDRE_AUTOMATIC.
    EXPECT_EQ(sphercoef_plan_legendre(automatic.plan), SPHERCOEF_LEGENDRE_SAMPLED);

    // The bytes of both objects, then also the staged coefficients of an
    // interleaved call.
    const ForwardTransform f(16, cpp_options(tables));
    const InverseTransform g(16, cpp_options(tables));
    // This exact match is expected before the first interleaved call, so the check must stay ahead
    // of the transform below.
    EXPECT_EQ(sphercoef_plan_bytes(b.plan), f.bytes() + g.bytes());
    ComplexValues grid(4 * 16 * 16), coefs(16 * 16);
    ASSERT_EQ(sphercoef_forward(b.plan, 1, grid.data(), coefs.data()), SPHERCOEF_OK);
    // Staging 16 * 16 = 256 coefficients as separate real and imaginary doubles adds at least 2 *
    // 8 * 256 = 4096 bytes; the check is a lower bound, so further storage may come on top.
    EXPECT_GE(sphercoef_plan_bytes(b.plan), f.bytes() + g.bytes() + 2 * sizeof(double) * 256);

    EXPECT_EQ(sphercoef_plan_bandwidth(nullptr), 0);
    EXPECT_EQ(sphercoef_plan_cutoff(nullptr), 0);
    EXPECT_EQ(sphercoef_plan_threads(nullptr), 0);
    EXPECT_EQ(sphercoef_plan_legendre(nullptr), SPHERCOEF_LEGENDRE_AUTOMATIC);
    EXPECT_EQ(sphercoef_plan_bytes(nullptr), 0u);
}

// The last text starts with `where` and contains `fragment`.
void expect_failure(sphercoef_status status, const std::string &where, const std::string &fragment)
{
    const std::string text = sphercoef_last_error();
    EXPECT_EQ(sphercoef_last_status(), status) << text;
    // rfind from position 0 can match only at the very start, so 0 means that the text begins with
    // the function's name and a colon; a name further on gives npos.
    EXPECT_EQ(text.rfind(where + ": ", 0), 0u) << text;
    EXPECT_NE(text.find(fragment), std::string::npos) << text;
}

// A refused plan's text names the option as a C caller sets it and the
// steps by their C names: no C++ name (a class, Legendre::...) reaches it.
TEST(CPlan, BadBandwidthsAndOptionsAreRefusedInTheCallersNames)
{
    const sphercoef_legendre automatic = SPHERCOEF_LEGENDRE_AUTOMATIC;
    struct Case {
        int bw;
        sphercoef_options options;
        const char *fragment;
    };
    // Several values lie just past a limit: cutoff 9 for bw = 8, 1025 threads, bw = 1401; 1 << 30
    // is the 1073741824 of its text. The tables budget appears twice with the same input because
    // the message holds a byte count in its middle: one fragment ends before the number, the other
    // starts after it, so the test does not fix the size.
    const Case cases[] = {
        {0, kDefaults, "bw must be at least 1 (got 0)"},
        {1 << 30, kDefaults, "bw = 1073741824 is too large"},
        {8, {9, 1, automatic, 0}, "cutoff must be -1 (for bw) or lie in 0..bw = 0..8 (got 9)"},
        {8, {-2, 1, automatic, 0}, "cutoff must be -1 (for bw) or lie in 0..bw = 0..8 (got -2)"},
        {8, {-1, -1, automatic, 0}, "threads must not be negative (got -1)"},
        {8, {-1, 1025, automatic, 0}, "threads must be at most 1024 (got 1025)"},
        {8, {-1, 1, static_cast<sphercoef_legendre>(4), 0},
         "legendre must be SPHERCOEF_LEGENDRE_AUTOMATIC, SPHERCOEF_LEGENDRE_TABLES, "
         "SPHERCOEF_LEGENDRE_ON_THE_FLY or SPHERCOEF_LEGENDRE_SAMPLED (got 4)"},
        {8, {-1, 1, SPHERCOEF_LEGENDRE_TABLES, 1},
         "memory_budget of 1 bytes is too small for the tables of bw = 8, cutoff = 8 ("},
        {8, {-1, 1, SPHERCOEF_LEGENDRE_TABLES, 1},
         " bytes); raise it or take SPHERCOEF_LEGENDRE_ON_THE_FLY"},
        {8, {-1, 1, SPHERCOEF_LEGENDRE_SAMPLED, 1},
         "memory_budget of 1 bytes is too small for the sampled tables of bw = 8 ("},
        {1401, {-1, 1, SPHERCOEF_LEGENDRE_SAMPLED, 0},
         "legendre = SPHERCOEF_LEGENDRE_SAMPLED needs bw <= 1400 (got 1401); take "
         "SPHERCOEF_LEGENDRE_ON_THE_FLY"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fragment);
        EXPECT_EQ(sphercoef_plan_create(c.bw, &c.options), nullptr);
        expect_failure(SPHERCOEF_INVALID_ARGUMENT, "sphercoef_plan_create", c.fragment);
        const std::string text = sphercoef_last_error();
        // The text's own prefix ends in a single colon, so it does not trip this search for a C++
        // scope; the next search is case-sensitive and catches class names such as
        // ForwardTransform.
        EXPECT_EQ(text.find("::"), std::string::npos) << "a C++ name in " << text;
        EXPECT_EQ(text.find("Transform"), std::string::npos) << "a C++ name in " << text;
    }
}

// An array argument of a transform function: its name, the doubles of one
// value (1 real, 2 complex), whether it holds samples or coefficients and
// whether the call writes it.
struct Array {
    const char *name;
    // Together with samples this gives the length: a complex grid of bw = 3 and 2 fields takes 2 *
    // 2 * 4 * 9 = 144 doubles, complex coefficients 2 * 2 * 9 = 36.
    int doubles;
    bool samples;
    bool written;
};

Array samples_in(const char *name, int doubles) { return {name, doubles, true, false}; }
Array samples_out(const char *name, int doubles) { return {name, doubles, true, true}; }
Array coefs_in(const char *name, int doubles) { return {name, doubles, false, false}; }
Array coefs_out(const char *name, int doubles) { return {name, doubles, false, true}; }

// One transform function called with `arrays`, for the error cases.
struct Call {
    const char *name;
    std::vector<Array> arrays;
    std::function<sphercoef_status(sphercoef_plan *, int, const std::vector<double *> &)> call;
};

std::vector<Call> calls()
{
    using Z = sphercoef_complex;
    // Lets each form take plain double buffers, two doubles per complex value. The lambdas that
    // use z capture it by copy, because they live on in the returned vector after this function
    // has ended.
    auto z = [](double *p) { return reinterpret_cast<Z *>(p); };
    using A = const std::vector<double *> &;
    return {
        {"sphercoef_forward", {samples_in("grid", 2), coefs_out("coefs", 2)},
         [=](sphercoef_plan *p, int k, A a) { return sphercoef_forward(p, k, z(a[0]), z(a[1])); }},
        {"sphercoef_forward_split",
         {samples_in("gridRe", 1), samples_in("gridIm", 1), coefs_out("coefRe", 1),
          coefs_out("coefIm", 1)},
         [](sphercoef_plan *p, int k, A a) {
             return sphercoef_forward_split(p, k, a[0], a[1], a[2], a[3]);
         }},
        {"sphercoef_forward_real", {samples_in("grid", 1), coefs_out("coefs", 2)},
         [=](sphercoef_plan *p, int k, A a) { return sphercoef_forward_real(p, k, a[0], z(a[1])); }},
        {"sphercoef_forward_real_split",
         {samples_in("grid", 1), coefs_out("coefRe", 1), coefs_out("coefIm", 1)},
         [](sphercoef_plan *p, int k, A a) {
             return sphercoef_forward_real_split(p, k, a[0], a[1], a[2]);
         }},
        {"sphercoef_inverse", {coefs_in("coefs", 2), samples_out("grid", 2)},
         [=](sphercoef_plan *p, int k, A a) { return sphercoef_inverse(p, k, z(a[0]), z(a[1])); }},
        {"sphercoef_inverse_split",
         {coefs_in("coefRe", 1), coefs_in("coefIm", 1), samples_out("gridRe", 1),
          samples_out("gridIm", 1)},
         [](sphercoef_plan *p, int k, A a) {
             return sphercoef_inverse_split(p, k, a[0], a[1], a[2], a[3]);
         }},
        {"sphercoef_inverse_real", {coefs_in("coefs", 2), samples_out("grid", 1)},
         [=](sphercoef_plan *p, int k, A a) { return sphercoef_inverse_real(p, k, z(a[0]), a[1]); }},
        {"sphercoef_inverse_real_split",
         {coefs_in("coefRe", 1), coefs_in("coefIm", 1), samples_out("grid", 1)},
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
        // Every array gets 2 * 4 * 4 * 4 = 128 doubles, the size of a complex grid of one field,
        // which is the largest array a call takes here; smaller ones leave a tail.
        std::vector<Values> storage(c.arrays.size(), Values(2 * 4 * bw * bw, sentinel));
        std::vector<double *> arrays;
        for (Values &v : storage) arrays.push_back(v.data());

        EXPECT_EQ(c.call(nullptr, 1, arrays), SPHERCOEF_INVALID_ARGUMENT);
        expect_failure(SPHERCOEF_INVALID_ARGUMENT, c.name, "plan is NULL");
        for (int fields : {0, -1}) {
            EXPECT_EQ(c.call(plan.plan, fields, arrays), SPHERCOEF_INVALID_ARGUMENT);
            expect_failure(SPHERCOEF_INVALID_ARGUMENT, c.name,
                           "fields must be at least 1 (got " + std::to_string(fields) + ")");
        }
        for (std::size_t i = 0; i < arrays.size(); ++i) {
            std::vector<double *> withNull = arrays;
            withNull[i] = nullptr;
            EXPECT_EQ(c.call(plan.plan, 1, withNull), SPHERCOEF_INVALID_ARGUMENT);
            expect_failure(SPHERCOEF_INVALID_ARGUMENT, c.name,
                           std::string(c.arrays[i].name) + " is NULL");
        }
        // The refusals are over and nothing may have been written. The check must come before the
        // successful call below, which fills the outputs.
        for (const Values &v : storage) EXPECT_EQ(v, Values(v.size(), sentinel));

        // A success clears the last failure.
        EXPECT_EQ(c.call(plan.plan, 1, arrays), SPHERCOEF_OK);
        EXPECT_EQ(sphercoef_last_status(), SPHERCOEF_OK);
        EXPECT_STREQ(sphercoef_last_error(), "");
    }
}

// Arrays of a call that overlap, one of them written, are refused naming
// both in the order of the signature, with nothing written: at every pair,
// the very same array, and one whose last double is the other's first (of
// the second of two fields).  Arrays that only touch, and inputs that
// overlap each other, are taken.
TEST(CPlan, OverlappingArraysAreRefusedNamingBoth)
{
    const int bw = 3, fields = 2;
    const ScopedPlan plan(bw, nullptr);
    const double sentinel = 12345.0;
    for (const Call &c : calls()) {
        SCOPED_TRACE(c.name);
        const std::size_t n = c.arrays.size();
        std::vector<std::size_t> doubles;
        for (const Array &a : c.arrays)
            doubles.push_back(std::size_t(fields * a.doubles * (a.samples ? 4 * bw * bw : bw * bw)));
        // Array i at apart[i], each with room for any other after it.
        const std::size_t slot = 2 * *std::max_element(doubles.begin(), doubles.end());
        // Offsets in doubles into one buffer. For sphercoef_forward the lengths are 144 and 36, so
        // slot is 288, apart is {288, 576} and touching is {288, 432}: the second array starts
        // right where the first ends.
        std::vector<std::size_t> apart, touching{slot};
        for (std::size_t i = 0; i < n; ++i) apart.push_back((i + 1) * slot);
        for (std::size_t i = 1; i < n; ++i) touching.push_back(touching[i - 1] + doubles[i - 1]);
        // The last array starts at n * slot, and any array fits in the slot after it. As a slot is
        // twice the longest length, an array moved onto or just before another stays clear of the
        // remaining ones, so the pair under test is the only overlap.
        Values buffer((n + 1) * slot);
        // Refills the whole buffer before each call, so the later check for untouched values
        // concerns that call alone.
        auto call_at = [&](const std::vector<std::size_t> &offsets) {
            std::fill(buffer.begin(), buffer.end(), sentinel);
            std::vector<double *> arrays;
            for (std::size_t offset : offsets) arrays.push_back(buffer.data() + offset);
            return c.call(plan.plan, fields, arrays);
        };

        EXPECT_EQ(call_at(apart), SPHERCOEF_OK) << sphercoef_last_error();
        EXPECT_EQ(call_at(touching), SPHERCOEF_OK) << sphercoef_last_error();
        // i stays below j, so each pair is built in signature order, the order in which the
        // message must name it; array i is the one that moves.
        for (std::size_t j = 1; j < n; ++j)
            for (std::size_t i = 0; i < j; ++i)
                for (std::size_t start : {apart[j], apart[j] + 1 - doubles[i]}) {
                    const std::string pair = std::string(c.arrays[i].name) + " and " +
                                             c.arrays[j].name;
                    SCOPED_TRACE(pair + (start == apart[j] ? ", the same" : ", by one double"));
                    std::vector<std::size_t> offsets = apart;
                    // With the numbers above, array 0 starts at 576, the same address as array 1,
                    // or at 576 + 1 - 144 = 433, where its last double, at 433 + 143 = 576, is the
                    // first of array 1.
                    offsets[i] = start;
                    const sphercoef_status status = call_at(offsets);
                    // Two inputs, such as the real and imaginary samples of
                    // sphercoef_forward_split, may share memory: the call must succeed, and the
                    // checks for a refusal are skipped.
                    if (!c.arrays[i].written && !c.arrays[j].written) {
                        EXPECT_EQ(status, SPHERCOEF_OK) << sphercoef_last_error();
                        continue;
                    }
                    EXPECT_EQ(status, SPHERCOEF_INVALID_ARGUMENT);
                    expect_failure(SPHERCOEF_INVALID_ARGUMENT, c.name, pair + " overlap");
                    EXPECT_EQ(buffer, Values(buffer.size(), sentinel));
                }
    }
}

TEST(CPlan, CoefficientIndexIsTheLayoutsAndRefusesBadDegreesAndOrders)
{
    for (int l = 0; l < 5; ++l)
        for (int m = -l; m <= l; ++m)
            EXPECT_EQ(sphercoef_coefficient_index(5, l, m), sphercoef::coefficient_index(5, l, m));
    EXPECT_EQ(sphercoef_last_status(), SPHERCOEF_OK);
    // Each bad argument returns -1, which is no index, and leaves a text: l = 5 is one past the
    // last degree bw - 1 = 4, m = -3 lies outside -2..2 for l = 2, and bw = 0 has no coefficients.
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
    // In the invalid_argument cases with a colon, the name given to guarded replaces the text up
    // to the first one: "a: b: c d" becomes "where: b: c d", with the later colon kept. The long
    // text is cut to 511 characters, the 7 of "where: " and 504 of the x's. The system text is
    // built from message(), as its wording belongs to the library.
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
        // No exception may leave guarded, not even the int of throw 42; its return value must
        // equal the status stored for the thread.
        EXPECT_EQ(sphercoef::capi::guarded("where", c.body), c.status);
        EXPECT_EQ(sphercoef_last_status(), c.status);
        EXPECT_EQ(sphercoef_last_error(), c.text);
    }
}

TEST(CPlan, TheLastFailureBelongsToItsThread)
{
    EXPECT_EQ(sphercoef_plan_create(0, nullptr), nullptr);
    // Copied into a string, so that the last check compares with the text as it was before the
    // other thread ran.
    const std::string mine = sphercoef_last_error();
    // The new thread starts with no failure, although this one has just had one. It then fails in
    // its own way, and the join completes before the text of this thread is read again, so a
    // shared text would show there.
    std::thread([] {
        EXPECT_EQ(sphercoef_last_status(), SPHERCOEF_OK);
        EXPECT_STREQ(sphercoef_last_error(), "");
        EXPECT_EQ(sphercoef_forward(nullptr, 1, nullptr, nullptr), SPHERCOEF_INVALID_ARGUMENT);
    }).join();
    EXPECT_EQ(sphercoef_last_status(), SPHERCOEF_INVALID_ARGUMENT);
    EXPECT_EQ(sphercoef_last_error(), mine);
}

}  // namespace
