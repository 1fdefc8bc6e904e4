/*
 * Gives scripts a two-dimensional axis-aligned box to build, query, test and combine. ScriptCtor
 * makes the box from numbers or from other boxes and points and hands it to the engine through
 * ToOwnedScriptValue. Add, AddVec and Intersection work on a local Value and return a new object,
 * so m_value stays as it was. The Grow overloads do the merging for the constructor and for both
 * Add methods.
 */
#include "svscript/BBox2d.h"

#include <algorithm>

namespace velm {
namespace js {

namespace {

// Per axis the smaller minimum and the larger maximum; the empty box adds nothing.
void Grow(BBox2d::Value& box, const BBox2d::Value& other) {
    for (int i = 0; i < 2; ++i) {
        box.minimum()[i] = std::min(box.minimum()[i], other.minimum()[i]);
        box.maximum()[i] = std::max(box.maximum()[i], other.maximum()[i]);
    }
}

void Grow(BBox2d::Value& box, const Vec2d::Value& point) {
    for (int i = 0; i < 2; ++i) {
        box.minimum()[i] = std::min(box.minimum()[i], point[i]);
        box.maximum()[i] = std::max(box.maximum()[i], point[i]);
    }
}

} // namespace

bool BBox2d::GetIsValid() const {
    return m_value.isValid();
}

Vec2d* BBox2d::GetMin() const {
    return new Vec2d(m_value.minimum());
}

Vec2d* BBox2d::GetMax() const {
    return new Vec2d(m_value.maximum());
}

Vec2d* BBox2d::GetDiagonal() const {
    // No validity test is made: an axis with minimum 3 and maximum 1 gives -2.
    Vec2d::Value d;
    for (int i = 0; i < 2; ++i)
        d[i] = m_value.maximum()[i] - m_value.minimum()[i];
    return new Vec2d(d);
}

Vec2d* BBox2d::GetCenter() const {
    Vec2d::Value c;
    for (int i = 0; i < 2; ++i)
        c[i] = (m_value.minimum()[i] + m_value.maximum()[i]) * 0.5;
    return new Vec2d(c);
}

QScriptValue BBox2d::ScriptCtor(QScriptContext* context, QScriptEngine* engine) {
    const int count = context->argumentCount();
    Value value;
    // Exactly four numbers mean minimum x, y, then maximum x, y: (0, 1, 4, 5) gives {0, 1} - {4,
    // 5}. They are stored as given, without sorting.
    bool allNumbers = count == 4;
    for (int i = 0; allNumbers && i < count; ++i)
        allNumbers = context->argument(i).isNumber();
    if (allNumbers) {
        for (int i = 0; i < 2; ++i) {
            value.minimum()[i] = context->argument(i).toNumber();
            value.maximum()[i] = context->argument(i + 2).toNumber();
        }
    } else {
        // Boxes and points may be mixed; points {3, 1} and {0, 2} give {0, 1} - {3, 2}. A plain
        // number has no QObject, so both casts fail and it is skipped.
        for (int i = 0; i < count; ++i) {
            QObject* object = context->argument(i).toQObject();
            if (const auto* box = qobject_cast<BBox2d*>(object))
                Grow(value, box->value());
            else if (const auto* point = qobject_cast<Vec2d*>(object))
                Grow(value, point->value());
        }
    }
    return ToOwnedScriptValue(engine, new BBox2d(value));
}

BBox2d* BBox2d::Add(BBox2d* other) const {
    // With a null argument the result is a new box equal to this one.
    Value r = m_value;
    if (other)
        Grow(r, other->value());
    return new BBox2d(r);
}

BBox2d* BBox2d::AddVec(Vec2d* other) const {
    Value r = m_value;
    if (other)
        Grow(r, other->value());
    return new BBox2d(r);
}

bool BBox2d::Contains(BBox2d* other) const {
    return other && m_value.contains(other->value().minimum()) &&
           m_value.contains(other->value().maximum());
}

bool BBox2d::ContainsVec(Vec2d* other) const {
    return other && m_value.contains(other->value());
}

bool BBox2d::Intersects(BBox2d* other) const {
    if (!other)
        return false;
    // Separated on one axis is enough to say no. The comparison is strict, so boxes that only
    // touch, such as [0, 2] and [2, 5], do intersect.
    for (int i = 0; i < 2; ++i) {
        if (m_value.minimum()[i] > other->value().maximum()[i] ||
            other->value().minimum()[i] > m_value.maximum()[i])
            return false;
    }
    return true;
}

BBox2d* BBox2d::Intersection(BBox2d* other) const {
    // A null argument returns this default Value. Disjoint boxes return an inverted one: [0, 1]
    // and [3, 4] give minimum 3 and maximum 1.
    Value r;
    if (other) {
        for (int i = 0; i < 2; ++i) {
            r.minimum()[i] = std::max(m_value.minimum()[i], other->value().minimum()[i]);
            r.maximum()[i] = std::min(m_value.maximum()[i], other->value().maximum()[i]);
        }
    }
    return new BBox2d(r);
}

QString BBox2d::ToString() const {
    if (!m_value.isValid())
        return QStringLiteral("<Invalid BBox2d>");
    return QString::asprintf("[{%g, %g} - {%g, %g}]", m_value.minimum()[0], m_value.minimum()[1],
                             m_value.maximum()[0], m_value.maximum()[1]);
}

} // namespace js
} // namespace velm
