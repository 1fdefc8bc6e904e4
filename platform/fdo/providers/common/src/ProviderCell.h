#pragma once
// One value of a row as the providers keep it, and the conversions of
// literal values and date-times into that form.
#include "Fdo/FdoDateTime.h"
#include "Fdo/FdoExpression.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace provider_support {

/// One stored or literal value. Text is UTF-8; geometry (FGF) and large
/// objects are bytes.
struct Cell {
    enum Kind { Null, Int, Real, Text, Blob, Date } kind = Null;
    int64_t i = 0;
    double d = 0;
    std::string bytes; // Text and Blob
    FdoDateTime dt;    // Date

    bool Numeric() const { return kind == Int || kind == Real; }
    double AsReal() const { return kind == Int ? static_cast<double>(i) : d; }
};
typedef std::vector<Cell> Row;

/// A data value as a cell (character large objects as text); false for
/// expressions that are no data value.
bool DataValueToCell(FdoExpression* value, Cell& cell);
/// A data or geometry value as a cell; false for expressions that are neither.
bool LiteralToCell(FdoExpression* value, Cell& cell);

/// Numbers as text ("%.17g" for reals); text and bytes as they are.
std::string CellText(const Cell& cell);

/// One number printed with a printf format ("%.17g", "%f", ...) in the C
/// locale, whatever LC_NUMERIC the process runs with.
std::string RealText(const char* format, double value);
/// The leading number of a text read in the C locale (strtod's rules; 0 when
/// there is none).
double TextToReal(const char* text);

/// The order of two values: numbers among numbers, text and bytes among text
/// and bytes (byte-wise, which is code point order for UTF-8), dates among
/// dates; none for nulls, NaNs and values of unlike kinds.
std::optional<int> CompareCells(const Cell& a, const Cell& b);

/// Text form of date-times where a store keeps them as text ("YYYY-MM-DD
/// HH:MM:SS", the date or the time alone).
std::string DateTimeToText(const FdoDateTime& dt);
/// False when the text is no date-time form.
bool TextToDateTime(const std::string& text, FdoDateTime& dt);

} // namespace provider_support
