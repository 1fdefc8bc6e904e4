/*
 * Implements a city model as a database file plus a data folder with styles and skies. open binds
 * the object to an existing database and derives its folders; create builds the database, the
 * folder contents and the city record, then goes through open itself. The property methods need an
 * opened model: each runs through getProperty or setProperty, which read or write the city record
 * under the model's mutex, and this class keeps no copy of the values. A getter throws wexception
 * when the record cannot be read. Data import settings come from the data source records, whose
 * provider GUID selects the kind of configuration made.
 */
#include "svcoreapi/Data/CoreCityModel.h"

#include "svcoreapi/Data/CoreApplication.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svcoreapi/Import/DataImportConfig.h"

#include "svcore/SkyType.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/files/File.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/StringUtils.h"
#include "svcore/text/wexception.h"
#include "svdata/City.h"
#include "svdata/DataSource.h"
#include "svdata/Database.h"
#include "svdata/SchemaInfo.h"

#include <cwchar>

namespace orv {
namespace api {

namespace {

// Hands the first text it receives to a wide string.
class FirstText : public IEnumerate<const wchar_t*> {
public:
    bool Enumerate(const wchar_t* const& text) override {
        // Copied, because the pointer may be valid only during this call; null becomes an empty
        // text.
        m_text = text ? text : L"";
        // False asks the enumeration to stop, so the first text is the one kept.
        return false;
    }
    const std::wstring& text() const { return m_text; }

private:
    std::wstring m_text;
};

// Runs a plain function on every path it is given; returning true keeps the enumeration going.
class ListPaths : public IEnumerate<const wchar_t*> {
public:
    explicit ListPaths(void (*action)(const wchar_t*)) : m_action(action) {}
    bool Enumerate(const wchar_t* const& path) override {
        m_action(path);
        return true;
    }

private:
    void (*m_action)(const wchar_t*);
};

class SumSizes : public IEnumerate<const wchar_t*> {
public:
    bool Enumerate(const wchar_t* const& path) override {
        const std::int64_t size = File::Size(path);
        // A size that is not positive is left out, so a negative result cannot lower the sum: 100,
        // -1 and 50 give 150.
        if (size > 0)
            m_total += size;
        return true;
    }
    std::int64_t total() const { return m_total; }

private:
    std::int64_t m_total = 0;
};

// The sink receives a text in either case; the result tells a null column (false) from one that
// holds an empty text (true). The pointer is into a local string and ends with this call.
bool Text(IEnumerate<const wchar_t*>& sink, const City& city, const wchar_t* column) {
    const std::wstring text = city.getStringValue(column);
    sink.Enumerate(text.c_str());
    return !city.isNull(column);
}

void RemoveReadOnly(const wchar_t* path) {
    File::RemoveReadOnlyAttribute(path);
}

} // namespace

CoreCityModel::CoreCityModel() = default;

CoreCityModel::~CoreCityModel() = default;

// Checks a copy with the spaces removed, so a name of spaces only counts as empty, while the
// caller's name stays unchanged. A null name is treated as empty too. The reason is delivered only
// when the result is false.
bool CoreCityModel::ValidateCityName(const wchar_t* name, IEnumerate<const wchar_t*>& reason) {
    std::wstring text;
    for (const wchar_t* p = name ? name : L""; *p; ++p)
        if (*p != L' ')
            text += *p;
    if (text.empty()) {
        reason.Enumerate(L"model name is empty");
        return false;
    }
    // The characters Windows forbids in file names. The search follows the order of this list, not
    // of the name, and stops at the first hit: "a?b:c" is reported for the colon.
    for (const wchar_t c : std::wstring(L"\"\\/:*?<>|")) {
        if (text.find(c) != std::wstring::npos) {
            const std::wstring message =
                std::wstring(L"model name contains an invalid character: \"") + c + L"\"";
            reason.Enumerate(message.c_str());
            return false;
        }
    }
    return true;
}

// Returns false for a null path, a database that does not open, a missing city record or a missing
// folder. The folder checks come after m_db is set, so a model that returned false is to be
// dropped, as CoreApplication::openCityModel does.
bool CoreCityModel::open(const wchar_t* uri, const wchar_t* /*text*/) {
    if (!uri)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto db = std::make_shared<Database>();
    if (!db->Open(uri, true, nullptr))
        return false;
    {
        // Every property getter reads the city record and throws without one, so a database that
        // has none is refused before any member changes.
        City city(db);
        if (city.queryIsEmpty(nullptr))
            return false;
    }
    m_uri = uri;
    m_db = db;
    m_dataFolder = db->FilesPath();
    // Without an application object the two folder members keep their earlier values, and the
    // checks below decide on those.
    if (CoreApplication* app = CoreApplication::Instance()) {
        FirstText resources, assets;
        app->getResourceDataFolder(resources);
        app->getAssetsDataFolder(assets);
        m_resourceDataFolder = resources.text();
        m_assetsDataFolder = assets.text();
    }
    // The names are appended without a separator, which relies on FilesPath() ending in a slash.
    m_stylesDataFolder = m_dataFolder + L"styles/";
    m_skiesDataFolder = m_dataFolder + L"skies/";
    if (!File::IsDir(m_resourceDataFolder)) {
        ORV_LOG_ERROR("resource data folder is not valid: " << m_resourceDataFolder);
        return false;
    }
    if (!File::IsDir(m_assetsDataFolder)) {
        ORV_LOG_ERROR("assets data folder is not valid: " << m_assetsDataFolder);
        return false;
    }
    if (!File::IsDir(m_stylesDataFolder)) {
        ORV_LOG_ERROR("styles data folder is not valid: " << m_stylesDataFolder);
        return false;
    }
    return true;
}

// The folders, the free path, the name and the coordinate system are all checked before
// Database::Create, so an argument refused there leaves no new database behind. The method ends by
// opening what it made, so true means the model is ready for use.
bool CoreCityModel::create(const NewCityModelConfig& config, const wchar_t* uri,
                           const wchar_t* text) {
    if (!uri)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    FirstText resources, assets;
    if (CoreApplication* app = CoreApplication::Instance()) {
        app->getResourceDataFolder(resources);
        app->getAssetsDataFolder(assets);
    }
    if (!File::IsDir(resources.text())) {
        ORV_LOG_ERROR("resource data folder is not valid: " << resources.text());
        return false;
    }
    if (!File::IsDir(assets.text())) {
        ORV_LOG_ERROR("assets data folder is not valid: " << assets.text());
        return false;
    }
    // An existing file is never overwritten.
    if (File::Exists(uri)) {
        ORV_LOG_ERROR("Model database already exists at the given location: " << uri);
        return false;
    }
    FirstText reason;
    if (!ValidateCityName(config.name.c_str(), reason)) {
        ORV_LOG_ERROR("invalid model name: " << config.name << ": " << reason.text());
        return false;
    }
    // An empty setting selects the default schema file in the resource folder. A file that is not
    // found is only a warning: the path is cleared, and Database::Create then gets an empty
    // template.
    std::wstring schemaTemplate = config.schemaTemplateUri;
    if (schemaTemplate.empty())
        schemaTemplate = File::ConcatPaths(resources.text(), SchemaInfo::DefaultSchemaFileName);
    if (!File::IsFile(schemaTemplate)) {
        ORV_LOG_WARN("Schema template file not found: " << schemaTemplate);
        schemaTemplate.clear();
    }
    const std::wstring coordSys = config.coordSys.empty() ? L"LL84" : config.coordSys;
    // Made only to prove that the definition is usable before anything is written; the database
    // receives the text, not this object.
    const std::shared_ptr<SRSCoordSys> cs = SRSCoordSys::Create(coordSys);
    if (!cs) {
        ORV_LOG_ERROR("initialization of model coord system failed: " << coordSys);
        return false;
    }
    {
        // db and city live only in this block, so this method has let go of them before open()
        // opens the same path again.
        auto db = std::make_shared<Database>();
        if (!db->Create(uri, coordSys, schemaTemplate)) {
            ORV_LOG_ERROR("Unable to create DB: " << uri);
            return false;
        }
        const std::wstring files = db->FilesPath();
        if (!File::IsDir(files)) {
            ORV_LOG_ERROR("initialization of the model database folder failed: " << files);
            return false;
        }
        // The empty test comes first, so no copy is tried without a template. A failure here only
        // warns and the model is still made.
        if (schemaTemplate.empty() || !File::Copy(schemaTemplate, db->SchemaInfoPath(), false))
            ORV_LOG_WARN("Failed to copy schema info into model folder.");
        const std::wstring styles = files + L"styles/";
        if (!File::CopyDir(File::ConcatPaths(resources.text(), L"styles/"), styles,
                           File::MatchFiles | File::MatchFolders | File::MatchRecursive |
                               File::MatchIgnoreCase)) {
            ORV_LOG_ERROR("styles could not be copied to the new model styles folder: " << styles);
            return false;
        }
        // Copied files may carry the read-only attribute of the resource files, which would block
        // later changes to the model's own styles. MatchFullPath is needed because RemoveReadOnly
        // receives nothing but the path.
        ListPaths clearReadOnly(&RemoveReadOnly);
        File::MatchingEntries(clearReadOnly, styles, L"*",
                              File::MatchFullPath | File::MatchFiles | File::MatchRecursive |
                                  File::MatchIgnoreCase);
        const std::wstring skies = files + L"skies/";
        if (!File::CheckCreateDirectory(skies)) {
            ORV_LOG_ERROR("skies data folder could not be created: " << skies);
            return false;
        }
        City city(db);
        city.setName(config.name);
        city.setDescription(config.description);
        city.setExtent(config.extent);
        city.setSkyType(static_cast<int>(Box));
        city.setSkyTexture(kDefaultSkyTexture);
        // The city-data layer makes its model with a city record already: the new model's
        // settings go into that record rather than into a second one.
        const bool written = city.queryIsEmpty(nullptr) ? city.insert() : city.update(nullptr) > 0;
        // An update that changed no record counts as a failure, just like a failed insert.
        if (!written) {
            ORV_LOG_ERROR("the city record of the new model could not be written: " << uri);
            return false;
        }
    }
    // Takes m_mutex a second time, which the recursive mutex allows. The members are set only
    // there, so a created and an opened model end up in the same state.
    return open(uri, text);
}

// Null until open() has bound a database.
const std::shared_ptr<Database>& CoreCityModel::Db() const {
    return m_db;
}

// This and the folder getters below hand out what open() stored. They return true for an empty
// text as well, so a caller that needs a path has to test the text, as bytesOnDisk does.
bool CoreCityModel::getCityUri(IEnumerate<const wchar_t*>& sink) const {
    sink.Enumerate(m_uri.c_str());
    return true;
}

bool CoreCityModel::getCityDataFolder(IEnumerate<const wchar_t*>& sink) const {
    sink.Enumerate(m_dataFolder.c_str());
    return true;
}

bool CoreCityModel::getResourceDataFolder(IEnumerate<const wchar_t*>& sink) const {
    sink.Enumerate(m_resourceDataFolder.c_str());
    return true;
}

bool CoreCityModel::getAssetsDataFolder(IEnumerate<const wchar_t*>& sink) const {
    sink.Enumerate(m_assetsDataFolder.c_str());
    return true;
}

bool CoreCityModel::getStylesDataFolder(IEnumerate<const wchar_t*>& sink) const {
    sink.Enumerate(m_stylesDataFolder.c_str());
    return true;
}

bool CoreCityModel::getSkiesDataFolder(IEnumerate<const wchar_t*>& sink) const {
    sink.Enumerate(m_skiesDataFolder.c_str());
    return true;
}

// The callback sets its value on a fresh City object, which is then written with an update without
// a filter. The column argument serves only the signal, so it has to name the column the callback
// changes.
template <class Write> void CoreCityModel::setProperty(const wchar_t* column, Write write) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    City city(m_db);
    write(city);
    // Signalled only when a record was really changed, and still under m_mutex.
    if (city.update(nullptr) > 0)
        signalPropertyUpdate(column);
}

// Reads the first city record and returns what the callback makes of it, by value. The return type
// is deduced from the body, so this definition has to stay above the getters that use it. The
// callback, and a sink it calls, run under m_mutex.
template <class Read> auto CoreCityModel::getProperty(Read read) const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    City city(m_db);
    const bool found = city.querySequential(nullptr, nullptr, true) && city.readNext();
    // Ended before the result is tested, so that the query is closed on the throwing path too. The
    // callback reads from the city object afterwards.
    city.endQuery();
    if (!found)
        throw wexception(L"Could not access model item in database.");
    return read(city);
}

