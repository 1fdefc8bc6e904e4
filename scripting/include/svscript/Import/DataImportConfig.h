#pragma once

#include <memory>

#include <QDateTime>
#include <QObject>
#include <QScriptValue>
#include <QString>

#include "svscript/BBox2d.h"
#include "svscript/Int64.h"
#include "svscript/ObjectWrapper.h"
#include "svscript/SelectionSet.h"
#include "svscript/SvScriptExport.h"
#include "svscript/Vec3d.h"

namespace orv {
namespace api {
struct DataImportConfig;
}
} // namespace orv

namespace velm {
namespace js {

// An import configuration as scripts see it: a view over the configuration of the data-import
// subsystem, shared with whoever else holds it. Every property reads or writes it directly.
class SVSCRIPT_EXPORT DataImportConfig : public ObjectWrapper<DataImportConfig, QObject> {
    Q_OBJECT
    Q_PROPERTY(QString Name READ GetName WRITE SetName)
    Q_PROPERTY(QString Description READ GetDescription WRITE SetDescription)
    Q_PROPERTY(QString ConnectionString READ GetConnectionString WRITE SetConnectionString)
    Q_PROPERTY(QString TargetClassName READ GetTargetClassName WRITE SetTargetClassName)
    Q_PROPERTY(Vec3d* Position READ GetPosition WRITE SetPosition)
    Q_PROPERTY(Vec3d* Offset READ GetOffset WRITE SetOffset)
    Q_PROPERTY(Vec3d* Rotation READ GetRotation WRITE SetRotation)
    Q_PROPERTY(Vec3d* Scaling READ GetScaling WRITE SetScaling)
    Q_PROPERTY(double RenderPrio READ GetRenderPrio WRITE SetRenderPrio)
    Q_PROPERTY(bool IsVisible READ GetIsVisible WRITE SetIsVisible)
    Q_PROPERTY(QString SourceCoordSys READ GetSourceCoordSys WRITE SetSourceCoordSys)
    Q_PROPERTY(QString PosCoordSys READ GetPosCoordSys WRITE SetPosCoordSys)
    Q_PROPERTY(QString ProviderGuid READ GetProviderGuid)
    Q_PROPERTY(QDateTime DateOfImport READ GetDateOfImport)
    Q_PROPERTY(bool IsComplete READ GetIsComplete)
    Q_PROPERTY(bool HasBeenImported READ GetHasBeenImported)
    Q_PROPERTY(Int64 ID READ GetID)

public:
    // Shares the configuration, which must not be null.
    explicit DataImportConfig(const std::shared_ptr<orv::api::DataImportConfig>& config);
    ~DataImportConfig() override;

    const std::shared_ptr<orv::api::DataImportConfig>& GetConfig() const { return m_config; }

    // A new script object of the configuration's kind, chosen by its type id; null for a kind
    // scripts do not know.
    static DataImportConfig* Wrap(const std::shared_ptr<orv::api::DataImportConfig>& config);

    virtual QString GetName() const;
    virtual void SetName(const QString& name);
    virtual QString GetDescription() const;
    virtual void SetDescription(const QString& description);
    virtual QString GetConnectionString() const;
    virtual void SetConnectionString(const QString& connection);
    virtual QString GetTargetClassName() const;
    virtual void SetTargetClassName(const QString& name);
    // The four placement vectors are copies: a change reaches the configuration only when the
    // vector is assigned back. Null is ignored.
    virtual Vec3d* GetPosition() const;
    virtual void SetPosition(Vec3d* position);
    virtual Vec3d* GetOffset() const;
    virtual void SetOffset(Vec3d* offset);
    virtual Vec3d* GetRotation() const;
    virtual void SetRotation(Vec3d* rotation);
    virtual Vec3d* GetScaling() const;
    virtual void SetScaling(Vec3d* scaling);
    virtual double GetRenderPrio() const;
    // Truncated toward zero.
    virtual void SetRenderPrio(double priority);
    virtual bool GetIsVisible() const;
    virtual void SetIsVisible(bool visible);
    // Written as a code, a dictionary name or WKT, kept as the system's WKT; text that names no
    // system throws and keeps the old value.
    virtual QString GetSourceCoordSys() const;
    virtual void SetSourceCoordSys(const QString& coordSys);
    virtual QString GetPosCoordSys() const;
    virtual void SetPosCoordSys(const QString& coordSys);
    virtual QString GetProviderGuid() const;
    // Invalid when never imported.
    virtual QDateTime GetDateOfImport() const;
    virtual bool GetIsComplete() const;
    virtual bool GetHasBeenImported() const;
    virtual Int64 GetID() const;

public slots:
    virtual void Save();
    virtual void Read(Int64 id);
    virtual void SetupDefaults();
    // An object with AffectedExtent and the inserted, updated and removed counts; undefined
    // when the import failed.
    virtual QScriptValue Import();
    virtual BBox2d* QueryExtent() const;
    // Removes the features and the record. The object stays usable: its next Save stores a
    // new record.
    virtual QScriptValue Remove();
    virtual QScriptValue RemoveFeatures();
    virtual void AddFeaturesTo(SelectionSet* set);
    virtual QString DetectCoordSysWktInSource() const;

protected:
    // The result object of Import, Remove and RemoveFeatures.
    QScriptValue Result(const BBox2d::Value& extent, double inserted, double updated,
                        double removed) const;

private:
    // The system's WKT stored into `field`, or the setter's error thrown.
    void StoreCoordSys(std::wstring& field, const QString& coordSys, const QString& setter);

    std::shared_ptr<orv::api::DataImportConfig> m_config;
};

} // namespace js
} // namespace velm
