#pragma once

#include <QObject>
#include <QString>

#include "svcore/BBox.h"
#include "svscript/ObjectWrapper.h"
#include "svscript/SvScriptExport.h"
#include "svscript/Vec2d.h"

namespace velm {
namespace js {

// A script box of 2 dimensions: minimum corner, then maximum corner, kept as given (a box whose
// minimum exceeds its maximum is invalid, not reordered). Every operation gives a new object.
class SVSCRIPT_EXPORT BBox2d : public ObjectWrapperWithScriptCtor<BBox2d, QObject> {
    Q_OBJECT
    Q_PROPERTY(bool IsValid READ GetIsValid)
    Q_PROPERTY(Vec2d* Min READ GetMin)
    Q_PROPERTY(Vec2d* Max READ GetMax)
    Q_PROPERTY(Vec2d* Diagonal READ GetDiagonal)
    Q_PROPERTY(Vec2d* Center READ GetCenter)

public:
    using Value = orv::BBox<2, double>;

    BBox2d() = default;
    explicit BBox2d(const Value& value) : m_value(value) {}

    const Value& value() const { return m_value; }

    bool GetIsValid() const;
    Vec2d* GetMin() const;
    Vec2d* GetMax() const;
    Vec2d* GetDiagonal() const;
    Vec2d* GetCenter() const;

    // 4 numbers give the corners in argument order; otherwise the union of the BBox2d and
    // Vec2d arguments, starting from the empty box.
    static QScriptValue ScriptCtor(QScriptContext* context, QScriptEngine* engine);

public slots:
    BBox2d* Add(BBox2d* other = nullptr) const;
    BBox2d* AddVec(Vec2d* other = nullptr) const;
    bool Contains(BBox2d* other = nullptr) const;
    bool ContainsVec(Vec2d* other = nullptr) const;
    bool Intersects(BBox2d* other = nullptr) const;
    BBox2d* Intersection(BBox2d* other = nullptr) const;
    QString ToString() const;

private:
    Value m_value;
};

} // namespace js
} // namespace velm
