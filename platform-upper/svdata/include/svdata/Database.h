#pragma once

#include "svdata/CityInfo.h"
#include "svdata/SchemaInfo.h"
#include "svdata/SvDataExport.h"

#include "featuredb/DatabaseDef.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace fdo {
class Database;
}

namespace orv {

class DbVersions;
class SRSCoordSys;
struct CityInfo;

// One model database: a file with one table per feature class, the change journals, and
// a side folder "<name>.files/" for the files the model refers to.
class SVDATA_EXPORT Database : public std::enable_shared_from_this<Database> {
public:
    Database();
    virtual ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // False when the file is not a model database (no class registry or no city record).
    // What this library keeps in every model and the file lacks (change journals, their
    // triggers, the modification stamps) is installed on a writable model; `upgraded` (may be
    // null) is set to whether anything was. `schemaCheck` is accepted and changes nothing:
    // the classes are always taken as the file has them (there is no template to check them
    // against, and no class or column is ever added on opening).
    virtual bool Open(const std::wstring& path, bool schemaCheck = false, bool* upgraded = nullptr);
    // A new model; an existing file is never overwritten. The template is a path, or empty
    // for the default one. The coordinate system is a dictionary code ("UTM84-32N"), an EPSG
    // code ("EPSG:32632") or WKT.
    bool Create(const std::wstring& path, const std::wstring& coordinateSystem,
                const std::wstring& schemaTemplate);
    void Close();
    bool IsOpen() const;

    // Null when there is no file.
    const wchar_t* FileName() const;
    // The side folder, ending with "/".
    std::wstring FilesPath() const;
    // The schema template the model was made from, inside the side folder.
    std::wstring SchemaInfoPath() const;
    // A path stored in the model ("/Resources/..." relative to the side folder) as a path on
    // disk; empty when it would leave the side folder.
    std::wstring ResolveInternalResourcePath(const std::wstring& path) const;

    // The system the model's geometry is stored in (the spatial context of its geometry
    // columns; the city record's WKT for a model without one), made by the factory a higher
    // library installs; empty without one (or when the factory gives nothing).
    std::shared_ptr<SRSCoordSys> GetCoordinateSystem() const;
    using CoordinateSystemFactory =
        std::function<std::shared_ptr<SRSCoordSys>(const std::wstring& wkt)>;
    // Installed once, before models are opened; an empty function removes it.
    static void SetCoordinateSystemFactory(CoordinateSystemFactory factory);
    // A coordinate system from a text (WKT or a code) through the installed factory; empty
    // without one.
    static std::shared_ptr<SRSCoordSys> MakeCoordinateSystem(const std::wstring& text);
    // Classes by class id (tag = class type), then the journal tables.
    const fdo::DatabaseDef& Schema() const;
    // Negative (-1, 0xFFFF as unsigned) for an unknown name.
    short GetClassID(const std::wstring& name) const;
    // Null for an id the schema does not hold.
    const wchar_t* GetDBClassName(short classId) const;
    // 0 for an unknown class.
    int GetClassType(short classId) const;
    int GetClassType(const std::wstring& name) const;
    // The name of the first class of that type in class-id order; empty when the model has
    // none (journal tables are no classes).
    std::wstring GetSomeClass(int classType) const;
    const SchemaInfo& GetSchemaInfo() const;

    // This thread's feature database of the model, shared through the connection pool (the
    // model's path with the "OSGeo.SQLite" provider); null when no model is open. This
    // thread's hold is let go on Close, other threads' holds when those threads end.
    fdo::Database* GetPooledConnection();
    // The index in the pooled database's schema of a class id; the provider lists tables in
    // its own order, the class id is the index in Schema(). -1 when it has no such table.
    int PooledTableIndex(fdo::Database* pooled, short classId) const;

    // The model's one set of versions, made on first use from this thread's pooled
    // connection and the files folder, dropped on Close; null without a factory.
    std::shared_ptr<DbVersions> Versions() const;
    using VersionsFactory =
        std::function<std::shared_ptr<DbVersions>(fdo::Database*, const std::wstring&)>;
    // Installed by the versioning library, which this layer does not call.
    static void SetVersionsFactory(VersionsFactory factory);

    // True when `path` is a readable model; fills the record from its city record.
    static bool GetCityInfo(const std::wstring& path, CityInfo& info);
    static bool GetCityInfo(CityInfo& info, const std::wstring& path);

private:
    std::wstring m_path;
    // Tells the pool holds of one opening from those of an earlier one at the same address;
    // 0 while no model is open.
    std::uint64_t m_openId = 0;
    mutable std::mutex m_mutex;
    SchemaInfo m_schemaInfo;
    fdo::DatabaseDef m_schema;
    // Class ids by name, for lookups from several threads.
    std::map<std::wstring, short> m_classIds;
    std::wstring m_wkt;
    mutable std::mutex m_versionsMutex;
    mutable std::shared_ptr<DbVersions> m_versions;
    mutable std::shared_ptr<SRSCoordSys> m_cs;
    mutable bool m_csLoaded = false;
};

} // namespace orv
