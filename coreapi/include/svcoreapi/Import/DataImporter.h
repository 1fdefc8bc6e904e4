#pragma once

#include "svcoreapi/SvCoreApiExport.h"

#include "svcore/BBox.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class FdoFilter;

namespace fdo {
class Value;
}

namespace orv {

class CityObject;
class CompositeTransform;
class Database;
class DbVersions;
class GeometryBuffer;
class SRSCoordSys;

namespace api {

struct DataImportConfig;

// The base of every importer: made by a configuration for one run, executed once, then read
// for the area that changed and the counts. An import runs with tile generation paused and
// under the process-wide import lock; the features of the previous import of the same source
// are matched by external ID, those the source no longer holds are removed, and the change is
// committed as a version of the model. A run that fails or that the user cancels leaves the
// model as it was before the run.
class SVCOREAPI_EXPORT DataImporter {
public:
    explicit DataImporter(DataImportConfig* config);
    virtual ~DataImporter();
    DataImporter(const DataImporter&) = delete;
    DataImporter& operator=(const DataImporter&) = delete;

    // The 3D extent of the source in its own coordinates.
    virtual BBox<3, double> srcExtent() const = 0;

    // Runs the whole import. False without touching the model when the configuration is not
    // complete, its source cannot be reached, the model has no versions or the placement
    // cannot be computed; false with the model unchanged when the run failed or was
    // cancelled; true otherwise.
    bool execute();

    const BBox<2, double>& affectedArea() const { return m_affectedArea; }
    std::uint64_t inserted() const { return m_inserted; }
    std::uint64_t updated() const { return m_updated; }
    std::uint64_t removed() const { return m_removed; }
    // True when the last `execute` was cancelled by the user.
    bool cancelled() const { return m_cancelled; }

protected:
    // The body of the run; true on success.
    virtual bool impl() = 0;

    // Checks the configuration and builds the transform chain; false means that nothing is
    // imported.
    bool setup();
    // Stores one finished feature: updates the features of the previous import with its
    // external ID, else inserts it. `modified`, when given, is the feature's own slot of its
    // modification time, which the caller leaves unset for the model to stamp: a new feature
    // then gets the stamp the model's trigger would give it, written with the row, and the
    // slot is unset again afterwards.
    void commit(CityObject& feature, fdo::Value* modified = nullptr);
    // Lifts the geometry to 3D when the placement asks for it, then moves it into the model's
    // coordinate system. Safe to call from two threads of a run at once.
    void geoTransform(GeometryBuffer& geometry) const;
    // A length in source units in metres.
    double scale(double value) const;
    std::shared_ptr<SRSCoordSys> sourceCS() const;
    // A name taken from source data as one safe file-name component: separators, control
    // characters and the names "." and ".." cannot lead out of the folder it is used in.
    // At most 120 characters and 200 UTF-8 bytes.
    static std::wstring SafeFileName(const std::wstring& name);
    // SafeFileName of `name` followed by `extension`, unless `taken` (the names given out so
    // far) holds it already: then a hash of the whole name tells it apart (and a counter, should
    // that be taken too). The name returned is added to `taken`.
    static std::wstring UniqueFileName(const std::wstring& name, const std::wstring& extension,
                                       std::set<std::wstring>& taken);
    // The paths of a side file of this import (the resource folder is made when missing).
    void internalResourceName(const std::wstring& name, std::wstring& relative,
                              std::wstring& absolute) const;
    // Called by a run that ends before its end: the user cancelled it (nothing of the run is
    // kept), or the importer or its mapper stopped it (what it wrote is kept, the features it
    // did not reach keep their previous state).
    void runCancelled() { m_cancelled = true; }
    void runStopped() { m_stopped = true; }
    // Called by a run the user interrupted that keeps what it finished: the features it
    // committed are stored and versioned, those of the previous import are removed, and
    // `execute` still reports false. Without a committed feature the run is undone as a
    // cancelled one.
    void runInterruptedKeepingWork() { m_keepPartial = true; }
    // A folder of side files of the importer's own besides the resource folder, or empty.
    // `execute` moves it aside before the run and gives it back when the run is undone.
    virtual std::wstring sideFolder() const { return std::wstring(); }

    DataImportConfig* m_config;
    // Set by an importer that writes every feature through `commit`: the area a run touched is
    // then that of the features it wrote, and the class need not be searched for it again.
    bool m_areaFromCommits = false;
    std::shared_ptr<CompositeTransform> m_transform;
    bool m_liftTo3D = false;
    BBox<2, double> m_affectedArea;
    std::uint64_t m_inserted = 0;
    std::uint64_t m_updated = 0;
    std::uint64_t m_removed = 0;

private:
    // What a run changes of the importer's results, as they were before it: an undone run
    // puts them back.
    struct RunStart {
        BBox<2, double> area;
        std::uint64_t inserted = 0, updated = 0, removed = 0;
    };

    // The steps of `execute`, in their order. The run itself, inside one transaction of the
    // model, with everything it changed put back unless it is kept.
    bool run(Database& db, DbVersions& versions, CityObject& target);
    // The run's flags cleared, and the results before it.
    RunStart startRun();
    // Whether the side folders lie inside the model's files folder (logged when not).
    bool sideFoldersInside(const std::wstring& resourceFolder, const std::wstring& ownFolder) const;
    // The features of this source's previous import marked "INVALID" (`marked` set once they
    // are), and loaded to be matched.
    void markPrevious(CityObject& target, FdoFilter* ours, FdoFilter* invalid, bool& marked);
    // After the run's rows are stored: the model's version committed (by the outermost run),
    // the affected area completed, and the run's result.
    bool finishRun(DbVersions& versions, CityObject& target, FdoFilter* ours, bool outermost,
                   bool partial);

    // The features of the previous import, marked "INVALID", by external ID. Matching goes
    // through their ids (the primary key) rather than a filter on the external ID, which the
    // database would answer by scanning the class once per imported feature.
    bool loadPrevious(CityObject& target, FdoFilter* invalid);
    // Adds the geometry of a feature just written to the run's committed area.
    void noteCommitted(CityObject& feature);
    // Now as the model's trigger writes it.
    const std::wstring& stampNow();

    bool m_cancelled = false;
    bool m_stopped = false;
    bool m_keepPartial = false;
    bool m_revalidating = false;
    std::unordered_map<std::wstring, std::vector<std::int64_t>> m_previous;
    FdoFilter* m_invalidFilter = nullptr;
    std::wstring m_idColumn;
    // Per class: whether the model stamps a feature inserted without a modification time, as
    // found by the run's first such insert.
    std::unordered_map<int, bool> m_stampsInserts;
    // The extent of the features `commit` wrote in this run.
    BBox<2, double> m_committedArea;
    std::time_t m_stampSecond = -1;
    std::wstring m_stampText;
    // A coordinate-system transform takes one thread at a time; a run's reading thread and
    // the thread that stores its features may both move geometries.
    mutable std::mutex m_transformLock;
};

} // namespace api
} // namespace orv
