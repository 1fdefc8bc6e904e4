#pragma once

#include <exception>
#include <string>

#include <QScriptEngine>
#include <QString>

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"
#include "svscript/Engine.h"

namespace velm {
namespace js {

// Script text reaches the provider only through the filter parser, never pasted into a
// statement. An empty text is no filter; a text the parser rejects throws out of the call.
inline FdoPtr<FdoFilter> ParseScriptFilter(const QString& text) {
    if (text.isEmpty())
        return FdoPtr<FdoFilter>();
    const std::wstring wide = text.toStdWString();
    return FdoPtr<FdoFilter>(FdoFilter::Parse(wide.c_str()));
}

// Runs a call that may throw (a filter the parser rejects, a provider fault the feature layer
// does not catch). Native exceptions must not unwind through the script engine: they end the
// running script with their text instead, and the call gives the fallback.
template <class R, class Body> R GuardedCall(QScriptEngine* engine, R fallback, Body body) {
    QString text;
    try {
        return body();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        text = QStringLiteral("FDO exception: ") + QString::fromStdWString(caught.Message());
    } catch (const std::exception& e) {
        text = QStringLiteral("exception: ") + QString::fromLocal8Bit(e.what());
    }
    if (auto* owner = qobject_cast<Engine*>(engine))
        owner->stopWithNativeError(text);
    return fallback;
}

} // namespace js
} // namespace velm
