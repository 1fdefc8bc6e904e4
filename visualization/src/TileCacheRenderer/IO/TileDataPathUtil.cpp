/*
 * Rewrites the file paths stored in tile and model data, in place. The static functions walk the
 * data and pass each path that names a file to a visitor, whose visit() remembers results and
 * leaves the actual rewriting to resolve(). One resolver turns stored names into full paths by way
 * of a PathResolver, and ReversePathResolver turns absolute paths back into names relative to an
 * allowed folder.
 */
#include "svvisual/TileCacheRenderer/IO/TileDataPathUtil.h"

#include <algorithm>

#include "svcore/files/File.h"
#include "svcore/files/PathResolver.h"
#include "svcore/runtime/Log.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svvisual/Base/TileData.h"

namespace orv {

namespace {

class StandardPathResolveVisitor : public TileDataPathUtil::PathResolveVisitor {
public:
    explicit StandardPathResolveVisitor(const PathResolver& resolver) : m_resolver(resolver) {}

    void resolve(std::wstring& path) override {
        std::wstring found;
        m_resolver.resolve(found, path, nullptr);
        if (found.empty() && m_resolver.refuses(path)) {
            // Logged by the resolver; a name that leads out of the folders is not kept for a
            // later reader to open as it stands.
            path.clear();
            return;
        }
        // A path that is merely not found stays as it was; only a refused one is emptied above.
        if (found.empty()) {
            ORV_LOG_WARN(L"Could not resolve path of " << path << L".");
            return;
        }
        path = File::NormalizedPathString(found);
    }

private:
    // A copy, so the visitor does not depend on the lifetime of the caller's resolver.
    PathResolver m_resolver;
};

// The path relative to folder when it lies inside it. Whole components are compared, and
// case-sensitively as the file system does: "/city/Files/a.png" is not "a.png" under
// "/city/files", nor is "/tiles/1/100/a.png" under "/tiles/1/10".
bool relativeInside(const std::wstring& folder, const std::wstring& path, std::wstring& relative) {
    std::vector<std::wstring> base, target;
    File::NormalizedPath(folder, base);
    File::NormalizedPath(path, target);
    // The size test rejects the folder itself and also keeps std::equal from reading past the end
    // of target. An empty folder contains nothing.
    if (base.empty() || target.size() <= base.size() ||
        !std::equal(base.begin(), base.end(), target.begin()))
        return false;
    relative.clear();
    // Joins what is left after the folder: "/city/files/tex/a.png" under "/city/files" becomes
    // "tex/a.png".
    for (std::size_t i = base.size(); i < target.size(); ++i) {
        if (i != base.size())
            relative += L'/';
        relative += target[i];
    }
    return true;
}

} // namespace

void TileDataPathUtil::PathResolveVisitor::visit(std::wstring& path) {
    if (path.empty())
        return;
    const auto known = m_memo.find(path);
    if (known != m_memo.end()) {
        path = known->second;
        return;
    }
    // The entry is made before resolve() because resolve() overwrites path, which is the key. A
    // repeated path is then answered from the memo, so its warning is logged once per visitor, and
    // a path that was emptied comes back empty again.
    std::wstring& rewritten = m_memo[path];
    resolve(path);
    rewritten = path;
}

void TileDataPathUtil::VisitModelPaths(ModelData& model, IPathVisitor& visitor) {
    // Built-in effect IDs are names rather than files, so they must not reach the visitor. The
    // textures are visited either way.
    if (!BuiltInStyles::IsEffect(model.material.effectID))
        visitor.visit(model.material.effectID);
    for (auto& texture : model.material.textures)
        visitor.visit(texture.fileLink);
}

void TileDataPathUtil::VisitTilePaths(TileData& tile, IPathVisitor& visitor) {
    for (ModelData& model : tile.models)
        VisitModelPaths(model, visitor);
    // Only the file name of an instanced model is visited here; paths inside the shared model are
    // handled by ResolveModelPaths.
    for (InstancedModel& placed : tile.instancedModels)
        if (!BuiltInStyles::IsInstanceModel(placed.modelFile))
            visitor.visit(placed.modelFile);
}

void TileDataPathUtil::ResolveTilePaths(TileData& tile, const PathResolver& resolver) {
    StandardPathResolveVisitor visitor(resolver);
    VisitTilePaths(tile, visitor);
}

void TileDataPathUtil::ResolveModelPaths(SharedModelData& model, const PathResolver& resolver) {
    StandardPathResolveVisitor visitor(resolver);
    for (ModelData& record : model.models)
        VisitModelPaths(record, visitor);
}

ReversePathResolver::ReversePathResolver(const std::vector<std::wstring>& allowedFolders)
    : m_allowedFolders(allowedFolders) {}

void ReversePathResolver::resolve(std::wstring& path) {
    if (!File::IsAbsolute(path))
        return;
    std::wstring relative;
    // Searched from the back, so the later folder wins when several match. With "/city" and then
    // "/city/files", the path "/city/files/a.png" becomes "a.png" and not "files/a.png".
    for (auto it = m_allowedFolders.rbegin(); it != m_allowedFolders.rend(); ++it) {
        if (relativeInside(*it, path, relative)) {
            path = relative;
            return;
        }
    }
    ORV_LOG_WARN("TileData contains absolute path that matches none of the allowed search "
                 "folders and cannot be written as relative one");
}

} // namespace orv
