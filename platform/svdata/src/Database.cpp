/*
 * Opens, creates and closes a city model, an SQLite file with a side folder next to it, and hands
 * out connections to it. Opening checks the file through a main connection, adds missing journals
 * and class tags, and only then loads the schema. Each opening gets its own number, under which a
 * thread keeps its pooled connection. Record connections are kept per thread instead, with the
 * main one serving the thread that opened the model. The coordinate system and the versions are
 * made on first request and dropped on closing.
 */
#include "svdata/Database.h"

#include "ModelConnection.h"
#include "Sql.h"

#include "svcore/Log.h"
#include "svcore/SRSCoordSys.h"
#include "svdata/City.h"
#include "svdata/CityInfo.h"

#include "featuredb/DbPool.h"
#include "featuredb/FdoProviders.h"
#include "featuredb/Fgf.h"

#include <atomic>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace orv {

namespace {

// Model files are named "<name>.<ext>"; the side folder is "<name>.files/".
std::wstring SideFolder(const std::wstring& path) {
    // Only a dot after the last slash counts as the start of an extension: "data/town.sqlite"
    // gives "data/town.files/", while "a.b/town" keeps its folder name and gives
    // "a.b/town.files/".
    std::wstring base = path;
    const size_t slash = base.find_last_of(L"/\\");
    const size_t dot = base.find_last_of(L'.');
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash))
        base.erase(dot);
    return base + L".files/";
}

constexpr const wchar_t* kProvider = L"OSGeo.SQLite";

// Starts at 1 because an m_openId of 0 means that no model is open. A number is not used again for
// a later opening, so a hold left from an earlier one is not found for the same file opened anew.
std::atomic<std::uint64_t> nextOpenId{1};

// The pooled databases this thread holds, by opening. The pool wants every database let go
// on the thread that got it, so a thread's holds go when the model closes on it or when
// the thread ends.
class ThreadHolds {
public:
    // Runs when the thread ends and lets go of whatever was not released by a Close on this
    // thread.
    ~ThreadHolds() {
        for (auto& [openId, database] : m_holds)
            fdo::DbPool::ReleaseConnection(database, true);
    }
    fdo::Database* Find(std::uint64_t openId) const {
        auto it = m_holds.find(openId);
        return it == m_holds.end() ? nullptr : it->second;
    }
    void Add(std::uint64_t openId, fdo::Database* database) { m_holds[openId] = database; }
    void Release(std::uint64_t openId) {
        auto it = m_holds.find(openId);
        if (it == m_holds.end())
            return;
        // Destroyed once no holder is left: an idle connection would keep an old schema
        // of a file that may be made anew under the same name.
        fdo::DbPool::ReleaseConnection(it->second, true);
        m_holds.erase(it);
    }

private:
    std::map<std::uint64_t, fdo::Database*> m_holds;
};

ThreadHolds& Holds() {
    // One instance per thread, so its map needs no lock.
    thread_local ThreadHolds holds;
    return holds;
}

// Guards the installed factory, which is shared by all models. The factory itself is a local
// static, built on first use, so it can be installed at any time during start-up.
std::mutex versionsFactoryMutex;
Database::VersionsFactory& VersionsFactoryInstalled() {
    static Database::VersionsFactory factory;
    return factory;
}

std::wstring Normalised(std::wstring path) {
    for (wchar_t& c : path)
        if (c == L'\\')
            c = L'/';
    return path;
}

} // namespace

Database::Database() = default;

Database::~Database() {
    Close();
}

bool Database::IsOpen() const {
    return m_main != nullptr;
}

