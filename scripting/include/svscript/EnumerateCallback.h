#pragma once

#include <QScriptEngine>
#include <QScriptValue>
#include <QScriptValueList>
#include <QString>

#include <cstdint>
#include <memory>
#include <utility>

#include "featuredb/Row.h"
#include "svcore/runtime/Enumerate.h"
#include "svscript/FdoRow.h"

namespace velm {
namespace js {

// An enumerated item as a script value; wide names become script strings.
template <class ScriptT, class T>
QScriptValue EnumeratedScriptValue(QScriptEngine* engine, const T& item) {
    return engine->toScriptValue(ScriptT(item));
}
template <>
inline QScriptValue EnumeratedScriptValue<QString, const wchar_t*>(QScriptEngine*,
                                                                   const wchar_t* const& item) {
    return QScriptValue(QString::fromWCharArray(item));
}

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
        const QScriptValue value = EnumeratedScriptValue<ScriptT, T>(m_engine, item);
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

// Feeds (class id, row) pairs to a script function as (row, class id). Producers that hand out
// one row for every item reuse one script row object, whose values change from call to call; a
// new row object is made only when the row changes. The row objects live as long as this sink,
// so a script that keeps one reads undefined once the enumeration is over.
class EnumerateRowCallback : public orv::IEnumerate<std::pair<std::int16_t, const fdo::Row*>> {
public:
    EnumerateRowCallback(QScriptEngine* engine, const QScriptValue& function, QString* error)
        : m_engine(engine), m_function(function), m_error(error) {}

    bool Enumerate(const std::pair<std::int16_t, const fdo::Row*>& item) override {
        if (!m_row || m_row->row() != item.second) {
            m_row = std::make_unique<FdoRow>(m_engine, item.second);
            m_args.clear();
            m_args.append(m_row->scriptObject());
            m_args.append(QScriptValue(static_cast<int>(item.first)));
        } else {
            m_args[1] = QScriptValue(static_cast<int>(item.first));
        }
        const QScriptValue result = m_function.call(m_function.scope(), m_args);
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
    QScriptValue m_function;
    QString* m_error;
    std::unique_ptr<FdoRow> m_row;
    QScriptValueList m_args;
};

} // namespace js
} // namespace velm
