#pragma once
#include "SqliteConnection.h"

namespace sqlite_provider {

/// A new command of `type` on `connection`, or null for a type this provider lacks.
FdoICommand* MakeCommand(Connection* connection, FdoInt32 type);
/// The command types MakeCommand knows.
const std::vector<FdoInt32>& CommandTypes();

} // namespace sqlite_provider
