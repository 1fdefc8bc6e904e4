/*
 * Lets scripts configure, run and undo data imports by wrapping a shared native import
 * configuration. Wrap picks the wrapper class from the provider id of the native object; from then
 * on the getters and setters work on that object directly, so no separate step is needed to apply
 * a change. Saving, reading, importing and removing run through GuardedCall with the script
 * engine. Import, Remove and RemoveFeatures collect an extent and counts in local variables and
 * hand them to Result, which builds the object the script receives.
 */
#include "svscript/Import/DataImportConfig.h"

#include <cmath>
#include <cstdint>
#include <cwchar>
#include <limits>

#include "NativeGuard.h"
#include "TileCacheJobs.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcoreapi/Data/SelectionSet.h"
#include "svcoreapi/Import/DataImportConfig.h"
#include "svcoreapi/Import/FbxDataImportConfig.h"
#include "svcoreapi/Import/FdoDataImportConfig.h"
#include "svcoreapi/Import/LandXmlDataImportConfig.h"
#include "svcoreapi/Import/OrvicDataImportConfig.h"
#include "svcoreapi/Import/RasterDataImportConfig.h"
#include "svscript/Import/FbxImportConfig.h"
#include "svscript/Import/FdoImportConfig.h"
#include "svscript/Import/LandXMLImportConfig.h"
#include "svscript/Import/OrvicImportConfig.h"
#include "svscript/Import/RasterImportConfig.h"

