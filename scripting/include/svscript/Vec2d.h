#pragma once

#include <QObject>
#include <QString>

#include "svcore/Vec.h"
#include "svscript/ObjectWrapper.h"
#include "svscript/SvScriptExport.h"

namespace velm {
namespace js {

// A script vector of 2 doubles. Arithmetic gives a new vector; only the component setters
// change this one.
class SVSCRIPT_EXPORT Vec2d : public ObjectWrapperWithScriptCtor<Vec2d, QObject> {
    Q_OBJECT
    Q_PROPERTY(double X READ GetX WRITE SetX)
    Q_PROPERTY(double Y READ GetY WRITE SetY)
    Q_PROPERTY(double Length READ GetLength)

public:
    using Value = orv::Vec<2, double>;

    Vec2d() = default;
    explicit Vec2d(const Value& value) : m_value(value) {}

    const Value& value() const { return m_value; }

    double GetX() const { return m_value[0]; }
    void SetX(double value) { m_value[0] = value; }
    double GetY() const { return m_value[1]; }
    void SetY(double value) { m_value[1] = value; }
    double GetLength() const;

    // (0, ...), (a, a, ...) or the first 2 arguments.
    static QScriptValue ScriptCtor(QScriptContext* context, QScriptEngine* engine);

public slots:
    // Component-wise; null when the argument is missing or not a Vec2d.
    Vec2d* Add(Vec2d* other = nullptr) const;
    Vec2d* Sub(Vec2d* other = nullptr) const;
    Vec2d* Mul(Vec2d* other = nullptr) const;
    Vec2d* Div(Vec2d* other = nullptr) const;
    QString ToString() const;

private:
    Value m_value;
};

} // namespace js
} // namespace velm
