#pragma once

#include <QObject>
#include <QScriptable>

#include "svscript/SvScriptExport.h"

namespace velm {
namespace js {

// The global script object "file", a child of its engine. Its script members are still to come.
class SVSCRIPT_EXPORT File : public QObject, public QScriptable {
    Q_OBJECT

public:
    explicit File(QObject* parent) : QObject(parent) {}
};

} // namespace js
} // namespace velm