// May be called on a closed model; Open and Create both begin with it. Only the calling thread's
// pooled hold is released here.
void Database::Close() {
    std::shared_ptr<DbVersions> versions;
    {
        // The pointer is only swapped out under this lock, so the versions object is destroyed
        // after the lock is gone. This lock is also given up before m_mutex is taken; Versions
        // takes the two nested, in the order m_versionsMutex, then m_mutex.
        std::lock_guard<std::mutex> lock(m_versionsMutex);
        versions.swap(m_versions);
    }
    // Its pool hold goes before this thread's, which destroys the connection.
    versions.reset();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_openId != 0)
        Holds().Release(m_openId);
    m_openId = 0;
    m_pooled.clear();
    m_main.reset();
    m_path.clear();
    m_cs.reset();
    m_csLoaded = false;
}

// Tries to open for writing first and falls back to reading. m_main is set only after every check
// has passed, so a refused file leaves the model closed.
bool Database::OpenConnection(const std::wstring& path, bool installJournals) {
    auto conn = std::make_unique<ModelConnection>();
    bool readOnly = false;
    if (!conn->Connect(path.c_str(), L"OSGeo.SQLite", nullptr, false, false)) {
        readOnly = true;
        if (!conn->Connect(path.c_str(), L"OSGeo.SQLite", nullptr, true, false))
            return false;
    }
    if (!sql::ObjectExists(conn->Handle(), "table", ModelConnection::RegistryTable) ||
        !sql::ObjectExists(conn->Handle(), "table", City::ClassName())) {
        ORV_LOG_ERROR("not a city model: " << path);
        return false;
    }
    {
        sql::Statement st(conn->Handle(),
                          "SELECT 1 FROM " + sql::Quote(City::ClassName()) + " WHERE rowid = 1");
        if (!st.ok() || st.step() != SQLITE_ROW) {
            ORV_LOG_ERROR("city model without its city record: " << path);
            return false;
        }
    }
    // Must come before LoadSchema, which lists a journal table only if it exists by then. A model
    // opened for reading gets no new journals.
    if (installJournals && !readOnly) {
        ModelConnection::InstallMissingJournals(conn->Handle());
        ModelConnection::InstallClassTags(conn->Handle());
    }
    if (!conn->LoadSchema())
        return false;
    m_main = std::move(conn);
    return true;
}

// The calling thread becomes the main thread, the one RecordConnection serves with m_main.
// schemaCheck has no effect, and upgraded is set to false whenever it is given.
bool Database::Open(const std::wstring& path, bool schemaCheck, bool* upgraded) {
    (void)schemaCheck;
    if (upgraded)
        *upgraded = false;
    Close();
    if (path.empty() || !OpenConnection(path, true))
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Set before SchemaInfoPath is called, which returns an empty path as long as m_path is empty.
    m_path = path;
    m_openId = nextOpenId++;
    m_mainThread = std::this_thread::get_id();
    std::wstring error;
    if (!m_schemaInfo.Load(SchemaInfoPath(), &error)) {
        // The display data of a model without its template file come from the default.
        m_schemaInfo.Parse(SchemaInfo::DefaultTemplateText());
    }
    return true;
}

