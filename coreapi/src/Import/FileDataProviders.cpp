// The file providers of 3D models, rasters, LandXML files and model packages: their names,
// extensions and the connection of raster files.
#include "svcoreapi/Data/CoreCityModel.h"
#include "svcoreapi/Data/TellyWaypoint.h"
#include "svcoreapi/Import/FbxDataImportConfig.h"
#include "svcoreapi/Import/FbxDataProvider.h"
#include "svcoreapi/Import/LandXmlDataProvider.h"
#include "svcoreapi/Import/LandXmlSourceConfigs.h"
#include "svcoreapi/Import/OrvicDataProvider.h"
#include "svcoreapi/Import/RasterDataImportConfig.h"
#include "svcoreapi/Import/RasterDataProvider.h"

#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/files/File.h"
#include "svcore/files/PosFile.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/Progress.h"
#include "svcore/text/StringUtils.h"
#include "svcore/text/Utf8.h"
#include "svdata/Database.h"
#include "svdata/Terrain.h"
#include "terrain/MultiSourceRasterData.h"
#include "terrain/RasterFileFormats.h"

#include <string>
#include <vector>

namespace orv {
namespace api {

namespace {

// The sink's answer is ignored, so the full list is passed in each case.
void Pass(IEnumerate<std::wstring>& sink, std::initializer_list<const wchar_t*> extensions) {
    for (const wchar_t* extension : extensions)
        sink.Enumerate(extension);
}

// A file that did not open as a raster: why, where a reason is known (a format that is not
// read, a virtual file system), else that it failed.
void LogRefusedRaster(const std::wstring& path) {
    const std::string why = RasterFileFormats::Refusal(W2A_SLOW(path));
    if (why.empty())
        ORV_LOG_ERROR("Generic error loading file: " << path << ".");
    else
        ORV_LOG_ERROR("Error loading file: " << path << ". " << why);
}

} // namespace

int FbxDataProvider::getType() const {
    return FileSource;
}

const wchar_t* FbxDataProvider::getName() const {
    return L"3D Model";
}

void FbxDataProvider::getExtensions(IEnumerate<std::wstring>& sink) const {
    Pass(sink, {L".fbx", L".3ds", L".obj", L".dae", L".dxf"});
}

// Makes one configuration for the file without opening the model itself. Coordinate settings come
// from the defaults here, then from a .pos file if there is one.
void FbxDataProvider::fileConnect(CoreCityModel* model, ConfigSink& sink,
                                  const std::wstring& path) const {
    auto config = std::make_shared<FbxDataImportConfig>(model);
    config->connectionString = path;
    config->name = File::BaseName(path);
    // A starting value only: the .pos file below replaces it, so the order of the two assignments
    // matters.
    config->srcCSCode = L"XY-M";
    // The model the file is connected to places it, whichever model is active.
    if (model)
        if (const std::shared_ptr<SRSCoordSys> user = model->getUserCS())
            config->posCSCode = user->GetCode();
    PosFile settings;
    // The settings file lies beside the model under the same name, so house.fbx goes with
    // house.pos. If it does not load, the offset keeps its initial value.
    if (PosFile::Load(File::ReplaceExtensionName(path, L"pos"), settings)) {
        config->srcCSCode = settings.srs;
        config->offset = settings.offset;
    }
    std::shared_ptr<DataImportConfig> out = config;
    sink.Enumerate(out);
    LogFileConnect(path, TellyWaypoint(L""));
}

int RasterDataProvider::getType() const {
    return FileSource;
}

const wchar_t* RasterDataProvider::getName() const {
    return L"Raster";
}

void RasterDataProvider::getExtensions(IEnumerate<std::wstring>& sink) const {
    GetExtensions(sink, false);
}

// The second list is the grid formats and must match the one in IsGridExtension(), or a format
// offered as a grid would be treated as an image. The extension .xml is also listed by
// LandXmlDataProvider, so it alone does not settle which provider a file belongs to.
void RasterDataProvider::GetExtensions(IEnumerate<std::wstring>& sink, bool gridsOnly) {
    if (!gridsOnly)
        Pass(sink, {L".doq", L".ecw", L".img", L".jp2", L".jpg", L".jpeg", L".png", L".sid",
                    L".tif", L".tiff"});
    Pass(sink, {L".adf", L".asc", L".bt", L".ddf", L".dem", L".dt0", L".dt1", L".dt2", L".grd",
                L".hgt", L".xml"});
}

// Compares the text as it is, so the extension must come in lower case and with its dot: ".dem"
// matches, "dem" and ".DEM" do not.
bool RasterDataProvider::IsGridExtension(const std::wstring& extension) {
    for (const wchar_t* grid : {L".adf", L".asc", L".bt", L".ddf", L".dem", L".dt0", L".dt1",
                                L".dt2", L".grd", L".hgt", L".xml"})
        if (extension == grid)
            return true;
    return false;
}

// A single file takes the same route as several, as a list of one. The vector is a named local so
// that it outlives the array passed on.
void RasterDataProvider::fileConnect(CoreCityModel* model, ConfigSink& sink,
                                     const std::wstring& path) const {
    const std::vector<std::wstring> one{path};
    filesConnect(model, sink, IDataArray<const std::wstring>(one));
}

// Works in three steps: open the files, let MultiSourceRasterData sort the opened rasters into
// groups, then make one configuration for each group. The groups hold positions in `rasters`,
// which are also positions in `files`, so the two must keep the same order.
void RasterDataProvider::filesConnect(CoreCityModel* model, ConfigSink& sink,
                                      const IDataArray<const std::wstring>& files) const {
    std::vector<std::shared_ptr<IRasterData>> rasters;
    {
        // The inner block ends this progress before the one for the groups starts.
        Progress loading(L"Loading Rasters...", files.size(), Progress::AllowCancel, true);
        for (std::uint32_t i = 0; i < files.size(); ++i) {
            loading.updateDescription(files[i]);
            // Cancelling stops the opening only: rasters opened so far are still grouped, and
            // `rasters` is then shorter than `files`.
            if (!loading.updateValue(i))
                break;
            std::shared_ptr<IRasterData> raster = IRasterData::Open(files[i]);
            // While the provider is only asking whether a file is a raster, a failure is an
            // expected answer and goes to the debug log instead of the error log.
            if (!raster && IsAsking())
                ORV_LOG_DEBUG("Not a raster file: " << files[i] << ".");
            else if (!raster)
                LogRefusedRaster(files[i]);
            else if (!raster->isGeoReferenced())
                ORV_LOG_ERROR("Error loading file: " << files[i]
                                                     << ". Raster is not geo-referenced.");
            // Kept either way, so that the list stays aligned with the files.
            rasters.push_back(std::move(raster));
        }
    }

    const std::vector<std::vector<std::size_t>> groups =
        MultiSourceRasterData::CreateGroupsFromRasters(rasters);
    Progress progress(L"", static_cast<int64_t>(groups.size()), Progress::AllowCancel, true);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // Cancelling here keeps the configurations already handed to the sink.
        if (!progress.updateValue(static_cast<int64_t>(g)))
            break;
        std::vector<std::shared_ptr<IRasterData>> members;
        std::vector<std::wstring> paths;
        // Files that did not open are null entries and are left out. `members` and `paths` are
        // filled together, so the configuration names just the files that make up its raster.
        for (std::size_t index : groups[g])
            if (index < rasters.size() && rasters[index]) {
                members.push_back(rasters[index]);
                paths.push_back(files[static_cast<std::uint32_t>(index)]);
            }
        if (members.empty())
            continue;
        // The group is opened as one raster, and the bands and coordinate system below are taken
        // from this combined raster.
        const std::shared_ptr<IRasterData> raster = MultiSourceRasterData::OpenFromRasters(members);
        if (!raster)
            continue;

        auto config = std::make_shared<RasterDataImportConfig>(model);
        std::wstring joined;
        // The same ";" form that RasterDataImportConfig splits again: two files give
        // "a.tif;b.tif", a single one has no separator.
        for (std::size_t i = 0; i < paths.size(); ++i)
            joined += (i ? L";" : L"") + paths[i];
        config->connectionString = joined;
        if (paths.size() >= 2) {
            std::wstring folder = File::PathName(paths.front());
            // Dropping the last character relies on PathName() ending the folder with a separator;
            // BaseName() then sees the folder's own name. Files in /data/dem/ are thus named
            // "dem".
            if (!folder.empty())
                folder.pop_back();
            config->name = File::BaseName(folder);
            // Groups may come from the same folder, so a number from 1 tells them apart, the
            // second being "dem (2)". It follows the group's position, so a skipped group leaves a
            // gap.
            if (groups.size() > 1)
                config->name += L" (" + std::to_wstring(g + 1) + L")";
        } else {
            config->name = File::FileName(paths.front());
        }

        // Decides between terrain surface and texture. The first file's extension speaks for the
        // group, and the band check below can still turn an image format into a grid.
        bool grid = IsGridExtension(File::GetExtensionName(paths.front(), true));
        const unsigned bands = raster->getBandCount();
        if (bands == 1) {
            config->colorMode = RasterDataImportConfig::GrayColorMode;
            // A single band that is not 8-bit is taken as heights, not as gray. A one-band .tif
            // with float values becomes a surface, while an 8-bit one stays a gray texture.
            if (raster->getBandDataType(0) != IRasterData::UInt8)
                grid = true;
        } else if (bands == 2) {
            config->colorMode = RasterDataImportConfig::GrayAlphaColorMode;
            // Bands are counted from 0, so this is the second one, after the gray band.
            config->alphaBand = 1;
        } else if (bands == 3) {
            config->colorMode = RasterDataImportConfig::RgbColorMode;
        } else if (bands >= 4) {
            // Bands beyond the fourth do not change the mode, but their descriptions are still
            // listed below.
            config->colorMode = RasterDataImportConfig::RgbaColorMode;
        }
        config->bandDescriptions.clear();
        for (unsigned b = 0; b < bands; ++b)
            config->bandDescriptions.push_back(raster->getBandDescription(b));
        config->targetClassName = grid ? TerrainSurface::ClassName() : TerrainTexture::ClassName();
        // Textures are clipped to the model extent, surfaces are not.
        config->clipToModelExtent = !grid;

        const std::wstring wkt = raster->getCoordinateSystem();
        // An empty or unreadable WKT leaves srcCSCode as constructed, without a warning. The
        // warning is for a system that was read but does not fit the model, or when there is no
        // database to compare with.
        if (!wkt.empty())
            if (const std::shared_ptr<SRSCoordSys> source = SRSCoordSys::Create(wkt)) {
                const std::shared_ptr<SRSCoordSys> target =
                    config->database ? config->database->GetCoordinateSystem() : nullptr;
                if (target && source->IsCompatibleWith(target.get()))
                    config->srcCSCode = source->GetCode();
                else
                    ORV_LOG_WARN("Incompatible source CS found: " << source->GetCode());
            }

        std::shared_ptr<DataImportConfig> out = config;
        sink.Enumerate(out);
        const TellyWaypoint waypoint(L"");
        // Each file of the group is logged on its own, although the group gave a single
        // configuration.
        for (const std::wstring& path : paths)
            LogFileConnect(path, waypoint);
    }
}

int LandXmlDataProvider::getType() const {
    return FileSource;
}

const wchar_t* LandXmlDataProvider::getName() const {
    return L"LandXML";
}

void LandXmlDataProvider::getExtensions(IEnumerate<std::wstring>& sink) const {
    Pass(sink, {L".xml", L".landxml"});
}

void LandXmlDataProvider::fileConnect(CoreCityModel* model, ConfigSink& sink,
                                      const std::wstring& path) const {
    // One LandXML file can yield several configurations, one for each that LandXmlSourceConfigs
    // finds. The file is logged once for each of them, so a file that yields none is not logged
    // here.
    for (const std::shared_ptr<LandXmlDataImportConfig>& config :
         LandXmlSourceConfigs(model, path)) {
        std::shared_ptr<DataImportConfig> out = config;
        sink.Enumerate(out);
        LogFileConnect(path, TellyWaypoint(L""));
    }
}

int OrvicDataProvider::getType() const {
    // Only the file flag is set, although the package is read through FDO; FdoFileDataProvider
    // reports both.
    return FileSource;
}

const wchar_t* OrvicDataProvider::getName() const {
    return L"Velmora SVX";
}

void OrvicDataProvider::getExtensions(IEnumerate<std::wstring>& sink) const {
    Pass(sink, {L".svx"});
}

} // namespace api
} // namespace orv
