#pragma once

#include <map>
#include <string>
#include <vector>

#include "svvisual/SvVisualExport.h"

namespace orv {

class PathResolver;
struct ModelData;
struct SharedModelData;
struct TileData;

// Walks the file references of tile data (effect files, textures, shared models) and hands
// each to a visitor that may rewrite it in place: after loading they become normalized
// absolute paths, so that textures and models are found and shared by path; before saving
// they become relative again.
class SVVISUAL_EXPORT TileDataPathUtil {
public:
    // Visitors are local objects, never deleted through a base pointer.
    class SVVISUAL_EXPORT IPathVisitor {
    public:
        virtual void visit(std::wstring& path) = 0;

    protected:
        ~IPathVisitor() = default;
    };

    // Rewrites each distinct reference once (and reports a failure once): later occurrences
    // take the remembered result. Empty references are left alone.
    class SVVISUAL_EXPORT PathResolveVisitor : public IPathVisitor {
    public:
        void visit(std::wstring& path) override;
        virtual void resolve(std::wstring& path) = 0;

    protected:
        ~PathResolveVisitor() = default;

    private:
        std::map<std::wstring, std::wstring> m_memo;
    };

    // Per model record: the effect id unless it is a built-in effect, then every texture
    // reference in order. Then the model file of every instanced model except the built-in
    // instance model.
    static void VisitTilePaths(TileData& tile, IPathVisitor& visitor);
    // Makes every reference absolute through the resolver's folders (last pushed first);
    // a reference found nowhere is reported and stays as it was.
    static void ResolveTilePaths(TileData& tile, const PathResolver& resolver);
    static void ResolveModelPaths(SharedModelData& model, const PathResolver& resolver);

    TileDataPathUtil() = delete;

private:
    static void VisitModelPaths(ModelData& model, IPathVisitor& visitor);
};

// Turns absolute references into references relative to the most specific allowed folder
// (the folders are tried from the last given to the first); relative references stay.
class SVVISUAL_EXPORT ReversePathResolver : public TileDataPathUtil::PathResolveVisitor {
public:
    explicit ReversePathResolver(const std::vector<std::wstring>& allowedFolders);
    void resolve(std::wstring& path) override;

private:
    std::vector<std::wstring> m_allowedFolders;
};

} // namespace orv
