#pragma once

#include "svcoreapi/SvCoreApiExport.h"
#include "svcoreapi/Theming/ThemingDistributionType.h"

#include "svcore/images/Color4B.h"
#include "svcore/images/ColorUtil.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orv {

// The plain record of one theme, filled by the user interface and theme files and turned into
// a theme by the factory.
struct SVCOREAPI_EXPORT ThemingConfig {
    ThemingConfig();

    std::wstring name;
    std::wstring className;
    std::wstring propertyName;
    std::wstring subsetPath;
    std::wstring subsetName;
    std::uint32_t bucketCount = 0;
    // FDO filter text of the subset; a subset theme has both a subset name and this.
    std::wstring subsetExpression;
    // Precedence among the themes of a class, lower first; 0 is not placed yet.
    std::uint32_t priority = 0;
    // Percent, 0 to 100.
    std::uint16_t transparency = 0;
    ColorUtil::EColorPaletteType paletteType;
    // One colour per bucket.
    std::vector<Color4B> colorTable;
    ThemingDistributionType type = Individual;
    bool enabled = false;

    // Names set, at least one bucket, and one colour per bucket.
    bool validate() const;
};

} // namespace orv
