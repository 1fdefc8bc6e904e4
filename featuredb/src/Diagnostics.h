#pragma once

namespace fdo {
namespace detail {

// One line "featuredb error: <message>" on standard error, in UTF-8 (the
// layer never writes wide output to a stream that others write narrow text to).
void ReportError(const wchar_t* message);

} // namespace detail
} // namespace fdo
