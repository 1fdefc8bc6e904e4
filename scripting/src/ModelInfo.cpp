/*
 * Holds a name, a description, an extent and a coordinate system text as a plain value that
 * scripts can create, edit and print. Setters change only this object's own members; no model is
 * involved.
 */
#include "svscript/ModelInfo.h"

namespace velm {
namespace js {

ModelInfo::ModelInfo(const QString& name, const QString& description, const BBox2d::Value& extents,
                     const QString& coordinateSystem)
    : m_name(name), m_description(description), m_extents(extents),
      m_coordinateSystem(coordinateSystem) {}

QString ModelInfo::GetName() const {
    return m_name;
}

void ModelInfo::SetName(const QString& name) {
    m_name = name;
}

QString ModelInfo::GetDescription() const {
    return m_description;
}

void ModelInfo::SetDescription(const QString& description) {
    m_description = description;
}

BBox2d* ModelInfo::GetExtents() const {
    // The caller gets a new box built from the stored value, so a changed box has to be handed
    // back through SetExtents.
    return new BBox2d(m_extents);
}

void ModelInfo::SetExtents(BBox2d* extents) {
    // Null leaves the stored extents as they are.
    if (extents)
        m_extents = extents->value();
}

QString ModelInfo::GetCoordinateSystem() const {
    return m_coordinateSystem;
}

void ModelInfo::SetCoordinateSystem(const QString& coordinateSystem) {
    m_coordinateSystem = coordinateSystem;
}

QScriptValue ModelInfo::ScriptCtor(QScriptContext* context, QScriptEngine* engine) {
    auto* info = new ModelInfo();
    // Arguments count only when there are exactly four; with three or five the object keeps its
    // defaults.
    if (context->argumentCount() == 4) {
        info->m_name = context->argument(0).toString();
        info->m_description = context->argument(1).toString();
        // A third argument that is not a BBox2d is skipped without an error, while the other three
        // are still taken.
        if (const auto* box = qobject_cast<BBox2d*>(context->argument(2).toQObject()))
            info->m_extents = box->value();
        info->m_coordinateSystem = context->argument(3).toString();
    }
    return ToOwnedScriptValue(engine, info);
}

QString ModelInfo::ToString() const {
    // One pass over all four, so that a value holding "%2" stays as it is.
    return QStringLiteral("Name: %1\nDescription: %2\nBBox2d: %3\nCoordinateSystem: %4")
        .arg(m_name, m_description, BBox2d(m_extents).ToString(), m_coordinateSystem);
}

} // namespace js
} // namespace velm
