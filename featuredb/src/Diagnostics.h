#pragma once

#include <string>

namespace fdo {
namespace detail {

// One line "featuredb error: <message>" on standard error, in UTF-8 (the
// layer never writes wide output to a stream that others write narrow text to).
void ReportError(const wchar_t* message);

// Why the last connection this thread asked the pool for could not be made, as its provider
// said it, secrets taken out; empty when it did not say.
void SetConnectionFailure(const std::wstring& message);
const std::wstring& ConnectionFailure();

} // namespace detail
} // namespace fdo
