// The status and text of the last call of the C interface on each thread,
// and the guard that turns whatever a call throws into them, so that no
// exception crosses into C.  Internal to the library; not installed.
#ifndef SPHERCOEF_CAPI_STATUS_HPP
#define SPHERCOEF_CAPI_STATUS_HPP

#include <string>

#include <sphercoef/sphercoef_plan.h>

namespace sphercoef::capi {

// Records a success of the calling thread's last call.
void record_success() noexcept;

// Records the exception being handled (inside a catch block) as the failure
// of `where`: std::invalid_argument as an invalid argument, std::bad_alloc
// as out of memory, std::system_error as a system error, anything else as
// an internal error.  A message of the C++ interface loses the name of the
// C++ function that it starts with, which `where` replaces.
sphercoef_status record_current_exception(const char *where) noexcept;

// Sets the status of the calling thread's last call, keeping its text.
void record_status(sphercoef_status status) noexcept;

// Throws std::invalid_argument("<where>: <what>").
[[noreturn]] void fail(const char *where, const std::string &what);

// Runs body() and records its outcome; the status of the call.
template <class Body>
sphercoef_status guarded(const char *where, Body &&body) noexcept
{
    try {
        body();
    } catch (...) {
        return record_current_exception(where);
    }
    record_success();
    return SPHERCOEF_OK;
}

}  // namespace sphercoef::capi

#endif
