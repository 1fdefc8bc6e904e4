#pragma once

#include <QString>

#include "svframework/Commands/CommandFactory.h"
#include "svframework/SvFrameworkExport.h"

namespace orv {

// Registers one command with the factory when it is constructed; a static object of a library
// thus makes its commands known when the library loads.
class SVFRAMEWORK_EXPORT CommandRegistrar {
public:
    CommandRegistrar(const QString& name, CommandFactory::CreateFunction create);
};

} // namespace orv
