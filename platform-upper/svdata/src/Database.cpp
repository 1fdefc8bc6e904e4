/*
 * Opens, creates and closes city model files and answers for their classes, paths, coordinate
 * system and versions. Opening first checks the file over a connection of its own, then stores the
 * path with a fresh opening number, and fills the schema and the class ids from the calling
 * thread's pooled connection. Each thread keeps its own pooled connections in a thread-local map
 * keyed by that number, where zero stands for a closed model. Class ids are positions in the
 * schema built by Open, so they belong to one opening. The path, schema and class id getters take
 * no lock, so they must not run alongside Open or Close.
 */
#include "svdata/Database.h"

#include "Log.h"
#include "ModelCoordSys.h"
#include "ModelStore.h"
#include "Sql.h"

#include "svdata/City.h"
#include "svdata/CityInfo.h"

#include "featuredb/ColumnDef.h"
#include "featuredb/CoordSys.h"
#include "featuredb/DatabaseDef.h"
#include "featuredb/DatabaseFdo.h"
#include "featuredb/DbPool.h"
#include "featuredb/Fgf.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"
#include "featuredb/TableDef.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace orv {

namespace {

// Model files are named "<name>.<ext>"; the side folder is "<name>.files/".
std::wstring SideFolder(const std::wstring& path) {
    // The last dot counts as the start of an extension only if it comes after the last slash. So
    // "/data/town.city" gives "/data/town.files/", while "/data.v1/town" keeps its dot and gives
    // "/data.v1/town.files/".
    std::wstring base = path;
    const size_t slash = base.find_last_of(L"/\\");
    const size_t dot = base.find_last_of(L'.');
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash))
        base.erase(dot);
    return base + L".files/";
}

// Starts at 1 because 0 marks a closed Database. Numbers are not handed out twice, so a hold left
// over from an earlier opening cannot be found under a later one.
std::atomic<std::uint64_t> nextOpenId{1};

// A function-local static is built on first use, so a factory can be installed even while other
// static objects are still being initialised.
std::mutex& FactoryMutex() {
    static std::mutex mutex;
    return mutex;
}

Database::CoordinateSystemFactory& Factory() {
    static Database::CoordinateSystemFactory factory;
    return factory;
}

// Guarded by FactoryMutex() too.
Database::VersionsFactory& InstalledVersionsFactory() {
    static Database::VersionsFactory factory;
    return factory;
}

// The pooled databases this thread holds, by opening. The pool wants every database let go
// on the thread that got it, so a thread's holds go when the model closes on it or when
// the thread ends.
class ThreadHolds {
public:
    // Runs at thread end and lets go of what Release never reached on this thread, such as holds
    // of a model that was closed on another thread.
    ~ThreadHolds() {
        for (auto& [openId, database] : m_holds)
            fdo::DbPool::ReleaseConnection(database, true);
    }
    fdo::Database* Find(std::uint64_t openId) const {
        auto it = m_holds.find(openId);
        return it == m_holds.end() ? nullptr : it->second;
    }
    // Overwrites an entry with the same number without releasing it, so call it only after Find
    // returned null, as GetPooledConnection does.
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

// One map per thread, which is why its methods need no lock.
ThreadHolds& Holds() {
    thread_local ThreadHolds holds;
    return holds;
}

std::wstring Normalised(std::wstring path) {
    for (wchar_t& c : path)
        if (c == L'\\')
            c = L'/';
    return path;
}

// A missing column, an undefined value and a null one all read as empty text, so callers cannot
// tell them apart.
std::wstring Text(const fdo::Row& row, const wchar_t* column) {
    const int i = row.Def()->IndexOf(column);
    if (i < 0)
        return std::wstring();
    const fdo::Value& v = row.Get(i);
    return v.IsValid() && !v.IsNull() && v.AsString() ? v.AsString() : L"";
}

// The system the model's geometry is stored in: the spatial context of its geometry columns.
// The city record's field is the user's system and stands in only for models made without a
// spatial context.
std::wstring StoredWkt(const fdo::Database& db, const fdo::Row& record) {
    // The first table in definition order whose geometry column has a non-empty WKT decides; later
    // tables are not compared with it.
    const fdo::DatabaseDef* def = db.Def();
    for (int i = 0; def && i < def->Count(); ++i) {
        const fdo::TableDef& table = (*def)[i];
        if (table.HasGeom() && table.Geom().SRS() && *table.Geom().SRS()->Wkt())
            return table.Geom().SRS()->Wkt();
    }
    return Text(record, City::_CoordSysWkt);
}

// What opening reads of a model file: its class registry and its city record.
struct ModelContents {
    std::vector<RegisteredClass> classes;
    std::wstring wkt;
};

// On false the contents may already be partly filled, because the registry is read before the city
// record is looked up.
bool ReadModel(fdo::Database& db, const std::wstring& path, ModelContents& contents) {
    if (!ModelStore::ReadRegistry(db, contents.classes) || !db[City::ClassName()]) {
        SVDATA_LOG_ERROR("not a city model: " << path);
        return false;
    }
    fdo::Table* city = db[City::ClassName()];
    const fdo::Row* record = city->Query(City::RecordID);
    if (!record) {
        SVDATA_LOG_ERROR("city model without its city record: " << path);
        return false;
    }
    // Read while the query that delivered the record is still open; EndQuery follows only when
    // nothing needs the record any more.
    contents.wkt = StoredWkt(db, *record);
    city->EndQuery();
    return true;
}

// The empty suffix is the model file itself, the others are SQLite's companion files. The error
// code overloads do not throw, and a name that does not exist is no error, so it can run whatever
// stage Create had reached. The folder goes only if Create made it.
void CleanUpCreated(const std::string& file, const std::string& folder, bool folderExisted) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        fs::remove(file + suffix, ec);
    if (!folderExisted)
        fs::remove_all(folder, ec);
}

} // namespace

