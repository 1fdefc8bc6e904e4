#pragma once
// The geometry encodings a file may declare for a column in geometry_columns,
// turned into FGF for the readers and back for writes.
#include <cstddef>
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

} // namespace sqlite_provider
