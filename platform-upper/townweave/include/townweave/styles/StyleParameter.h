#pragma once

#include <string>

#include "townweave/TownweaveExport.h"

namespace Townweave {
namespace APIStyles {

// One named value of a style. The value is kept as the text it is stored as, so parameters
// this library does not know come back out of a save exactly as they were read.
struct TOWNWEAVE_EXPORT StyleParameter {
    enum Type { Text, Integer, Real, Boolean, Color, File, StyleRef };

    Type type = Text;
    std::wstring value;

    // The names used in catalogue files ("text", "integer", "real", "boolean", "color", "file",
    // "styleref").
    static const wchar_t* TypeName(Type type);
    // False for a name that is none of them.
    static bool TypeFromName(const std::wstring& name, Type& type);

    // Numbers as catalogue files hold them: C locale, the shortest text that reads back to the
    // same double.
    static std::wstring FormatReal(double value);
    static bool ParseReal(const std::wstring& text, double& value);

    bool operator==(const StyleParameter& other) const {
        return type == other.type && value == other.value;
    }
    bool operator!=(const StyleParameter& other) const { return !(*this == other); }
};

} // namespace APIStyles
} // namespace Townweave
