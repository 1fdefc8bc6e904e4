#pragma once

#include <map>
#include <memory>
#include <string>

#include "svcore/Vec.h"
#include "svcore/runtime/DataArray.h"
#include "svmeshbase/SvMeshbaseExport.h"

namespace orv {

// For every texture file of a texture folder: whether it went into a shared atlas image, and
// which image and texture-coordinate transform lead to it. Stored as "atlasInfo.xml" beside
// the atlas images.
struct SVMESHBASE_EXPORT AtlasInfo {
    struct TextureReplacement {
        // The atlas image's file name; empty for a texture in no atlas.
        std::wstring AtlasFile;
        // u' = u * scale.x + offset.x, v' = v * scale.y + offset.y
        Vec<2, float> TexCoordScale{0.0f, 0.0f};
        Vec<2, float> TexCoordOffset{0.0f, 0.0f};
    };
    using ReplacementMap = std::map<std::wstring, TextureReplacement>;

    // By bare file name.
    ReplacementMap TexName2TextureReplacement;

    // The archive kind follows the path's last three characters, case ignored: "xml" a wide
    // XML archive, "txt" a wide text archive, anything else a binary archive.
    static bool SaveAtlasInfo(const AtlasInfo& info, const std::wstring& path);
    // Empty when the file cannot be opened or read.
    static std::shared_ptr<AtlasInfo> LoadAtlasInfo(const std::wstring& path);
    // Packs the qualifying images of the folders into atlas pages written as DDS files into
    // outputFolder, with the description; empty (and nothing written) when fewer than
    // minImageCount images qualify in both the opaque and the alpha group.
    static std::shared_ptr<AtlasInfo>
    ProcessTextureFolders(const IDataArray<const std::wstring>& folders,
                          const std::wstring& outputFolder, unsigned maxImageSize,
                          unsigned minImageCount);
};

} // namespace orv
