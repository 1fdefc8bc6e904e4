/*
 * Gives a theme's settings a default palette and checks that they are complete, with exactly one
 * colour per bucket.
 */
#include "svcoreapi/Theming/ThemingConfig.h"

namespace orv {

ThemingConfig::ThemingConfig() : paletteType(ColorUtil::HSVIncreasingHue) {}

bool ThemingConfig::validate() const {
    return !name.empty() && !className.empty() && !propertyName.empty() && bucketCount != 0 &&
           colorTable.size() == bucketCount;
}

} // namespace orv
