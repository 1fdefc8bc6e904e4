#pragma once

#include <QObject>
#include <QString>

#include "svcore/BBox.h"
#include "svscript/ObjectWrapper.h"
#include "svscript/SvScriptExport.h"
#include "svscript/Vec3d.h"

namespace velm {
namespace js {

// A script box of 3 dimensions: minimum corner, then maximum corner, kept as given (a box whose
// minimum exceeds its maximum is invalid, not reordered). Every operation gives a new object.
class SVSCRIPT_EXPORT BBox3d : public ObjectWrapperWithScriptCtor<BBox3d, QObject> {
    Q_OBJECT
    Q_PROPERTY(bool IsValid READ GetIsValid)
    Q_PROPERTY(Vec3d* Min READ GetMin)
    Q_PROPERTY(Vec3d* Max READ GetMax)
    Q_PROPERTY(Vec3d* Diagonal READ GetDiagonal)
    Q_PROPERTY(Vec3d* Center READ GetCenter)

public:
    using Value = orv::BBox<3, double>;

    BBox3d() = default;
    explicit BBox3d(const Value& value) : m_value(value) {}

    const Value& value() const { return m_value; }

    bool GetIsValid() const;
    Vec3d* GetMin() const;
    Vec3d* GetMax() const;
    Vec3d* GetDiagonal() const;
    Vec3d* GetCenter() const;

    // 6 numbers give the corners in argument order; otherwise the union of the BBox3d and
    // Vec3d arguments, starting from the empty box.
    static QScriptValue ScriptCtor(QScriptContext* context, QScriptEngine* engine);

public slots:
    BBox3d* Add(BBox3d* other = nullptr) const;
    BBox3d* AddVec(Vec3d* other = nullptr) const;
    bool Contains(BBox3d* other = nullptr) const;
    bool ContainsVec(Vec3d* other = nullptr) const;
    bool Intersects(BBox3d* other = nullptr) const;
    BBox3d* Intersection(BBox3d* other = nullptr) const;
    QString ToString() const;

private:
    Value m_value;
};

} // namespace js
} // namespace velm
