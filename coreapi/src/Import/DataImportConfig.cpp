/*
 * Holds the settings of one data source to import, stores them as a DataSource record, and runs or
 * undoes the import. Create picks the concrete configuration for a provider; import checks that
 * nothing is missing, lets the provider's importer run, then stamps the date and saves. That date
 * also fixes the target class until removeFeatures clears it. The GUID ties together the record,
 * the features in the model and the folder of side files. Passwords stay out of the record: save
 * masks them and keeps the full string in a process-wide cache, from which read restores it.
 */
#include "svcoreapi/Import/DataImportConfig.h"

#include "svcoreapi/Data/CoreCityModel.h"
#include "svcoreapi/Data/SelectionSet.h"
#include "svcoreapi/Data/TellyLogger.h"
#include "svcoreapi/Data/TellyWaypoint.h"
#include "svcoreapi/Import/DataImporter.h"
#include "svcoreapi/Import/FbxDataImportConfig.h"
#include "svcoreapi/Import/FdoDataImportConfig.h"
#include "svcoreapi/Import/LandXmlDataImportConfig.h"
#include "svcoreapi/Import/OrvicDataImportConfig.h"
#include "svcoreapi/Import/RasterDataImportConfig.h"

#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/files/File.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/PropertyBag.h"
#include "svcore/text/DateTime.h"
#include "svcore/text/StringUtils.h"
#include "svcore/text/Utf8.h"
#include "svdata/CityObject.h"
#include "svdata/DataSource.h"
#include "svdata/Database.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoConnectionString.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/DatabaseDef.h"

#include <cmath>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>