Database::Database() = default;

Database::~Database() {
    Close();
}

bool Database::IsOpen() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_openId != 0;
}

// May be called on a closed Database. The two mutexes are taken one after the other and not
// nested, because Versions() takes m_mutex while holding m_versionsMutex, and the reverse nesting
// here could deadlock with it.
void Database::Close() {
    std::shared_ptr<DbVersions> versions;
    {
        std::lock_guard<std::mutex> lock(m_versionsMutex);
        versions.swap(m_versions);
    }
    // Its pool hold goes before this thread's, which destroys the connection.
    versions.reset();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Reaches the calling thread's hold only. Other threads keep theirs until they end, but
    // GetPooledConnection no longer finds them, since it looks under the current number.
    if (m_openId != 0)
        Holds().Release(m_openId);
    m_openId = 0;
    m_path.clear();
    m_schema = fdo::DatabaseDef();
    m_classIds.clear();
    m_wkt.clear();
    // Both are reset together: with m_csLoaded left true, the next opening would return a null
    // system instead of asking the factory for its own.
    m_cs.reset();
    m_csLoaded = false;
}

// Closes the current model first, even when the new path is then refused, so a false result leaves
// the Database closed. The flag behind upgraded is handed over only when everything has succeeded.
bool Database::Open(const std::wstring& path, bool schemaCheck, bool* upgraded) {
    (void)schemaCheck; // see the header: the classes are taken as the file has them
    if (upgraded)
        *upgraded = false;
    bool installed = false;
    Close();
    if (path.empty())
        return false;
    ModelContents contents;
    {
        // A connection of its own for the checks: journals it installs show in the schema of
        // the pooled connections made afterwards.
        fdo::DatabaseFdo check;
        // The enclosing block ends this connection before GetPooledConnection below asks for one,
        // so the pooled schema is read after the journals are in place.
        if (!ModelStore::Connect(check, path)) {
            SVDATA_LOG_ERROR("cannot open model database " << path);
            return false;
        }
        if (!ReadModel(check, path, contents))
            return false;
        // Journals and triggers that are missing come back; existing ones stay as they are
        // (a read-only file then changes nothing).
        for (const RegisteredClass& c : contents.classes) {
            // A journal that cannot be installed is logged and the loop goes on with the next
            // class; opening does not fail because of it.
            std::wstring error;
            if (!ModelStore::InstallJournal(check, c.name, true, &error, &installed))
                SVDATA_LOG_WARN("change journal of " << c.name
                                                     << " could not be installed: " << error);
        }
        if (!ModelStore::NoteClassTags(check, contents.classes))
            SVDATA_LOG_WARN("class tags could not be noted for the feature provider: " << path);
    }
    {
        // The number must be set before GetPooledConnection, which returns null while it is 0. The
        // lock must also end before that call, because it takes the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_path = path;
        m_openId = nextOpenId++;
        m_wkt = contents.wkt;
    }
    fdo::Database* pooled = GetPooledConnection();
    // Close also takes back the path and number published just above, so the Database does not
    // stay half open.
    if (!pooled || !pooled->Def()) {
        Close();
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    ModelStore::BuildSchema(*pooled->Def(), contents.classes, m_schema);
    // Ids are shorts, so 0x7fff (32767) is the last position that gets one; classes beyond it are
    // not found by name. With emplace the first of two equal names keeps its id.
    for (int i = 0; i < m_schema.Count() && i <= 0x7fff; ++i)
        m_classIds.emplace(m_schema[i].Name() ? m_schema[i].Name() : L"", static_cast<short>(i));
    // FilesPath takes no lock, which is why it may be called here with m_mutex held.
    if (!m_schemaInfo.Load(FilesPath() + SchemaInfo::DefaultSchemaFileName)) {
        // The display data of a model without its template file come from the default.
        m_schemaInfo.Parse(SchemaInfo::DefaultTemplateText());
    }
    if (upgraded)
        *upgraded = installed;
    return true;
}

// Whatever can be refused without touching the disk is checked first: the target, the template,
// its city class and the coordinate system. Only then come the folder, the model and the template
// copy, in that order, and a failure of the model or the copy removes what was made.
bool Database::Create(const std::wstring& path, const std::wstring& coordinateSystem,
                      const std::wstring& schemaTemplate) {
    Close();
    if (path.empty())
        return false;
    const std::string narrowPath = sql::ToUtf8(path);
    std::error_code ec;
    // An existing file is not overwritten. CleanUpCreated relies on this too: the file it deletes
    // was not there when Create began.
    if (fs::exists(narrowPath, ec)) {
        SVDATA_LOG_ERROR("model not created, the file exists: " << path);
        return false;
    }
    SchemaInfo schema;
    std::wstring error;
    std::string templateText;
    if (schemaTemplate.empty()) {
        // The text is kept beside the parsed schema because the same bytes are written into the
        // side folder at the end. Reading and writing in binary mode leaves line ends unchanged.
        templateText = SchemaInfo::DefaultTemplateText();
    } else {
        std::ifstream in(sql::ToUtf8(schemaTemplate), std::ios::binary);
        if (!in) {
            SVDATA_LOG_ERROR("schema template cannot be read: " << schemaTemplate);
            return false;
        }
        templateText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (!schema.Parse(templateText, &error)) {
        SVDATA_LOG_ERROR("schema template refused: " << error);
        return false;
    }
    // Without this class the finished model could not be opened, since ReadModel demands its table
    // and a record in it.
    if (!schema.findClass(City::ClassName())) {
        SVDATA_LOG_ERROR("schema template without the class " << City::ClassName());
        return false;
    }
    ModelCoordSys cs;
    if (!ModelCoordSys::Resolve(coordinateSystem, cs)) {
        SVDATA_LOG_ERROR("unknown coordinate system: " << coordinateSystem);
        return false;
    }

    const std::string folder = sql::ToUtf8(SideFolder(path));
    // Has to be asked before create_directories, after which the folder exists either way and the
    // clean-up could not tell whose it was.
    const bool folderExisted = fs::exists(folder, ec);
    fs::create_directories(folder, ec);
    if (ec) {
        SVDATA_LOG_ERROR("cannot create the model's files folder " << folder);
        return false;
    }
    // The city is named after the file (without folder and extension).
    std::wstring name = path.substr(path.find_last_of(L"/\\") + 1);
    // Only the last extension goes, so "town.v2.city" becomes "town.v2". A dot in first place is
    // kept, because cutting there would leave no name.
    if (name.find_last_of(L'.') != std::wstring::npos && name.find_last_of(L'.') > 0)
        name.erase(name.find_last_of(L'.'));
    bool ok = ModelStore::Create(path, schema, cs, name, error);
    if (!ok)
        SVDATA_LOG_ERROR("model not created: " << error);
    if (ok) {
        std::ofstream out(folder + sql::ToUtf8(SchemaInfo::DefaultSchemaFileName),
                          std::ios::binary);
        out << templateText;
        ok = static_cast<bool>(out);
        if (!ok)
            SVDATA_LOG_ERROR("model not created, the template cannot be written to " << folder);
    }
    if (!ok) {
        CleanUpCreated(narrowPath, folder, folderExisted);
        return false;
    }
    // The new model goes through the same checks and journal installation as any other and is left
    // open on success.
    return Open(path);
}

// The pointer leads into m_path and is valid only until the next Open, Create or Close; copy the
// text to keep it longer.
const wchar_t* Database::FileName() const {
    return m_path.empty() ? nullptr : m_path.c_str();
}

// Ends with a slash, so callers append a file name directly.
std::wstring Database::FilesPath() const {
    return m_path.empty() ? std::wstring() : SideFolder(m_path);
}

std::wstring Database::SchemaInfoPath() const {
    return m_path.empty() ? std::wstring() : FilesPath() + SchemaInfo::DefaultSchemaFileName;
}

// For the model "/data/town.city" the path "\textures\roof.png" becomes
// "/data/town.files/textures/roof.png". Empty text means a closed model or a refused path; whether
// the file exists is not checked.
std::wstring Database::ResolveInternalResourcePath(const std::wstring& path) const {
    if (m_path.empty())
        return std::wstring();
    std::wstring rel = Normalised(path);
    while (!rel.empty() && rel[0] == L'/')
        rel.erase(0, 1);
    // A stored path never leaves the side folder.
    size_t start = 0;
    // Compares whole segments: "a/../b" is refused at its second one, while a name such as "a..b"
    // passes. An empty path makes one harmless round and yields the folder itself.
    while (start <= rel.size()) {
        size_t end = rel.find(L'/', start);
        if (end == std::wstring::npos)
            end = rel.size();
        if (rel.compare(start, end - start, L"..") == 0)
            return std::wstring();
        start = end + 1;
    }
    return FilesPath() + rel;
}

void Database::SetCoordinateSystemFactory(CoordinateSystemFactory factory) {
    std::lock_guard<std::mutex> lock(FactoryMutex());
    Factory() = std::move(factory);
}

// The factory is copied under the lock and called outside it, so a slow factory holds up nobody
// and may itself use the functions that take FactoryMutex().
std::shared_ptr<SRSCoordSys> Database::MakeCoordinateSystem(const std::wstring& text) {
    CoordinateSystemFactory factory;
    {
        std::lock_guard<std::mutex> lock(FactoryMutex());
        factory = Factory();
    }
    if (!factory || text.empty())
        return nullptr;
    return factory(text);
}

// The factory's answer is remembered even when it is null, so a WKT it cannot handle is tried once
// per opening. The factory runs with m_mutex held here and must not call back into methods of this
// Database that lock it, such as IsOpen or GetPooledConnection.
std::shared_ptr<SRSCoordSys> Database::GetCoordinateSystem() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_csLoaded && m_openId != 0 && !m_wkt.empty()) {
        CoordinateSystemFactory factory;
        {
            std::lock_guard<std::mutex> factoryLock(FactoryMutex());
            factory = Factory();
        }
        // Without a factory the answer may come later, once one is installed.
        if (factory) {
            m_csLoaded = true;
            m_cs = factory(m_wkt);
        }
    }
    return m_cs;
}

