#pragma once
// The geometry encodings a file may declare for a column in geometry_columns,
// turned into FGF for the readers and back for writes.
#include "Fdo/FdoFgfCursor.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace sqlite_provider {

enum class GeometryFormat {
    Fgf,        // FDO's own ("FGF"): what this provider writes
    Wkb,        // OGC well-known binary ("WKB"), as GDAL writes by default
    Wkt,        // OGC well-known text ("WKT")
    SpatiaLite, // SpatiaLite's blobs ("SpatiaLite", and every SpatiaLite database)
    Unknown     // any other name: the column is read as plain bytes
};

/// The format a geometry_columns row names (case as it may be); Fgf when it names none.
GeometryFormat FormatNamed(const std::string& name, bool named);
/// How the format is named in messages.
const wchar_t* FormatText(GeometryFormat format);

/// Replaces `bytes` (a stored value of a column of `format`) with its FGF; false, leaving
/// `bytes` as they were, when they are not a geometry in that format.
bool StoredToFgf(GeometryFormat format, std::string& bytes);

/// FGF as the column of `format` stores it (Fgf or Wkb). Throws FdoException* for FGF that
/// no geometry reads from.
std::string FgfToStored(GeometryFormat format, const std::string& fgf);

/// The x/y envelope of FGF of the linear types, read from the bytes as FDO's envelope is
/// computed (Box: `box` holds minimum x, minimum y, maximum x, maximum y); Empty for a
/// geometry without positions; Unknown for curves and bytes that are no FGF, which the
/// geometry classes decide.
enum class FgfEnvelope { Box, Empty, Unknown };
FgfEnvelope LinearFgfEnvelope(const unsigned char* bytes, size_t size, double* box);

/// True when `bytes` are one complete FGF geometry (trailing bytes allowed, as FDO's reader
/// allows them).
bool IsFgf(const std::string& bytes);

/// True when `bytes` are a whole FGF point (a known dimension, the whole position), which
/// IsFgf accepts: the geometry of most rows, told by its header and size without a call.
inline bool IsWholeFgfPoint(const std::string& bytes) {
    if (bytes.size() < 8)
        return false;
    std::int32_t head[2];
    std::memcpy(head, bytes.data(), 8);
    if (head[0] != 1 || head[1] < 0 || head[1] > 3)
        return false;
    return bytes.size() - 8 >= 8 * static_cast<size_t>(FdoFgfCursor::Ordinates(head[1]));
}

} // namespace sqlite_provider
