#pragma once

#include <QObject>
#include <QScriptable>

#include "svscript/SvScriptExport.h"

namespace velm {
namespace js {

// The global object "velm": no members of its own; the engine hangs the script constructors on it.
class SVSCRIPT_EXPORT Velm : public QObject, public QScriptable {
    Q_OBJECT

public:
    explicit Velm(QObject* parent);
};

} // namespace js
} // namespace velm
