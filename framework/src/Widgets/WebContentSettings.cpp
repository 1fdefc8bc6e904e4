/*
 * Switches off five web attributes on one settings object, leaving its other attributes as they
 * were; a null pointer is accepted and changes nothing.
 */
#include "Widgets/WebContentSettings.h"

#include <QWebSettings>

namespace orv {

void RestrictWebContent(QWebSettings* settings) {
    if (!settings)
        return;
    settings->setAttribute(QWebSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebSettings::PluginsEnabled, false);
    settings->setAttribute(QWebSettings::JavaEnabled, false);
    settings->setAttribute(QWebSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, false);
}

} // namespace orv
