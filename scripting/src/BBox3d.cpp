/*
 * Gives scripts the three-dimensional axis-aligned box, working on Vec3d corners. Values enter
 * through ScriptCtor, which either copies six numbers or starts from a default Value and enlarges
 * it with Grow. The combining methods use the same Grow helpers or a per-axis overlap, and return
 * new objects while this box keeps its value. A null argument is accepted by the combining methods
 * and makes the tests answer false.
 */
#include "svscript/BBox3d.h"

#include <algorithm>

namespace velm {
namespace js {

namespace {

// Per axis the smaller minimum and the larger maximum; the empty box adds nothing.
void Grow(BBox3d::Value& box, const BBox3d::Value& other) {
    for (int i = 0; i < 3; ++i) {
        box.minimum()[i] = std::min(box.minimum()[i], other.minimum()[i]);
        box.maximum()[i] = std::max(box.maximum()[i], other.maximum()[i]);
    }
}

void Grow(BBox3d::Value& box, const Vec3d::Value& point) {
    for (int i = 0; i < 3; ++i) {
        box.minimum()[i] = std::min(box.minimum()[i], point[i]);
        box.maximum()[i] = std::max(box.maximum()[i], point[i]);
    }
}

} // namespace

bool BBox3d::GetIsValid() const {
    return m_value.isValid();
}

Vec3d* BBox3d::GetMin() const {
    return new Vec3d(m_value.minimum());
}

Vec3d* BBox3d::GetMax() const {
    return new Vec3d(m_value.maximum());
}

Vec3d* BBox3d::GetDiagonal() const {
    // The extent per axis is a plain difference, so it is negative where minimum exceeds maximum.
    Vec3d::Value d;
    for (int i = 0; i < 3; ++i)
        d[i] = m_value.maximum()[i] - m_value.minimum()[i];
    return new Vec3d(d);
}

Vec3d* BBox3d::GetCenter() const {
    Vec3d::Value c;
    for (int i = 0; i < 3; ++i)
        c[i] = (m_value.minimum()[i] + m_value.maximum()[i]) * 0.5;
    return new Vec3d(c);
}

QScriptValue BBox3d::ScriptCtor(QScriptContext* context, QScriptEngine* engine) {
    const int count = context->argumentCount();
    Value value;
    // The six-number form needs the exact count and real number values: a numeric string such as
    // "1" fails isNumber and sends the call to the other branch.
    bool allNumbers = count == 6;
    for (int i = 0; allNumbers && i < count; ++i)
        allNumbers = context->argument(i).isNumber();
    if (allNumbers) {
        // The first three arguments are the minimum corner and the next three the maximum: for i =
        // 1, arguments 1 and 4 are the y limits.
        for (int i = 0; i < 3; ++i) {
            value.minimum()[i] = context->argument(i).toNumber();
            value.maximum()[i] = context->argument(i + 3).toNumber();
        }
    } else {
        // Arguments that are neither a box nor a point are passed over without an error; if none
        // fits, value stays as constructed.
        for (int i = 0; i < count; ++i) {
            QObject* object = context->argument(i).toQObject();
            if (const auto* box = qobject_cast<BBox3d*>(object))
                Grow(value, box->value());
            else if (const auto* point = qobject_cast<Vec3d*>(object))
                Grow(value, point->value());
        }
    }
    return ToOwnedScriptValue(engine, new BBox3d(value));
}

BBox3d* BBox3d::Add(BBox3d* other) const {
    Value r = m_value;
    if (other)
        Grow(r, other->value());
    return new BBox3d(r);
}

BBox3d* BBox3d::AddVec(Vec3d* other) const {
    Value r = m_value;
    if (other)
        Grow(r, other->value());
    return new BBox3d(r);
}

bool BBox3d::Contains(BBox3d* other) const {
    // Testing two opposite corners is enough, because an axis-aligned box holding both also holds
    // what lies between them.
    return other && m_value.contains(other->value().minimum()) &&
           m_value.contains(other->value().maximum());
}

bool BBox3d::ContainsVec(Vec3d* other) const {
    return other && m_value.contains(other->value());
}

bool BBox3d::Intersects(BBox3d* other) const {
    if (!other)
        return false;
    // Boxes sharing just a face, edge or corner count as intersecting, since equal limits do not
    // pass the strict comparison.
    for (int i = 0; i < 3; ++i) {
        if (m_value.minimum()[i] > other->value().maximum()[i] ||
            other->value().minimum()[i] > m_value.maximum()[i])
            return false;
    }
    return true;
}

BBox3d* BBox3d::Intersection(BBox3d* other) const {
    Value r;
    if (other) {
        // The overlap takes the larger minimum and the smaller maximum: z ranges [0, 5] and [3, 9]
        // give [3, 5]. Without overlap the minimum ends up above the maximum.
        for (int i = 0; i < 3; ++i) {
            r.minimum()[i] = std::max(m_value.minimum()[i], other->value().minimum()[i]);
            r.maximum()[i] = std::min(m_value.maximum()[i], other->value().maximum()[i]);
        }
    }
    return new BBox3d(r);
}

QString BBox3d::ToString() const {
    if (!m_value.isValid())
        return QStringLiteral("<Invalid BBox3d>");
    // %g keeps six significant digits, so 1234567 prints as 1.23457e+06; the text is not an exact
    // copy of the coordinates.
    return QString::asprintf("[{%g, %g, %g} - {%g, %g, %g}]", m_value.minimum()[0],
                             m_value.minimum()[1], m_value.minimum()[2], m_value.maximum()[0],
                             m_value.maximum()[1], m_value.maximum()[2]);
}

} // namespace js
} // namespace velm
