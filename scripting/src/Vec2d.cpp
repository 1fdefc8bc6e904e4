/*
 * Gives scripts a two-component vector of doubles. Arithmetic goes component by component through
 * Combine, leaves both operands unchanged and returns a new object.
 */
#include "svscript/Vec2d.h"

#include <cmath>

namespace velm {
namespace js {

namespace {

// A null operand gives a null result, not an exception. The caller receives a newly allocated
// vector.
template <class Op> Vec2d* Combine(const Vec2d::Value& a, const Vec2d* other, Op op) {
    if (!other)
        return nullptr;
    Vec2d::Value r;
    for (int i = 0; i < 2; ++i)
        r[i] = op(a[i], other->value()[i]);
    return new Vec2d(r);
}

} // namespace

double Vec2d::GetLength() const {
    return std::sqrt(m_value.lengthSquared());
}

// No arguments leave a default Value; those past the second are ignored. toNumber turns text that
// is not numeric into NaN.
QScriptValue Vec2d::ScriptCtor(QScriptContext* context, QScriptEngine* engine) {
    const int count = context->argumentCount();
    Value value;
    if (count == 1) {
        value = Value(context->argument(0).toNumber());
    } else if (count >= 2) {
        value = Value(context->argument(0).toNumber(), context->argument(1).toNumber());
    }
    return ToOwnedScriptValue(engine, new Vec2d(value));
}

Vec2d* Vec2d::Add(Vec2d* other) const {
    return Combine(m_value, other, [](double a, double b) { return a + b; });
}
Vec2d* Vec2d::Sub(Vec2d* other) const {
    return Combine(m_value, other, [](double a, double b) { return a - b; });
}
Vec2d* Vec2d::Mul(Vec2d* other) const {
    return Combine(m_value, other, [](double a, double b) { return a * b; });
}
// Division by zero follows floating-point rules: {6, 1} by {2, 0} gives {3, inf}.
Vec2d* Vec2d::Div(Vec2d* other) const {
    return Combine(m_value, other, [](double a, double b) { return a / b; });
}

QString Vec2d::ToString() const {
    return QString::asprintf("{%g, %g}", m_value[0], m_value[1]);
}

} // namespace js
} // namespace velm