bool CoreCityModel::getName(IEnumerate<const wchar_t*>& sink) const {
    return getProperty([&](const City& city) { return Text(sink, city, City::_Name); });
}

// A null name sets the column to null, which getName then reports as false. The description and
// the sky texture work the same way.
void CoreCityModel::setName(const wchar_t* name) {
    setProperty(City::_Name, [&](City& city) {
        if (name)
            city.setValue(City::_Name, name);
        else
            city.setNull(City::_Name);
    });
}

bool CoreCityModel::getDescription(IEnumerate<const wchar_t*>& sink) const {
    return getProperty([&](const City& city) { return Text(sink, city, City::_Description); });
}

void CoreCityModel::setDescription(const wchar_t* description) {
    setProperty(City::_Description, [&](City& city) {
        if (description)
            city.setValue(City::_Description, description);
        else
            city.setNull(City::_Description);
    });
}

// An invalid box stands for no extent.
bool CoreCityModel::hasUserExtent() const {
    return getExtent(false).isValid();
}

BBox<2, double> CoreCityModel::getExtent(bool read) const {
    return getProperty([&](City& city) { return city.getExtent(read); });
}

// The extent is kept in the geometry column, so that is the column signalled.
void CoreCityModel::setExtent(const BBox<2, double>& extent) {
    setProperty(City::_Geometry, [&](City& city) { city.setExtent(extent); });
}