namespace orv {
namespace api {

namespace {

// The process-wide cache of connection passwords: the connection string with its passwords
// emptied, to the full string.
std::mutex g_passwordMutex;
// The map has no lock of its own: hold g_passwordMutex for as long as the returned reference or an
// iterator into it is in use.
std::map<std::wstring, std::wstring>& Passwords() {
    static std::map<std::wstring, std::wstring> passwords;
    return passwords;
}

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// The masker decides which keys hold passwords: a key whose value it hides.
bool IsPasswordKey(const std::wstring& key) {
    // The value must not be empty, or there would be nothing for the masker to hide and the two
    // texts could not differ.
    const std::wstring probe = key + L"=probe";
    return FdoConnectionString::Mask(probe.c_str()) != probe;
}

bool IsUserKey(const std::wstring& key) {
    const std::wstring k = Lower(key);
    return k == L"user" || k == L"username" || k == L"uid" || k == L"user id";
}

// What the masker puts in place of a password.
const std::wstring& Placeholder() {
    // Worked out once by masking a sample and reading the value back, so it follows the masker
    // without a second copy of its text here.
    static const std::wstring placeholder = [] {
        try {
            const FdoConnectionString::Pairs pairs =
                FdoConnectionString::Parse(FdoConnectionString::Mask(L"Password=probe").c_str());
            return pairs.empty() ? std::wstring() : pairs.front().second;
        } catch (FdoException* e) {
            const FdoCaught caught(e);
        }
        return std::wstring();
    }();
    return placeholder;
}

bool IsStoredPlaceholder(const std::wstring& value) {
    // Two spellings count as a stored placeholder: the one the masker writes and the sentinel that
    // DataSource defines.
    return value == Placeholder() || value == DataSource::CONNECTION_PASSWORD_SENTINEL;
}

bool Parse(const std::wstring& text, FdoConnectionString::Pairs& pairs) {
    try {
        // The assignment happens only once parsing has succeeded, so a text that throws leaves the
        // caller's pairs as they were.
        pairs = FdoConnectionString::Parse(text.c_str());
        return true;
    } catch (FdoException* e) {
        const FdoCaught caught(e);
    }
    return false;
}

// The cache key: the parsed pairs with the password values emptied (in a form that is only
// ever a map key); for a text that does not parse, its masked form.
// A GDAL data-source name (whole, or a key's value) is taken with its secrets emptied.
std::wstring CacheKey(const std::wstring& connection) {
    FdoConnectionString::Pairs pairs;
    if (FdoConnectionString::IsDataSourceName(connection.c_str()) || !Parse(connection, pairs))
        return FdoConnectionString::Mask(connection.c_str());
    std::wstring key;
    // Full and masked forms must give the same key, or read could not find what save stored.
    // "Server=a;Password=x" yields Server, a, Password and an empty value, whatever x is. The user
    // name stays in the key, so two users of one server have separate entries. The control
    // characters mark where a key and a value end, which keeps neighbouring texts from running
    // together.
    for (const auto& [k, v] : pairs) {
        key += k;
        key += L'\x1f';
        if (!IsPasswordKey(k))
            key += FdoConnectionString::MaskEmbedded(v.c_str(), L"");
        key += L'\x1e';
    }
    return key;
}

// Whether a GDAL data-source name (whole, or a key's value) carries a secret that is (or is
// not) the stored placeholder.
bool HasEmbeddedSecret(const std::wstring& name, bool placeholder) {
    if (!FdoConnectionString::IsDataSourceName(name.c_str()))
        return false;
    // One matching secret is enough, so a name holding both a real secret and a placeholder
    // answers true for either value of the flag.
    for (const std::wstring& secret : FdoConnectionString::Secrets(name.c_str()))
        if (IsStoredPlaceholder(secret) == placeholder)
            return true;
    return false;
}

// True when the string carries a password (not the stored placeholder).
bool HasPassword(const std::wstring& connection) {
    if (HasEmbeddedSecret(connection, false))
        return true;
    FdoConnectionString::Pairs pairs;
    if (!Parse(connection, pairs))
        return false;
    // An empty password value counts as no password, and so does a placeholder. Secrets nested
    // inside the value of some other key are looked for as well.
    for (const auto& [k, v] : pairs)
        if ((IsPasswordKey(k) && !v.empty() && !IsStoredPlaceholder(v)) ||
            HasEmbeddedSecret(v, false))
            return true;
    return false;
}

// Reads one stored triple through the given getter and replaces NaN, which marks a component
// without a value, one component at a time: (5, NaN, NaN) with a fallback of 0 becomes (5, 0, 0).
void Vector(const DataSource& ds, bool (DataSource::*get)(double[3]) const, Vec3d& out,
            double fallback) {
    double xyz[3];
    (ds.*get)(xyz);
    for (int i = 0; i < 3; ++i)
        out[i] = std::isnan(xyz[i]) ? fallback : xyz[i];
}

void Signal(const CoreCityModel* model, std::int64_t id, CoreCityModel::DataSourceChangeType type) {
    if (model)
        model->signalDataSourceChange(id, type);
}

} // namespace

// The type id is compared exactly, letter case included. An id that matches no provider gives
// null, which the caller has to check.
std::shared_ptr<DataImportConfig> DataImportConfig::Create(const CoreCityModel* model,
                                                           const std::wstring& typeId) {
    if (typeId == FdoDataImportConfig::PROVIDER_GUID)
        return std::make_shared<FdoDataImportConfig>(model);
    if (typeId == FbxDataImportConfig::PROVIDER_GUID)
        return std::make_shared<FbxDataImportConfig>(model);
    if (typeId == LandXmlDataImportConfig::PROVIDER_GUID)
        return std::make_shared<LandXmlDataImportConfig>(model);
    if (typeId == RasterDataImportConfig::PROVIDER_GUID)
        return std::make_shared<RasterDataImportConfig>(model);
    if (typeId == OrvicDataImportConfig::PROVIDER_GUID)
        return std::make_shared<OrvicDataImportConfig>(model);
    return nullptr;
}

// NaN in the position means "not placed yet" and is what missingForImport tests for; zero would
// pass as a real place. The GUID is drawn here, so a new configuration has its identity before it
// is first saved.
DataImportConfig::DataImportConfig(const CoreCityModel* model)
    : position(std::numeric_limits<double>::quiet_NaN()), offset(0.0), rotation(0.0), scaling(1.0),
      model(model), database(model ? model->Db().get() : nullptr), guid(StringUtils::CreateGUID()) {
}

// A copy keeps the GUID and the record id, so it stands for the same data source and the same
// features, not for a new one.
DataImportConfig::DataImportConfig(const DataImportConfig& other) = default;
DataImportConfig& DataImportConfig::operator=(const DataImportConfig& other) = default;
DataImportConfig::~DataImportConfig() = default;

const std::shared_ptr<SRSCoordSys>& DataImportConfig::srcCS() const {
    // The code is a plain field that can change without notice, so each call compares it with the
    // code the cached system was built from. A code that gives no system is remembered as null and
    // not tried again until the text changes. The returned reference is to the cache itself, so a
    // later call may change what it refers to.
    if (srcCSCode != m_srcCSCode) {
        m_srcCSCode = srcCSCode;
        m_srcCS = m_srcCSCode.empty() ? nullptr : SRSCoordSys::Create(m_srcCSCode);
    }
    return m_srcCS;
}

const std::shared_ptr<SRSCoordSys>& DataImportConfig::posCS() const {
    if (posCSCode != m_posCSCode) {
        m_posCSCode = posCSCode;
        m_posCS = m_posCSCode.empty() ? nullptr : SRSCoordSys::Create(m_posCSCode);
    }
    return m_posCS;
}

const wchar_t* DataImportConfig::getDateOfImport() const {
    return dateOfImport.empty() ? nullptr : dateOfImport.c_str();
}

void DataImportConfig::setupDefaults() {
    if (!targetClassName.empty())
        return;
    // Takes the first class offered and returns false to end the enumeration there.
    struct First : IEnumerate<const wchar_t*> {
        std::wstring* target;
        bool Enumerate(const wchar_t* const& name) override {
            *target = name ? name : L"";
            return false;
        }
    } first;
    first.target = &targetClassName;
    potentialTargetClasses(first);
}

void DataImportConfig::potentialTargetClasses(IEnumerate<const wchar_t*>& sink) const {
    // Once imported, the features sit in the target class and are later found by looking in that
    // class, so it is the only candidate offered. Clearing the date in removeFeatures opens the
    // choice again.
    if (getDateOfImport())
        sink.Enumerate(targetClassName.c_str());
    else
        potentialTargetClassesImpl(sink);
}

void DataImportConfig::classesByType(IEnumerate<const wchar_t*>& sink,
                                     const std::function<bool(int)>& accept) const {
    if (!database)
        return;
    const fdo::DatabaseDef& schema = database->Schema();
    // Classes are offered in schema order, chosen by their tag. A sink that returns false ends the
    // walk, which First and Find rely on.
    for (int i = 0; i < schema.Count(); ++i)
        if (accept(schema[i].Tag()) && !sink.Enumerate(schema[i].Name()))
            return;
}

bool DataImportConfig::isComplete() const {
    return missingForImport().empty();
}

// Returns the first thing that stands in the way of an import, or an empty text when the
// configuration is complete. The order matters: later checks use what earlier ones have
// established, such as a source coordinate system that exists.
std::wstring DataImportConfig::missingForImport() const {
    if (connectionString.empty())
        return L"no source is set";
    if (targetClassName.empty())
        return L"no target class is set";
    const std::shared_ptr<SRSCoordSys>& source = srcCS();
    if (!source)
        return srcCSCode.empty()
                   ? std::wstring(L"no source coordinate system is set")
                   : L"the source coordinate system '" + srcCSCode + L"' is not known";
    // A local system says nothing about where on earth the data lies, so the source then needs a
    // placement: a provider that allows one, a known real-world system for it, and a position.
    if (source->IsArbitrary()) {
        if (!(getGeoLocationCapabilities() & GeoPositionXY))
            return L"the source coordinate system '" + srcCSCode +
                   L"' is local and sources of this kind cannot be given a placement";
        const std::shared_ptr<SRSCoordSys>& placement = posCS();
        if (!placement)
            return posCSCode.empty()
                       ? L"the source coordinate system '" + srcCSCode +
                             L"' is local and no placement coordinate system is set"
                       : L"the placement coordinate system '" + posCSCode + L"' is not known";
        if (placement->IsArbitrary())
            return L"the placement coordinate system '" + posCSCode +
                   L"' is local; a placement needs a real-world one";
        // Only x and y are required. A position of (10, 20, NaN) passes, while (10, NaN, 0) does
        // not.
        if (std::isnan(position[0]) || std::isnan(position[1]))
            return L"the source coordinate system '" + srcCSCode +
                   L"' is local and no placement position is set";
    }
    struct Find : IEnumerate<const wchar_t*> {
        const std::wstring* name;
        bool found = false;
        bool Enumerate(const wchar_t* const& candidate) override {
            // The null test comes first because comparing a wstring with a null pointer is
            // undefined. Returning false on a match stops the search, so a later candidate cannot
            // reset the flag.
            found = candidate && *name == candidate;
            return !found;
        }
    } find;
    find.name = &targetClassName;
    // For a source already imported the only candidate is the target class itself, so this check
    // then passes without asking the provider.
    potentialTargetClasses(find);
    if (!find.found)
        return L"the target class '" + targetClassName + L"' cannot receive sources of this kind";
    return std::wstring();
}

bool DataImportConfig::hasBeenImported() const {
    return getDateOfImport() != nullptr;
}

std::wstring DataImportConfig::MaskedConnectionString(const std::wstring& connection) {
    return FdoConnectionString::Mask(connection.c_str());
}

bool DataImportConfig::IsCanonicalGuid(const std::wstring& text) {
    std::wstring body = text;
    // Braces are optional: 38 characters with both braces are cut down to the 36 between them. A
    // single brace leaves the length wrong and fails below.
    if (body.size() == 38 && body.front() == L'{' && body.back() == L'}')
        body = body.substr(1, 36);
    if (body.size() != 36)
        return false;
    for (size_t i = 0; i < body.size(); ++i) {
        // The dashes split the text into groups of 8, 4, 4, 4 and 12 digits, which makes 32 digits
        // and 4 dashes.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // The bound of 0x7f limits the digits to ASCII, whatever the current locale counts as a
        // hexadecimal digit.
        if (dash ? body[i] != L'-' : !std::iswxdigit(body[i]) || body[i] > 0x7f)
            return false;
    }
    return true;
}

// Writes the fields to the record, updating it when there is an id and inserting it when the id is
// 0. Although const, it sets the id after an insert and refreshes the resource paths. A failed
// insert is only logged and leaves the id at 0, so the next save tries to insert again.
void DataImportConfig::save() const {
    DataSource ds(database);
    ds.setGUID(guid);
    ds.setValue(DataSource::DataProviderGUID, providerGuid());
    ds.setValue(DataSource::DateOfImport, dateOfImport);
    ds.setValue(DataSource::Name, name);
    ds.setValue(DataSource::Description, description);
    // The record holds the masked form only; the full one stays in this run's cache.
    ds.setValue(DataSource::ConnectionString, MaskedConnectionString(connectionString));
    // Only a string with a real password enters the cache. A masked one has the same key and would
    // overwrite the full string that later reads depend on.
    if (HasPassword(connectionString)) {
        std::lock_guard<std::mutex> lock(g_passwordMutex);
        Passwords()[CacheKey(connectionString)] = connectionString;
    }
    ds.setValue(DataSource::TargetClassName, targetClassName);
    ds.setValue(DataSource::SourceCS, srcCSCode);
    ds.setValue(DataSource::PosCS, posCSCode);
    ds.setValue(DataSource::AnchorType, static_cast<int>(anchorType));
    const double p[3] = {position[0], position[1], position[2]};
    const double o[3] = {offset[0], offset[1], offset[2]};
    const double r[3] = {rotation[0], rotation[1], rotation[2]};
    const double s[3] = {scaling[0], scaling[1], scaling[2]};
    ds.setPosition(p);
    ds.setOffset(o);
    ds.setRotation(r);
    ds.setScaling(s);
    ds.setValue(DataSource::RenderPriority, renderPriority);
    ds.setValue(DataSource::Visibility, visible);
    ds.setValue(DataSource::Link, link);
    ds.setValue(DataSource::ToolTip, toolTip);
    PropertyBag bag;
    // Settings that only the provider's own configuration knows travel in one encoded text; read
    // hands them back through decode.
    encode(bag);
    ds.setValue(DataSource::Config, PropertyBag::Encode(bag));
    if (id != 0) {
        ds.update(id);
        Signal(model, id, CoreCityModel::Modified);
    } else {
        std::int64_t newId = 0;
        if (ds.insert(&newId)) {
            // The id is set before the signal, so that listeners are given the number of the new
            // record.
            id = newId;
            Signal(model, id, CoreCityModel::Added);
        } else {
            ORV_LOG_ERROR("the import configuration could not be stored: " << name);
        }
    }
    refreshResPath();
}

// A positive number selects the record to load; zero or less reloads the one this configuration
// already has.
void DataImportConfig::read(std::int64_t recordId) {
    if (recordId > 0)
        id = recordId;
    DataSource ds(database);
    ds.queryAndRead(id);
    guid = ds.getGUID();
    dateOfImport = ds.getStringValue(DataSource::DateOfImport);
    name = ds.getName();
    description = ds.getStringValue(DataSource::Description);
    connectionString = ds.getConnectionString();
    targetClassName = ds.getStringValue(DataSource::TargetClassName);
    srcCSCode = ds.getStringValue(DataSource::SourceCS);
    posCSCode = ds.getStringValue(DataSource::PosCS);
    anchorType = static_cast<AnchorType>(ds.getInt32Value(DataSource::AnchorType));
    Vector(ds, &DataSource::getPosition, position, std::numeric_limits<double>::quiet_NaN());
    Vector(ds, &DataSource::getOffset, offset, 0.0);
    Vector(ds, &DataSource::getRotation, rotation, 0.0);
    Vector(ds, &DataSource::getScaling, scaling, 1.0);
    const std::int64_t priority = ds.getInt64Value(DataSource::RenderPriority);
    // Zero counts as "not set" and the record id takes its place: record 7 without a priority gets
    // priority 7. The id must therefore be settled before this line.
    renderPriority = priority != 0 ? priority : id;
    // A record that holds no visibility value counts as visible.
    visible = ds.isNull(DataSource::Visibility) || ds.getBoolValue(DataSource::Visibility);
    link = ds.getLink();
    toolTip = ds.getToolTip();
    PropertyBag bag;
    PropertyBag::Decode(ds.getStringValue(DataSource::Config), bag);
    decode(bag);
    refreshResPath();
    // Comes after the connection string has been read, since the lookup key is built from it. The
    // record has only the masked form; if this process has saved the full one, it is put back
    // here.
    retrieveCachedConnectionCredentials();
}

void DataImportConfig::refreshResPath() const {
    if (!IsCanonicalGuid(guid)) {
        // The GUID comes from the stored record: a text that is no UUID ("../x", a path)
        // names no folder, so nothing is ever written or deleted for it.
        if (!guid.empty())
            ORV_LOG_ERROR(
                "the data source's GUID is no UUID; its side files are not used: " << guid);
        // With both paths empty, deleteSideFolder returns at its first test, so removing such a
        // source touches no folder.
        resourcePath.clear();
        absResourcePath.clear();
        return;
    }
    resourcePath = L"/Resources/" + guid + L"/";
    absResourcePath = database ? database->ResolveInternalResourcePath(resourcePath) : L"";
}

const wchar_t* DataImportConfig::getResourcePath() const {
    return resourcePath.c_str();
}

const wchar_t* DataImportConfig::getAbsResourcePath() const {
    return absResourcePath.c_str();
}

const wchar_t* DataImportConfig::detectCoordSysWktInSource() const {
    return nullptr;
}

bool DataImportConfig::isInsideFilesFolder(const std::wstring& folder) const {
    if (folder.empty() || !database)
        return false;
    namespace fs = std::filesystem;
    std::error_code ec;
    // Resolves links and ".." but, unlike canonical, accepts a path whose last parts do not exist
    // yet. The error code keeps a file system failure from throwing; it is checked below and
    // counts as "not inside".
    const fs::path root = fs::weakly_canonical(fs::path(W2A_SLOW(database->FilesPath())), ec);
    const fs::path target = ec ? fs::path() : fs::weakly_canonical(fs::path(W2A_SLOW(folder)), ec);
    // The files folder itself does not count as inside, otherwise deleting a side folder could
    // take the whole of it.
    if (ec || root.empty() || target == root)
        return false;
    // Component by component, after links are resolved: the folder lies under the root.
    auto r = root.begin(), t = target.begin();
    // Comparing whole components tells "/m/files2/a" from "/m/files", which a plain text prefix
    // would not. A trailing separator on the root shows up as an empty last component, and the
    // loop stops there.
    for (; r != root.end() && !r->empty(); ++r, ++t)
        if (t == target.end() || *r != *t)
            return false;
    return true;
}

bool DataImportConfig::deleteSideFolder(const std::wstring& folder) const {
    if (folder.empty() || !database)
        return false;
    // Checked again right before the deletion, because the path derives from a GUID that came out
    // of a stored record.
    if (!isInsideFilesFolder(folder)) {
        ORV_LOG_ERROR("a side folder outside the model's files folder is not deleted: " << folder);
        return false;
    }
    return File::DeleteFolder(folder, true);
}

// Runs the whole import and returns false as soon as a step fails. The result arguments may be
// null and are filled only after a successful run; they are overwritten, whereas removeFeatures
// adds to what they hold.
bool DataImportConfig::import(BBox<2, double>* affected, std::uint64_t* inserted,
                              std::uint64_t* updated, std::uint64_t* removed) {
    // Providers hand out configurations that still lack a setting; a script or API caller
    // must learn which.
    const std::wstring missing = missingForImport();
    if (!missing.empty()) {
        ORV_LOG_WARN("The data source '" << name << "' is not imported: " << missing << ".");
        return false;
    }
    // A configuration that was never stored is saved here, to have its record before the importer
    // is created.
    if (id <= 0)
        save();
    std::shared_ptr<DataImporter> importer = createImporter();
    if (!importer) {
        ORV_LOG_ERROR("no importer is available for sources of the kind " << sourceTypeName());
        return false;
    }
    if (!importer->execute())
        return false;
    if (affected)
        *affected = importer->affectedArea();
    if (inserted)
        *inserted = importer->inserted();
    if (updated)
        *updated = importer->updated();
    if (removed)
        *removed = importer->removed();
    // The old date is kept for logCIP, which reports the time since the last import. The new one
    // is set only after success, because a date marks the source as imported and fixes its target
    // class.
    const std::wstring previous = dateOfImport;
    dateOfImport = DateTime::Now();
    save();
    logCIP(*importer, previous);
    return true;
}

void DataImportConfig::logCIP(const DataImporter& importer, const std::wstring& previous) const {
    const BBox<2, double>& area = importer.affectedArea();
    std::wostringstream box;
    // The classic locale keeps the decimal point a point and leaves out digit grouping, so the
    // text does not depend on the user's language.
    box.imbue(std::locale::classic());
    if (area.isValid())
        box << L"{ " << area.minimum()[0] << L", " << area.minimum()[1] << L" - "
            << area.maximum()[0] << L", " << area.maximum()[1] << L" }";
    else
        box << L"{ invalid bbox }";
    auto state =
        std::make_shared<TellyState>(L"QTK.DataImported_State", L"QTK.ClassName", targetClassName);
    state->addAttribute(
        L"QTK.ClassType",
        static_cast<std::int64_t>(database ? database->GetClassType(targetClassName) : 0));
    state->addAttribute(L"QTK.SourceCoordSystem", srcCSCode);
    state->addAttribute(L"QTK.BBox", box.str());
    state->addAttribute(L"QTK.InsertedFeatureCount",
                        static_cast<std::int64_t>(importer.inserted()));
    state->addAttribute(L"QTK.UpdatedFeatureCount", static_cast<std::int64_t>(importer.updated()));
    state->addAttribute(L"QTK.RemovedFeatureCount", static_cast<std::int64_t>(importer.removed()));
    // A first import has no earlier date, so the attribute is left out rather than sent with a
    // made-up interval.
    if (!previous.empty()) {
        std::int64_t now = 0, before = 0;
        DateTime::ParseISO8601(dateOfImport.c_str(), now);
        DateTime::ParseISO8601(previous.c_str(), before);
        state->addAttribute(L"QTK.TimeSinceLastImport", now - before);
    }
    TellyWaypoint waypoint(L"QTK.DataImported");
    waypoint.addState(state);
    TellyLogger::WaypointReached(waypoint);
}

// Gives the area of the features this source has in the model, found by its GUID within the target
// class. An incomplete configuration gives a default box; srcExtent asks the source instead.
BBox<2, double> DataImportConfig::queryExtent() const {
    if (!isComplete())
        return BBox<2, double>();
    CityObject features(database, targetClassName);
    FdoPtr<FdoFilter> filter(CityObject::CreateFilterByDataSourceID(guid));
    return features.queryExtent(filter.p);
}

BBox<3, double> DataImportConfig::srcExtent() const {
    std::shared_ptr<DataImporter> importer = createImporter();
    if (!importer)
        return BBox<3, double>();
    BBox<3, double> box = importer->srcExtent();
    const std::shared_ptr<SRSCoordSys>& cs = srcCS();
    if (box.isValid() && cs) {
        // The importer reports the box in the source's own units, and both corners are multiplied
        // by the unit scale: with a scale of 0.3048, a corner at 1000 becomes 304.8. An invalid
        // box is left alone, as its corners mean nothing.
        const double scale = cs->GetUnitScale();
        box = BBox<3, double>(box.minimum() * scale, box.maximum() * scale);
    }
    return box;
}

void DataImportConfig::removeFeatures(BBox<2, double>* affected, std::uint64_t* removed) {
    if (id < 0)
        return;
    if (isComplete()) {
        CityObject features(database, targetClassName);
        FdoPtr<FdoFilter> filter(CityObject::CreateFilterByDataSourceID(guid));
        if (affected)
            affected->extend(features.queryExtent(filter.p));
        const std::int64_t count = features.remove(filter.p);
        // Only a positive count is added; a negative one cast to unsigned would turn into a huge
        // number.
        if (removed && count > 0)
            *removed += static_cast<std::uint64_t>(count);
    }
    // Cleared after the features are gone: while the date is set, isComplete accepts the stored
    // target class without asking the provider again. It is cleared for an incomplete
    // configuration too, so the source counts as not imported either way.
    dateOfImport.clear();
    save();
    // save has just recomputed the path from the GUID, so this deletes the folder that belongs to
    // the current one.
    deleteSideFolder(absResourcePath);
}

void DataImportConfig::remove(BBox<2, double>* affected, std::uint64_t* removed) {
    if (id < 0)
        return;
    // Must come before the record is deleted, because it saves the configuration and needs the
    // record for that. Listeners therefore see a stored source modified first and then removed.
    removeFeatures(affected, removed);
    DataSource ds(database);
    ds.remove(id);
    Signal(model, id, CoreCityModel::Removed);
}

void DataImportConfig::addFeaturesTo(SelectionSet* selection) {
    if (!selection || !database)
        return;
    const short cls = database->GetClassID(targetClassName);
    // A negative id means the database does not know the target class, so there is nothing to
    // select.
    if (cls < 0)
        return;
    FdoPtr<FdoFilter> filter(CityObject::CreateFilterByDataSourceID(guid));
    selection->combineFilter(FeatureSet::Add, filter.p, cls);
}

void DataImportConfig::retrieveCachedConnectionCredentials() const {
    const std::wstring key = CacheKey(connectionString);
    std::lock_guard<std::mutex> lock(g_passwordMutex);
    auto it = Passwords().find(key);
    // Without an entry the string stays as it is, placeholder included, which is how
    // needsConnectionCredentials notices that the user has to be asked.
    if (it != Passwords().end())
        connectionString = it->second;
}

bool DataImportConfig::needsConnectionCredentials(std::wstring& user) const {
    // The cache is tried first, so the user is asked only for a password this process does not
    // have yet.
    retrieveCachedConnectionCredentials();
    if (HasEmbeddedSecret(connectionString, true))
        return true;
    FdoConnectionString::Pairs pairs;
    if (!Parse(connectionString, pairs))
        return false;
    bool placeholder = false;
    const std::wstring* userName = nullptr;
    // Walks all pairs without stopping at the placeholder, since the user name may come after it.
    // The name is handed out only when a password is needed, as a suggestion for the prompt;
    // otherwise the argument is left untouched.
    for (const auto& [k, v] : pairs) {
        if ((IsPasswordKey(k) && IsStoredPlaceholder(v)) || HasEmbeddedSecret(v, true))
            placeholder = true;
        else if (IsUserKey(k))
            userName = &v;
    }
    if (!placeholder)
        return false;
    if (userName)
        user = *userName;
    return true;
}

bool DataImportConfig::setConnectionCredentials(const std::wstring&, const std::wstring&) {
    return true;
}

bool DataImportConfig::ReplaceCredentials(const std::wstring& connection, const wchar_t* user,
                                          const wchar_t* password, std::wstring& out) {
    // A GDAL data-source name takes the password where its placeholder stands; a character
    // that ends a value of its lists (or its user part) would change what it connects to.
    auto intoName = [&](const std::wstring& name) {
        // A null password, or a name without a placeholder, passes through unchanged, so a real
        // secret already in the name is kept if it is the only one.
        if (!password || !HasEmbeddedSecret(name, true))
            return name;
        // The function that hides secrets also fills them in: the password is given as the
        // replacement text, where CacheKey gives an empty one.
        return FdoConnectionString::MaskEmbedded(name.c_str(), password);
    };
    // The restriction applies only where the password would land inside a data-source name, be it
    // the whole string or the value of a key. An ordinary password key takes these characters,
    // apart from the double quote that Write refuses further down.
    if (password && std::wcspbrk(password, L" \t\r\n'\",;@")) {
        bool embedded = HasEmbeddedSecret(connection, true);
        FdoConnectionString::Pairs parsed;
        if (!embedded && Parse(connection, parsed))
            for (const auto& [k, v] : parsed)
                embedded = embedded || HasEmbeddedSecret(v, true);
        if (embedded) {
            ORV_LOG_ERROR("a password holding a blank, quote, ',', ';' or '@' cannot go into "
                          "the data-source name and is refused");
            return false;
        }
    }
    if (FdoConnectionString::IsDataSourceName(connection.c_str())) {
        out = intoName(connection);
        return true;
    }
    FdoConnectionString::Pairs pairs;
    if (!Parse(connection, pairs)) {
        ORV_LOG_ERROR("the connection string does not parse: "
                      << FdoConnectionString::Mask(connection.c_str()));
        return false;
    }
    // Null for user or password means "leave as it is": such a key falls through to the last
    // branch, which changes a value only where it is a data-source name with a placeholder.
    for (auto& [k, v] : pairs) {
        if (user && IsUserKey(k))
            v = user;
        else if (password && IsPasswordKey(k))
            v = password;
        else
            v = intoName(v);
    }
    // The grammar's own writer quotes what would end a value early; a double quote it cannot
    // carry at all.
    size_t refused = 0;
    if (!FdoConnectionString::Write(pairs, L";", out, &refused)) {
        // Only the key is logged, since the refused value may be the password itself. The output
        // is cleared so that no half-written string reaches the caller.
        ORV_LOG_ERROR(
            "a connection value holds a double quote and is refused: " << pairs[refused].first);
        out.clear();
        return false;
    }
    return true;
}

} // namespace api
} // namespace orv
