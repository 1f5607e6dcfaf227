/* A C caller of the plans: the header compiles as C99 with every warning an
 * error; double _Complex arrays go through the interleaved forms; the
 * default options agree; a legendre value outside the enum, which only C
 * can store, is refused.  Ends with status 1 at the first check that fails. */
#include <complex.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <sphercoef/sphercoef_plan.h>

enum { bw = 2, n = 2 * bw };

static int check(int ok, const char *what)
{
    if (!ok) fprintf(stderr, "FAILED: %s (last error: \"%s\")\n", what, sphercoef_last_error());
    return ok ? 0 : 1;
}

/* The constant 1 + 2i has c(0, 0) = (1 + 2i) sqrt(4 pi), every other
 * coefficient 0. */
static int constant_transforms(void)
{
    const double root4pi = sqrt(4 * acos(-1.0));
    double _Complex grid[n * n], coefs[bw * bw];
    sphercoef_plan *plan = sphercoef_plan_create(bw, NULL);
    int i, failures = check(plan != NULL, "plan of bw 2");

    for (i = 0; i < n * n; ++i) grid[i] = 1.0 + 2.0 * I;
    failures += check(sphercoef_forward(plan, 1, grid, coefs) == SPHERCOEF_OK, "forward");
    failures += check(fabs(creal(coefs[0]) - root4pi) < 1e-14 &&
                          fabs(cimag(coefs[0]) - 2 * root4pi) < 1e-14,
                      "c(0, 0) of the constant");
    for (i = 1; i < bw * bw; ++i) failures += check(cabs(coefs[i]) < 1e-14, "c(l > 0, m)");
    sphercoef_plan_destroy(plan);
    return failures;
}

static int options_and_refusals(void)
{
    const sphercoef_options initializer = SPHERCOEF_OPTIONS_DEFAULT;
    const sphercoef_options value = sphercoef_options_default();
    sphercoef_options bad = SPHERCOEF_OPTIONS_DEFAULT;
    int failures = check(initializer.cutoff == -1 && initializer.threads == 1 &&
                             initializer.legendre == SPHERCOEF_LEGENDRE_AUTOMATIC &&
                             initializer.memory_budget == 0,
                         "SPHERCOEF_OPTIONS_DEFAULT");
    failures += check(memcmp(&initializer, &value, sizeof value) == 0, "sphercoef_options_default");

    bad.legendre = (sphercoef_legendre)7;
    failures += check(sphercoef_plan_create(bw, &bad) == NULL, "legendre 7 refused");
    failures += check(sphercoef_last_status() == SPHERCOEF_INVALID_ARGUMENT &&
                          strstr(sphercoef_last_error(), "legendre") != NULL &&
                          strstr(sphercoef_last_error(), "(got 7)") != NULL,
                      "the refusal of legendre 7 names the field and the value");
    return failures;
}

int main(void)
{
    const int failures = constant_transforms() + options_and_refusals();
    puts(failures == 0 ? "all checks passed" : "checks FAILED");
    return failures == 0 ? 0 : 1;
}
