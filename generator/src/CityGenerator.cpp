/*
 * Makes a city's tile sets and keeps them registered with the tile cache updater and the view.
 * Generation drops the old registrations, writes one layer record for the ground and one for each
 * other city class, then builds the tile sets by reading those records back, so the database
 * carries the data between the two steps. Registration alone is enough for a model that already
 * has its records, and a refresh reports changed areas to updater and view. The process-wide
 * updater pointer is shared state, and bracket objects pause the update thread while registrations
 * change.
 */
#include "svgenerator/CityGenerator.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include "Fdo/FdoDateTime.h"
#include "featuredb/DatabaseDef.h"
#include "svcore/coordsys/ITransform.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/files/File.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"
#include "svdata/City.h"
#include "svdata/ClassType.h"
#include "svdata/Database.h"
#include "svdata/Layer.h"
#include "svgenerator/GenerationContext.h"
#include "svgenerator/GenerationView.h"
#include "svgenerator/SplitCriterion.h"
#include "svgenerator/TerrainImpostorCreator.h"
#include "svgenerator/TileCacheUpdater.h"
#include "svgenerator/TileGenerator.h"
#include "svmeshbase/TileSetRegion.h"

namespace orv {

namespace {

// Null means the singleton is used; atomic because it may be read on one thread while another sets
// it.
std::atomic<TileCacheUpdater*> g_updater{nullptr};

// Loads the pointer anew on every call, so the updater must not be exchanged while a pause bracket
// is open: the resume would reach another updater than the pause did.
TileCacheUpdater& Updater() {
    TileCacheUpdater* set = g_updater.load();
    return set ? *set : TileCacheUpdater::Instance();
}

// Resumes the update thread once, on every way out.
class PauseBracket {
public:
    PauseBracket() { Updater().pauseUpdateThread(false); }
    ~PauseBracket() { release(); }
    // Brackets nest, as GenerateCity holds one while RegisterTileCache opens its own, so pauses
    // and resumes must stay paired. Clearing m_held keeps the destructor from resuming again after
    // an early release.
    void release() {
        if (m_held)
            Updater().resumeUpdateThread();
        m_held = false;
    }
    PauseBracket(const PauseBracket&) = delete;
    PauseBracket& operator=(const PauseBracket&) = delete;

private:
    bool m_held = true;
};

// Closes the view's modification bracket once, on every way out.
class ModificationBracket {
public:
    // A null view is allowed and makes the bracket do nothing, so callers without a view need no
    // case of their own.
    explicit ModificationBracket(IGenerationView* view) : m_view(view) {
        if (m_view)
            m_view->modificationBegin();
    }
    ~ModificationBracket() { close(); }
    void close() {
        if (m_view)
            m_view->modificationEnd();
        m_view = nullptr;
    }
    ModificationBracket(const ModificationBracket&) = delete;
    ModificationBracket& operator=(const ModificationBracket&) = delete;

private:
    IGenerationView* m_view;
};

// What registration makes from the model: generator, split criteria and, when the view draws
// with a device, the ground's impostor builder (without one, ground inner tiles are made by
// the generator at inner LOD).
class GenerationServices : public ITileGenerationServices {
public:
    // Shares ownership of the context, which therefore outlives the registering call for as long
    // as these services are held.
    explicit GenerationServices(std::shared_ptr<GenerationContext> context)
        : m_context(std::move(context)) {}
    std::shared_ptr<ITileGenerator> createTileGenerator() override {
        return std::make_shared<TileGenerator>(m_context);
    }
    std::shared_ptr<ISplitCriterion>
    createSplitCriterion(const std::shared_ptr<const TileSetInfo>& tileSet) override {
        return std::make_shared<SplitCriterion>(tileSet, m_context);
    }
    std::shared_ptr<ITerrainLODCreator>
    createTerrainLODCreator(const std::shared_ptr<const TileSetInfo>& groundTileSet,
                            const std::vector<TileCoords>& rootTiles) override {
        IGenerationView* view = m_context->GC();
        if (!view)
            return nullptr;
        return TerrainImpostorCreator::Create(groundTileSet, rootTiles, m_context->CityDataPath(),
                                              m_context->ResourcePath(), view->device(),
                                              view->effectManager());
    }
    std::shared_ptr<SRSCoordSys> databaseSRS() const override { return m_context->DatabaseSRS(); }
    bool hasFeatureDb() const override { return m_context->FeatureDb() != nullptr; }
    bool containsGround(const std::vector<int16_t>& classIds) const override {
        const std::vector<short> ids(classIds.begin(), classIds.end());
        return Layer::ContainsGround(m_context->FeatureDb(), ids);
    }

private:
    std::shared_ptr<GenerationContext> m_context;
};

// The negated comparisons make a box with a NaN bound count as empty too. A single point, such as
// 5 to 5 on both axes, is not empty.
bool EmptyBox(const BBox<2, double>& b) {
    return !(b.minimum()[0] <= b.maximum()[0]) || !(b.minimum()[1] <= b.maximum()[1]);
}

// The date-time as the system passes times ("YYYY-MM-DDTHH:MM:SSZ"), made from its fields so
// that no stored text reaches a filter unchecked.
std::wstring TimeText(const FdoDateTime& t) {
    // Without a full date the text is empty, but a missing time of day counts as midnight.
    // Fractions of a second are cut off: 59.9 is written as 59.
    if (t.year < 0 || t.month < 1 || t.day < 1)
        return std::wstring();
    wchar_t buffer[64];
    std::swprintf(buffer, 64, L"%04d-%02d-%02dT%02d:%02d:%02dZ", int(t.year), int(t.month),
                  int(t.day), t.hour < 0 ? 0 : int(t.hour), t.minute < 0 ? 0 : int(t.minute),
                  t.seconds < 0 ? 0 : static_cast<int>(t.seconds));
    return buffer;
}

// Ground is looked for in the whole list and wins over the rest. Otherwise the first id alone
// decides, which fits the records of WriteLayers, where a non-ground record names a single class.
// An unexpected type is logged and still gets a tile set, of type TileSet_None.
TileSetInfo::TileSetType TypeOf(Database* db, const std::vector<short>& ids) {
    if (Layer::ContainsGround(db, ids))
        return static_cast<TileSetInfo::TileSetType>(0x309E);
    const int type = ids.empty() ? 0 : db->GetClassType(ids[0]);
    switch (type) {
    case ClassType_Buildings:
        return TileSetInfo::TileSet_Buildings;
    case ClassType_Trees:
        return TileSetInfo::TileSet_Trees;
    case ClassType_CityFurniture:
        return TileSetInfo::TileSet_CityFurniture;
    case ClassType_TerrainTexture:
        return TileSetInfo::TileSet_TerrainTexture;
    case ClassType_Pipes:
    case ClassType_PipeConnectors:
        return TileSetInfo::TileSet_Pipelines;
    case ClassType_Barriers:
        return TileSetInfo::TileSet_Barriers;
    case ClassType_Markups:
        return TileSetInfo::TileSet_Markup;
    default:
        ORV_LOG_WARN("unexpected class type!");
        return TileSetInfo::TileSet_None;
    }
}

// Keeps one transaction open around the writes of an object, closing it on every way out.
class BulkWrite {
public:
    // Keeps a reference, so declare the bracket after its object, as WriteLayers does: the bulk
    // then ends before the object is destroyed, also when an insert throws.
    explicit BulkWrite(DatabaseObject& object) : m_object(object) { m_object.beginBulk(); }
    ~BulkWrite() { m_object.endBulk(); }
    BulkWrite(const BulkWrite&) = delete;
    BulkWrite& operator=(const BulkWrite&) = delete;

private:
    DatabaseObject& m_object;
};

// Writes the records that RegisterTileCache turns into tile sets, all with the same extent,
// origin, root tile size and coordinate system. The ground classes share one record, which must be
// inserted first because the reader takes the first record for the ground. A failed insert throws,
// and GenerateCity then removes the layer records.
void WriteLayers(const std::shared_ptr<GenerationContext>& context, City& city,
                 const BBox<2, double>& extent, const Vec<3, double>& origin, double tile0,
                 const std::wstring& wkt) {
    const std::shared_ptr<Database>& db = context->FeatureDb();
    const fdo::DatabaseDef& schema = db->Schema();
    std::vector<short> ground, objects;
    for (int i = 0; i < schema.Count(); ++i) {
        const int type = schema[i].Tag();
        // A class's position in the schema is its id. Classes up to this type get no record and so
        // no tile set.
        if (type <= ClassType_LastNonCityObject)
            continue;
        (Layer::IsGroundType(type) ? ground : objects).push_back(static_cast<short>(i));
    }
    const bool hasTime = !city.isGenerateDateTimeNull();
    const FdoDateTime time = hasTime ? city.getGenerateDateTime() : FdoDateTime();
    // One transaction for all the records: committed one by one, each waited for its own
    // write to disk, and that was the longest step before the first tile.
    Layer layer(db);
    BulkWrite bulk(layer);
    auto common = [&] {
        layer.setTile0Size(tile0);
        layer.setExtent(extent);
        layer.setOrigin(origin);
        layer.setSrsWkt(wkt);
        if (hasTime)
            layer.setGenerateDateTime(time);
    };
    layer.clearValues();
    layer.setNamePrefix(L"Ground");
    layer.setClassIDs(ground);
    common();
    if (!layer.insert(nullptr))
        throw std::runtime_error("cannot write the ground layer record");
    for (short id : objects) {
        layer.clearValues();
        // A class called Tree gets the prefix _Tree; the underscore keeps even a class called
        // Ground apart from the ground's own prefix.
        layer.setNamePrefix(std::wstring(L"_") + schema[id].Name());
        layer.setClassNames(schema[id].Name());
        common();
        if (!layer.insert(nullptr))
            throw std::runtime_error("cannot write a layer record");
    }
}

// Takes the old tile cache out of the way at once and removes it on a thread of its own while
// the new cache is made: removing the hundreds of files of a cache was the longest step before
// the first tile. The removal has ended when the object goes, so nothing of the old cache is
// left when generation returns. Where the cache cannot be moved aside (a link, a failing
// rename, no thread) it is removed here as before.
class CacheRemoval {
public:
    // Collects folders left by ended processes, renames the present cache and hands all of these
    // to a thread. The rename frees the TileCache name at once, so new tiles can be written while
    // old files are still being deleted.
    explicit CacheRemoval(const std::wstring& cityDataPath) {
        const std::wstring cache = cityDataPath + L"TileCache";
        std::vector<std::wstring> folders = LeftBehind(cityDataPath);
        std::error_code ec;
        const std::filesystem::path native(W2A_SLOW(cache));
        bool movedAside = false;
        // symlink_status does not follow links, so a TileCache that is a link is not renamed but
        // goes to the removal in place.
        if (std::filesystem::is_directory(std::filesystem::symlink_status(native, ec))) {
            // The process id keeps names apart between processes and the counter within one:
            // process 4711 makes TileCache.removing-4711-0, then TileCache.removing-4711-1.
            static std::atomic<unsigned> s_count{0};
            const std::wstring aside =
                cache + kAside + std::to_wstring(::getpid()) + L"-" + std::to_wstring(s_count++);
            const std::filesystem::path nativeAside(W2A_SLOW(aside));
            if (!std::filesystem::exists(std::filesystem::symlink_status(nativeAside, ec))) {
                // Noted before the rename, because another generation in this process could list
                // the folder right after it and would take it for one left behind.
                Ours(aside, true);
                std::filesystem::rename(native, nativeAside, ec);
                if (!ec) {
                    folders.push_back(aside);
                    m_aside = aside;
                    movedAside = true;
                } else {
                    Ours(aside, false);
                }
            }
        }
        if (!movedAside)
            Remove(cache + L"/");
        if (folders.empty())
            return;
        try {
            // The list is captured by value, since the local vector ends with the constructor
            // while the thread runs on.
            m_thread = std::thread([folders] {
                for (const std::wstring& folder : folders)
                    Remove(folder);
            });
        } catch (const std::system_error&) {
            for (const std::wstring& folder : folders)
                Remove(folder);
        }
    }
    ~CacheRemoval() {
        // The join must come before the note is taken back: a folder no longer noted but still
        // being deleted would look left behind to LeftBehind.
        if (m_thread.joinable())
            m_thread.join();
        if (!m_aside.empty())
            Ours(m_aside, false);
    }
    CacheRemoval(const CacheRemoval&) = delete;
    CacheRemoval& operator=(const CacheRemoval&) = delete;

private:
    static constexpr const wchar_t* kAside = L".removing-";

