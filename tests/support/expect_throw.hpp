// The message of an expected exception, for tests that check what a message
// names.
#ifndef SPHERCOEF_TESTS_EXPECT_THROW_HPP
#define SPHERCOEF_TESTS_EXPECT_THROW_HPP

#include <string>

#include <gtest/gtest.h>

namespace reference {

// The what() of the exception of type E that call() throws.  Records a test
// failure and returns "" when call() returns or throws something else.
template <class E, class F>
std::string thrown_message(F &&call)
{
    try {
        call();
    } catch (const E &e) {
        return e.what();
    } catch (...) {
        ADD_FAILURE() << "threw an exception of another type";
        return "";
    }
    ADD_FAILURE() << "threw nothing";
    return "";
}

}  // namespace reference

#endif
