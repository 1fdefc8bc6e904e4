#pragma once

#include <QString>

#include "svframework/SvFrameworkExport.h"

namespace orv {

// Feature-class helpers of the user interface.
class SVFRAMEWORK_EXPORT SchemaUtil {
public:
    // The default icon (a Qt resource path) of a feature class by its class type; the generic
    // class icon, after a DEBUG line, for a type without one.
    static QString GetDefaultIconPath(int classType);
};

} // namespace orv