namespace velm {
namespace js {

namespace {

// The comparison is exact, including case. A configuration without a provider id matches no kind.
bool IsOfKind(const orv::api::DataImportConfig& config, const wchar_t* typeId) {
    const wchar_t* guid = config.providerGuid();
    return guid && std::wcscmp(guid, typeId) == 0;
}

// Gives an empty pointer when the object's class does not fit, even if its id did. A successful
// cast shares ownership with the pointer passed in.
template <class Native>
std::shared_ptr<Native> AsKind(const std::shared_ptr<orv::api::DataImportConfig>& config) {
    return std::dynamic_pointer_cast<Native>(config);
}

// Minimum +infinity, maximum -infinity.
BBox2d::Value EmptyBox() {
    return BBox2d::Value();
}

} // namespace

// The methods dereference the pointer without asking, so config must not be null; Wrap turns null
// away before it gets here.
DataImportConfig::DataImportConfig(const std::shared_ptr<orv::api::DataImportConfig>& config)
    : m_config(config) {}

DataImportConfig::~DataImportConfig() = default;

// Returns a new wrapper on each call, so two calls for one configuration give two wrappers over
// the same native object, and a setting changed through one is seen through the other. The result
// is null for a null configuration, for an unknown provider id, and when the id matches but the
// cast to that kind fails.
DataImportConfig*
DataImportConfig::Wrap(const std::shared_ptr<orv::api::DataImportConfig>& config) {
    if (!config)
        return nullptr;
    // In this order: the model-package kind is a vector kind too, and is told apart by its id.
    if (IsOfKind(*config, orv::api::FdoDataImportConfig::PROVIDER_GUID)) {
        if (auto c = AsKind<orv::api::FdoDataImportConfig>(config))
            return new FdoImportConfig(c);
    } else if (IsOfKind(*config, orv::api::FbxDataImportConfig::PROVIDER_GUID)) {
        if (auto c = AsKind<orv::api::FbxDataImportConfig>(config))
            return new FbxImportConfig(c);
    } else if (IsOfKind(*config, orv::api::LandXmlDataImportConfig::PROVIDER_GUID)) {
        if (auto c = AsKind<orv::api::LandXmlDataImportConfig>(config))
            return new LandXMLImportConfig(c);
    } else if (IsOfKind(*config, orv::api::RasterDataImportConfig::PROVIDER_GUID)) {
        if (auto c = AsKind<orv::api::RasterDataImportConfig>(config))
            return new RasterImportConfig(c);
    } else if (IsOfKind(*config, orv::api::OrvicDataImportConfig::PROVIDER_GUID)) {
        if (auto c = AsKind<orv::api::OrvicDataImportConfig>(config))
            return new OrvicImportConfig(c);
    }
    return nullptr;
}

QString DataImportConfig::GetName() const {
    return QString::fromStdWString(m_config->name);
}

void DataImportConfig::SetName(const QString& name) {
    m_config->name = name.toStdWString();
}

QString DataImportConfig::GetDescription() const {
    return QString::fromStdWString(m_config->description);
}

void DataImportConfig::SetDescription(const QString& description) {
    m_config->description = description.toStdWString();
}

QString DataImportConfig::GetConnectionString() const {
    return QString::fromStdWString(m_config->connectionString);
}

void DataImportConfig::SetConnectionString(const QString& connection) {
    m_config->connectionString = connection.toStdWString();
}

QString DataImportConfig::GetTargetClassName() const {
    return QString::fromStdWString(m_config->targetClassName);
}

void DataImportConfig::SetTargetClassName(const QString& name) {
    m_config->targetClassName = name.toStdWString();
}

Vec3d* DataImportConfig::GetPosition() const {
    return new Vec3d(m_config->position);
}

// A null vector leaves the stored position as it was; the setters of offset, rotation and scaling
// keep the same rule.
void DataImportConfig::SetPosition(Vec3d* position) {
    if (position)
        m_config->position = position->value();
}

Vec3d* DataImportConfig::GetOffset() const {
    return new Vec3d(m_config->offset);
}

void DataImportConfig::SetOffset(Vec3d* offset) {
    if (offset)
        m_config->offset = offset->value();
}

Vec3d* DataImportConfig::GetRotation() const {
    return new Vec3d(m_config->rotation);
}

void DataImportConfig::SetRotation(Vec3d* rotation) {
    if (rotation)
        m_config->rotation = rotation->value();
}

Vec3d* DataImportConfig::GetScaling() const {
    return new Vec3d(m_config->scaling);
}

void DataImportConfig::SetScaling(Vec3d* scaling) {
    if (scaling)
        m_config->scaling = scaling->value();
}

// A double holds whole numbers exactly only up to 2^53, so a larger priority can come back
// rounded: 9007199254740993 reads as 9007199254740992.
double DataImportConfig::GetRenderPrio() const {
    return static_cast<double>(m_config->renderPriority);
}

void DataImportConfig::SetRenderPrio(double priority) {
    // A number the integer cannot hold must not reach the conversion: NaN is 0, the rest is
    // held at the integer's ends.
    std::int64_t value = 0;
    // The literal rounds up to 2^63 as a double, one more than the integer can hold, so the test
    // has to include equality. NaN fails both range tests and also priority == priority, which
    // leaves the 0 from above. Fractions are cut towards zero: 2.9 becomes 2 and -2.9 becomes -2.
    if (priority >= 9223372036854775807.0)
        value = std::numeric_limits<std::int64_t>::max();
    else if (priority <= -9223372036854775808.0)
        value = std::numeric_limits<std::int64_t>::min();
    else if (priority == priority)
        value = static_cast<std::int64_t>(std::trunc(priority));
    m_config->renderPriority = value;
}

bool DataImportConfig::GetIsVisible() const {
    return m_config->visible;
}

void DataImportConfig::SetIsVisible(bool visible) {
    m_config->visible = visible;
}

QString DataImportConfig::GetSourceCoordSys() const {
    return QString::fromStdWString(m_config->srcCSCode);
}

void DataImportConfig::SetSourceCoordSys(const QString& coordSys) {
    StoreCoordSys(m_config->srcCSCode, coordSys, QStringLiteral("SetSourceCoordSys"));
}

QString DataImportConfig::GetPosCoordSys() const {
    return QString::fromStdWString(m_config->posCSCode);
}

void DataImportConfig::SetPosCoordSys(const QString& coordSys) {
    StoreCoordSys(m_config->posCSCode, coordSys, QStringLiteral("SetPosCoordSys"));
}

// Shared by both coordinate system setters; the setter's name only goes into the error text. What
// is stored is the WKT of the system created, not the text passed in, so the getter may return
// something longer than the script wrote. When no system can be created, a script error is raised
// and the field keeps its old value.
void DataImportConfig::StoreCoordSys(std::wstring& field, const QString& coordSys,
                                     const QString& setter) {
    const std::shared_ptr<orv::SRSCoordSys> cs = orv::SRSCoordSys::Create(coordSys.toStdWString());
    if (!cs) {
        ThrowError(setter + QStringLiteral("(): Unable to create a coordinate system"));
        return;
    }
    field = cs->GetWkt();
}

QString DataImportConfig::GetProviderGuid() const {
    const wchar_t* guid = m_config->providerGuid();
    return guid ? QString::fromWCharArray(guid) : QString();
}

// A missing date, or a text that is not in ISO format, gives an invalid QDateTime, so callers have
// to test isValid().
QDateTime DataImportConfig::GetDateOfImport() const {
    const wchar_t* date = m_config->getDateOfImport();
    if (!date)
        return QDateTime();
    return QDateTime::fromString(QString::fromWCharArray(date), Qt::ISODate);
}

bool DataImportConfig::GetIsComplete() const {
    return m_config->isComplete();
}

bool DataImportConfig::GetHasBeenImported() const {
    return m_config->hasBeenImported();
}

Int64 DataImportConfig::GetID() const {
    return m_config->id;
}

// The lambda returns true only to give GuardedCall a value of the same type as its false; the
// result is not used here. Read, Remove, RemoveFeatures and AddFeaturesTo do the same.
void DataImportConfig::Save() {
    GuardedCall(engine(), false, [&] {
        m_config->save();
        return true;
    });
}

void DataImportConfig::Read(Int64 id) {
    GuardedCall(engine(), false, [&] {
        m_config->read(id.value());
        return true;
    });
}

void DataImportConfig::SetupDefaults() {
    m_config->setupDefaults();
}

// Returns undefined when the import does not succeed, which a script can tell apart from a
// successful import that changed nothing: that one returns an object with three zero counts.
QScriptValue DataImportConfig::Import() {
    BBox2d::Value extent = EmptyBox();
    std::uint64_t inserted = 0, updated = 0, removed = 0;
    const bool imported = GuardedCall(
        engine(), false, [&] { return m_config->import(&extent, &inserted, &updated, &removed); });
    if (!imported)
        return QScriptValue(QScriptValue::UndefinedValue);
    // Tiles are generated anew only if features changed, and only for the affected extent. With
    // counts 0, 3 and 0 a job is started; with 0, 0 and 0 there is nothing to refresh.
    if (inserted || updated || removed)
        TileCacheJobs::GenerateImported(m_config->cityModel(), m_config->targetClassName, extent,
                                        QObject::tr("Generating model"));
    return Result(extent, static_cast<double>(inserted), static_cast<double>(updated),
                  static_cast<double>(removed));
}

// The empty box is the fallback for GuardedCall, so the caller gets a BBox2d object and not null.
BBox2d* DataImportConfig::QueryExtent() const {
    return new BBox2d(GuardedCall(engine(), EmptyBox(), [&] { return m_config->queryExtent(); }));
}

// Starts no tile job, unlike Import; the script learns the affected area from AffectedExtent. The
// inserted and updated counts are 0 by definition.
QScriptValue DataImportConfig::Remove() {
    BBox2d::Value extent = EmptyBox();
    std::uint64_t removed = 0;
    GuardedCall(engine(), false, [&] {
        m_config->remove(&extent, &removed);
        return true;
    });
    // The record is gone: kept, its id would make the next Save update a record that no
    // longer exists, and the configuration would be lost while the call looks done.
    if (m_config->id > 0)
        m_config->id = 0;
    return Result(extent, 0, 0, static_cast<double>(removed));
}

// Does not touch the id here, in contrast to Remove, so the wrapper goes on referring to the same
// stored configuration.
QScriptValue DataImportConfig::RemoveFeatures() {
    BBox2d::Value extent = EmptyBox();
    std::uint64_t removed = 0;
    GuardedCall(engine(), false, [&] {
        m_config->removeFeatures(&extent, &removed);
        return true;
    });
    return Result(extent, 0, 0, static_cast<double>(removed));
}

// The native set inside the script's SelectionSet is passed by address, so features are added to
// the script's own object. A null set is ignored.
void DataImportConfig::AddFeaturesTo(SelectionSet* set) {
    if (!set)
        return;
    GuardedCall(engine(), false, [&] {
        m_config->addFeaturesTo(&set->GetSelectionSet());
        return true;
    });
}

// Only reports the WKT found and stores nothing here; to use it, a script passes it on to
// SetSourceCoordSys. Without a result the string is empty.
QString DataImportConfig::DetectCoordSysWktInSource() const {
    const wchar_t* wkt = GuardedCall<const wchar_t*>(
        engine(), nullptr, [&] { return m_config->detectCoordSysWktInSource(); });
    return wkt ? QString::fromWCharArray(wkt) : QString();
}

// Counts come in as double because that is the number type of scripts. Without an engine no object
// can be created, and an invalid value is returned.
QScriptValue DataImportConfig::Result(const BBox2d::Value& extent, double inserted, double updated,
                                      double removed) const {
    QScriptEngine* e = engine();
    if (!e)
        return QScriptValue();
    QScriptValue result = e->newObject();
    // Script ownership leaves the deletion of the new box to the engine's garbage collector;
    // nothing on the C++ side may keep or delete it.
    result.setProperty(QStringLiteral("AffectedExtent"),
                       e->newQObject(new BBox2d(extent), QScriptEngine::ScriptOwnership));
    result.setProperty(QStringLiteral("InsertedFeatureCount"), inserted);
    result.setProperty(QStringLiteral("UpdatedFeatureCount"), updated);
    result.setProperty(QStringLiteral("RemovedFeatureCount"), removed);
    return result;
}

} // namespace js
} // namespace velm