const fdo::DatabaseDef& Database::Schema() const {
    return m_schema;
}

// Returns -1 for an unknown name, which the methods taking an id answer with null or 0.
short Database::GetClassID(const std::wstring& name) const {
    // The schema's own name lookup keeps a cursor and serves one thread at a time; accessors
    // of every thread ask here.
    auto it = m_classIds.find(name);
    return it == m_classIds.end() ? static_cast<short>(-1) : it->second;
}

const wchar_t* Database::GetDBClassName(short classId) const {
    if (classId < 0 || classId >= Schema().Count())
        return nullptr;
    return Schema()[classId].Name();
}

int Database::GetClassType(short classId) const {
    if (classId < 0 || classId >= Schema().Count())
        return 0;
    return Schema()[classId].Tag();
}

int Database::GetClassType(const std::wstring& name) const {
    return GetClassType(GetClassID(name));
}

// Returns the first match in schema order. Types of 0 and below are turned away because
// GetClassType uses 0 for "no such class".
std::wstring Database::GetSomeClass(int classType) const {
    if (classType <= 0)
        return std::wstring();
    const fdo::DatabaseDef& schema = Schema();
    for (int i = 0; i < schema.Count(); ++i)
        if (schema[i].Tag() == classType)
            return schema[i].Name();
    return std::wstring();
}

