#pragma once
// Text conversion, GDAL error capture and the cell model shared by the OGR providers.
#include "Fdo/FdoDataValue.h"
#include "Fdo/FdoDateTime.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ogr_provider {

std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const char* text);

[[noreturn]] void ThrowCommand(const std::wstring& message);
[[noreturn]] void ThrowConnection(const std::wstring& message);

/// Collects the GDAL errors raised while it lives instead of letting GDAL
/// print them: messages may carry connection details, so they reach the
/// caller only through an exception text the connection has scrubbed.
class GdalErrors {
public:
    GdalErrors();
    ~GdalErrors();
    GdalErrors(const GdalErrors&) = delete;
    GdalErrors& operator=(const GdalErrors&) = delete;
    /// The last failure message, or the empty text.
    const std::string& Last() const { return m_last; }

private:
    std::string m_last;
};

/// One value of a feature as read from OGR or given by a command.
struct Cell {
    enum Kind { Null, Int, Real, Text, Blob, Date } kind = Null;
    int64_t i = 0;
    double d = 0;
    std::wstring s;
    std::vector<FdoByte> b; // FGF geometry or large object bytes
    FdoDateTime dt;
};
typedef std::vector<Cell> Row;

/// A literal value as a cell; false for expressions that are no literal.
bool LiteralToCell(FdoExpression* value, Cell& cell);

} // namespace ogr_provider
