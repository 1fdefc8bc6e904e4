/*
 * Gives scripts a three-component vector of doubles, built from up to three numbers. Arithmetic
 * goes through Combine, which pairs equal components and allocates the result, so operands are
 * never modified.
 */
#include "svscript/Vec3d.h"

#include <cmath>

namespace velm {
namespace js {

namespace {

// Returns null for a null operand, before anything is allocated.
template <class Op> Vec3d* Combine(const Vec3d::Value& a, const Vec3d* other, Op op) {
    if (!other)
        return nullptr;
    Vec3d::Value r;
    for (int i = 0; i < 3; ++i)
        r[i] = op(a[i], other->value()[i]);
    return new Vec3d(r);
}

} // namespace

double Vec3d::GetLength() const {
    return std::sqrt(m_value.lengthSquared());
}

QScriptValue Vec3d::ScriptCtor(QScriptContext* context, QScriptEngine* engine) {
    const int count = context->argumentCount();
    Value value;
    if (count == 1) {
        value = Value(context->argument(0).toNumber());
    } else if (count == 2) {
        // Two numbers are taken as x and y with z set to zero, so (4, 5) gives {4, 5, 0}.
        value = Vec3d::Value(context->argument(0).toNumber(), context->argument(1).toNumber(), 0.0);
    } else if (count >= 3) {
        value = Value(context->argument(0).toNumber(), context->argument(1).toNumber(),
                      context->argument(2).toNumber());
    }
    return ToOwnedScriptValue(engine, new Vec3d(value));
}

Vec3d* Vec3d::Add(Vec3d* other) const {
    return Combine(m_value, other, [](double a, double b) { return a + b; });
}
Vec3d* Vec3d::Sub(Vec3d* other) const {
    return Combine(m_value, other, [](double a, double b) { return a - b; });
}
// Neither a dot nor a cross product: {1, 2, 3} and {4, 5, 6} give {4, 10, 18}.
Vec3d* Vec3d::Mul(Vec3d* other) const {
    return Combine(m_value, other, [](double a, double b) { return a * b; });
}
Vec3d* Vec3d::Div(Vec3d* other) const {
    return Combine(m_value, other, [](double a, double b) { return a / b; });
}

// %g keeps six significant digits, so the text can lose precision: 1234567 is written as
// 1.23457e+06. Read the components when exact values matter.
QString Vec3d::ToString() const {
    return QString::asprintf("{%g, %g, %g}", m_value[0], m_value[1], m_value[2]);
}

} // namespace js
} // namespace velm
