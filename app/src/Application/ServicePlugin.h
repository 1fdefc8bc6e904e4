#pragma once

class QSettings;

namespace orv {

// The service plug-in: a local layer with nothing to serve here, kept for the two calls the
// program makes of it. Both only log at DEBUG; the results are always true.
bool InitializeServicePlugin(QSettings* settings);
bool UninitializeServicePlugin();

} // namespace orv
