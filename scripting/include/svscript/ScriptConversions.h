#pragma once

#include <QScriptEngine>
#include <QScriptValue>

#include "Fdo/FdoDateTime.h"
#include "svscript/Int64.h"
#include "svscript/SvScriptExport.h"

namespace velm {
namespace js {

// The value conversions between native code and scripts: 64-bit integers, wide-character
// strings, FDO dates, the enumerations, vectors and string lists. Meta type ids are registered
// once per process (the first engine, made on the GUI thread, registers them all); the
// conversions once per engine.
class SVSCRIPT_EXPORT ScriptConversions {
public:
    // Every conversion above, in the order the engine registers them.
    static void Register(QScriptEngine* engine);

    // A number; values a double cannot hold exactly log a WARN and come out rounded.
    static QScriptValue Int64ToScript(QScriptEngine* engine, const Int64& value);
    // Truncated toward zero; NaN and numbers outside the range give the most negative value.
    // A value that does not survive unchanged logs a WARN.
    static void Int64FromScript(const QScriptValue& value, Int64& out);

    // A Date of the day at local midnight, or null for a date that is not a whole day.
    static QScriptValue DateToScript(QScriptEngine* engine, const FdoDateTime& value);
    // Only a text of the form YYYY-MM-DD changes the target.
    static void DateFromScript(const QScriptValue& value, FdoDateTime& out);

private:
    ScriptConversions() = delete;
};

} // namespace js
} // namespace velm

Q_DECLARE_METATYPE(const wchar_t*)
Q_DECLARE_METATYPE(FdoDateTime)