    // Whether `folder` is one this process moved aside and is removing now: with `add` given,
    // notes it as such or no longer. A folder of this process's id that it is not removing
    // was left by an earlier process that had the same id.
    static bool Ours(const std::wstring& folder, std::optional<bool> add = std::nullopt) {
        static std::mutex mutex;
        static std::set<std::wstring> removing;
        std::lock_guard<std::mutex> lock(mutex);
        if (add)
            *add ? (void)removing.insert(folder) : (void)removing.erase(folder);
        return removing.count(folder) != 0;
    }

    // Old caches moved aside by a process that ended before it had removed them (killed
    // during generation): the process that moved them is gone, so nothing else removes them.
    static std::vector<std::wstring> LeftBehind(const std::wstring& cityDataPath) {
        std::vector<std::wstring> out;
        const std::string prefix = std::string("TileCache") + W2A_SLOW(kAside);
        std::error_code ec;
        std::filesystem::directory_iterator entries(W2A_SLOW(cityDataPath), ec), end;
        for (; !ec && entries != end; entries.increment(ec)) {
            const std::string name = entries->path().filename().string();
            if (name.compare(0, prefix.size(), prefix) != 0)
                continue;
            // Reads the digits up to the next hyphen, 4711 from TileCache.removing-4711-2. A name
            // without digits gives 0, which the test below refuses, as kill takes 0 and negative
            // ids for process groups.
            const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
            const std::wstring folder = cityDataPath + A2W_SLOW(name.c_str());
            // Signal 0 sends nothing and just asks whether the process exists. ESRCH alone counts
            // as gone: EPERM means a living process of another user, whose folder must stay.
            const bool gone =
                pid > 0 &&
                (pid == ::getpid() ? !Ours(folder)
                                   : ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
            if (gone && entries->is_directory(ec) && !entries->is_symlink(ec))
                out.push_back(folder);
        }
        return out;
    }

    // Logs a failure instead of passing it on: an exception leaving the thread's function would
    // end the process, and one leaving the constructor would stop the generation.
    static void Remove(const std::wstring& folder) {
        try {
            File::DeleteFolder(folder, true);
        } catch (const std::exception& e) {
            ORV_LOG_ERROR("Cannot remove the old tile cache: " << e.what());
        }
    }

    std::wstring m_aside;
    std::thread m_thread;
};

} // namespace

// Null brings back the singleton. Just the pointer is stored, so the caller keeps the updater
// alive while it is set.
void CityGenerator::SetUpdater(TileCacheUpdater* updater) {
    g_updater.store(updater);
}

// Transforms 17 points along each side, because a straight side can become a curve in the other
// system and bulge beyond its corners. For x from 0 to 32 the points lie at 0, 2, 4 and so on. The
// result is collected in a box of its own, so a failing point leaves the caller's box unchanged.
bool CityGenerator::TransformBox(const ITransform& transform, BBox<2, double>& box) {
    constexpr int kSteps = 16;
    BBox<2, double> out;
    for (int i = 0; i <= kSteps; ++i) {
        const double f = static_cast<double>(i) / kSteps;
        const double x = box.minimum()[0] + f * (box.maximum()[0] - box.minimum()[0]);
        const double y = box.minimum()[1] + f * (box.maximum()[1] - box.minimum()[1]);
        const Vec<2, double> edge[4] = {{x, box.minimum()[1]},
                                        {x, box.maximum()[1]},
                                        {box.minimum()[0], y},
                                        {box.maximum()[0], y}};
        for (Vec<2, double> p : edge) {
            if (!transform.Transform(p))
                return false;
            out.extend(p);
        }
    }
    box = out;
    return true;
}

// Old registrations and layer records go first, then the old cache; new records are written and
// registered after that. A missing city record, a missing UTM projection or an exception gives
// false, while a city with an empty extent is a success without tile sets. With batchUpdate an
// update is forced before the return; otherwise the tiles are left to the resumed update thread.
bool CityGenerator::GenerateCity(const std::shared_ptr<GenerationContext>& context,
                                 bool batchUpdate) {
    PauseBracket pause;
    // Declared after the pause and outside the try block, so it lives to the end of the function
    // and is destroyed before the pause. Without a batch update the removal has thus ended when
    // this pause does.
    std::unique_ptr<CacheRemoval> oldCache;
    const std::shared_ptr<Database>& db = context->FeatureDb();
    UnregisterTileCache(context->GC(), db && db->FileName() ? db->FileName() : L"");
    {
        Layer layers(db);
        layers.remove();
    }
    try {
        City city(db);
        if (!city.querySequential() || !city.readNext()) {
            ORV_LOG_ERROR("No models in the database -- generation failed.\n");
            return false;
        }
        // Started before the extent is tested, so a city that has become empty loses its old tiles
        // too.
        oldCache = std::make_unique<CacheRemoval>(context->CityDataPath());
        BBox<2, double> extent = city.getExtent(true);
        if (EmptyBox(extent)) {
            if (context->GC())
                context->GC()->UnloadAllTileCaches();
            return true;
        }
        const std::shared_ptr<SRSCoordSys> databaseSRS = context->DatabaseSRS();
        // The projection is chosen from the extent while that is still in database coordinates.
        // Without a database system there is nothing to choose from, and generation stops below.
        const std::shared_ptr<SRSCoordSys> utm =
            databaseSRS ? databaseSRS->GetBestFittingUTM84Projection(extent) : nullptr;
        if (!utm) {
            ORV_LOG_ERROR("Could not determine target UTM projection -- generation failed\n");
            return false;
        }
        if (const std::shared_ptr<SRSTransform> t = SRSTransform::Create(databaseSRS, utm))
            TransformBox(*t, extent);
        // A side shorter than 1 becomes 1 around its centre.
        for (int a = 0; a < 2; ++a) {
            // A side of 0.4 grows by 0.3 at either end; a side of 1 or more gets 0. A city of a
            // single point thus has a root tile of size 1 rather than 0.
            const double pad = std::max(1 - (extent.maximum()[a] - extent.minimum()[a]), 0.0) / 2;
            extent.minimum()[a] -= pad;
            extent.maximum()[a] += pad;
        }
        const Vec<3, double> origin(extent.minimum()[0], extent.minimum()[1], 0);
        // With the origin at the minimum corner, a square as long as the longer side covers the
        // city: 1200 by 800 gives 1200.
        const double tile0 = std::max(extent.size()[0], extent.size()[1]);
        WriteLayers(context, city, extent, origin, tile0, utm->GetWkt());
    } catch (const std::exception& e) {
        // Takes out records written before the failure, so that a later registration does not find
        // half a set.
        Layer layers(db);
        layers.remove();
        ORV_LOG_ERROR("Failed to generate model\n" << e.what() << "\n");
        return false;
    }
    RegisterTileCache(context);
    if (batchUpdate) {
        ModificationBracket modification(context->GC());
        // This function's own pause has to end before the forced update, not at the return. The
        // view's modification bracket stays open until the update call is over.
        pause.release();
        Updater().forceUpdate();
    }
    return true;
}

// Collects the tile sets first and hands them to the updater in one call, so an exception while
// reading returns false before a partial list can reach it. The view loads them after that, and
// shows markup just for a model in sketch mode.
bool CityGenerator::RegisterTileCache(const std::shared_ptr<GenerationContext>& context) {
    PauseBracket pause;
    IGenerationView* view = context->GC();
    if (view)
        Updater().registerView(view->getViewSync());
    const std::shared_ptr<Database>& db = context->FeatureDb();
    std::vector<std::shared_ptr<const TileSetInfo>> tileSets;
    std::vector<int> groundIndices;
    bool sketchMode = false;
    int recordsRead = 0;
    bool groundRefused = false;
    try {
        City city(db);
        if (!city.querySequential() || !city.readNext()) {
            ORV_LOG_ERROR("No models in the database -- generation failed.\n");
            return false;
        }
        sketchMode = city.getSketch2DMode();
        city.endQuery();
        Layer layer(db);
        layer.querySequential();
        while (layer.readNext()) {
            auto ts = std::make_shared<TileSetInfo>();
            const std::vector<short> ids = layer.getClassIDs();
            // Copies the LOD in force now, so SetGeneratorLOD has to come before registration to
            // count here.
            ts->lod = Updater().getGeneratorLOD();
            ts->tileSetType = TypeOf(db.get(), ids);
            ts->classIds.assign(ids.begin(), ids.end());
            ts->layerId = layer.getID();
            const BBox<2, double> e = layer.getExtentOfGeometry();
            ts->extent = BBox<3, double>(Vec<3, double>(e.minimum()[0], e.minimum()[1], 0),
                                         Vec<3, double>(e.maximum()[0], e.maximum()[1], 0));
            ts->origin = layer.getOrigin();
            ts->coordSys = SRSCoordSys::Create(layer.getSrsWkt());
            ts->rootTileSize = layer.getTile0Size();
            ts->namePrefix = layer.getNamePrefix();
            ts->cacheFolder = context->CityDataPath() + L"TileCache/";
            if (!layer.isGenerateDateTimeNull())
                ts->generationTime = TimeText(layer.getGenerateDateTime());
            // The first record is the ground, which every other tile set lies on.
            const bool first = !recordsRead++;
            // A damaged record's tile size would have the tiles walked without end: the model
            // opens without that tile set.
            if (!TileCacheUpdater::HasUsableTiling(*ts)) {
                groundRefused = groundRefused || first;
                continue;
            }
            // Index of the ground within tileSets, or -1 for none. Three usable records give -1,
            // 0, 0; with the ground refused the other two give -1, -1, so neither takes an object
            // tile set for its ground.
            groundIndices.push_back(tileSets.empty() || groundRefused ? -1 : 0);
            tileSets.push_back(ts);
        }
    } catch (const std::exception& e) {
        ORV_LOG_ERROR("Failed to refresh model\n" << e.what() << "\n");
        return false;
    }
    Updater().registerTileSets(tileSets, groundIndices,
                               std::make_shared<GenerationServices>(context));
    if (view) {
        for (const auto& ts : tileSets)
            view->LoadTileCache(ts, context->CityDataPath());
        view->setLayerVisible(Layer::GetMarkupLayerID(db), sketchMode);
    }
    return true;
}

// Has the updater find the changed tiles and passes them to the view. Without areas neither layers
// nor a region limit the refresh. With areas it is limited to the layers of the named classes, and
// to one region if each area has a box that can be transformed.
void CityGenerator::RefreshCity(RefreshType type, IGenerationView* view,
                                const ChangedAreas* areas) {
    ModificationBracket modification(view);
    TileCacheUpdater& updater = Updater();
    const std::shared_ptr<SRSTransform> toTileCache = updater.db2TileCache();
    Vec<2, double> origin;
    double rootTileSize = 0;
    if (!updater.getTilingParams(origin, rootTileSize))
        return;
    std::unique_ptr<TileSetRegion> region;
    std::set<int64_t> layers;
    // Tells "no restriction" from "no layer found": once areas are given, even an empty set is
    // passed on as a set and not as null.
    bool haveLayers = false;
    if (areas) {
        haveLayers = true;
        std::set<int16_t> classIds;
        BBox<2, double> all;
        bool whole = false;
        for (const auto& entry : *areas) {
            classIds.insert(entry.first);
            // An empty box stands for the whole extent. From then on the loop just collects class
            // ids, which are still needed to find the layers.
            if (EmptyBox(entry.second)) {
                whole = true;
                continue;
            }
            if (whole)
                continue;
            BBox<2, double> box = entry.second;
            // A change whose area cannot be carried over refreshes its tile sets whole.
            if (toTileCache && !TransformBox(*toTileCache, box)) {
                whole = true;
                continue;
            }
            // One box serves all classes: changes at 0 to 10 and at 90 to 100 refresh everything
            // from 0 to 100.
            all.extend(box);
        }
        updater.findLayers(layers, classIds);
        if (!whole && !EmptyBox(all)) {
            FeedFromObject<BBox<2, double>> one(&all);
            region = std::make_unique<TileSetRegion>(origin, rootTileSize, one);
        }
    }
    std::set<TileCoords> changed;
    updater.newTransaction(region.get(), haveLayers ? &layers : nullptr, 8, changed);
    if (type == RefreshBatchUpdate)
        updater.forceUpdate();
    // A null tile list tells the view that it gets no list, which differs from an empty one saying
    // that no tile changed.
    if (view)
        view->tilesModified(region.get(), type == RefreshNoTileList ? nullptr : &changed,
                            haveLayers ? &layers : nullptr);
}

// The updater gives up the tile sets before the view unloads them, with the update thread paused
// meanwhile, and the view's synchroniser is detached last. A null view skips just the unloading.
void CityGenerator::UnregisterTileCache(IGenerationView* view, const std::wstring&) {
    PauseBracket pause;
    Updater().unregisterAllTileSets();
    if (view)
        view->UnloadAllTileCaches();
    Updater().registerView(nullptr);
}

// Goes to the updater in use now; one put in place later through SetUpdater has a value of its
// own.
void CityGenerator::SetGeneratorLOD(TileSetInfo::GeneratorLOD lod) {
    Updater().setGeneratorLOD(lod);
}

TileSetInfo::GeneratorLOD CityGenerator::GetGeneratorLOD() {
    return Updater().getGeneratorLOD();
}

} // namespace orv
