#pragma once

#include <QObject>
#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValue>
#include <QString>

#include "svscript/BBox2d.h"
#include "svscript/ObjectWrapper.h"
#include "svscript/SvScriptExport.h"

namespace velm {
namespace js {

// A plain record describing a model (name, description, extents, coordinate system) with a
// four-line text form; the model database's summary is made from it.
class SVSCRIPT_EXPORT ModelInfo : public ObjectWrapperWithScriptCtor<ModelInfo, QObject> {
    Q_OBJECT
    Q_PROPERTY(QString Name READ GetName WRITE SetName)
    Q_PROPERTY(QString Description READ GetDescription WRITE SetDescription)
    Q_PROPERTY(BBox2d* Extents READ GetExtents WRITE SetExtents)
    Q_PROPERTY(QString CoordinateSystem READ GetCoordinateSystem WRITE SetCoordinateSystem)

public:
    ModelInfo() = default;
    ModelInfo(const QString& name, const QString& description, const BBox2d::Value& extents,
              const QString& coordinateSystem);

    virtual QString GetName() const;
    virtual void SetName(const QString& name);
    virtual QString GetDescription() const;
    virtual void SetDescription(const QString& description);
    virtual BBox2d* GetExtents() const;
    // A null box leaves the extents as they are.
    virtual void SetExtents(BBox2d* extents);
    virtual QString GetCoordinateSystem() const;
    virtual void SetCoordinateSystem(const QString& coordinateSystem);

    // With exactly four arguments: name, description, extents (a BBox2d, else the empty box)
    // and coordinate system; with any other count an empty record.
    static QScriptValue ScriptCtor(QScriptContext* context, QScriptEngine* engine);

public slots:
    virtual QString ToString() const;

private:
    QString m_name;
    QString m_description;
    BBox2d::Value m_extents;
    QString m_coordinateSystem;
};

} // namespace js
} // namespace velm
