#pragma once
#include "OgrConnection.h"

namespace ogr_provider {

/// A new command of `type`, or null for a type this provider lacks.
FdoICommand* MakeCommand(Connection* connection, FdoInt32 type);
/// The command types of a provider kind.
std::vector<FdoInt32> CommandTypes(Kind kind);

} // namespace ogr_provider