const SchemaInfo& Database::GetSchemaInfo() const {
    return m_schemaInfo;
}

// Gives a thread the same connection for the whole opening. The hold belongs to the thread's map,
// so callers must neither release the pointer nor pass it to another thread.
fdo::Database* Database::GetPooledConnection() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_openId == 0)
        return nullptr;
    ThreadHolds& holds = Holds();
    if (fdo::Database* held = holds.Find(m_openId))
        return held;
    const std::wstring connection = ModelStore::ConnectionString(m_path);
    if (connection.empty())
        return nullptr;
    fdo::Database* pooled =
        fdo::DbPool::GetConnection(connection.c_str(), ModelStore::Provider, nullptr, true);
    if (!pooled) {
        SVDATA_LOG_ERROR("the model has no pooled connection: " << m_path);
        return nullptr;
    }
    // Recorded only on success, so after a failure the next call tries again.
    holds.Add(m_openId, pooled);
    return pooled;
}

// Goes through the name because a class id is a position in m_schema, and the pooled definition
// may order its tables differently.
int Database::PooledTableIndex(fdo::Database* pooled, short classId) const {
    const wchar_t* name = GetDBClassName(classId);
    if (!pooled || !pooled->Def() || !name)
        return -1;
    return pooled->Def()->IndexOf(name);
}

