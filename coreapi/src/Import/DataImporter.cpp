#include "svcoreapi/Import/DataImporter.h"

#include "svcoreapi/Import/DataImportConfig.h"
#include "svcoreapi/Import/ITileUpdateThread.h"

#include "svcore/Mat.h"
#include "svcore/coordsys/CompositeTransform.h"
#include "svcore/coordsys/MatrixTransform.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/fdo/FdoFilterBuilders.h"
#include "svcore/files/File.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/Journal.h"
#include "svversions/DbVersions.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoPtr.h"
#include "Fdo/FdoSpatialUtility.h"
#include "featuredb/Database.h"
#include "featuredb/ModelTransaction.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

namespace orv {
namespace api {

namespace {

const wchar_t* const kInvalid = L"INVALID";
const wchar_t* const kCommitMessage = L"Commit imported data.";

// Lets one import run at a time in the process; recursive, so that an import may run another
// on the same thread.
std::recursive_mutex& ImportLock() {
    static std::recursive_mutex lock;
    return lock;
}

std::mutex g_updaterMutex;
std::shared_ptr<ITileUpdateThread>& InstalledUpdater() {
    static std::shared_ptr<ITileUpdateThread> updater;
    return updater;
}

// One level of pause of the tile update thread for the life of the object; the updater that
// was paused is the one resumed.
class UpdatePause {
public:
    UpdatePause() : m_updater(ITileUpdateThread::Instance()) {
        if (m_updater)
            m_updater->pauseUpdateThread(true);
    }
    ~UpdatePause() {
        if (m_updater)
            m_updater->resumeUpdateThread();
    }
    UpdatePause(const UpdatePause&) = delete;
    UpdatePause& operator=(const UpdatePause&) = delete;

private:
    std::shared_ptr<ITileUpdateThread> m_updater;
};

// The writes of one import as one transaction of the model's connection on this thread, so
// that a run that fails leaves nothing behind. An import running inside another one on the
// same thread finds the outer transaction open and has none of its own.
void ReportImportTransaction(fdo::ModelTransaction::Step step, const std::wstring& message) {
    switch (step) {
    case fdo::ModelTransaction::Step::Begin:
        ORV_LOG_DEBUG("the import runs without a transaction of its own: " << message);
        break;
    case fdo::ModelTransaction::Step::Commit:
        ORV_LOG_ERROR("the imported data could not be stored: " << message);
        break;
    case fdo::ModelTransaction::Step::Rollback:
        ORV_LOG_ERROR("the import could not be undone: " << message);
        break;
    }
}

// The configuration's resource folder, moved aside while a run writes a new one: a run that is
// kept drops the old folder, a run that is undone gets it back.
class ResourceFolderSwap {
public:
    // `inside`: the folder lies inside the model's files folder, links resolved.
    ResourceFolderSwap(const std::wstring& folder, bool inside) {
        namespace fs = std::filesystem;
        std::wstring path = folder;
        while (!path.empty() && path.back() == L'/')
            path.pop_back();
        if (path.empty() || !inside)
            return;
        m_folder = fs::path(W2A_SLOW(path));
        m_aside = fs::path(W2A_SLOW(path + L".previous"));
        std::error_code ec;
        fs::remove_all(m_aside, ec);
        if (!fs::exists(fs::symlink_status(m_folder, ec)))
            return;
        fs::rename(m_folder, m_aside, ec);
        m_moved = !ec;
        if (!m_moved)
            fs::remove_all(m_folder, ec);
    }
    ~ResourceFolderSwap() { undo(); }
    ResourceFolderSwap(const ResourceFolderSwap&) = delete;
    ResourceFolderSwap& operator=(const ResourceFolderSwap&) = delete;

