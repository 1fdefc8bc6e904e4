/*
 * Builds a four-component byte color from script arguments and turns it back into text.
 */
#include "svscript/Color.h"

namespace velm {
namespace js {

namespace {

unsigned char Component(const QScriptValue& value) {
    // Keeps the low eight bits instead of clamping: 256 becomes 0, 300 becomes 44 and -1 becomes
    // 255.
    return static_cast<unsigned char>(static_cast<quint32>(value.toInt32()) & 0xFFu);
}

} // namespace

QScriptValue Color::ScriptCtor(QScriptContext* context, QScriptEngine* engine) {
    const int count = context->argumentCount();
    orv::Color4B value(0, 0, 0, 0);
    // Three arguments give an alpha of 255, a fourth replaces it. With fewer than three the color
    // stays all zero, which ToString prints as empty.
    if (count >= 3) {
        value = orv::Color4B(Component(context->argument(0)), Component(context->argument(1)),
                             Component(context->argument(2)),
                             count >= 4 ? Component(context->argument(3)) : 255);
    }
    return ToOwnedScriptValue(engine, new Color(value));
}

QString Color::ToString() const {
    if (m_value.r() == 0 && m_value.g() == 0 && m_value.b() == 0 && m_value.a() == 0)
        return QStringLiteral("<Empty Color>");
    return QStringLiteral("{%1, %2, %3, %4}")
        .arg(m_value.r())
        .arg(m_value.g())
        .arg(m_value.b())
        .arg(m_value.a());
}

} // namespace js
} // namespace velm