// Template, city class and coordinate system are all checked before anything is written, so a
// refusal up to there leaves no trace on disk. After that, a failure removes the database files
// and a folder made here. On success the new model is left open.
bool Database::Create(const std::wstring& path, const std::wstring& coordinateSystem,
                      const std::wstring& schemaTemplate) {
    Close();
    if (path.empty())
        return false;
    const std::string narrowPath = sql::ToUtf8(path);
    std::error_code ec;
    if (fs::exists(narrowPath, ec)) {
        ORV_LOG_ERROR("model not created, the file exists: " << path);
        return false;
    }
    SchemaInfo schema;
    std::wstring error;
    std::string templateText;
    if (schemaTemplate.empty()) {
        templateText = SchemaInfo::DefaultTemplateText();
    } else {
        std::ifstream in(sql::ToUtf8(schemaTemplate), std::ios::binary);
        if (!in) {
            ORV_LOG_ERROR("schema template cannot be read: " << schemaTemplate);
            return false;
        }
        templateText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (!schema.Parse(templateText, &error)) {
        ORV_LOG_ERROR("schema template refused: " << error);
        return false;
    }
    if (!schema.findClass(City::ClassName())) {
        ORV_LOG_ERROR("schema template without the class " << City::ClassName());
        return false;
    }
    std::shared_ptr<SRSCoordSys> cs = SRSCoordSys::Create(coordinateSystem);
    if (!cs) {
        ORV_LOG_ERROR("unknown coordinate system: " << coordinateSystem);
        return false;
    }
    const std::wstring wkt = cs->GetWkt();

    const std::string folder = sql::ToUtf8(SideFolder(path));
    // Noted before the folder is created, so that the clean-up does not delete a folder that was
    // there already with its contents.
    const bool folderExisted = fs::exists(folder, ec);
    fs::create_directories(folder, ec);
    if (ec) {
        ORV_LOG_ERROR("cannot create the model's files folder " << folder);
        return false;
    }
    bool ok = false;
    {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(narrowPath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) == SQLITE_OK) {
            // SQLite cannot switch to WAL inside a transaction, so this comes before BEGIN.
            sql::Exec(db, "PRAGMA journal_mode=WAL");
            // Tables and city record go into one transaction. If a step fails there is no explicit
            // rollback: closing the connection drops the open transaction.
            ok = sql::Exec(db, "BEGIN") && ModelConnection::CreateTables(db, schema, wkt, &error);
            if (ok) {
                // The city record must have the id 1, since opening, GetCoordinateSystem and
                // GetCityInfo all read it by rowid = 1, and _ID is the rowid of its table. The
                // block ends the statement before COMMIT runs.
                sql::Statement st(
                    db, "INSERT INTO " + sql::Quote(City::ClassName()) + " (" + sql::Quote(L"_ID") +
                            ", " + sql::Quote(City::_Name) + ", " + sql::Quote(City::_CoordSysWkt) +
                            ", " + sql::Quote(City::_LengthUnit) + ") VALUES (1, ?1, ?2, ?3)");
                // The model is named after its file: "data/town.sqlite" becomes "town".
                std::wstring name = fs::path(narrowPath).stem().wstring();
                st.bind(1, name);
                st.bind(2, wkt);
                st.bind(3, cs->GetUnits());
                ok = st.step() == SQLITE_DONE;
            }
            ok = ok && sql::Exec(db, "COMMIT");
            if (!ok)
                ORV_LOG_ERROR("model not created: " << error);
        }
        // Also needed when opening failed, as SQLite may hand out a handle even then; a null
        // handle does nothing.
        sqlite3_close_v2(db);
    }
    if (ok) {
        std::ofstream out(folder + sql::ToUtf8(SchemaInfo::DefaultSchemaFileName),
                          std::ios::binary);
        // The template goes into the side folder as it was read, where Open loads it from
        // SchemaInfoPath.
        out << templateText;
        ok = static_cast<bool>(out);
    }
    if (!ok) {
        // The last two are the files SQLite keeps next to a database in WAL mode.
        fs::remove(narrowPath, ec);
        fs::remove(narrowPath + "-wal", ec);
        fs::remove(narrowPath + "-shm", ec);
        if (!folderExisted)
            fs::remove_all(folder, ec);
        return false;
    }
    return Open(path);
}

// Null while no model is open. The pointer refers to m_path, so it is good only until the model is
// closed or opened anew.
const wchar_t* Database::FileName() const {
    return m_path.empty() ? nullptr : m_path.c_str();
}

std::wstring Database::FilesPath() const {
    return m_path.empty() ? std::wstring() : SideFolder(m_path);
}

std::wstring Database::SchemaInfoPath() const {
    return m_path.empty() ? std::wstring() : FilesPath() + SchemaInfo::DefaultSchemaFileName;
}

