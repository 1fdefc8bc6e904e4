#pragma once

#include <QScriptEngine>
#include <QScriptValue>
#include <QScriptValueList>
#include <QString>

#include "svcore/runtime/Enumerate.h"

namespace velm {
namespace js {

// Feeds a producer's items to a script: appended to an array, or passed one at a time to a
// function, which stops the producer by returning false or by throwing. After a throw the
// caller's error text holds "Failed to call callback function: " and the error.
template <class T, class ScriptT = T> class EnumerateCallback : public orv::IEnumerate<T> {
public:
    EnumerateCallback(QScriptEngine* engine, const QScriptValue& target, QString* error)
        : m_engine(engine), m_target(target), m_error(error), m_isArray(target.isArray()) {
        m_args.append(QScriptValue());
    }

    bool Enumerate(const T& item) override {
        const QScriptValue value = m_engine->toScriptValue(ScriptT(item));
        if (m_isArray) {
            m_target.setProperty(m_target.property(QStringLiteral("length")).toUInt32(), value);
            return true;
        }
        m_args[0] = value;
        const QScriptValue result = m_target.call(m_target.scope(), m_args);
        if (m_engine->hasUncaughtException()) {
            if (m_error)
                *m_error =
                    QStringLiteral("Failed to call callback function: %1").arg(result.toString());
            return false;
        }
        return !result.isBool() || result.toBool();
    }

private:
    QScriptEngine* m_engine;
    QScriptValue m_target;
    QString* m_error;
    bool m_isArray;
    QScriptValueList m_args;
};

} // namespace js
} // namespace velm
