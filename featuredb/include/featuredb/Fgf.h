#pragma once

#include "featuredb/FeatureDbExport.h"

namespace fdo {

// Bounding box (minimum x, minimum y, maximum x, maximum y) of FGF geometry
// bytes. A geometry of an unknown type leaves the box empty (plus and minus
// the largest double), and so do no bytes at all. A bad segment type, or bytes that end before the
// geometry does, throw FdoException* "Invalid FGF stream!".
FEATUREDB_EXPORT void FgfBoundingBox(const unsigned char* fgf, int length, double* box);

// Steps over one geometry of the FGF bytes [fgf, end) and returns the address
// after it; an unknown type steps over its type word only. Throws like
// FgfBoundingBox.
FEATUREDB_EXPORT const unsigned char* SkipFgfGeometry(const unsigned char* fgf,
                                                      const unsigned char* end);

} // namespace fdo