    void keep() {
        std::error_code ec;
        if (m_moved)
            std::filesystem::remove_all(m_aside, ec);
        m_moved = false;
        m_folder.clear();
    }
    void undo() {
        if (m_folder.empty())
            return;
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
        if (m_moved)
            std::filesystem::rename(m_aside, m_folder, ec);
        m_moved = false;
        m_folder.clear();
    }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_aside;
    bool m_moved = false;
};

Mat<4, double> Translation(const Vec3d& d) {
    Mat<4, double> m;
    m(3, 0) = d[0];
    m(3, 1) = d[1];
    m(3, 2) = d[2];
    return m;
}

Mat<4, double> Scaling(const Vec3d& s) {
    Mat<4, double> m;
    m(0, 0) = s[0];
    m(1, 1) = s[1];
    m(2, 2) = s[2];
    return m;
}

// Counter-clockwise seen from above: +X turns towards +Y.
Mat<4, double> RotationZ(double degrees) {
    const double a = degrees * M_PI / 180.0;
    Mat<4, double> m;
    m(0, 0) = std::cos(a);
    m(0, 1) = std::sin(a);
    m(1, 0) = -std::sin(a);
    m(1, 1) = std::cos(a);
    return m;
}

} // namespace

ITileUpdateThread::~ITileUpdateThread() = default;

std::shared_ptr<ITileUpdateThread> ITileUpdateThread::Instance() {
    std::lock_guard<std::mutex> lock(g_updaterMutex);
    return InstalledUpdater();
}

void ITileUpdateThread::SetInstance(std::shared_ptr<ITileUpdateThread> updater) {
    std::lock_guard<std::mutex> lock(g_updaterMutex);
    InstalledUpdater() = std::move(updater);
}

DataImporter::DataImporter(DataImportConfig* config) : m_config(config) {}

DataImporter::~DataImporter() {
    FDO_SAFE_RELEASE(m_invalidFilter);
}

bool DataImporter::setup() {
    if (!m_config || !m_config->isComplete())
        return false;
    if (!m_config->sourceAvailable()) {
        ORV_LOG_ERROR("Failed to access source data. Aborting import.");
        return false;
    }
    m_transform = std::make_shared<CompositeTransform>();
    const std::shared_ptr<SRSCoordSys> source = m_config->srcCS();
    const std::shared_ptr<SRSCoordSys> position = m_config->posCS();
    const std::shared_ptr<SRSCoordSys> model =
        m_config->database ? m_config->database->GetCoordinateSystem() : nullptr;
    const Vec3d& pos = m_config->position;
    const Vec3d& offset = m_config->offset;
    const Vec3d& scaling = m_config->scaling;
    m_liftTo3D = !(std::isnan(pos[2]) && offset[2] == 0.0);

    if (source && source->IsArbitrary()) {
        // Local coordinates: the anchor of the source goes to the configured position.
        Vec3d p(pos[0], pos[1], m_liftTo3D ? pos[2] : 0.0);
        std::shared_ptr<SRSCoordSys> placement = position;
        if (position && position->IsGeographic()) {
            placement = position->GetBestFittingUTM84Projection(
                BBox<2, double>(Vec2d(p[0], p[1]), Vec2d(p[0], p[1])));
            if (std::shared_ptr<SRSTransform> toPlacement =
                    SRSTransform::Create(position, placement))
                toPlacement->Transform(p);
        }
        Vec3d anchor(0.0);
        if (m_config->anchorType != LocalOrigin) {
            const BBox<3, double> extent = srcExtent();
            if (!extent.isValid())
                return false;
            switch (m_config->anchorType) {
            case Center2D:
                anchor = Vec3d(extent.center()[0], extent.center()[1], extent.minimum()[2]);
                break;
            case Center3D:
                anchor = extent.center();
                break;
            case LowerLeftFront:
                anchor = extent.minimum();
                break;
            default:
                break;
            }
        }
        const double unit = source->GetUnitScale();
        const Vec3d factors(unit * scaling[0], unit * scaling[1], unit * scaling[2]);
        const Mat<4, double> m = Translation(Vec3d(-anchor[0], -anchor[1], -anchor[2])) *
                                 Scaling(factors) * RotationZ(m_config->rotation[2]) *
                                 Translation(p + offset);
        m_transform->add(std::make_shared<MatrixTransform>(m));
        if (std::shared_ptr<SRSTransform> toModel = SRSTransform::Create(placement, model))
            m_transform->add(toModel);
    } else {
        if (scaling[2] != 1.0 || offset[0] != 0.0 || offset[1] != 0.0 || offset[2] != 0.0)
            m_transform->add(std::make_shared<MatrixTransform>(
                Translation(offset) * Scaling(Vec3d(1.0, 1.0, scaling[2]))));
        if (std::shared_ptr<SRSTransform> toModel = SRSTransform::Create(source, model))
            m_transform->add(toModel);
    }
    return true;
}

bool DataImporter::loadPrevious(CityObject& target, FdoFilter* invalid) {
    m_previous.clear();
    Database* db = m_config->database;
    fdo::Database* pooled = db->GetPooledConnection();
    const int index = pooled ? db->PooledTableIndex(pooled, target.classID()) : -1;
    fdo::Table* table = index >= 0 ? (*pooled)[index] : nullptr;
    if (!table)
        return false;
    const fdo::TableDef* def = table->Def();
    const int id = def->IndexOfID();
    const int external = def->IndexOf(CityObject::_ExternalID);
    if (id < 0 || external < 0)
        return false;
    m_idColumn = def->ID().Name();
    // A second cursor of its own, reading only the two columns.
    struct Spare {
        fdo::Database* db;
        fdo::Table* table;
        ~Spare() { db->DestroyTable(table); }
    } spare{pooled, pooled->DuplicateTable(table)};
    const int columns[2] = {id, external};
    spare.table->SetDesiredFields(columns, 2);
    spare.table->Query(invalid, nullptr, true);
    while (const fdo::Row* row = spare.table->Next()) {
        const fdo::Value& value = (*row)[external];
        if (!value.IsValid() || value.IsNull())
            continue;
        const wchar_t* text = value.AsString();
        if (text)
            m_previous[text].push_back(row->ID());
    }
    spare.table->EndQuery();
    return true;
}

bool DataImporter::execute() {
    if (!setup())
        return false;
    Database* db = m_config->database;
    if (!db) {
        ORV_LOG_ERROR("the import configuration belongs to no model; nothing is imported");
        return false;
    }

    UpdatePause pause;
    std::lock_guard<std::recursive_mutex> lock(ImportLock());

    const std::shared_ptr<DbVersions> versions = db->Versions();
    if (!versions) {
        ORV_LOG_ERROR("the model has no versions to commit an import to; nothing is imported");
        return false;
    }
    CityObject target(db, m_config->targetClassName);
    if (!target.isValid()) {
        ORV_LOG_ERROR("the model has no feature class " << m_config->targetClassName
                                                        << "; nothing is imported");
        return false;
    }
    return run(*db, *versions, target);
}

DataImporter::RunStart DataImporter::startRun() {
    RunStart before;
    before.area = m_affectedArea;
    before.inserted = m_inserted;
    before.updated = m_updated;
    before.removed = m_removed;
    m_cancelled = false;
    m_stopped = false;
    m_keepPartial = false;
    m_stampsInserts.clear();
    m_committedArea = BBox<2, double>();
    return before;
}

bool DataImporter::sideFoldersInside(const std::wstring& resourceFolder,
                                     const std::wstring& ownFolder) const {
    // The side files go into the model's files folder; a folder on their way that is a link
    // out of it (a model received from someone else) would put them, and the removal of the
    // old ones, elsewhere.
    for (const std::wstring& folder : {resourceFolder, ownFolder})
        if (!folder.empty() && !m_config->isInsideFilesFolder(folder)) {
            ORV_LOG_ERROR("the import's side folder " << folder
                                                      << " leads out of the model's files folder "
                                                         "through a link; nothing is imported");
            return false;
        }
    return true;
}

void DataImporter::markPrevious(CityObject& target, FdoFilter* ours, FdoFilter* invalid,
                                bool& marked) {
    if (target.queryIsEmpty(ours))
        return;
    m_affectedArea.extend(target.queryExtent(ours));
    target.clearValues();
    target.setDataSourceID(kInvalid);
    target.update(ours);
    marked = true;
    FDO_SAFE_RELEASE(m_invalidFilter);
    m_invalidFilter = FDO_SAFE_ADDREF(invalid);
    m_revalidating = loadPrevious(target, invalid);
}

bool DataImporter::run(Database& db, DbVersions& versions, CityObject& target) {
    const RunStart before = startRun();
    const std::wstring resourceFolder = m_config->getAbsResourcePath();
    const std::wstring ownFolder = sideFolder();
    if (!sideFoldersInside(resourceFolder, ownFolder))
        return false;
    fdo::ModelTransaction transaction(db.GetPooledConnection(), ReportImportTransaction);
    FdoPtr<FdoFilter> invalid(CityObject::CreateFilterByDataSourceID(kInvalid));
    FdoPtr<FdoFilter> ours(CityObject::CreateFilterByDataSourceID(m_config->guid));
    ResourceFolderSwap resources(resourceFolder, !resourceFolder.empty());
    ResourceFolderSwap own(ownFolder, !ownFolder.empty());

    // Whatever way the run ends without being kept, this source's features that it marked
    // get their source back before anything is committed.
    bool marked = false;
    auto restoreMarked = [&] {
        if (!marked)
            return;
        try {
            target.clearValues();
            target.setDataSourceID(m_config->guid);
            target.update(invalid.p);
        } catch (FdoException* e) {
            const FdoCaught caught(e);
            ORV_LOG_ERROR(
                "the features of the previous import could not be restored: " << caught.Message());
        }
        marked = false;
    };
    struct Undo {
        std::function<void()> action;
        bool armed = true;
        ~Undo() {
            if (armed)
                action();
        }
    } undo{[&] {
        m_revalidating = false;
        m_previous.clear();
        if (transaction.Own())
            transaction.Rollback();
        else
            restoreMarked();
        resources.undo();
        own.undo();
        m_affectedArea = before.area;
        m_inserted = before.inserted;
        m_updated = before.updated;
        m_removed = before.removed;
    }};

    markPrevious(target, ours.p, invalid.p, marked);
    const bool ok = impl();
    m_revalidating = false;
    m_previous.clear();

    // An interrupted run that finished some work keeps it, if the importer asks so.
    const bool partial = m_keepPartial && m_inserted + m_updated > before.inserted + before.updated;
    if (partial)
        m_cancelled = true;
    if (!partial && (!ok || m_cancelled)) {
        if (m_cancelled)
            ORV_LOG_INFO("the import of " << m_config->name
                                          << " was cancelled; the model is unchanged");
        return false; // `undo` puts everything back
    }
    if (marked && !m_stopped) {
        const std::int64_t removed = target.remove(invalid.p);
        if (removed > 0)
            m_removed += static_cast<std::uint64_t>(removed);
        marked = false;
    }
    // A run that stopped early keeps the features it did not reach.
    restoreMarked();
    // An import run by another one on this thread writes into the outer run's transaction,
    // which commits the version of both.
    const bool outermost = transaction.Own();
    if (!transaction.Commit())
        return false;
    undo.armed = false;
    resources.keep();
    own.keep();
    return finishRun(versions, target, ours.p, outermost, partial);
}

bool DataImporter::finishRun(DbVersions& versions, CityObject& target, FdoFilter* ours,
                             bool outermost, bool partial) {
    // The rows stay in the model when the version commit fails: their journal entries stay
    // too, so the next commit of the model records them. The run is still reported as failed,
    // as the version the user sees lacks it until then.
    bool versioned = true;
    std::string versionError;
    if (outermost && !versions.CommitChanges(false, kCommitMessage, &versionError)) {
        versioned = false;
        ORV_LOG_ERROR("The data of " << m_config->name
                                     << " was imported into the model, but its version could not "
                                        "be committed: "
                                     << versionError
                                     << " The next commit of the model records the data.");
    }
    // The features of this source before the run are in the area already; what the run
    // wrote is added.
    if (m_areaFromCommits)
        m_affectedArea.extend(m_committedArea);
    else
        m_affectedArea.extend(target.queryExtent(ours));
    if (partial)
        ORV_LOG_INFO("the import of " << m_config->name
                                      << " was interrupted; the work finished before is kept");
    return !partial && versioned;
}

void DataImporter::commit(CityObject& feature, fdo::Value* modified) {
    feature.setDataSourceID(m_config->guid);
    if (m_revalidating && !m_previous.empty() && !feature.isNull(CityObject::_ExternalID)) {
        std::wstring external = feature.getStringValue(CityObject::_ExternalID);
        // A blob has no text form and matches nothing.
        const bool matchable =
            !external.empty() || feature.getBlobValue(CityObject::_ExternalID).empty();
        auto previous = matchable ? m_previous.find(external) : m_previous.end();
        if (previous != m_previous.end()) {
            FeedFromContainer<std::int64_t, std::vector<std::int64_t>> ids(&previous->second);
            FdoPtr<FdoFilter> byId(CreateFdoIdInFilter(m_idColumn.c_str(), ids));
            FdoPtr<FdoFilter> filter(
                FdoFilter::Combine(byId, FdoBinaryLogicalOperations_And, m_invalidFilter));
            m_previous.erase(previous);
            const std::int64_t count = feature.update(filter.p);
            if (count > 0) {
                m_updated += static_cast<std::uint64_t>(count);
                noteCommitted(feature);
                return;
            }
        }
    }
    // The model's trigger stamps a new row by updating it right after the insert, which
    // doubles the writes of an import; the same stamp given with the row leaves the trigger
    // nothing to do. Whether the model stamps at all is learnt from the run's first new
    // feature of each class.
    const bool unset = modified && !modified->IsValid();
    const auto stamps = unset ? m_stampsInserts.find(feature.classID()) : m_stampsInserts.end();
    const bool known = stamps != m_stampsInserts.end();
    if (known && stamps->second)
        modified->Reset(stampNow().c_str(), true);
    std::int64_t id = 0;
    if (feature.insert(&id)) {
        ++m_inserted;
        noteCommitted(feature);
    } else {
        ORV_LOG_ERROR("a feature could not be stored in " << feature.className());
    }
    if (unset) {
        modified->Invalidate();
        if (!known && id != 0) {
            CityObject stored(m_config->database, feature.classID());
            if (stored.queryAndRead(id))
                m_stampsInserts[feature.classID()] = !stored.isNull(CityObject::_ModifiedDateTime);
        }
    }
}

void DataImporter::noteCommitted(CityObject& feature) {
    if (!m_areaFromCommits)
        return;
    const fdo::Row* row = feature.record();
    const int column = row ? row->Def()->IndexOfGeom() : -1;
    if (column < 0)
        return;
    const fdo::Value& value = (*row)[column];
    if (!value.IsValid() || value.IsNull() || value.BlobLen() <= 0)
        return;
    // The measure the database's own extent query takes of a stored geometry.
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    if (FdoSpatialUtility::GetExtents(static_cast<const FdoByte*>(value.AsBlob()),
                                      static_cast<FdoInt32>(value.BlobLen()), minX, minY, maxX,
                                      maxY))
        m_committedArea.extend(BBox<2, double>(Vec2d(minX, minY), Vec2d(maxX, maxY)));
}

const std::wstring& DataImporter::stampNow() {
    // The trigger's own text: UTC to the second.
    const std::time_t now = std::time(nullptr);
    if (now != m_stampSecond) {
        std::tm utc{};
        gmtime_r(&now, &utc);
        char text[32];
        const size_t n = std::strftime(text, sizeof text, Journal::ModifiedFormat, &utc);
        m_stampText.assign(text, text + n);
        m_stampSecond = now;
    }
    return m_stampText;
}

void DataImporter::geoTransform(GeometryBuffer& geometry) const {
    if (m_liftTo3D && !geometry.Is3D())
        geometry.To3D(0.0);
    if (!m_transform)
        return;
    std::lock_guard<std::mutex> lock(m_transformLock);
    m_transform->Transform(geometry);
}

double DataImporter::scale(double value) const {
    const std::shared_ptr<SRSCoordSys>& cs = m_config->srcCS();
    return cs ? value * cs->GetUnitScale() : value;
}

std::shared_ptr<SRSCoordSys> DataImporter::sourceCS() const {
    return m_config->srcCS();
}

std::wstring DataImporter::SafeFileName(const std::wstring& name) {
    std::wstring safe;
    for (wchar_t c : name)
        safe += (c == L'/' || c == L'\\' || c == L':' || static_cast<std::uint32_t>(c) < 0x20 ||
                 c == 0x7F)
                    ? L'_'
                    : c;
    if (safe.empty() || safe == L"." || safe == L"..")
        safe = L"_" + safe;
    // File systems take 255 bytes per name; room is left for an extension and a suffix that
    // tells names apart. 120 characters of four UTF-8 bytes each would not fit: the name is cut
    // at a character boundary within 200 bytes as well.
    if (safe.size() > 120)
        safe.resize(120);
    const std::string bytes = W2A_SLOW(safe);
    if (bytes.size() > 200) {
        std::size_t cut = 200;
        while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
            --cut;
        safe = A2W_SLOW(bytes.substr(0, cut));
    }
    return safe;
}

std::wstring DataImporter::UniqueFileName(const std::wstring& name, const std::wstring& extension,
                                          std::set<std::wstring>& taken) {
    std::wstring file = SafeFileName(name) + extension;
    if (taken.insert(file).second)
        return file;
    // Names that make one file name ("a/b", "a:b" and "a_b"; long names cut alike) are told
    // apart by a hash of the whole name, which stays the same from one import to the next.
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : W2A_SLOW(name)) {
        hash ^= c;
        hash *= 16777619u;
    }
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%08x", static_cast<unsigned>(hash));
    const std::wstring stem = SafeFileName(name) + A2W_SLOW(suffix);
    file = stem + extension;
    for (int n = 2; !taken.insert(file).second; ++n)
        file = stem + L"_" + std::to_wstring(n) + extension;
    return file;
}

void DataImporter::internalResourceName(const std::wstring& name, std::wstring& relative,
                                        std::wstring& absolute) const {
    const std::wstring folder = m_config->getAbsResourcePath();
    if (!folder.empty())
        File::CheckCreateDirectory(folder);
    relative = m_config->getResourcePath() + name;
    absolute = folder + name;
}

} // namespace api
} // namespace orv
