// The test suite's data-set imports: each program connects the data providers to the files of
// a data set below the net share, adjusts the configurations they yield and imports them one
// by one, as the data-source panel would.

#include "TestSuite/ORVUnitTestSuite.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "TestSuite/TestDataSets.h"
#include "svcore/files/File.h"
#include "svcore/runtime/DataArray.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/Progress.h"
#include "svcoreapi/Import/FdoDataImportConfig.h"
#include "svcoreapi/Import/FdoFileDataProvider.h"
#include "svcoreapi/Import/RasterDataImportConfig.h"
#include "svcoreapi/Import/RasterDataProvider.h"
#include "svdata/ClassType.h"
#include "svdata/Database.h"
#include "svdata/Terrain.h"
#include "svframework/Model/ModelCity.h"
#include "svstylization/StyleRule.h"
#include "svstylization/StyleRuleIO.h"
#include "svstylization/StyleRuleProcessor.h"

namespace orv {

// Named apart: the program's sources are compiled in batches that share one file scope.
namespace imports_detail {

using Configs = std::vector<std::shared_ptr<api::DataImportConfig>>;
using ConfigSink = EnumerateIntoPushBackContainer<std::shared_ptr<api::DataImportConfig>, Configs>;

const wchar_t* const kShapeProvider = L"OSGeo.SHP";
const wchar_t* const kSdfProvider = L"OSGeo.SDF";
// A closed ring repeats its first corner, so five points make the rectangle, here 18300 wide
// (245700 - 227400) and 18600 high (909400 - 890800). ENVELOPEINTERSECTS compares bounding boxes,
// so a feature can pass though its own shape stays outside. ImportBoston uses it for water, roads,
// railways and land use, but not for buildings.
const wchar_t* const kBostonFilter =
    L"Geometry ENVELOPEINTERSECTS GeomFromText('POLYGON ((227400 890800, 245700 890800, "
    L"245700 909400, 227400 909400, 227400 890800))')";
// INTERSECTS tests the shape itself, not its bounding box. The rectangle is 46998.71 wide and
// 39071.75 high, and the last condition drops streets without a name.
const wchar_t* const kBerlinStreetFilter =
    L"Geometry INTERSECTS GeomFromText('POLYGON ((369558.35 5799044.47, 416557.06 5799044.47, "
    L"416557.06 5838116.22, 369558.35 5838116.22, 369558.35 5799044.47))') AND NOT NAME NULL";
const wchar_t* const kBerlinWaterDescription = L"Water areas of Berlin.";

// Finds the target class name for a ClassType value in the model's own database. An empty string
// comes back when there is no model or no database, and the callers pass it on unchecked as the
// target class.
std::wstring ClassOf(api::CoreCityModel* model, int type) {
    // The conditional makes a temporary shared_ptr, because one branch is nullptr. Binding it to a
    // const reference keeps it alive until the function returns.
    const std::shared_ptr<Database>& db = model ? model->Db() : nullptr;
    return db ? db->GetSomeClass(type) : std::wstring();
}

// The one place where a configuration is run: every import below comes through here, after its
// fields have been adjusted, and takes the returned flag as success or failure.
bool Import(api::DataImportConfig& config) {
    return config.import(nullptr, nullptr, nullptr, nullptr);
}

} // namespace imports_detail

// Joins `folder` to the net share path as it stands, so it has to start with a slash, and end with
// one when full paths are wanted from it by simple joining. A missing folder gives an empty list,
// the same as a folder without matches.
std::vector<std::wstring> ORVUnitTestSuite::ListShare(const std::wstring& folder,
                                                      const wchar_t* pattern, int flags) const {
    std::vector<std::wstring> entries;
    EnumerateIntoStdWStringPushBackContainer<std::vector<std::wstring>> sink(&entries);
    const std::wstring path = m_netSharePath + folder;
    if (File::IsDir(path))
        File::MatchingEntries(sink, path, pattern, flags | File::MatchIgnoreCase);
    return entries;
}

// Works in three steps: check the file, let the provider turn it into configurations, then
// overwrite their fields and import them in turn. Configurations imported before a failure stay in
// the model; nothing here takes them back.
bool ORVUnitTestSuite::ImportFdoFile(api::CoreCityModel* model, const wchar_t* provider,
                                     const std::wstring& relativePath, const std::wstring& script,
                                     const std::wstring& targetClass, const wchar_t* sourceCs,
                                     const wchar_t* name, const wchar_t* description,
                                     const wchar_t* filter) {
    // No separator is added, so `relativePath` must begin with a slash: a root of D:/Data and
    // "/Boston/Rail/TRAINS_ARC.shp" give D:/Data/Boston/Rail/TRAINS_ARC.shp.
    const std::wstring path = m_netSharePath + relativePath;
    // A missing layer is a failure: the data set is then not the one the test expects.
    if (!File::IsFile(path)) {
        ORV_LOG_WARN("Test data: the file \"" << path << "\" does not exist");
        return false;
    }
    imports_detail::Configs configs;
    // The sink appends to `configs` through the pointer, so `configs` has to outlive it and is the
    // place to look for what the provider found.
    imports_detail::ConfigSink sink(&configs);
    // The provider is a temporary that is gone after this statement; the configurations live on
    // through the shared pointers in `configs`.
    api::FdoFileDataProvider(provider, nullptr).fileConnect(model, sink, path);
    if (configs.empty()) {
        ORV_LOG_WARN("Test data: the file \"" << path << "\" yields nothing to import");
        return false;
    }
    for (const std::shared_ptr<api::DataImportConfig>& config : configs) {
        // A configuration of another kind has no script or filter to set, so it ends the file with
        // false instead of being skipped.
        auto fdoConfig = std::dynamic_pointer_cast<api::FdoDataImportConfig>(config);
        if (!fdoConfig)
            return false;
        // Script and target class are overwritten even when the given text is empty, as for
        // Vancouver's water outline. The optional texts below differ: null keeps what the provider
        // filled in.
        fdoConfig->propertyMappingJavaScript = script;
        fdoConfig->targetClassName = targetClass;
        // The Salzburg layers and the Boston files pass no source system and so rely on the one
        // the provider put into the configuration.
        if (sourceCs)
            fdoConfig->srcCSCode = sourceCs;
        if (name)
            fdoConfig->name = name;
        if (description)
            fdoConfig->description = description;
        if (filter)
            fdoConfig->sourceFdoFilterExpression = filter;
        if (!imports_detail::Import(*fdoConfig))
            return false;
    }
    return true;
}

// Takes full paths, unlike ImportFdoFile, which adds the net share path itself. The first
// configuration that fails ends the step, and those imported before it stay in the model.
bool ORVUnitTestSuite::ImportRasterFiles(api::CoreCityModel* model,
                                         const std::vector<std::wstring>& files,
                                         const wchar_t* sourceCs, const std::wstring& targetClass,
                                         bool aerial, const wchar_t* progress) {
    // An empty list counts as nothing to do and succeeds. This has to come before the log line
    // below, which reads files.front().
    if (files.empty())
        return true;
    imports_detail::Configs configs;
    imports_detail::ConfigSink sink(&configs);
    api::RasterDataProvider provider;
    // Several files go to the provider in a single call, so the number of configurations need not
    // equal the number of files. The progress total and the loop therefore count configurations.
    if (files.size() == 1)
        provider.fileConnect(model, sink, files.front());
    else
        provider.filesConnect(model, sink, IDataArray<const std::wstring>(files));
    // Files that are there but cannot be read fail the step, as a missing layer does.
    if (configs.empty()) {
        ORV_LOG_WARN("Test data: the raster file \"" << files.front() << "\""
                                                     << (files.size() > 1 ? " and others" : "")
                                                     << " yields nothing to import");
        return false;
    }
    // The optional lets the node exist only when a text was given, and still ends it on every way
    // out of the function, early returns included.
    std::optional<Progress> node;
    if (progress)
        node.emplace(progress, static_cast<int64_t>(configs.size()), Progress::AllowCancel, true);
    for (size_t i = 0; i < configs.size(); ++i) {
        // The value is set before the import, so it shows what is already done: with three
        // configurations it goes 0, 1, 2. A false answer is taken as an interruption and fails the
        // step.
        if (node && !node->updateValue(static_cast<int64_t>(i)))
            return false;
        auto raster = std::dynamic_pointer_cast<api::RasterDataImportConfig>(configs[i]);
        if (!raster)
            return false;
        if (sourceCs)
            raster->srcCSCode = sourceCs;
        raster->targetClassName = targetClass;
        // When `aerial` is false the classification stays as the provider set it; terrain files
        // are imported that way.
        if (aerial)
            raster->imageClassification = api::RasterDataImportConfig::Aerial;
        if (!imports_detail::Import(*raster))
            return false;
    }
    return true;
}

// Terrain and orthophotos come first, and a failure in either ends the import at once. The vector
// layers after them all get their turn, whatever happens to the ones before.
bool ORVUnitTestSuite::ImportSalzburg() {
    const std::shared_ptr<ModelCity>& city = ModelCity::GetActiveCity();
    if (!city)
        return false;
    api::CoreCityModel* model = city.get();
    if (!ImportRasterFiles(model, {m_netSharePath + L"/Salzburg/Terrain/salzburg_terrain_4m.tif"},
                           testdata::kSalzburgWkt, TerrainSurface::ClassName(), false, nullptr))
        return false;
    // MatchFullPath is needed because ImportRasterFiles hands the paths to the provider unchanged.
    if (!ImportRasterFiles(model,
                           ListShare(L"/Salzburg/Orthophotography/", L"*.jpg",
                                     File::MatchFullPath | File::MatchFiles),
                           testdata::kSalzburgWkt, TerrainTexture::ClassName(), true, nullptr))
        return false;
    struct Layer {
        const wchar_t* file;
        const wchar_t* script;
        int type;
    };
    // Each row pairs a file with its mapping script and the class type it fills. The folder is the
    // same for all and is added in the loop, so a new layer in that folder needs only a new row.
    const Layer layers[] = {
        {L"KAT_GEBAEUDE_FL.shp", testdata::kSalzburgBuildingsScript, ClassType_Buildings},
        {L"SIC_STRASSE_AKT_LI.shp", testdata::kSalzburgRoadsScript, ClassType_Transportation},
        {L"BIOTOP.shp", testdata::kSalzburgCoveragesScript, ClassType_Coverage},
        {L"Hochwasser 30jaehrige.shp", testdata::kSalzburgWaterScript, ClassType_WaterCover},
        {L"BAUM.shp", testdata::kSalzburgTreesScript, ClassType_Trees},
        {L"VERKEHRSZEICHEN.shp", testdata::kSalzburgFurnitureScript, ClassType_CityFurniture},
        {L"HALTUNG.shp", testdata::kSalzburgPipelinesScript, ClassType_Pipes},
    };
    bool result = true;
    // The import stands to the left of && so that it runs even when `result` is already false. If
    // the second of the seven layers fails, the other five are still tried and the answer stays
    // false.
    for (const Layer& layer : layers)
        result = ImportFdoFile(model, imports_detail::kShapeProvider,
                               std::wstring(L"/Salzburg/Vector Geospatial/") + layer.file,
                               layer.script, imports_detail::ClassOf(model, layer.type)) &&
                 result;
    return result;
}

// Failures weigh differently here. Terrain, aerial images, an interruption or a street class that
// fails to import end the program at once; a vector file that goes through ImportFdoFile only
// turns `result` false and the next one follows.
bool ORVUnitTestSuite::ImportBerlin() {
    const std::shared_ptr<ModelCity>& city = ModelCity::GetActiveCity();
    if (!city)
        return false;
    api::CoreCityModel* model = city.get();
    const wchar_t* cs = testdata::kBerlinWkt;
    if (!ImportRasterFiles(model, {m_netSharePath + L"/Berlin/Terrain/DGM10_GRID.asc"}, cs,
                           TerrainSurface::ClassName(), false, nullptr))
        return false;
    if (!ImportRasterFiles(
            model,
            ListShare(L"/Berlin/AerialImage/", L"*.ecw", File::MatchFullPath | File::MatchFiles),
            cs, TerrainTexture::ClassName(), true, L"Importing aerials..."))
        return false;

    // Collects the failures of the vector files. The lambda below writes to it by reference, while
    // its own return value only tells whether the folder was worked through without an
    // interruption.
    bool result = true;
    // One vector file after the other, each under the loop's progress node; an interruption
    // ends the program.
    auto importFolder = [&](const wchar_t* folder, const wchar_t* description,
                            const wchar_t* script, int type, bool named,
                            const wchar_t* filter) -> bool {
        // MatchFullPath is left out on purpose: ImportFdoFile puts the net share path in front,
        // and full paths would carry it twice.
        const std::vector<std::wstring> entries =
            ListShare(folder, L"*.shp", File::MatchFiles | File::MatchFolders);
        // The total is the number of files, since each ImportFdoFile call handles a whole file. An
        // empty folder gives a total of 0, skips the loop and leaves `result` as it was.
        Progress node(description, static_cast<int64_t>(entries.size()), Progress::AllowCancel,
                      true);
        for (size_t i = 0; i < entries.size(); ++i) {
            if (!node.updateValue(static_cast<int64_t>(i)))
                return false;
            // Kept in a local because base.c_str() must stay valid during the call. It becomes the
            // configuration name only when `named` is set, as for the trees.
            const std::wstring base = File::BaseName(entries[i]);
            result = ImportFdoFile(model, imports_detail::kShapeProvider, folder + entries[i],
                                   script, imports_detail::ClassOf(model, type), cs,
                                   named ? base.c_str() : nullptr, nullptr, filter) &&
                     result;
        }
        return true;
    };
    // The filter lets in only features whose FaceType is 0. The false at the end of the first
    // line's arguments for `named` keeps the names the provider gave.
    if (!importFolder(L"/Berlin/Buildings/", L"Importing buildings...",
                      testdata::kBerlinBuildingsScript, ClassType_Buildings, false, L"FaceType=0"))
        return false;
    if (!importFolder(L"/Berlin/Trees/", L"Importing trees...", testdata::kBerlinTreesScript,
                      ClassType_Trees, true, nullptr))
        return false;

    // Streets: only the classes of the street table, each with its own script. A streets file
    // that is missing or unreadable fails the data set, though no street class failed.
    const std::wstring streets = m_netSharePath + L"/Berlin/Streets/Deutschland_UTM_ETRS89.sdf";
    // ImportFdoFile gives one script to every feature class of a file. Here the script depends on
    // the class, so connecting and adjusting are written out.
    imports_detail::Configs configs;
    imports_detail::ConfigSink sink(&configs);
    // A missing file simply leaves `configs` empty, so the one check below covers both a missing
    // file and one that yields nothing.
    if (File::IsFile(streets))
        api::FdoFileDataProvider(imports_detail::kSdfProvider, nullptr)
            .fileConnect(model, sink, streets);
    if (configs.empty()) {
        ORV_LOG_WARN("Test data: the streets file \"" << streets << "\" yields nothing to import");
        // No return here: the loop below then has nothing to go through, and water and S-Bahn are
        // still imported.
        result = false;
    }
    for (const std::shared_ptr<api::DataImportConfig>& config : configs) {
        auto fdoConfig = std::dynamic_pointer_cast<api::FdoDataImportConfig>(config);
        if (!fdoConfig)
            return false;
        const QString script = testdata::BerlinStreetScript(
            QString::fromStdWString(fdoConfig->sourceFdoFeatureClassName));
        // An empty script means the class is not wanted. It is passed over without making `result`
        // false.
        if (script.isEmpty())
            continue;
        fdoConfig->propertyMappingJavaScript = script.toStdWString();
        fdoConfig->targetClassName = imports_detail::ClassOf(model, ClassType_Transportation);
        // The streets file has its own source system, not the `cs` that the other Berlin files
        // share.
        fdoConfig->srcCSCode = testdata::kBerlinStreetsWkt;
        fdoConfig->sourceFdoFilterExpression = imports_detail::kBerlinStreetFilter;
        // Ends the whole import, so after a failing street class neither water nor S-Bahn is
        // tried.
        if (!imports_detail::Import(*fdoConfig))
            return false;
    }

    result =
        ImportFdoFile(model, imports_detail::kShapeProvider,
                      L"/Berlin/Water/Gew\u00e4sserfl\u00e4chen.SHP", testdata::kBerlinWaterScript,
                      imports_detail::ClassOf(model, ClassType_WaterCover), cs, L"Water",
                      imports_detail::kBerlinWaterDescription) &&
        result;
    result = ImportFdoFile(model, imports_detail::kShapeProvider, L"/Berlin/S-Bahn/s-bahn.shp",
                           testdata::kBerlinRailwaysScript,
                           imports_detail::ClassOf(model, ClassType_Rails), cs, L"S-Bahn") &&
             result;
    return result;
}

// The terrain has to succeed before anything else is tried; the vector files after it are all
// attempted and their failures gathered in `result`.
bool ORVUnitTestSuite::ImportVancouver() {
    const std::shared_ptr<ModelCity>& city = ModelCity::GetActiveCity();
    if (!city)
        return false;
    api::CoreCityModel* model = city.get();
    const wchar_t* cs = testdata::kVancouverWkt;

    // The contour lines become the terrain surface, their heights taken from ELEVATION.
    const std::wstring contours = m_netSharePath + L"/VanCity/10-metre_contour_lines.shp";
    // Written out instead of calling ImportFdoFile, which has no parameters for the height
    // handling and would overwrite the mapping script. Script and source system stay here as the
    // provider left them.
    imports_detail::Configs configs;
    imports_detail::ConfigSink sink(&configs);
    if (File::IsFile(contours))
        api::FdoFileDataProvider(imports_detail::kShapeProvider, nullptr)
            .fileConnect(model, sink, contours);
    if (configs.empty()) {
        ORV_LOG_WARN("Test data: the file \"" << contours << "\" yields nothing to import");
        return false;
    }
    for (const std::shared_ptr<api::DataImportConfig>& config : configs) {
        auto fdoConfig = std::dynamic_pointer_cast<api::FdoDataImportConfig>(config);
        if (!fdoConfig)
            return false;
        fdoConfig->targetClassName = TerrainSurface::ClassName();
        fdoConfig->zHandling = api::FdoDataImportConfig::ReplaceZ;
        fdoConfig->sourceGeometryZFdoExpression = L"ELEVATION";
        if (!imports_detail::Import(*fdoConfig))
            return false;
    }

    // Looked up once, since the six districts share the first class, and the local areas and parks
    // share the second.
    const std::wstring buildings = imports_detail::ClassOf(model, ClassType_Buildings);
    const std::wstring coverages = imports_detail::ClassOf(model, ClassType_Coverage);
    struct District {
        const wchar_t* file;
        const wchar_t* name;
    };
    // The second column becomes the configuration's name. It differs from the file name only for
    // Westend.shp, which is named "West End".
    const District districts[] = {
        {L"Westend.shp", L"West End"},
        {L"Downtown.shp", L"Downtown"},
        {L"Fairview.shp", L"Fairview"},
        {L"Kits.shp", L"Kits"},
        {L"MountPleasant.shp", L"MountPleasant"},
        {L"Strathcona.shp", L"Strathcona"},
    };
    bool result = true;
    for (const District& d : districts)
        result = ImportFdoFile(model, imports_detail::kShapeProvider,
                               std::wstring(L"/VanCity/footprints/") + d.file,
                               testdata::kVancouverBuildingsScript, buildings, cs, d.name) &&
                 result;
    result = ImportFdoFile(model, imports_detail::kShapeProvider,
                           L"/VanCity/gis/shp/Local Areas_region.shp",
                           testdata::kVancouverDistrictsScript, coverages, cs, L"Districts") &&
             result;
    result =
        ImportFdoFile(model, imports_detail::kShapeProvider, L"/VanCity/gis/shp/park_polygons.shp",
                      testdata::kVancouverParksScript, coverages, cs, L"Parks") &&
        result;
    // The empty script replaces any mapping the provider may have set, as ImportFdoFile assigns
    // the script without a condition.
    result = ImportFdoFile(model, imports_detail::kShapeProvider, L"/VanCity/water_outline.shp",
                           std::wstring(), imports_detail::ClassOf(model, ClassType_WaterCover), cs,
                           L"Water") &&
             result;
    result = ImportFdoFile(model, imports_detail::kShapeProvider,
                           L"/VanCity/gis/shp/public_streets.shp", testdata::kVancouverRoadsScript,
                           imports_detail::ClassOf(model, ClassType_Transportation), cs,
                           L"Public Streets") &&
             result;
    return result;
}

// Works on the model it is given, not on the active one. The order matters: terrain first, then
// water and buildings, then the style rules, and roads, railways and land use last.
bool ORVUnitTestSuite::ImportBoston(const std::shared_ptr<ModelCity>& city) {
    if (!city)
        return false;
    api::CoreCityModel* model = city.get();
    ORV_LOG_INFO("Import terrain raster...");
    {
        // The block releases the raster configuration and its sink before the vector stages begin.
        imports_detail::Configs configs;
        imports_detail::ConfigSink sink(&configs);
        api::RasterDataProvider().fileConnect(model, sink,
                                              m_netSharePath + L"/Boston/Terrain/terrain-utm.tif");
        // Only the first configuration is used. A file that is missing or cannot be read shows up
        // as an empty list, and like a configuration of another kind it ends in a null `raster`
        // and a false answer.
        auto raster = configs.empty()
                          ? nullptr
                          : std::dynamic_pointer_cast<api::RasterDataImportConfig>(configs.front());
        if (!raster)
            return false;
        raster->targetClassName = TerrainSurface::ClassName();
        raster->srcCSCode = testdata::kBostonTerrainCs;
        if (!imports_detail::Import(*raster))
            return false;
    }
    // Every stage runs; any that fails fails the test.
    bool result = true;
    ORV_LOG_INFO("Import water...");
    result = ImportFdoFile(model, imports_detail::kShapeProvider,
                           L"/Boston/WaterAreas/HYDRO25K_POLY.shp", testdata::kBostonWaterScript,
                           imports_detail::ClassOf(model, ClassType_WaterCover), nullptr,
                           L"Water Areas", nullptr, imports_detail::kBostonFilter) &&
             result;
    ORV_LOG_INFO("Import buildings...");
    // No filter is passed, so the whole buildings file is imported, while the other four vector
    // stages are cut to the Boston rectangle.
    result =
        ImportFdoFile(model, imports_detail::kShapeProvider, L"/Boston/Buildings/boston_bldg.shp",
                      testdata::kBostonBuildingsScript,
                      imports_detail::ClassOf(model, ClassType_Buildings), nullptr, L"Buildings") &&
        result;
    const std::shared_ptr<Database>& db = model->Db();
    // The rules are applied when water and buildings have been tried and roads have not. If
    // reading or applying them fails, the function returns here, and roads, railways and land use
    // are not imported.
    if (!ReadStyleRules(db) || !StyleRuleProcessor::ApplyRules(db, -1).isValid())
        return false;
    ORV_LOG_INFO("Import regular roads...");
    result = ImportFdoFile(model, imports_detail::kShapeProvider, L"/Boston/Roads/EOTROADS_ARC.shp",
                           testdata::kBostonRoadsScript,
                           imports_detail::ClassOf(model, ClassType_Transportation), nullptr,
                           L"Regular Roads", nullptr, imports_detail::kBostonFilter) &&
             result;
    ORV_LOG_INFO("Import railways...");
    result = ImportFdoFile(model, imports_detail::kShapeProvider, L"/Boston/Rail/TRAINS_ARC.shp",
                           testdata::kBostonRailwaysScript,
                           imports_detail::ClassOf(model, ClassType_Rails), nullptr, L"Railways",
                           nullptr, imports_detail::kBostonFilter) &&
             result;
    ORV_LOG_INFO("Import land use...");
    result = ImportFdoFile(model, imports_detail::kShapeProvider,
                           L"/Boston/LandUse/LANDUSE2005_POLY.shp", testdata::kBostonLandUseScript,
                           imports_detail::ClassOf(model, ClassType_Coverage), nullptr, L"Land Use",
                           nullptr, imports_detail::kBostonFilter) &&
             result;
    // True when all five vector stages succeeded; a failure of the terrain or the style rules has
    // already returned above.
    return result;
}

// Depends on the static ResourceDataPath, which must be set before the call. A successful read
// that finds no rules still returns true.
bool ORVUnitTestSuite::ReadStyleRules(const std::shared_ptr<Database>& db) {
    std::vector<std::shared_ptr<StyleRule>> rules;
    if (!StyleRuleIO::ReadStyleRules(
            (ResourceDataPath + QStringLiteral("/styles/rules/")).toStdWString(), rules))
        return false;
    for (const std::shared_ptr<StyleRule>& rule : rules) {
        // Every rule gets the same value, so they are not ranked among themselves here. It is set
        // before SetDatabase, so a rule already has its priority when it is bound.
        rule->SetValue(32767);
        rule->SetDatabase(db);
    }
    return true;
}

} // namespace orv
