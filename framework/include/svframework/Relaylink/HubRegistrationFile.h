#pragma once

#include "svframework/SvFrameworkExport.h"

namespace orv {

// Makes sure the messaging hub's registration folder of this user holds a registration of the
// running program, for the user to activate: writes "<program>.cflcfg.do_not_use" (the
// application's name, versions, executable and architecture) into
// "<data home>/Velmora/Confluo/", where the data home is $XDG_DATA_HOME, else
// ~/.local/share. Nothing is written when either that name or the active "<program>.cflcfg"
// exists, whatever they hold, or when the data home is not a folder. The hub takes only files
// and folders that their owner alone may write: the folders it makes and the file are made so
// whatever the umask, and a folder or an active registration it would ignore is logged with the
// reason. Needs the application object.
SVFRAMEWORK_EXPORT void writeHubRegistrationFile();

} // namespace orv
