#pragma once

class QWebSettings;

namespace orv {

// The settings of every web view that shows what a model or a service hands the program
// (balloons, tooltip previews, charts): such pages come from others, so they run no script and
// no plug-in, and a page read from a local file reaches neither other local files nor remote
// addresses through its requests. A page's scripts run only where the program's decision on
// scripts stored in models allows them (see BalloonInfo::PageScriptsAllowed).
void RestrictWebContent(QWebSettings* settings);

} // namespace orv