bool CoreCityModel::hasGenerationTime() const {
    return getProperty([](const City& city) { return !city.isGenerateDateTimeNull(); });
}

// A default FdoDateTime, with year and hour at -1, stands for a time that is not set.
FdoDateTime CoreCityModel::getGenerationTime() const {
    return getProperty([](const City& city) {
        return city.isGenerateDateTimeNull() ? FdoDateTime() : city.getGenerateDateTime();
    });
}

void CoreCityModel::setGenerationTime(const FdoDateTime& time) {
    setProperty(City::_GenerateDateTime, [&](City& city) {
        // The counterpart of getGenerationTime: passing its unset value back clears the column. A
        // value with only a date or only a time has one of the two at -1 and clears it as well.
        if (time.year == -1 || time.hour == -1)
            city.setNull(City::_GenerateDateTime);
        else
            city.setGenerateDateTime(time);
    });
}

std::shared_ptr<SRSCoordSys> CoreCityModel::getUserCS() const {
    std::shared_ptr<SRSCoordSys> stored = getProperty([](const City& city) {
        return city.isNull(City::_CoordSysWkt) ? std::shared_ptr<SRSCoordSys>()
                                               : SRSCoordSys::Create(city.getCoordSysWkt());
    });
    // The model's own system wins; when the column is null or its text gives no system, the
    // database's coordinate system is used instead.
    if (stored)
        return stored;
    return m_db ? m_db->GetCoordinateSystem() : nullptr;
}

