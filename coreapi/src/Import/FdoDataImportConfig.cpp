/*
 * Holds the settings for importing a feature class from an FDO source, and a variant that fills in
 * defaults for known source classes. The source is described by connection string, provider,
 * configuration string and class name; srcTable looks up its table definition from these four and
 * caches it for the schema queries. Property mappings pair a target attribute with a source
 * expression and unit, and getScript turns them into a script unless one was written by hand. File
 * paths are edited inside the connection string itself, and encode and decode carry the settings
 * through a property bag under matching keys.
 */
#include "svcoreapi/Import/FdoDataImportConfig.h"

#include "svcoreapi/Import/ContourDataImporter.h"
#include "svcoreapi/Import/DataImporter.h"
#include "svcoreapi/Import/FdoDataImporter.h"
#include "svcoreapi/Import/FdoToJsTranslator.h"
#include "svcoreapi/Import/OrvicDataImportConfig.h"
#include "svcoreapi/Import/OrvicDataImporter.h"

#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/PropertyBag.h"
#include "svcore/text/StringUtils.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/Terrain.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoIdentifier.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/ColumnDef.h"
#include "featuredb/CoordSys.h"
#include "featuredb/Database.h"
#include "featuredb/DatabaseDef.h"
#include "featuredb/DbPool.h"

#include <algorithm>

