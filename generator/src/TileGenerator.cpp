/*
 * Turns one tile of a tile set into a model file in the tile cache. GenerateOneTile clips the tile
 * to the extent of its set, has CreateBaseFilename prepare the folders and the name, and lets the
 * Townweave generator feed a processor that collects the model and completes the file. The atlas
 * replacer and the texture cache are built once in the constructor and serve each call. A
 * wexception or std::exception on the way becomes a logged warning and a false result, so callers
 * must check the result before they rely on the tile.
 */
#include "svgenerator/TileGenerator.h"

#include <algorithm>
#include <cerrno>
#include <exception>

#include <sys/stat.h>

#include "svcore/files/PathResolver.h"
#include "svcore/runtime/Log.h"
#include "svcore/sff/TileCacheFileUtil.h"
#include "svcore/text/Utf8.h"
#include "svcore/text/wexception.h"
#include "svgenerator/GenerationContext.h"
#include "svgenerator/SffModelProcessor.h"
#include "svgenerator/TileModelListener.h"
#include "svmeshbase/AtlasReplacer.h"
#include "svmeshbase/TextureCache.h"
#include "townweave/TownweaveGenerator.h"

namespace orv {

namespace {

// 200 MiB: 200 * 1024 * 1024 bytes.
constexpr unsigned kTextureCacheBytes = 209715200;

// An existing folder is fine; a missing parent is not.
void MakeFolder(const std::wstring& folder) {
    if (::mkdir(W2A_SLOW(folder).c_str(), 0777) != 0 && errno == ENOENT)
        throw wexception(L"Failed to create destination directory: " + folder);
}

} // namespace

TileGenerator::TileGenerator(const std::shared_ptr<GenerationContext>& context)
    : m_context(context) {
    const std::wstring assetsPath = m_context->ResourcePath() + L"/assets";
    PathResolver withCity;
    withCity.push(assetsPath);
    withCity.push(m_context->CityDataPath());
    m_atlasReplacer = std::make_shared<AtlasReplacer>(withCity, m_context->CityDataPath());
    PathResolver assets;
    assets.push(assetsPath);
    m_textureCache = std::make_shared<TextureCache>(assets, kTextureCacheBytes);
}

TileGenerator::~TileGenerator() = default;

// Returns a path without adding an extension. With the name "roof" the last part is "roof_" plus
// the level, row and column of the tile; a null name falls back to the prefix of the tile set.
std::wstring TileGenerator::CreateBaseFilename(const TileSetInfo* tileSet, const TileCoords& tile,
                                               const wchar_t* name) const {
    const std::wstring& folder = tileSet->cacheFolder;
    // mkdir makes one folder at a time, so the level folder has to come before the row folder
    // inside it. The cache folder itself must already exist, otherwise this throws.
    MakeFolder(folder + L"/" + TileCacheFileUtil::GetLevelName(tile, L'/') + L"/");
    std::wstring levelRow;
    TileCacheFileUtil::GetLevelRowName(levelRow, tile, L'/');
    const std::wstring rowFolder = folder + L"/" + levelRow + L"/";
    MakeFolder(rowFolder);
    std::wstring levelRowColumn;
    TileCacheFileUtil::GetLevelRowColumnName(levelRowColumn, tile, L'_');
    return rowFolder + (name ? std::wstring(name) : tileSet->namePrefix) + L"_" + levelRowColumn;
}

bool TileGenerator::GenerateOneTile(
    const TileSetInfo* tileSet, const TileCoords& tile, BBox<3, double>& box,
    TileSetInfo::GeneratorLOD lod, const wchar_t* generationTime, const wchar_t* name,
    const std::shared_ptr<fdo::bvh>& groundBvh,
    const std::shared_ptr<fdo::bvh_primitive_intersector>& groundHit) const {
    try {
        BBox<2, double> region = tileSet->getTileRegion(tile);
        // Taken before the clipping below, so it stays the full tile width. A tile 1000 wide of
        // which the extent covers 300 gives a region 300 wide but a tileEdge of 1000.
        const double edge = region.size()[0];
        for (int a = 0; a < 2; ++a) {
            region.minimum()[a] = std::max(region.minimum()[a], tileSet->extent.minimum()[a]);
            region.maximum()[a] = std::min(region.maximum()[a], tileSet->extent.maximum()[a]);
        }
        // A tile that only touches the extent has no area: 0..100 against an extent starting at
        // 100 leaves a width of 0. That counts as success, with no file written and box left as it
        // was. The negated comparison also catches NaN.
        if (!(region.maximum()[0] - region.minimum()[0] > 0) ||
            !(region.maximum()[1] - region.minimum()[1] > 0))
            return true;

        const std::wstring base = CreateBaseFilename(tileSet, tile, name);
        std::wstring objectName;
        TileCacheFileUtil::GetLevelRowColumnName(objectName, tile, L'_');
        objectName = L"_" + objectName;

        Townweave::TownweaveGenerator::Settings settings;
        settings.database = m_context->FeatureDb();
        settings.setResourcePath(m_context->ResourcePath());
        settings.setCityPath(m_context->CityDataPath());
        settings.setSrs(m_context->DatabaseSRS(), tileSet->coordSys);
        settings.lod = lod;
        settings.detail = 125.0;
        settings.textureCache = m_textureCache;
        settings.groundBVH = groundBvh;
        settings.groundIntersector = groundHit;
        settings.atlasReplacer = m_atlasReplacer;
        settings.origin = tileSet->origin;
        // A pointer to the member rather than a copy, so a cancel set while generation is running
        // can be seen through it.
        settings.cancelFlag = &m_cancel;
        settings.tileEdge = edge;

        SffModelProcessor processor(base.c_str(), objectName.c_str(), tileSet->origin, region);
        // The listener belongs to the current thread, so it has to be installed on the thread that
        // makes this call.
        ITileModelListener* listener = ITileModelListener::Current();
        // Decided before generate, which is what feeds the processor.
        if (listener && listener->wantsPicking())
            processor.keepPickingTriangles();
        const std::vector<short> classIds(tileSet->classIds.begin(), tileSet->classIds.end());
        Townweave::TownweaveGenerator::generate(processor, settings, region, generationTime,
                                                classIds);
        // Set before the file is finished: if finish throws, box is already filled and the
        // listener may have been told, yet the result is false.
        box = processor.getBBox();
        // A tile cancelled by now is rolled back by the caller: nothing may build on its
        // content. What builds on it before its file is complete learns from the caller
        // whether it stayed (see TileGenerateTask).
        if (listener && !m_cancel)
            listener->modelComplete(processor.pickingStructure());
        // Completing the file here lets a write failure (a full disk) count as a failed tile
        // instead of leaving a truncated file that reads as finished.
        processor.finish();
        return true;
    } catch (const wexception& e) {
        ORV_LOG_WARN("exception during generation of Townweave tile: " << e.message());
        return false;
    } catch (const std::exception& e) {
        ORV_LOG_WARN("exception during generation of Townweave tile: " << e.what());
        return false;
    }
}

} // namespace orv
