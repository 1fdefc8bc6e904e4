/*
 * Lets scripts read, change and export a city model by passing each call on to one shared
 * CoreCityModel. The wrapper holds no copy of the model's data, so a getter shows the model as it
 * is at the time of the call. Texts come out of the model through an enumerator that collects them
 * into a QString, and go in as wide character pointers. Unusable arguments are reported to the
 * script as errors, and the method returns before it touches the model. The two exports take
 * either a selection of features or a list of classes with an extent and a target coordinate
 * system.
 */
#include "svscript/Model.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/UnitConverter.h"
#include "svcore/runtime/Enumerate.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcoreapi/Data/CoreCityModel.h"
#include "svcoreapi/Data/SkyType.h"
#include "svdata/Database.h"
#include "svdata/Layer.h"
#include "svscript/NewModelConfig.h"

namespace velm {
namespace js {

namespace {

// The text a getter of the city model delivers; empty when it delivers none.
class ModelText : public orv::IEnumerate<const wchar_t*> {
public:
    // A null text is stored as an empty one. If a getter delivers more than one text, the last one
    // wins.
    bool Enumerate(const wchar_t* const& text) override {
        value = text ? QString::fromWCharArray(text) : QString();
        return true;
    }
    QString value;
};

// The getter must deliver its text before it returns, because the collector lives only for this
// call. The characters are copied into the QString, so the delivered pointer need not outlive the
// callback.
template <class Getter> QString ModelTextOf(Getter getter) {
    ModelText text;
    getter(text);
    return text.value;
}

// Sorts feature IDs into one list per 16-bit key, the form in which exportModel takes them. The
// items (5, 10), (7, 3), (5, 11) give the groups 5: [10, 11] and 7: [3], with a count of 3.
class SelectedFeatures : public orv::IEnumerate<std::pair<std::int16_t, std::int64_t>> {
public:
    bool Enumerate(const std::pair<std::int16_t, std::int64_t>& item) override {
        groups[item.first].push_back(item.second);
        ++count;
        return true;
    }
    std::map<std::int16_t, std::vector<std::int64_t>> groups;
    std::int64_t count = 0;
};

} // namespace

Model::Model(const std::shared_ptr<orv::api::CoreCityModel>& model) : m_model(model) {}

Model::~Model() = default;

void Model::Fail(const QString& text) const {
    ThrowError(text);
}

QString Model::GetName() const {
    return ModelTextOf([&](ModelText& t) { m_model->getName(t); });
}

void Model::SetName(const QString& name) {
    // The temporary wide string lives until the end of this statement, so the pointer is valid
    // only while setName runs. The other text setters here work the same way.
    m_model->setName(name.toStdWString().c_str());
}

QString Model::GetDescription() const {
    return ModelTextOf([&](ModelText& t) { m_model->getDescription(t); });
}

void Model::SetDescription(const QString& description) {
    m_model->setDescription(description.toStdWString().c_str());
}

QString Model::GetUserCoordSysWkt() const {
    const std::shared_ptr<orv::SRSCoordSys> cs = m_model->getUserCS();
    // A model without a user coordinate system gives an empty text, not an error.
    return cs ? QString::fromStdWString(cs->GetWkt()) : QString();
}

void Model::SetUserCoordSysWkt(const QString& wkt) {
    const std::shared_ptr<orv::SRSCoordSys> cs = orv::SRSCoordSys::Create(wkt.toStdWString());
    // When no coordinate system can be made from the text, the model keeps the one it had.
    if (!cs) {
        Fail(QStringLiteral("SetUserCoordSysWkt(): Unable to create a coordinate system"));
        return;
    }
    m_model->setUserCS(cs);
}

BBox2d* Model::GetExtent() const {
    // Allocates a new box on every call and keeps no pointer to it.
    return new BBox2d(m_model->getExtent(true));
}

void Model::SetExtent(BBox2d* extent) {
    // A null box is ignored and the model keeps its extent, unlike NewModelConfig::SetExtent,
    // where null resets it.
    if (extent)
        m_model->setExtent(extent->value());
}

QDateTime Model::GetGenerationTime() const {
    // Shares its conversion with NewModelConfig, so a time with an unset date or clock part
    // arrives as an invalid QDateTime.
    return NewModelConfig::ToDateTime(m_model->getGenerationTime());
}

void Model::SetGenerationTime(const QDateTime& time) {
    // An invalid QDateTime is handed to the model as a default FdoDateTime.
    m_model->setGenerationTime(NewModelConfig::FromDateTime(time));
}

double Model::GetMaxTileSize() const {
    return m_model->getMaxTileSize();
}

void Model::SetMaxTileSize(double size) {
    m_model->setMaxTileSize(size);
}

QString Model::GetSkyTextureFileName() const {
    return ModelTextOf([&](ModelText& t) { m_model->getSkyTextureFileName(t); });
}

void Model::SetSkyTextureFileName(const QString& fileName) {
    m_model->setSkyTextureFileName(fileName.toStdWString().c_str());
}

Enums::Unit Model::GetUnitSystem() const {
    // The value is carried over by number, so both enums must use the same number for the same
    // unit. The sky type depends on the same rule.
    return static_cast<Enums::Unit>(m_model->getUnitSystem());
}

void Model::SetUnitSystem(Enums::Unit unit) {
    // The check has to come before the cast, which would accept any number and pass it on to the
    // model.
    if (!Enums::IsValidEnum(unit)) {
        ThrowTypeError(QStringLiteral("SetUnitSystem"), {QStringLiteral("(orv.Enums.LengthUnit)")});
        return;
    }
    m_model->setUnitSystem(static_cast<orv::Unit>(unit));
}

Enums::SkyType Model::GetSkyType() const {
    return static_cast<Enums::SkyType>(m_model->getSkyType());
}

void Model::SetSkyType(Enums::SkyType type) {
    if (!Enums::IsValidEnum(type)) {
        ThrowTypeError(QStringLiteral("SetSkyType"), {QStringLiteral("(orv.Enums.SkyType)")});
        return;
    }
    m_model->setSkyType(static_cast<orv::SkyType>(type));
}

Database* Model::GetDb() const {
    const std::shared_ptr<orv::Database>& db = m_model->Db();
    // Makes a new script wrapper on each call, or gives null when the model has no database.
    return db ? new Database(db) : nullptr;
}

QString Model::GetCoordSysWkt() const {
    const std::shared_ptr<orv::Database>& db = m_model->Db();
    // Reads the coordinate system of the database, which is separate from the user coordinate
    // system above. Without a database or a coordinate system the result is empty.
    const std::shared_ptr<orv::SRSCoordSys> cs = db ? db->GetCoordinateSystem() : nullptr;
    return cs ? QString::fromStdWString(cs->GetWkt()) : QString();
}

QString Model::GetModelUri() const {
    return ModelTextOf([&](ModelText& t) { m_model->getCityUri(t); });
}

QString Model::GetModelDataFolder() const {
    return ModelTextOf([&](ModelText& t) { m_model->getCityDataFolder(t); });
}

QString Model::GetResourceDataFolder() const {
    return ModelTextOf([&](ModelText& t) { m_model->getResourceDataFolder(t); });
}

QString Model::GetAssetsDataFolder() const {
    return ModelTextOf([&](ModelText& t) { m_model->getAssetsDataFolder(t); });
}

QString Model::GetStylesDataFolder() const {
    return ModelTextOf([&](ModelText& t) { m_model->getStylesDataFolder(t); });
}

QString Model::GetSkiesDataFolder() const {
    return ModelTextOf([&](ModelText& t) { m_model->getSkiesDataFolder(t); });
}

Int64 Model::GetBytesOnDisk() const {
    return m_model->bytesOnDisk();
}

bool Model::GetHasUserExtent() const {
    return m_model->hasUserExtent();
}

bool Model::GetHasGenerationTime() const {
    return m_model->hasGenerationTime();
}

bool Model::ExportModel(const QString& fileName, SelectionSet* selectionSet, bool exportTextures) {
    if (!selectionSet) {
        Fail(QStringLiteral("ExportModel(): No selection set specified."));
        return false;
    }
    const orv::api::SelectionSet& selection = selectionSet->GetSelectionSet();
    SelectedFeatures features;
    selection.queryClassFeatureIDs(features, -1, -1);
    // The selection object may exist and still deliver no features, so emptiness can only be
    // judged after the query has filled the groups.
    if (features.groups.empty()) {
        Fail(QStringLiteral("ExportModel(): Selection set is empty."));
        return false;
    }
    const std::wstring target = fileName.toStdWString();
    return m_model->exportModel(target.c_str(), features.groups, selection.queryExtent(-1),
                                exportTextures);
}

bool Model::ExportModel(const QString& fileName, const QVector<int>& classIDs, BBox2d* extent,
                        const QString& targetCSwkt, Vec3d* offset) {
    // All arguments are checked before any layer is looked up, so a rejected call exports nothing.
    if (!extent) {
        Fail(QStringLiteral("ExportModel(): No extend specified."));
        return false;
    }
    const std::shared_ptr<orv::SRSCoordSys> targetCs =
        orv::SRSCoordSys::Create(targetCSwkt.toStdWString());
    if (!targetCs) {
        Fail(QStringLiteral("ExportModel(): No target coordinate system."));
        return false;
    }
    // Having a coordinate system is not enough: one that is arbitrary or geographic is refused as
    // an export target.
    if (targetCs->IsArbitrary() || targetCs->IsGeographic()) {
        Fail(QStringLiteral(
            "ExportModel(): Target coordinate system must not be arbitrary or geographic."));
        return false;
    }
    std::vector<std::uint64_t> layerIds;
    // Gives one layer ID per class ID, in the same order and with duplicates kept. Class IDs must
    // fit into 16 bits, as they are narrowed for the lookup.
    for (int classID : classIDs)
        layerIds.push_back(static_cast<std::uint64_t>(
            orv::Layer::GetLayerIDForCID(m_model->Db(), static_cast<std::int16_t>(classID))));
    // The feed is built on a pointer to layerIds, so the vector must be filled before this and
    // stay alive until the export returns.
    orv::FeedFromContainer<std::uint64_t, std::vector<std::uint64_t>> layers(&layerIds);
    // The offset is optional: null means a shift of (0, 0, 0).
    const orv::Vec<3, double> shift = offset ? offset->value() : orv::Vec<3, double>(0, 0, 0);
    const std::wstring target = fileName.toStdWString();
    return m_model->exportModel(target.c_str(), layers, extent->value(), targetCs, shift, true);
}

} // namespace js
} // namespace velm
