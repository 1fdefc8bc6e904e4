#pragma once

#include <cstdint>

#include "svvisual/SvVisualExport.h"

namespace orv {

// Renders the object identities of a world into an off-screen id buffer and reads it back.
class SVVISUAL_EXPORT IDBufferSelection {
public:
    // One pixel of the id buffer: the group-id target's and the id target's four bytes, each
    // read as one little-endian word. Ordered by group word, then local word (unsigned).
    struct IDColor {
        std::uint32_t groupIDColor = 0;
        std::uint32_t localIDColor = 0;
        IDColor() = default;
        IDColor(std::uint32_t group, std::uint32_t local)
            : groupIDColor(group), localIDColor(local) {}
        bool operator<(const IDColor& o) const {
            return groupIDColor != o.groupIDColor ? groupIDColor < o.groupIDColor
                                                  : localIDColor < o.localIDColor;
        }
        bool operator==(const IDColor& o) const {
            return groupIDColor == o.groupIDColor && localIDColor == o.localIDColor;
        }
    };
};

} // namespace orv