// Null clears the column, so getUserCS goes back to the database's system.
void CoreCityModel::setUserCS(const std::shared_ptr<SRSCoordSys>& cs) {
    setProperty(City::_CoordSysWkt, [&](City& city) {
        if (cs)
            city.setCoordSysWkt(cs->GetWkt());
        else
            city.setNull(City::_CoordSysWkt);
    });
}

Unit CoreCityModel::getUnitSystem() const {
    return getProperty([](const City& city) {
        // Stored as the unit's number in decimal.
        int64_t value = -1;
        // A null column, a text that is not a number, a negative number and one above Undefined
        // all read as Undefined. Undefined is the upper bound here, so a unit numbered above it
        // would not be read back.
        if (city.isNull(City::_LengthUnit) ||
            !StringUtils::String2IntC(city.getLengthUnit(), value) || value < 0 ||
            value > Undefined)
            return Undefined;
        return static_cast<Unit>(value);
    });
}

// Undefined is written as its number too, not as null; getUnitSystem reads both alike.
void CoreCityModel::setUnitSystem(Unit unit) {
    setProperty(City::_LengthUnit, [&](City& city) {
        city.setLengthUnit(StringUtils::Int2String(static_cast<int>(unit)));
    });
}

SkyType CoreCityModel::getSkyType() const {
    return getProperty([](const City& city) { return static_cast<SkyType>(city.getSkyType()); });
}

