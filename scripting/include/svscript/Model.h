#pragma once

#include <memory>

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVector>

#include "svscript/BBox2d.h"
#include "svscript/Database.h"
#include "svscript/Enums.h"
#include "svscript/Int64.h"
#include "svscript/ObjectWrapper.h"
#include "svscript/SelectionSet.h"
#include "svscript/SvScriptExport.h"
#include "svscript/Vec3d.h"

namespace orv {
namespace api {
class CoreCityModel;
}
} // namespace orv

namespace velm {
namespace js {

// One open city model as scripts see it. Every property reads or writes the model itself (two
// objects over one model see each other's changes at once); the object shares the model, which
// stays alive while a script holds it.
class SVSCRIPT_EXPORT Model : public ObjectWrapper<Model, QObject> {
    Q_OBJECT
    Q_PROPERTY(QString Name READ GetName WRITE SetName)
    Q_PROPERTY(QString Description READ GetDescription WRITE SetDescription)
    Q_PROPERTY(QString UserCoordSysWkt READ GetUserCoordSysWkt WRITE SetUserCoordSysWkt)
    Q_PROPERTY(BBox2d* Extent READ GetExtent WRITE SetExtent)
    Q_PROPERTY(QDateTime GenerationTime READ GetGenerationTime WRITE SetGenerationTime)
    Q_PROPERTY(double MaxTileSize READ GetMaxTileSize WRITE SetMaxTileSize)
    Q_PROPERTY(QString SkyTextureFileName READ GetSkyTextureFileName WRITE SetSkyTextureFileName)
    Q_PROPERTY(Enums::Unit UnitSystem READ GetUnitSystem WRITE SetUnitSystem)
    Q_PROPERTY(Enums::SkyType SkyType READ GetSkyType WRITE SetSkyType)
    Q_PROPERTY(Database* Db READ GetDb)
    Q_PROPERTY(QString CoordSysWkt READ GetCoordSysWkt)
    Q_PROPERTY(QString ModelUri READ GetModelUri)
    Q_PROPERTY(QString ModelDataFolder READ GetModelDataFolder)
    Q_PROPERTY(QString ResourceDataFolder READ GetResourceDataFolder)
    Q_PROPERTY(QString AssetsDataFolder READ GetAssetsDataFolder)
    Q_PROPERTY(QString StylesDataFolder READ GetStylesDataFolder)
    Q_PROPERTY(QString SkiesDataFolder READ GetSkiesDataFolder)
    Q_PROPERTY(Int64 BytesOnDisk READ GetBytesOnDisk)
    Q_PROPERTY(bool HasUserExtent READ GetHasUserExtent)
    Q_PROPERTY(bool HasGenerationTime READ GetHasGenerationTime)

public:
    explicit Model(const std::shared_ptr<orv::api::CoreCityModel>& model);
    ~Model() override;

    // For the import configurations and data providers that take a model.
    const std::shared_ptr<orv::api::CoreCityModel>& GetCityModel() const { return m_model; }

    virtual QString GetName() const;
    virtual void SetName(const QString& name);
    virtual QString GetDescription() const;
    virtual void SetDescription(const QString& description);
    // The model's user system, else the database's; "" when there is neither.
    virtual QString GetUserCoordSysWkt() const;
    // WKT or a code; a text no system can be made of throws and changes nothing.
    virtual void SetUserCoordSysWkt(const QString& wkt);
    virtual BBox2d* GetExtent() const;
    // A null box is ignored.
    virtual void SetExtent(BBox2d* extent);
    virtual QDateTime GetGenerationTime() const;
    virtual void SetGenerationTime(const QDateTime& time);
    virtual double GetMaxTileSize() const;
    virtual void SetMaxTileSize(double size);
    virtual QString GetSkyTextureFileName() const;
    virtual void SetSkyTextureFileName(const QString& fileName);
    virtual Enums::Unit GetUnitSystem() const;
    virtual void SetUnitSystem(Enums::Unit unit);
    virtual Enums::SkyType GetSkyType() const;
    virtual void SetSkyType(Enums::SkyType type);
    virtual Database* GetDb() const;
    virtual QString GetCoordSysWkt() const;
    virtual QString GetModelUri() const;
    virtual QString GetModelDataFolder() const;
    virtual QString GetResourceDataFolder() const;
    virtual QString GetAssetsDataFolder() const;
    virtual QString GetStylesDataFolder() const;
    virtual QString GetSkiesDataFolder() const;
    virtual Int64 GetBytesOnDisk() const;
    virtual bool GetHasUserExtent() const;
    virtual bool GetHasGenerationTime() const;

public slots:
    // The selected features, in the WGS 84 UTM zone that fits them.
    virtual bool ExportModel(const QString& fileName, SelectionSet* selectionSet,
                             bool exportTextures = true);
    // Every feature of the classes' generation layers inside the extent, in the target system,
    // shifted by the offset.
    virtual bool ExportModel(const QString& fileName, const QVector<int>& classIDs, BBox2d* extent,
                             const QString& targetCSwkt, Vec3d* offset = nullptr);

private:
    // Throws the text as a script error through the current context.
    void Fail(const QString& text) const;

    std::shared_ptr<orv::api::CoreCityModel> m_model;
};

} // namespace js
} // namespace velm
