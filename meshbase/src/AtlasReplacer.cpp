/*
 * Swaps a mesh's texture for an atlas image and moves its texture coordinates to match.
 * getAtlasEffect asks getTextureAtlas for the atlas of the first texture; that loads or builds the
 * atlas info of the texture's whole folder and fills m_cache, from which answer replies. Misses
 * are cached too, as entries with an empty AtlasFile, so a repeated request does not go to disk
 * again. m_lock guards m_cache through the whole lookup.
 */
#include "svmeshbase/AtlasReplacer.h"

#include <vector>

#include "svcore/files/File.h"
#include "svcore/runtime/Log.h"
#include "svcore/sff/TileCacheFileUtil.h"
#include "svmeshbase/EffectDefinition.h"
#include "svmeshbase/EffectDefinitionUtil.h"
#include "svmeshbase/TriangleMesh.h"

namespace orv {

namespace {

// The texture's folder as relative steps ending in "/" (or empty), with "." steps and doubled
// separators dropped. False for a folder that is absolute or steps out with "..": texture
// paths come from catalogues and model data, and the atlas folder made from them must stay
// under the tile cache.
bool ConfinedFolder(const std::wstring& folder, std::wstring& out) {
    out.clear();
    if (!folder.empty() && (folder[0] == L'/' || folder[0] == L'\\'))
        return false;
    // A drive prefix such as "C:x" names a place of its own even without a separator after it.
    if (folder.size() >= 2 && folder[1] == L':')
        return false;
    std::size_t start = 0;
    while (start < folder.size()) {
        std::size_t end = folder.find_first_of(L"/\\", start);
        if (end == std::wstring::npos)
            end = folder.size();
        // For "a\.//b" the steps are "a", ".", "" and "b", and out becomes "a/b/".
        const std::wstring step = folder.substr(start, end - start);
        if (step == L"..")
            return false;
        if (!step.empty() && step != L".")
            out += step + L"/";
        start = end + 1;
    }
    return true;
}

} // namespace

AtlasReplacer::AtlasReplacer(const PathResolver& resolver, const std::wstring& tileCacheFolder)
    : m_resolver(resolver), m_tileCacheFolder(tileCacheFolder) {}

AtlasReplacer::~AtlasReplacer() = default;

// Call with m_lock held, since it reads m_cache without locking. On false the three outputs are
// left untouched.
bool AtlasReplacer::answer(const std::wstring& texturePath, std::wstring& atlasFile,
                           Vec<2, float>& scale, Vec<2, float>& offset) const {
    auto found = m_cache.find(texturePath);
    if (found == m_cache.end() || found->second.AtlasFile.empty())
        return false;
    atlasFile = found->second.AtlasFile;
    scale = found->second.TexCoordScale;
    offset = found->second.TexCoordOffset;
    return true;
}

bool AtlasReplacer::getTextureAtlas(const std::wstring& texturePath, std::wstring& atlasFile,
                                    Vec<2, float>& scale, Vec<2, float>& offset) {
    // Held while atlases are built as well: threads asking for the same texture wait and then find
    // it cached instead of building its atlas twice.
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_cache.count(texturePath))
        return answer(texturePath, atlasFile, scale, offset);

    std::wstring folder;
    if (!ConfinedFolder(File::PathName(texturePath), folder)) {
        ORV_LOG_WARN("Texture folder outside the tile cache refused for atlases: " << texturePath);
        // operator[] creates an empty entry, which marks the texture as having no atlas.
        m_cache[texturePath];
        return false;
    }
    std::wstring infoPath;
    TileCacheFileUtil::GetAtlasInfoFile(infoPath, folder, m_tileCacheFolder);
    const std::wstring atlasDir = File::AbsoluteDir(infoPath);

    std::shared_ptr<AtlasInfo> info = AtlasInfo::LoadAtlasInfo(infoPath);
    if (!info) {
        std::vector<std::wstring> sources;
        const auto& searchFolders = m_resolver.paths();
        for (auto it = searchFolders.rbegin(); it != searchFolders.rend(); ++it)
            sources.push_back(File::ConcatPaths(*it, folder));
        info = AtlasInfo::ProcessTextureFolders(sources, atlasDir, 256, 5);
        if (!info) {
            m_cache[texturePath];
            return false;
        }
    }
    // Cache the whole folder at once, so later requests for its other textures need no load.
    for (const auto& entry : info->TexName2TextureReplacement) {
        AtlasInfo::TextureReplacement& cached = m_cache[folder + entry.first];
        // Joining the empty name to atlasDir could give a non-empty path, which answer would take
        // for an atlas.
        if (entry.second.AtlasFile.empty()) {
            cached = AtlasInfo::TextureReplacement();
            continue;
        }
        cached.AtlasFile = File::RelativeFilePath(
            m_tileCacheFolder, File::ConcatPaths(atlasDir, entry.second.AtlasFile));
        cached.TexCoordScale = entry.second.TexCoordScale;
        cached.TexCoordOffset = entry.second.TexCoordOffset;
    }
    if (!m_cache.count(texturePath)) {
        m_cache[texturePath];
        return false;
    }
    return answer(texturePath, atlasFile, scale, offset);
}

// The coordinates are rewritten in place, so a second call on the same mesh would transform them
// again. On false neither out nor mesh has changed.
bool AtlasReplacer::getAtlasEffect(EffectDefinition& out, TriangleMesh& mesh,
                                   const EffectDefinition& in) {
    DynamicBuffer<Vec<2, double>>& uv = mesh.texCoords[0];
    if (uv.empty() || !uv.data() || in.textures.empty() || in.textures[0].fileLink.empty() ||
        in.textures[0].image)
        return false;
    Vec<2, float> scale(1.0f, 1.0f), offset(0.0f, 0.0f);
    std::wstring atlasFile;
    if (!getTextureAtlas(in.textures[0].fileLink, atlasFile, scale, offset))
        return false;
    EffectDefinitionUtil::GetSimpleTextureEffect(out, atlasFile, Color4B(255, 255, 255, 255),
                                                 Color4B(207, 207, 207, 255));
    for (std::uint32_t i = 0; i < uv.size(); ++i) {
        Vec<2, double>& c = uv[i];
        // With scale 0.5 and offset 0.25, a coordinate of 0 becomes 0.25 and 1 becomes 0.75.
        c[0] = c[0] * double(scale[0]) + double(offset[0]);
        c[1] = c[1] * double(scale[1]) + double(offset[1]);
    }
    return true;
}

} // namespace orv
