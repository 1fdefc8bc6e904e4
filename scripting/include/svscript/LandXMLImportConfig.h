#pragma once

#include <QObject>

#include "svscript/ObjectWrapper.h"
#include "svscript/SvScriptExport.h"

namespace velm {
namespace js {

// A script class with a constructor on "velm". Its script members are still to come.
class SVSCRIPT_EXPORT LandXMLImportConfig
    : public ObjectWrapperWithScriptCtor<LandXMLImportConfig, QObject> {
    Q_OBJECT

public:
    LandXMLImportConfig() = default;
};

} // namespace js
} // namespace velm