// Returns an empty string for a closed model or a path with a ".." segment. "\img\a.png" becomes
// "img/a.png" below the side folder.
std::wstring Database::ResolveInternalResourcePath(const std::wstring& path) const {
    if (m_path.empty())
        return std::wstring();
    std::wstring rel = Normalised(path);
    while (!rel.empty() && rel[0] == L'/')
        rel.erase(0, 1);
    // A stored path never leaves the side folder.
    size_t start = 0;
    while (start <= rel.size()) {
        size_t end = rel.find(L'/', start);
        if (end == std::wstring::npos)
            end = rel.size();
        // Compares whole segments only: "a/../b" is refused, while "a..b" passes.
        if (rel.compare(start, end - start, L"..") == 0)
            return std::wstring();
        start = end + 1;
    }
    return FilesPath() + rel;
}

std::shared_ptr<SRSCoordSys> Database::GetCoordinateSystem() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_csLoaded && m_main) {
        // Set before the query, so a missing or unknown system is remembered as null and not
        // looked up again until the model is closed.
        m_csLoaded = true;
        sql::Statement st(m_main->Handle(), "SELECT " + sql::Quote(City::_CoordSysWkt) + " FROM " +
                                                sql::Quote(City::ClassName()) + " WHERE rowid = 1");
        if (st.ok() && st.step() == SQLITE_ROW && !st.columnIsNull(0)) {
            const std::wstring wkt = st.columnText(0);
            if (!wkt.empty())
                m_cs = SRSCoordSys::Create(wkt);
        }
    }
    return m_cs;
}

const fdo::DatabaseDef& Database::Schema() const {
    return m_main && m_main->Def() ? *m_main->Def() : m_emptyDef;
}

// A class id is the position of the table in the loaded schema, not the class_id stored in the
// registry. Positions above 0x7fff do not fit a short and give -1, as an unknown name does.
short Database::GetClassID(const std::wstring& name) const {
    const int i = Schema().IndexOf(name.c_str());
    return i < 0 || i > 0x7fff ? static_cast<short>(-1) : static_cast<short>(i);
}

const wchar_t* Database::GetDBClassName(short classId) const {
    if (classId < 0 || classId >= Schema().Count())
        return nullptr;
    return Schema()[classId].Name();
}

// 0 stands for an unknown id, and it is also the tag LoadSchema gives to journal tables.
int Database::GetClassType(short classId) const {
    if (classId < 0 || classId >= Schema().Count())
        return 0;
    return Schema()[classId].Tag();
}

int Database::GetClassType(const std::wstring& name) const {
    return GetClassType(GetClassID(name));
}

const SchemaInfo& Database::GetSchemaInfo() const {
    return m_schemaInfo;
}

// Asks the pool once per thread and opening; later calls on the same thread find the hold. The
// caller must not release the result, as Close or the end of the thread does that.
fdo::Database* Database::GetPooledConnection() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_main || m_openId == 0)
        return nullptr;
    ThreadHolds& holds = Holds();
    if (fdo::Database* held = holds.Find(m_openId))
        return held;
    const std::wstring connection = fdo::MakeConnectionString(kProvider, m_path.c_str());
    if (connection.empty())
        return nullptr;
    fdo::Database* pooled =
        fdo::DbPool::GetConnection(connection.c_str(), kProvider, nullptr, true);
    if (!pooled) {
        ORV_LOG_ERROR("the model has no pooled connection: " << m_path);
        return nullptr;
    }
    holds.Add(m_openId, pooled);
    return pooled;
}

// The pooled connection has a schema of its own, so the table is looked up there by name and the
// class id is not used as its index.
int Database::PooledTableIndex(fdo::Database* pooled, short classId) const {
    const wchar_t* name = GetDBClassName(classId);
    if (!pooled || !pooled->Def() || !name)
        return -1;
    return pooled->Def()->IndexOf(name);
}