namespace orv {
namespace api {

namespace {

// A connection string counts as file-based if it begins with one of these two prefixes; the same
// setting further along the string is not recognised.
const wchar_t* const kFilePrefix = L"File=";
const wchar_t* const kFolderPrefix = L"DefaultFileLocation=";

// The pointer refers into the given string, so that string has to outlive the call it is passed
// to.
const wchar_t* OrNull(const std::wstring& text) {
    return text.empty() ? nullptr : text.c_str();
}

// Goes through FdoIdentifier so that a column name is written the way FDO expressions expect an
// identifier.
std::wstring IdentifierText(const std::wstring& name) {
    FdoPtr<FdoIdentifier> id(FdoIdentifier::Create(name.c_str()));
    return id->ToString();
}

// Target attributes of the model-package defaults, by the names of our city-data layer.
const wchar_t* const kConnectorWidth = PipeConnector::_Diameter;
const wchar_t* const kConnectorHeight = PipeConnector::_Depth;
const wchar_t* const kConnectorOrientation = L"_Orientation";
const wchar_t* const kPipeWidth = Pipeline::_Diameter;
const wchar_t* const kPipeHeight = L"_OuterHeight";

// International and US survey feet both become Feet. Without a coordinate system, or with a unit
// not listed here, the result is Undefined.
Unit LengthUnitOf(const std::shared_ptr<SRSCoordSys>& cs) {
    if (!cs)
        return Undefined;
    switch (cs->GetUnitCode()) {
    case SRSCoordSys::Meter:
        return Meters;
    case SRSCoordSys::Foot:
    case SRSCoordSys::USSurveyFoot:
        return Feet;
    case SRSCoordSys::Inch:
        return Inches;
    case SRSCoordSys::Centimeter:
        return Centimeters;
    case SRSCoordSys::Kilometer:
        return Kilometers;
    case SRSCoordSys::Yard:
        return Yards;
    case SRSCoordSys::Mile:
        return Miles;
    case SRSCoordSys::Millimeter:
        return Millimeters;
    default:
        return Undefined;
    }
}

} // namespace

FdoDataImportConfig::SrcExpr::SrcExpr() : unit(Undefined) {}

// The unit goes last as a number: expression NAME with a unit of value 3 becomes "NAME;3".
std::wstring FdoDataImportConfig::SrcExpr::encode() const {
    return expression + L";" + std::to_wstring(static_cast<int>(unit));
}

void FdoDataImportConfig::SrcExpr::decode(const std::wstring& text) {
    // Searching from the right lets the expression contain semicolons itself: "a;b;3" splits into
    // "a;b" and "3". Text without any semicolon is taken as a bare expression and leaves the unit
    // as it was.
    const std::wstring::size_type split = text.rfind(L';');
    if (split == std::wstring::npos) {
        expression = text;
        return;
    }
    expression = text.substr(0, split);
    std::int64_t value = Undefined;
    if (!StringUtils::String2IntC(text.substr(split + 1), value))
        value = Undefined;
    // The clamp keeps the cast within the enum's range: -5 becomes 0, and a number above Undefined
    // becomes Undefined, the same as text that is not a number.
    unit = static_cast<Unit>(std::clamp<std::int64_t>(value, 0, Undefined));
}

void FdoDataImportConfig::SrcExpr::setAttribute(const std::wstring& attribute) {
    expression = IdentifierText(attribute);
}

FdoDataImportConfig::FdoDataImportConfig(const CoreCityModel* model) : DataImportConfig(model) {}
FdoDataImportConfig::FdoDataImportConfig(const FdoDataImportConfig& other) = default;
FdoDataImportConfig& FdoDataImportConfig::operator=(const FdoDataImportConfig& other) = default;
FdoDataImportConfig::~FdoDataImportConfig() = default;

// Opening can throw an FdoException pointer, which the callers here catch. A connection obtained
// this way has to go back through ReleaseConnection.
fdo::Database* FdoDataImportConfig::srcDb() const {
    return fdo::DbPool::GetConnection(connectionString.c_str(), OrNull(sourceFdoProviderName),
                                      OrNull(sourceFdoConfigString), true);
}

// The result is never null; a source that cannot be opened or lacks the class gives an empty
// definition. The pointer refers to the cached member, so a later call with changed settings
// overwrites what it points to.
const fdo::TableDef* FdoDataImportConfig::srcTable() const {
    if (m_cachedConnection == connectionString && m_cachedProvider == sourceFdoProviderName &&
        m_cachedConfig == sourceFdoConfigString && m_cachedClass == sourceFdoFeatureClassName)
        return &m_cachedTable;
    // The key is cleared before the lookup, so an attempt that fails halfway cannot leave the old
    // key beside an emptied table.
    m_cachedConnection.clear();
    m_cachedProvider.clear();
    m_cachedConfig.clear();
    m_cachedClass.clear();
    m_cachedTable = fdo::TableDef();
    fdo::Database* db = nullptr;
    try {
        db = srcDb();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        ORV_LOG_ERROR("the source cannot be opened: " << caught.Message());
    }
    if (!db)
        return &m_cachedTable;
    if (const fdo::DatabaseDef* schema = db->Def()) {
        const int index = schema->IndexOf(sourceFdoFeatureClassName.c_str());
        if (index >= 0) {
            m_cachedTable = (*schema)[index];
            // The key is stored once the class has been found. After a failure it stays empty, so
            // a later call for a named class tries the source again.
            m_cachedConnection = connectionString;
            m_cachedProvider = sourceFdoProviderName;
            m_cachedConfig = sourceFdoConfigString;
            m_cachedClass = sourceFdoFeatureClassName;
        }
    }
    // Also reached when the class was not found, so the connection goes back to the pool either
    // way.
    fdo::DbPool::ReleaseConnection(db, false);
    return &m_cachedTable;
}

// Returns false if the script is the hand-written one, which wins over the mappings, and true if
// it is generated. Without a database or a translator the result is still true, with an empty
// script.
bool FdoDataImportConfig::getScript(std::wstring& script) const {
    if (!propertyMappingJavaScript.empty()) {
        script = propertyMappingJavaScript;
        return false;
    }
    script.clear();
    if (!database)
        return true;
    std::unique_ptr<FdoToJsTranslator> translator =
        FdoToJsTranslator::Create(database->GetSchemaInfo(), *srcTable(), targetClassName);
    if (!translator) {
        ORV_LOG_ERROR("no mapping-script translator is installed");
        return true;
    }
    // Each mapping passes its unit along with the expression, so the translator knows what the
    // source value is measured in.
    for (const auto& [target, source] : propertyMappings)
        translator->AddMapping(target, source.expression, source.unit);
    script = translator->GetResult();
    return true;
}

bool FdoDataImportConfig::isComplete() const {
    return missingForImport().empty();
}

// Reports one gap at a time: the base class's checks come first, then the feature class, then the
// provider. An empty text means complete, which is what isComplete tests.
std::wstring FdoDataImportConfig::missingForImport() const {
    std::wstring missing = DataImportConfig::missingForImport();
    if (missing.empty() && sourceFdoFeatureClassName.empty())
        missing = L"no source feature class is set";
    if (missing.empty() && sourceFdoProviderName.empty())
        missing = L"no source FDO provider is set";
    return missing;
}

// A failed lookup shows up here as a table without columns, so this may open the source if the
// definition is not cached yet.
bool FdoDataImportConfig::sourceAvailable() const {
    return srcTable()->ColumnCount() > 0;
}

// The text belongs to the cached table definition, so it should be used or copied before the
// source settings change.
const wchar_t* FdoDataImportConfig::detectCoordSysWktInSource() const {
    const fdo::TableDef* table = srcTable();
    if (!table->HasGeom() || !table->Geom().SRS())
        return nullptr;
    return table->Geom().SRS()->Wkt();
}

bool FdoDataImportConfig::isFileBased() const {
    return StringUtils::StartsWith(connectionString, kFilePrefix) ||
           StringUtils::StartsWith(connectionString, kFolderPrefix);
}

// Gives the index of the path's first character, past an opening quote if there is one. For
// File="a.shp" the prefix takes 5 characters and the quote sits at index 5, so the result is 6;
// for File=a.shp it is 5. Other connection strings give npos.
std::wstring::size_type FdoDataImportConfig::pathStart() const {
    std::wstring::size_type start;
    if (StringUtils::StartsWith(connectionString, kFilePrefix))
        start = std::char_traits<wchar_t>::length(kFilePrefix);
    else if (StringUtils::StartsWith(connectionString, kFolderPrefix))
        start = std::char_traits<wchar_t>::length(kFolderPrefix);
    else
        return std::wstring::npos;
    return start < connectionString.size() && connectionString[start] == L'"' ? start + 1 : start;
}

// The path ends at the closing quote if it was opened by one, otherwise at the next semicolon or
// the end of the string: File=a.shp;X=1 gives a.shp. The pointer handed to the sink refers to a
// local string and is valid during that call alone.
void FdoDataImportConfig::getSourceFiles(IEnumerate<const wchar_t*>& sink) const {
    const std::wstring::size_type start = pathStart();
    if (start == std::wstring::npos)
        return;
    const bool quoted = start > 0 && connectionString[start - 1] == L'"';
    std::wstring::size_type end = connectionString.find(quoted ? L'"' : L';', start);
    if (end == std::wstring::npos)
        end = connectionString.size();
    const std::wstring path = connectionString.substr(start, end - start);
    sink.Enumerate(path.c_str());
}

// Takes the first path from the enumeration and leaves the rest unread. An empty enumeration or a
// connection string that is not file-based changes nothing.
void FdoDataImportConfig::setSourceFiles(IEnumeration<std::wstring>& files) {
    std::wstring path;
    const std::wstring::size_type start = pathStart();
    if (!files.Next(path) || start == std::wstring::npos)
        return;
    const bool quoted = start > 0 && connectionString[start - 1] == L'"';
    // The path goes between the quotes (or up to the next ";"): a quote, or a ";" outside
    // quotes, would end it early and put the rest of the path into the connection string.
    if (path.find(L'"') != std::wstring::npos ||
        (!quoted && path.find(L';') != std::wstring::npos)) {
        ORV_LOG_ERROR("a source path that cannot go into a connection string is refused: " << path);
        return;
    }
    std::wstring::size_type end = connectionString.find(quoted ? L'"' : L';', start);
    if (end == std::wstring::npos)
        end = connectionString.size();
    // Replaces just the path, so quotes and later settings stay in place: File="a.shp";X=1 with
    // b.shp becomes File="b.shp";X=1.
    connectionString.replace(start, end - start, path);
    // For SHP sources the class name is read again from the new file, taking its first class. If
    // the file does not open or has no class, the earlier name stays.
    if (sourceFdoProviderName != L"OSGeo.SHP")
        return;
    fdo::Database* db = nullptr;
    try {
        db = srcDb();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
    }
    if (!db)
        return;
    if (db->Def() && db->Def()->Count() > 0)
        sourceFdoFeatureClassName = (*db->Def())[0].Name();
    fdo::DbPool::ReleaseConnection(db, false);
}

// The credentials are tried on a copy of the connection string, and the configuration takes them
// over once the source has opened with them. On failure it keeps its former string.
bool FdoDataImportConfig::setConnectionCredentials(const std::wstring& user,
                                                   const std::wstring& password) {
    std::wstring candidate;
    if (!ReplaceCredentials(connectionString, user.c_str(), password.c_str(), candidate))
        return false;
    fdo::Database* db = nullptr;
    try {
        db = fdo::DbPool::GetConnection(candidate.c_str(), OrNull(sourceFdoProviderName),
                                        OrNull(sourceFdoConfigString), true);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        std::wstring message = caught.Message();
        // The provider's message may repeat the connection string, so the password is masked
        // before logging. The empty check is needed because an empty search text has nothing to
        // mask.
        if (!password.empty())
            message = StringUtils::Replace(message, password, L"*****");
        ORV_LOG_ERROR(message);
        return false;
    }
    if (!db)
        return false;
    connectionString = candidate;
    fdo::DbPool::ReleaseConnection(db, false);
    return true;
}

bool FdoDataImportConfig::isContourData() const {
    return targetClassName == TerrainSurface::ClassName();
}

// Offers the classes whose tag is 102 or above 200, so a tag of exactly 200 is left out.
void FdoDataImportConfig::potentialTargetClassesImpl(IEnumerate<const wchar_t*>& sink) const {
    classesByType(sink, [](int tag) { return tag == 102 || tag > 200; });
}

std::shared_ptr<DataImporter> FdoDataImportConfig::createImporter() const {
    // Contour lines become one terrain surface rather than one feature per line.
    if (isContourData())
        return std::make_shared<ContourDataImporter>(const_cast<FdoDataImportConfig*>(this));
    // The importer runs on this configuration and reads its settings as they are.
    return std::make_shared<FdoDataImporter>(const_cast<FdoDataImportConfig*>(this));
}

// The keys must stay the same as those decode reads, and the mappings are stored as text in the
// form SrcExpr::encode gives.
void FdoDataImportConfig::encode(PropertyBag& bag) const {
    PropertyBag::Map mappings;
    for (const auto& [target, source] : propertyMappings)
        mappings[target] = source.encode();
    bag.SetValue(L"propertyMappings", mappings);
    bag.SetValue(L"sourceFdoProviderName", sourceFdoProviderName);
    bag.SetValue(L"sourceFdoConfigString", sourceFdoConfigString);
    bag.SetValue(L"sourceFdoFeatureClassName", sourceFdoFeatureClassName);
    bag.SetValue(L"propertyMappingJavaScript", propertyMappingJavaScript);
    bag.SetValue(L"sourceFdoFilterExpression", sourceFdoFilterExpression);
    bag.SetValue(L"sourceGeometryZFdoExpression", sourceGeometryZFdoExpression);
    bag.SetValue(L"zHandling", static_cast<int>(zHandling));
    bag.SetValue(L"closedLinesToPolygons", closedLinesToPolygons);
}

// The mappings, the provider, the configuration string and the class name must be in the bag, or
// decoding fails; the remaining settings are optional. Decoded mappings are added to those already
// held, replacing entries for the same target attribute.
bool FdoDataImportConfig::decode(const PropertyBag& bag) {
    PropertyBag::Map mappings;
    if (!bag.GetValue(L"propertyMappings", mappings))
        return false;
    for (const auto& [target, text] : mappings) {
        SrcExpr source;
        source.decode(text);
        propertyMappings[target] = source;
    }
    if (!bag.GetValue(L"sourceFdoProviderName", sourceFdoProviderName) ||
        !bag.GetValue(L"sourceFdoConfigString", sourceFdoConfigString) ||
        !bag.GetValue(L"sourceFdoFeatureClassName", sourceFdoFeatureClassName))
        return false;
    bag.GetValue(L"propertyMappingJavaScript", propertyMappingJavaScript);
    bag.GetValue(L"sourceFdoFilterExpression", sourceFdoFilterExpression);
    bag.GetValue(L"sourceGeometryZFdoExpression", sourceGeometryZFdoExpression);
    // Read through a local int because zHandling is assigned separately; it keeps its present
    // value if the bag has none.
    int z = zHandling;
    if (bag.GetValue(L"zHandling", z))
        zHandling = z;
    bag.GetValue(L"closedLinesToPolygons", closedLinesToPolygons);
    return true;
}

OrvicDataImportConfig::OrvicDataImportConfig(const CoreCityModel* model)
    : FdoDataImportConfig(model) {}

// Runs the base defaults first, then lays the mappings for the known source class over them.
// Without a database, or with a target class the schema lacks, no mapping is added.
void OrvicDataImportConfig::setupDefaults() {
    FdoDataImportConfig::setupDefaults();
    // Mappings go only onto attributes the target class has.
    const fdo::TableDef* target = database ? database->Schema()[targetClassName.c_str()] : nullptr;
    auto map = [&](const wchar_t* attribute, const std::wstring& expression, bool identifier,
                   const Unit* unit) {
        if (!target || target->IndexOf(attribute) < 0)
            return;
        // An entry already present for the attribute is reused: its expression is replaced, while
        // its unit changes only if the caller gives one. Column names go through setAttribute;
        // composed expressions are stored as written.
        SrcExpr& entry = propertyMappings[attribute];
        if (identifier)
            entry.setAttribute(expression);
        else
            entry.expression = expression;
        if (unit)
            entry.unit = *unit;
    };
    map(DatabaseObject::_Name, L"NAME", true, nullptr);
    map(DatabaseObject::_Description, L"DESCRIPTION", true, nullptr);
    map(CityObject::_ExternalID, L"EXTERNAL_ID", true, nullptr);
    // Lengths in the source are taken to be in the unit of its coordinate system, so this unit
    // goes with the size and offset mappings below.
    const Unit unit = LengthUnitOf(srcCS());
    if (sourceFdoFeatureClassName == L"CORRIDORS") {
        struct First : IEnumerate<const wchar_t*> {
            std::wstring* target;
            bool Enumerate(const wchar_t* const& name) override {
                *target = name;
                // Returning false asks the enumeration to stop, so the first class with the tag is
                // taken. If none matches, targetClassName keeps its value.
                return false;
            }
        } first;
        first.target = &targetClassName;
        classesByType(first, [](int tag) { return tag == 205; });
    } else if (sourceFdoFeatureClassName == L"STRUCTURES") {
        map(kConnectorWidth, L"DIAMETER_OR_WIDTH", true, &unit);
        // The height uses LENGTH where the condition holds and falls back to DIAMETER_OR_WIDTH
        // otherwise, so a structure described by a single size gets that size for width and height
        // alike.
        map(kConnectorHeight,
            L"IF(" + IdentifierText(L"LENGTH") + L", " + IdentifierText(L"LENGTH") + L", " +
                IdentifierText(L"DIAMETER_OR_WIDTH") + L")",
            false, &unit);
        // The sign is turned round, so a HEIGHT of 3 becomes an elevation offset of -3.
        map(CityObject::_ElevationOffset, IdentifierText(L"HEIGHT") + L" * -1", false, &unit);
        map(kConnectorOrientation, L"ROTATION", false, nullptr);
        // The connector type depends on whether HEIGHT counts as true: 0 if it does, 1 if not. It
        // is a code and not a length, so no unit is passed.
        map(PipeConnector::_ConnectorType, L"IF(" + IdentifierText(L"HEIGHT") + L", 0, 1)", false,
            nullptr);
    } else if (sourceFdoFeatureClassName == L"PIPELINES") {
        map(kPipeWidth, L"OUTER_DIAMETER_OR_WIDTH", true, &unit);
        map(kPipeHeight, L"OUTER_HEIGHT", true, &unit);
    }
}

// Narrows the choice by the source class name, which must match exactly, including case. A name
// not listed here offers no target class at all.
void OrvicDataImportConfig::potentialTargetClassesImpl(IEnumerate<const wchar_t*>& sink) const {
    const std::wstring& source = sourceFdoFeatureClassName;
    if (source == L"CORRIDORS")
        classesByType(sink, [](int tag) { return tag == 205 || tag == 206; });
    else if (source == L"STRUCTURES")
        classesByType(sink, [](int tag) { return tag == 210; });
    else if (source == L"PIPELINES")
        classesByType(sink, [](int tag) { return tag == 209; });
    else if (source == L"SURFACES")
        classesByType(sink, [](int tag) { return tag == 102; });
}

std::shared_ptr<DataImporter> OrvicDataImportConfig::createImporter() const {
    // The importer runs on this configuration and reads its settings as they are.
    return std::make_shared<OrvicDataImporter>(const_cast<OrvicDataImportConfig*>(this));
}

} // namespace api
} // namespace orv
