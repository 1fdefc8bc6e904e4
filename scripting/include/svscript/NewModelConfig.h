#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include "Fdo/FdoDateTime.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svscript/BBox2d.h"
#include "svscript/ObjectWrapper.h"
#include "svscript/SvScriptExport.h"

namespace velm {
namespace js {

// The settings a new model is created from, kept by value; the defaults are the city model
// API's ("LL84", no extent, no generation time).
class SVSCRIPT_EXPORT NewModelConfig : public ObjectWrapperWithScriptCtor<NewModelConfig, QObject> {
    Q_OBJECT
    Q_PROPERTY(QString SchemaTemplateUri READ GetSchemaTemplateUri WRITE SetSchemaTemplateUri)
    Q_PROPERTY(QString Name READ GetName WRITE SetName)
    Q_PROPERTY(QString Description READ GetDescription WRITE SetDescription)
    Q_PROPERTY(QString CoordSysWkt READ GetCoordSysWkt WRITE SetCoordSysWkt)
    Q_PROPERTY(BBox2d* Extent READ GetExtent WRITE SetExtent)
    Q_PROPERTY(QDateTime GenerationTime READ GetGenerationTime WRITE SetGenerationTime)

public:
    NewModelConfig() = default;
    explicit NewModelConfig(const orv::api::NewCityModelConfig& config) : m_config(config) {}

    const orv::api::NewCityModelConfig& config() const { return m_config; }

    virtual QString GetSchemaTemplateUri() const;
    virtual void SetSchemaTemplateUri(const QString& uri);
    virtual QString GetName() const;
    virtual void SetName(const QString& name);
    virtual QString GetDescription() const;
    virtual void SetDescription(const QString& description);
    virtual QString GetCoordSysWkt() const;
    virtual void SetCoordSysWkt(const QString& coordSys);
    virtual BBox2d* GetExtent() const;
    // A null box sets the empty box.
    virtual void SetExtent(BBox2d* extent);
    virtual QDateTime GetGenerationTime() const;
    virtual void SetGenerationTime(const QDateTime& time);

    // A generation time as a local date-time, whole seconds; the unset value (and any other
    // that is no date) gives an invalid date-time.
    static QDateTime ToDateTime(const FdoDateTime& time);
    // Whole seconds of a local date-time; an invalid one gives the unset value.
    static FdoDateTime FromDateTime(const QDateTime& time);

private:
    orv::api::NewCityModelConfig m_config;
};

} // namespace js
} // namespace velm
