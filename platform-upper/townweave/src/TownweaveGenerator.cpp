/*
 * Drives the generation of city objects for one region. The settings carry the database, the
 * coordinate systems and the cancel flag; both generate overloads check them, gather the class ids
 * and build a GenerationRun. Run then opens the model on the processor, hands each class to the
 * generators for its class type and closes the model. The overloads differ in the membership mode
 * they choose, and the second also gives the run a list of features.
 */
#include "townweave/TownweaveGenerator.h"

#include <algorithm>
#include <stdexcept>

#include "BuildingGenerator.h"
#include "GenerationRun.h"
#include "InstanceGenerator.h"
#include "LineAreaGenerator.h"
#include "MarkupBuilder.h"
#include "TerrainGenerator.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/runtime/Log.h"
#include "svcore/sff/Bvh.h"
#include "svdata/Database.h"
#include "svmeshbase/AtlasReplacer.h"
#include "svmeshbase/TextureCache.h"
#include "townweave/IModelProcessor.h"

namespace Townweave {

TownweaveGenerator::Settings::Settings() = default;
TownweaveGenerator::Settings::Settings(const Settings& other) = default;
TownweaveGenerator::Settings&
TownweaveGenerator::Settings::operator=(const Settings& other) = default;
TownweaveGenerator::Settings::~Settings() = default;

void TownweaveGenerator::Settings::setCityPath(const std::wstring& path) {
    m_cityPath = path;
}

const std::wstring& TownweaveGenerator::Settings::getCityPath() const {
    return m_cityPath;
}

void TownweaveGenerator::Settings::setResourcePath(const std::wstring& path) {
    m_resourcePath = path;
}

const std::wstring& TownweaveGenerator::Settings::getResourcePath() const {
    return m_resourcePath;
}

// Both transforms are remade together with the two systems, so db2target and target2db always
// belong to the pair set last. Changing a system without them would leave stale transforms behind.
void TownweaveGenerator::Settings::setSrs(const std::shared_ptr<orv::SRSCoordSys>& database,
                                          const std::shared_ptr<orv::SRSCoordSys>& target) {
    m_databaseSrs = database;
    m_targetSrs = target;
    m_db2target = GenerationRun::MakeTransform(database, target);
    m_target2db = GenerationRun::MakeTransform(target, database);
}

const std::shared_ptr<orv::SRSCoordSys>& TownweaveGenerator::Settings::getDatabaseSrs() const {
    return m_databaseSrs;
}

const std::shared_ptr<orv::SRSCoordSys>& TownweaveGenerator::Settings::getTargetSrs() const {
    return m_targetSrs;
}

const std::shared_ptr<orv::SRSTransform>& TownweaveGenerator::Settings::db2target() const {
    return m_db2target;
}

const std::shared_ptr<orv::SRSTransform>& TownweaveGenerator::Settings::target2db() const {
    return m_target2db;
}

// A missing flag counts as not cancelled. A relaxed load is enough because only the flag's own
// value matters here; it orders no other data between threads.
bool TownweaveGenerator::Settings::isCancelled() const {
    return cancelFlag && cancelFlag->load(std::memory_order_relaxed);
}

namespace {

// Throws before a run is built and BeginModel is called, so a closed database never leaves a model
// half open.
void Check(const TownweaveGenerator::Settings& settings) {
    if (!settings.database || !settings.database->IsOpen())
        throw std::invalid_argument("city-object generation without an open model database");
}

// The classes in the order given, each made by the generator of its class type. Terrain
// textures drape the terrain surfaces when both are made, else they are laid on the ground
// themselves.
void Run(GenerationRun& run, const std::vector<short>& classIds) {
    IModelProcessor& processor = run.processor();
    processor.BeginModel();
    // Asked once for the whole run, so the order of the classes does not matter: with a class of
    // type 101 listed before one of type 102, the texture class is already skipped although the
    // surfaces come later.
    const bool surfaces = run.runsClassType(102);
    for (short classId : classIds) {
        // Cancelling takes effect between classes and leaves only the loop, so EndModel still
        // closes the model and each class begun has been ended.
        if (run.cancelled())
            break;
        const int type = run.database().GetClassType(classId);
        // Each class is bracketed by beginClass and endClass, even when the switch makes nothing
        // for it, as with a skipped terrain texture.
        run.beginClass(classId);
        switch (type) {
        case 101:
            if (!surfaces)
                GenerateTerrainTextures(run, classId);
            break;
        case 102:
            GenerateTerrainSurfaces(run, classId);
            break;
        case 203:
        case 204:
        case 210:
            GenerateInstances(run, classId, type);
            break;
        case 104:
            GenerateMarkups(run, classId);
            break;
        case 202:
            GenerateAreas(run, classId, type);
            break;
        case 201:
        case 205:
            // Water and roads are given as areas or as centre lines.
            GenerateAreas(run, classId, type);
            GenerateLines(run, classId, type);
            break;
        case 206:
        case 207:
        case 209:
            GenerateLines(run, classId, type);
            break;
        case 208:
            GenerateBuildings(run, classId);
            break;
        default:
            // Classes of other types hold no city objects.
            break;
        }
        run.endClass();
    }
    processor.EndModel();
}

} // namespace

void TownweaveGenerator::generate(IModelProcessor& processor, const Settings& settings,
                                  const orv::BBox<2, double>& region, const wchar_t* generationTime,
                                  const std::vector<short>& classIds) {
    // The generation time names the tile set's generation; every feature of the region is
    // made whatever its date, so that a regenerated tile keeps its unchanged features.
    (void)generationTime;
    Check(settings);
    // Keeps the first occurrence of each id and the caller's order: 5, 3, 5 becomes 5, 3. Without
    // this a class listed twice would be generated twice.
    std::vector<short> unique;
    for (short id : classIds)
        if (std::find(unique.begin(), unique.end(), id) == unique.end())
            unique.push_back(id);
    GenerationRun run(processor, settings, region, GenerationRun::Membership::Tiles, unique);
    Run(run, unique);
}

void TownweaveGenerator::generate(IModelProcessor& processor, const Settings& settings,
                                  const orv::BBox<2, double>& region, const FeatureIDs& features) {
    Check(settings);
    std::vector<short> classIds;
    for (const auto& entry : features)
        classIds.push_back(entry.first);
    GenerationRun run(processor, settings, region, GenerationRun::Membership::Export, classIds);
    // The list has to be in the run before Run starts, because the generators are called from
    // there.
    run.listFeatures(features);
    Run(run, classIds);
}

} // namespace Townweave
