#pragma once

#include "svframework/SvFrameworkExport.h"

#include <cstdint>
#include <map>
#include <memory>

#include <QMetaType>
#include <QObject>
#include <QString>

#include "Fdo/FdoDateTime.h"
#include "svcore/BBox.h"
#include "svcore/coordsys/UnitConverter.h"
#include "svcoreapi/Data/CoreCityModel.h"
#include "svcoreapi/Data/SkyType.h"

namespace fdo {
class Database;
}

namespace orv {

class Database;
class GenerationContext;
class IGenerationView;
class OrvApplication;
class SRSCoordSys;
class VeskGraphicsContext;

using BBox2d = BBox<2, double>;

// The framework's open city model: every model the core API opens or creates for this
// application is one of these. It turns the core model's change hooks into Qt signals, offers
// its properties as QStrings and Qt properties, and brings the tile cache up to date.
class SVFRAMEWORK_EXPORT ModelCity : public QObject, public api::CoreCityModel {
    Q_OBJECT
    Q_PROPERTY(QString Name READ GetName WRITE SetName)
    Q_PROPERTY(QString Description READ GetDescription WRITE SetDescription)
    Q_PROPERTY(QString SkyTex READ GetSkyTex WRITE SetSkyTex)
    Q_PROPERTY(QString CityUri READ GetCityUri)
    Q_PROPERTY(QString CityDataFolder READ GetCityDataFolder)
    Q_PROPERTY(QString ResourceDataFolder READ GetResourceDataFolder)
    Q_PROPERTY(QString AssetsDataFolder READ GetAssetsDataFolder)
    Q_PROPERTY(QString StylesDataFolder READ GetStylesDataFolder)
    Q_PROPERTY(QString SkiesDataFolder READ GetSkiesDataFolder)
    Q_PROPERTY(QString CurrentProposal READ GetCurrentProposal)
    Q_PROPERTY(orv::BBox2d Extent READ extentProperty WRITE setExtent)
    Q_PROPERTY(FdoDateTime GenerationTime READ getGenerationTime WRITE setGenerationTime)
    Q_PROPERTY(std::shared_ptr<orv::SRSCoordSys> UserCS READ getUserCS WRITE setUserCS)
    Q_PROPERTY(orv::Unit UnitSystem READ getUnitSystem WRITE setUnitSystem)
    Q_PROPERTY(orv::SkyType SkyType READ getSkyType WRITE setSkyType)
    Q_PROPERTY(double MaxTileSize READ getMaxTileSize WRITE setMaxTileSize)

public:
    // Changed 2D areas per class id, in database coordinates.
    using Regions = std::map<short, BBox2d>;

    ~ModelCity() override;

    virtual QString GetName() const;
    // An empty name stores null.
    virtual void SetName(const QString& name);
    virtual QString GetDescription() const;
    // An empty description stores null.
    virtual void SetDescription(const QString& description);
    virtual QString GetSkyTex() const;
    // A null text stores null, an empty one an empty name.
    virtual void SetSkyTex(const QString& fileName);
    // The name of the model database's current version.
    virtual QString GetCurrentProposal() const;
    virtual QString GetCityUri() const;
    virtual QString GetCityDataFolder() const;
    virtual QString GetResourceDataFolder() const;
    virtual QString GetAssetsDataFolder() const;
    virtual QString GetStylesDataFolder() const;
    virtual QString GetSkiesDataFolder() const;
    // "materials/Sky/" of the application's resources; empty (and a WARN line) without it.
    virtual QString SkyDirPathDefault() const;

    // Brings the tile cache up to date after data changed in the given areas (null: the whole
    // model). Safe on a pool thread: the graphics context, the highlighting refresh and the
    // navigation reset are taken and done on the GUI thread (which must keep processing
    // events while it waits), the generation calls run on the calling thread.
    virtual void Generate(const Regions* regions, bool forceUpdate, bool resetView);
    virtual void FinishGeneration();
    virtual void signalBranchChange() const;

    void signalDataSourceChange(std::int64_t id, DataSourceChangeType type) const override;

    // The active document's model, its database and a pooled connection to that database;
    // empty without an active document.
    static const std::shared_ptr<ModelCity>& GetActiveCity();
    static const std::shared_ptr<Database>& GetActiveCityDb();
    static fdo::Database* GetActiveDBsPooledConnection();
    static bool ValidateCityName(const QString& name, QString& error);

signals:
    void CityPropertyModified(const wchar_t* fieldModified);
    void DataSourceChanged(qint64 dsid, int changeType);
    void CityGenerateStarted();
    void BranchChanged();

protected:
    ModelCity();

    void signalPropertyUpdate(const wchar_t* column) override;

    // The two generation entry points, apart so that a derived model can stand in for them.
    virtual void generateCity(const std::shared_ptr<GenerationContext>& context, bool forceUpdate);
    virtual void refreshCity(IGenerationView* view, const Regions& regions);

private:
    friend class OrvApplication;

    BBox2d extentProperty() const { return getExtent(true); }
    // True when the model extent differs from the first layer record's box.
    bool extentChanged() const;
};

} // namespace orv

Q_DECLARE_METATYPE(orv::BBox2d)
Q_DECLARE_METATYPE(FdoDateTime)
Q_DECLARE_METATYPE(std::shared_ptr<orv::SRSCoordSys>)
Q_DECLARE_METATYPE(orv::Unit)
Q_DECLARE_METATYPE(orv::SkyType)
