/*
 * Both calls write one DEBUG line and return true; the settings pointer is only tested for null,
 * never read through.
 */
#include "Application/ServicePlugin.h"

#include <QSettings>

#include "svcore/runtime/Log.h"

namespace orv {

bool InitializeServicePlugin(QSettings* settings) {
    ORV_LOG_DEBUG("Service plug-in initialised"
                  << (settings ? L" with the user settings" : L" without settings"));
    return true;
}

bool UninitializeServicePlugin() {
    ORV_LOG_DEBUG("Service plug-in uninitialised");
    return true;
}

} // namespace orv
