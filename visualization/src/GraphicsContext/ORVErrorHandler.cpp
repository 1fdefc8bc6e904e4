/*
 * Joins the parts of a report into one text and logs it as a warning. Format decides what is
 * dropped by returning an empty text, and Report logs whatever is left.
 */
#include "GraphicsContext/ORVErrorHandler.h"

#include "svcore/runtime/Log.h"

namespace orv {

ORVErrorHandler::~ORVErrorHandler() = default;

std::wstring ORVErrorHandler::Format(const std::wstring& category, const std::wstring& message,
                                     const std::wstring& detail1, const std::wstring& detail2,
                                     bool reportWarnings) {
    // Reported on every failed raster copy, which the callers handle themselves.
    if (message == L"fail to copy raster")
        return {};
    // The category must match exactly, trailing space included; any other category passes this
    // test.
    if (!reportWarnings && category == L"Warning: ")
        return {};
    // Empty parts add no separator, so a report with all four parts empty is not logged either.
    std::wstring text;
    if (!category.empty())
        text += category + L"\t";
    if (!message.empty())
        text += message + L"\n";
    if (!detail1.empty())
        text += detail1 + L"\n";
    if (!detail2.empty())
        text += detail2 + L"\n";
    return text;
}

void ORVErrorHandler::Report(const std::wstring& category, const std::wstring& message,
                             const std::wstring& detail1, const std::wstring& detail2) {
    const std::wstring text = Format(category, message, detail1, detail2, m_reportWarnings);
    if (!text.empty())
        ORV_LOG_WARN(L"VeskGraphicsShare: " << text);
}

} // namespace orv
