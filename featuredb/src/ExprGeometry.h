#pragma once

#include <vector>

// The geometry work of the expression evaluator, over the FDO geometry
// factory and spatial utility. Factory exceptions (FdoException*) pass.
namespace fdo {
namespace detail {

// FGF bytes of the geometry a WKB blob or a WKT text holds, when it is a
// point; empty otherwise.
std::vector<unsigned char> WkbPointToFgf(const unsigned char* wkb, int length);
std::vector<unsigned char> WktPointToFgf(const wchar_t* wkt);

// The spatial relation `operation` between two FGF geometries; false when
// the relation cannot be evaluated and when the row's geometry is null,
// empty or unreadable (no match, never an error).
bool EvaluateSpatial(const unsigned char* rowFgf, int rowLength, int operation,
                     const unsigned char* literalFgf, int literalLength);

} // namespace detail
} // namespace fdo
