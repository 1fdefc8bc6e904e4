#pragma once

#include <QObject>
#include <QScriptable>

#include "svscript/SvScriptExport.h"

namespace velm {
namespace js {

// The global script object "fdo", a child of its engine. Its script members are still to come.
class SVSCRIPT_EXPORT Fdo : public QObject, public QScriptable {
    Q_OBJECT

public:
    explicit Fdo(QObject* parent) : QObject(parent) {}
};

} // namespace js
} // namespace velm