// The result belongs to this object and lasts until Close. A thread other than the main one gets
// its own connection with a loaded schema on its first call, for writing if possible, else for
// reading.
fdo::Database* Database::RecordConnection() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_main)
        return nullptr;
    const std::thread::id self = std::this_thread::get_id();
    if (self == m_mainThread)
        return m_main.get();
    auto it = m_pooled.find(self);
    if (it != m_pooled.end())
        return it->second.get();
    auto conn = std::make_unique<ModelConnection>();
    if (!conn->Connect(m_path.c_str(), L"OSGeo.SQLite", nullptr, false, true) &&
        !conn->Connect(m_path.c_str(), L"OSGeo.SQLite", nullptr, true, true)) {
        // Still never null for an open model: the thread shares the main connection.
        return m_main.get();
    }
    fdo::Database* result = conn.get();
    m_pooled.emplace(self, std::move(conn));
    return result;
}

void Database::SetVersionsFactory(VersionsFactory factory) {
    std::lock_guard<std::mutex> lock(versionsFactoryMutex);
    VersionsFactoryInstalled() = std::move(factory);
}

// Built on first request, under a lock, so that two threads do not build it twice. The pooled
// connection given to the factory is the hold of the thread that asks first.
std::shared_ptr<DbVersions> Database::Versions() const {
    std::lock_guard<std::mutex> lock(m_versionsMutex);
    if (m_versions || !IsOpen())
        return m_versions;
    VersionsFactory factory;
    {
        std::lock_guard<std::mutex> factoryLock(versionsFactoryMutex);
        // Copied so that the factory runs without its mutex held.
        factory = VersionsFactoryInstalled();
    }
    if (!factory)
        return nullptr;
    fdo::Database* pooled = const_cast<Database*>(this)->GetPooledConnection();
    if (!pooled)
        return nullptr;
    try {
        // If this throws, m_versions stays null and the next call tries again.
        m_versions = factory(pooled, FilesPath());
    } catch (const std::exception& e) {
        ORV_LOG_ERROR("the model keeps no versions: " << e.what());
    }
    return m_versions;
}

bool Database::GetCityInfo(CityInfo& info, const std::wstring& path) {
    return GetCityInfo(path, info);
}

// Reads the record through a short-lived read-only connection without loading the schema, so the
// model need not be open. If it returns false, info is unchanged.
bool Database::GetCityInfo(const std::wstring& path, CityInfo& info) {
    ModelConnection conn;
    if (path.empty() || !conn.Connect(path.c_str(), L"OSGeo.SQLite", nullptr, true, false))
        return false;
    if (!sql::ObjectExists(conn.Handle(), "table", City::ClassName()))
        return false;
    sql::Statement st(conn.Handle(),
                      "SELECT " + sql::Quote(City::_Name) + ", " + sql::Quote(City::_Description) +
                          ", " + sql::Quote(City::_CoordSysWkt) + ", " +
                          sql::Quote(City::_GenerateDateTime) + ", " + sql::Quote(City::_Geometry) +
                          " FROM " + sql::Quote(City::ClassName()) + " WHERE rowid = 1");
    if (!st.ok() || st.step() != SQLITE_ROW)
        return false;
    info.name = st.columnText(0);
    info.description = st.columnText(1);
    info.coordinateSystem = st.columnText(2);
    info.generateDateTime = st.columnText(3);
    info.extent = BBox<2, double>();
    const int bytes = sqlite3_column_bytes(st.get(), 4);
    if (bytes > 0) {
        double box[4];
        fdo::FgfBoundingBox(static_cast<const unsigned char*>(sqlite3_column_blob(st.get(), 4)),
                            bytes, box);
        // The box is ordered min x, min y, max x, max y. An inverted box or one with NaN fails
        // this test, and the extent stays at its default.
        if (box[0] <= box[2] && box[1] <= box[3])
            info.extent = BBox<2, double>(Vec2d(box[0], box[1]), Vec2d(box[2], box[3]));
    }
    return true;
}

} // namespace orv
