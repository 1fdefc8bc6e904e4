#pragma once

#include <QObject>
#include <QScriptable>
#include <QString>

#include "svscript/FdoDatabase.h"
#include "svscript/SvScriptExport.h"

namespace velm {
namespace js {

// The global script object "fdo", a child of its engine: opens feature databases.
class SVSCRIPT_EXPORT Fdo : public QObject, public QScriptable {
    Q_OBJECT

public:
    explicit Fdo(QObject* parent) : QObject(parent) {}

public slots:
    // A connection from the pool for the file or connection text; null when none can be made.
    virtual FdoDatabase* OpenDb(const QString& uri);
};

} // namespace js
} // namespace velm
