#pragma once

#include <QObject>
#include <QString>

#include "svcore/Vec.h"
#include "svscript/ObjectWrapper.h"
#include "svscript/SvScriptExport.h"

namespace velm {
namespace js {

// A script vector of 3 doubles. Arithmetic gives a new vector; only the component setters
// change this one.
class SVSCRIPT_EXPORT Vec3d : public ObjectWrapperWithScriptCtor<Vec3d, QObject> {
    Q_OBJECT
    Q_PROPERTY(double X READ GetX WRITE SetX)
    Q_PROPERTY(double Y READ GetY WRITE SetY)
    Q_PROPERTY(double Z READ GetZ WRITE SetZ)
    Q_PROPERTY(double Length READ GetLength)

public:
    using Value = orv::Vec<3, double>;

    Vec3d() = default;
    explicit Vec3d(const Value& value) : m_value(value) {}

    const Value& value() const { return m_value; }

    double GetX() const { return m_value[0]; }
    void SetX(double value) { m_value[0] = value; }
    double GetY() const { return m_value[1]; }
    void SetY(double value) { m_value[1] = value; }
    double GetZ() const { return m_value[2]; }
    void SetZ(double value) { m_value[2] = value; }
    double GetLength() const;

    // (0, ...), (a, a, ...) or the first 3 arguments, missing ones 0.
    static QScriptValue ScriptCtor(QScriptContext* context, QScriptEngine* engine);

public slots:
    // Component-wise; null when the argument is missing or not a Vec3d.
    Vec3d* Add(Vec3d* other = nullptr) const;
    Vec3d* Sub(Vec3d* other = nullptr) const;
    Vec3d* Mul(Vec3d* other = nullptr) const;
    Vec3d* Div(Vec3d* other = nullptr) const;
    QString ToString() const;

private:
    Value m_value;
};

} // namespace js
} // namespace velm