void CoreCityModel::setSkyType(SkyType type) {
    setProperty(City::_SkyType, [&](City& city) { city.setSkyType(static_cast<int>(type)); });
}

bool CoreCityModel::getSkyTextureFileName(IEnumerate<const wchar_t*>& sink) const {
    return getProperty([&](const City& city) { return Text(sink, city, City::_SkyTexture); });
}

void CoreCityModel::setSkyTextureFileName(const wchar_t* fileName) {
    setProperty(City::_SkyTexture, [&](City& city) {
        if (fileName)
            city.setSkyTexture(fileName);
        else
            city.setNull(City::_SkyTexture);
    });
}

double CoreCityModel::getMaxTileSize() const {
    return getProperty([](const City& city) { return city.getMaxTileSize(); });
}

void CoreCityModel::setMaxTileSize(double size) {
    setProperty(City::_MaxTileSize, [&](City& city) { city.setMaxTileSize(size); });
}

// Adds the database file and all files below the data folder, hidden ones included. A negative
// file size counts as 0: files of 200 and 300 bytes beside an unreadable database give 500.
std::int64_t CoreCityModel::bytesOnDisk() const {
    FirstText uri, folder;
    getCityUri(uri);
    getCityDataFolder(folder);
    std::int64_t total = File::Size(uri.text());
    if (total < 0)
        total = 0;
    SumSizes sizes;
    // A model that is not opened has an empty folder text, and no search is started from an empty
    // path.
    if (!folder.text().empty())
        File::MatchingEntries(sizes, folder.text(), L"*.*",
                              File::MatchFullPath | File::MatchFiles | File::MatchRecursive |
                                  File::MatchHidden);
    return total + sizes.total();
}

// Null when the record does not exist, names no provider, or names one for which
// DataImportConfig::Create makes nothing. The GUID only selects the kind of configuration; its
// settings are read afterwards by id.
std::shared_ptr<DataImportConfig> CoreCityModel::getDataImportConfig(std::int64_t id) {
    DataSource record(m_db);
    if (!record.queryAndRead(id) || record.isNull(DataSource::DataProviderGUID))
        return nullptr;
    std::shared_ptr<DataImportConfig> config =
        DataImportConfig::Create(this, record.getStringValue(DataSource::DataProviderGUID));
    if (config)
        config->read(id);
    return config;
}

void CoreCityModel::getDataImportConfigs(
    IEnumerate<std::shared_ptr<DataImportConfig>>& sink) const {
    DataSource record(m_db);
    if (!record.querySequential(nullptr, nullptr, true))
        return;
    while (record.readNext()) {
        // Records without a provider, or with one that yields no configuration, are skipped, so
        // the sink never receives null.
        if (record.isNull(DataSource::DataProviderGUID))
            continue;
        std::shared_ptr<DataImportConfig> config =
            DataImportConfig::Create(this, record.getStringValue(DataSource::DataProviderGUID));
        if (!config)
            continue;
        config->read(record.getID());
        // The sink can stop early; leaving by break rather than return lets endQuery still run.
        if (!sink.Enumerate(config))
            break;
    }
    record.endQuery();
}

void CoreCityModel::signalDataSourceChange(std::int64_t, DataSourceChangeType) const {}

// setProperty calls this under m_mutex after a write that changed a record; this body does nothing
// with it.
void CoreCityModel::signalPropertyUpdate(const wchar_t*) {}

} // namespace api
} // namespace orv
