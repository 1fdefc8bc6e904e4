// The resource loading of TileData: textures through the renderer cache, shared models, and
// the resolution of everything a tile refers to.

#include <vector>

#include "svcore/files/File.h"
#include "svcore/files/PathResolver.h"
#include "svcore/images/DDSFileUtil.h"
#include "svcore/images/IImage.h"
#include "svcore/images/ImageUtil.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/TileCacheRenderer/IO/TileDataPathUtil.h"
#include "svvisual/TileCacheRenderer/LODRenderer/SFF2TileData.h"
#include "svvisual/TileCacheRenderer/Misc/BuiltInResources.h"
#include "svvisual/TileCacheRenderer/Misc/SharedResourceManager.h"

namespace orv {

namespace {

bool Is32Bit(IImage::Format f) {
    return f == IImage::RGBA || f == IImage::BGRA;
}

// The converted copy of a texture lives under a "RendererCache" folder. Texture references
// come from tile files, so the source is normalised before it is mapped, and the cache file
// is accepted only when its normalised path, component by component, still lies inside a
// "RendererCache" folder and its text holds no ".." that would climb out of it.
bool CacheFileFor(const TileCacheFileUtil::CacheFolderUtil& folders, const std::wstring& file,
                  std::wstring& cacheFile) {
    const std::wstring source = File::NormalizedPathString(file);
    std::wstring mapped;
    if (!folders.getCacheFile(mapped, source))
        return false;
    mapped = File::ReplaceExtensionName(mapped, L".dds");
    std::vector<std::wstring> components;
    File::NormalizedPath(mapped, components);
    size_t cache = components.size();
    for (size_t i = 0; i < components.size(); ++i) {
        if (components[i] == L"..")
            return false;
        if (components[i] == L"RendererCache" && cache == components.size())
            cache = i;
    }
    // RendererCache, its "app" or "city" folder, then at least the file.
    if (cache + 2 >= components.size())
        return false;
    // The text must not differ from its normalised form: "a/../.." inside the mapped path
    // would point somewhere the components above do not show.
    std::wstring text = mapped;
    for (wchar_t& c : text)
        if (c == L'\\')
            c = L'/';
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L'/', start);
        if (end == std::wstring::npos)
            end = text.size();
        if (text.compare(start, end - start, L"..") == 0)
            return false;
        start = end + 1;
    }
    cacheFile = mapped;
    return true;
}

std::shared_ptr<IImage> Swizzled(std::shared_ptr<IImage> image, bool bgra) {
    if (image &&
        ((!bgra && image->format() == IImage::BGRA) || (bgra && image->format() == IImage::RGBA)))
        image = ImageUtil::SwizzleRBChannels(image);
    return image;
}

} // namespace

std::shared_ptr<const IImage>
TileData::LoadTexture(const std::wstring& file, bool bgra,
                      const TileCacheFileUtil::CacheFolderUtil* cacheFolders) {
    if (BuiltInStyles::IsEffect(file))
        return {};
    std::wstring cacheFile;
    const bool cached = cacheFolders && CacheFileFor(*cacheFolders, file, cacheFile);
    if (cached && TileCacheFileUtil::CacheFolderUtil::CacheFileUsable(file, cacheFile)) {
        std::shared_ptr<IImage> image;
        try {
            image = DDSFileUtil::LoadTexture(cacheFile);
        } catch (const std::exception&) {
            // An unreadable cache file is converted and written again below.
        }
        if (image)
            return Swizzled(image, bgra);
    }
    std::shared_ptr<IImage> image;
    try {
        image = ImageUtil::Load(file, bgra ? IImage::BGRA : IImage::RGBA);
    } catch (const std::exception&) {
        return {};
    }
    image = Swizzled(image, bgra);
    if (image && image->mipLevels() == 1 && Is32Bit(image->format())) {
        const bool opaque = ImageUtil::ComputeAlphaHint(*image) == ImageUtil::AlphaOpaque;
        std::shared_ptr<IImage> converted = ImageUtil::CreateMipmaps(
            image, opaque ? IImage::DXT1 : image->format(), !opaque, nullptr);
        if (converted)
            image = converted;
        if (cached) {
            File::CheckCreateDirectory(File::AbsoluteDir(cacheFile));
            try {
                DDSFileUtil::SaveTexture(image, cacheFile);
            } catch (const std::exception&) {
                // The image is still good; the next load converts it again.
            }
        }
    }
    return image;
}

std::shared_ptr<SharedModelData>
TileData::LoadModel(const std::wstring& reference,
                    const std::shared_ptr<EffectManager>& effectManager, bool bgra) {
    if (BuiltInStyles::IsModel(reference))
        return BuiltInResources::CreateBuiltInModel(reference, effectManager);
    return SFF2TileData::LoadSharedModel(reference, bgra, false);
}

void TileData::ResolveTextures(EffectDefinition& material, bool bgra, TextureManager* textures,
                               const TileCacheFileUtil::CacheFolderUtil* cacheFolders) {
    // Entries that already hold an image (embedded in the tile file) or have no reference are
    // skipped; the entries after them still get their images.
    for (EffectDefinition::Texture& texture : material.textures) {
        if (texture.image || texture.fileLink.empty())
            continue;
        std::shared_ptr<const IImage> image;
        if (textures)
            image = textures->find(texture.fileLink);
        if (!image)
            image = LoadTexture(texture.fileLink, bgra, cacheFolders);
        if (image) {
            texture.image = image;
            texture.alphaFlag = ImageUtil::ComputeAlphaHint(*image) != ImageUtil::AlphaOpaque;
        }
    }
}

void TileData::ResolveResources(TileData& tile, PathResolver& resolver,
                                const std::shared_ptr<EffectManager>& effectManager, bool bgra,
                                TextureManager* textures, ModelManager* models,
                                const TileCacheFileUtil::CacheFolderUtil* cacheFolders) {
    TileDataPathUtil::ResolveTilePaths(tile, resolver);
    for (ModelData& model : tile.models)
        ResolveTextures(model.material, bgra, textures, cacheFolders);
    for (InstancedModel& entry : tile.instancedModels) {
        if (entry.model || entry.modelFile.empty())
            continue;
        if (models)
            entry.model = models->find(entry.modelFile);
        if (!entry.model)
            entry.model = LoadModel(entry.modelFile, effectManager, bgra);
        if (!entry.model)
            continue;
        resolver.push(File::PathName(entry.modelFile));
        TileDataPathUtil::ResolveModelPaths(*entry.model, resolver);
        resolver.pop();
        for (ModelData& record : entry.model->models)
            ResolveTextures(record.material, bgra, textures, nullptr);
    }
}

} // namespace orv