void Database::SetVersionsFactory(VersionsFactory factory) {
    std::lock_guard<std::mutex> lock(FactoryMutex());
    InstalledVersionsFactory() = std::move(factory);
}

// Built on first request and shared until Close. The lock order is m_versionsMutex, then m_mutex
// through IsOpen and GetPooledConnection; keep to it in new code. The factory gets the connection
// of whichever thread asks first.
std::shared_ptr<DbVersions> Database::Versions() const {
    std::lock_guard<std::mutex> lock(m_versionsMutex);
    if (m_versions || !IsOpen())
        return m_versions;
    VersionsFactory factory;
    {
        std::lock_guard<std::mutex> factoryLock(FactoryMutex());
        factory = InstalledVersionsFactory();
    }
    if (!factory)
        return nullptr;
    fdo::Database* pooled = const_cast<Database*>(this)->GetPooledConnection();
    if (!pooled)
        return nullptr;
    try {
        // If the factory throws, m_versions stays null and the next call tries again.
        m_versions = factory(pooled, FilesPath());
    } catch (const std::exception& e) {
        SVDATA_LOG_ERROR("the model keeps no versions: " << e.what());
    }
    return m_versions;
}

bool Database::GetCityInfo(CityInfo& info, const std::wstring& path) {
    return GetCityInfo(path, info);
}

// Uses a connection of its own and no member, so the file need not be open, and no journals are
// installed. On false, info is left as it was.
bool Database::GetCityInfo(const std::wstring& path, CityInfo& info) {
    fdo::DatabaseFdo db;
    if (path.empty() || !ModelStore::Connect(db, path))
        return false;
    fdo::Table* city = db[City::ClassName()];
    const fdo::Row* record = city ? city->Query(City::RecordID) : nullptr;
    if (!record)
        return false;
    info.name = Text(*record, City::_Name);
    info.description = Text(*record, City::_Description);
    // The extent below is in the stored system, whatever the user chose to work in.
    info.coordinateSystem = StoredWkt(db, *record);
    info.generateDateTime = Text(*record, City::_GenerateDateTime);
    info.extent = BBox<2, double>();
    if (record->Def()->HasGeom() && record->GeomLen() > 0) {
        double box[4];
        fdo::FgfBoundingBox(record->Geom(), record->GeomLen(), box);
        // The box is min x, min y, max x, max y. One with a minimum above its maximum holds no
        // extent, and info keeps the default box.
        if (box[0] <= box[2] && box[1] <= box[3])
            info.extent = BBox<2, double>(Vec2d(box[0], box[1]), Vec2d(box[2], box[3]));
    }
    city->EndQuery();
    return true;
}

} // namespace orv
