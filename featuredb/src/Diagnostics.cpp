/*
 * Prints errors to standard error and keeps, separately for each thread, the reason its last
 * connection attempt failed.
 */
#include "Diagnostics.h"

#include "featuredb/Utf8.h"

#include <cstdio>

namespace fdo {
namespace detail {

void ReportError(const wchar_t* message) {
    const std::string text = ToUtf8(message ? message : L"");
    std::fprintf(stderr, "featuredb error: %s\n", text.c_str());
}

namespace {

// ConnectionFailure hands out this same string, so a later SetConnectionFailure on the thread
// changes it.
std::wstring& ThreadsConnectionFailure() {
    thread_local std::wstring failure;
    return failure;
}

} // namespace

void SetConnectionFailure(const std::wstring& message) {
    ThreadsConnectionFailure() = message;
}

const std::wstring& ConnectionFailure() {
    return ThreadsConnectionFailure();
}

} // namespace detail
} // namespace fdo
