#pragma once

#include <QObject>
#include <QScriptable>

#include "svscript/SvScriptExport.h"

namespace velm {
namespace js {

// The global script object "ui", a child of its engine. Its script members are still to come.
class SVSCRIPT_EXPORT Ui : public QObject, public QScriptable {
    Q_OBJECT

public:
    explicit Ui(QObject* parent) : QObject(parent) {}
};

} // namespace js
} // namespace velm
