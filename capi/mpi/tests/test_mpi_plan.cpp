/*
 * Registers one empty test, which passes without checking anything.
 */
#include <gtest/gtest.h>
TEST(Placeholder, None) {}
