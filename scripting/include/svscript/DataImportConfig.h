#pragma once

#include <QObject>

#include "svscript/ObjectWrapper.h"
#include "svscript/SvScriptExport.h"

namespace velm {
namespace js {

// A script class that scripts reach only through other objects. Its script members are still
// to come.
class SVSCRIPT_EXPORT DataImportConfig : public ObjectWrapper<DataImportConfig, QObject> {
    Q_OBJECT

public:
    DataImportConfig() = default;
};

} // namespace js
} // namespace velm
