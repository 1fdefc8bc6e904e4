#pragma once

#include <QStringList>

#include "svframework/SvFrameworkExport.h"

namespace orv {

class OrvDocument;

// The style references of a document for callers that do not see the style library's types
// (the script engine): the catalogue type travels as its number.
class SVFRAMEWORK_EXPORT StyleReferences {
public:
    // "catalogue id:style id" of every style of that catalogue type in the document's style
    // model, catalogue by catalogue; empty without a document, a style model or such a type.
    static QStringList OfType(OrvDocument* document, int catalogueType);
};

} // namespace orv
