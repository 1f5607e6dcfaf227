#include "status.hpp"

#include <cctype>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace sphercoef::capi {

namespace {

// Texts longer than this are cut; the longest the library makes are some
// 200 characters.
constexpr std::size_t kTextCapacity = 512;

thread_local sphercoef_status lastStatus = SPHERCOEF_OK;
thread_local char lastText[kTextCapacity] = "";

// `what` without the "Name: " or "Name::member: " that starts the messages
// of the C++ interface; `what` itself when it starts otherwise.
std::string_view without_cpp_name(std::string_view what)
{
    const std::size_t colon = what.find(": ");
    if (colon == std::string_view::npos || colon == 0) return what;
    for (const char c : what.substr(0, colon))
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != ':') return what;
    return what.substr(colon + 2);
}

}  // namespace

void record_success() noexcept
{
    lastStatus = SPHERCOEF_OK;
    lastText[0] = '\0';
}

sphercoef_status record_current_exception(const char *where) noexcept
{
    // Each branch copies no string that could throw: the texts go through
    // snprintf into the fixed buffer.
    auto record = [where](sphercoef_status status, std::string_view what) {
        lastStatus = status;
        std::snprintf(lastText, kTextCapacity, "%s: %.*s", where, static_cast<int>(what.size()),
                      what.data());
        return status;
    };
    try {
        throw;
    } catch (const std::invalid_argument &e) {
        return record(SPHERCOEF_INVALID_ARGUMENT, without_cpp_name(e.what()));
    } catch (const std::bad_alloc &) {
        return record(SPHERCOEF_OUT_OF_MEMORY, "out of memory");
    } catch (const std::system_error &e) {
        return record(SPHERCOEF_SYSTEM_ERROR, without_cpp_name(e.what()));
    } catch (const std::exception &e) {
        return record(SPHERCOEF_INTERNAL_ERROR, without_cpp_name(e.what()));
    } catch (...) {
        return record(SPHERCOEF_INTERNAL_ERROR, "unknown exception");
    }
}

void record_status(sphercoef_status status) noexcept { lastStatus = status; }

void fail(const char *where, const std::string &what)
{
    throw std::invalid_argument(std::string(where) + ": " + what);
}

}  // namespace sphercoef::capi

extern "C" {

sphercoef_status sphercoef_last_status(void) { return sphercoef::capi::lastStatus; }

const char *sphercoef_last_error(void) { return sphercoef::capi::lastText; }

}
