#pragma once

#include <map>
#include <mutex>
#include <string>

#include "svcore/Vec.h"
#include "svcore/files/PathResolver.h"
#include "svmeshbase/AtlasInfo.h"
#include "svmeshbase/SvMeshbaseExport.h"

namespace orv {

class EffectDefinition;
class TriangleMesh;

// Swaps the texture of a textured mesh for its place in a shared atlas image, building the
// atlases of a texture folder (under the tile cache) the first time the folder is met.
class SVMESHBASE_EXPORT AtlasReplacer {
public:
    AtlasReplacer(const PathResolver& resolver, const std::wstring& tileCacheFolder);
    ~AtlasReplacer();
    AtlasReplacer(const AtlasReplacer&) = delete;
    AtlasReplacer& operator=(const AtlasReplacer&) = delete;

    // True when the texture lies in an atlas: atlasFile (relative to the tile cache folder),
    // scale and offset are set. Outputs unchanged otherwise. A texture whose folder is
    // absolute or steps out with ".." is refused with a warning.
    bool getTextureAtlas(const std::wstring& texturePath, std::wstring& atlasFile,
                         Vec<2, float>& scale, Vec<2, float>& offset);
    // When the mesh's texture lies in an atlas: out becomes an effect on the atlas image and
    // the mesh's channel-0 coordinates are moved onto the atlas; true. Else nothing changes.
    bool getAtlasEffect(EffectDefinition& out, TriangleMesh& mesh, const EffectDefinition& in);

private:
    bool answer(const std::wstring& texturePath, std::wstring& atlasFile, Vec<2, float>& scale,
                Vec<2, float>& offset) const;

    PathResolver m_resolver;
    std::wstring m_tileCacheFolder;
    std::mutex m_lock;
    std::map<std::wstring, AtlasInfo::TextureReplacement> m_cache;
};

} // namespace orv
