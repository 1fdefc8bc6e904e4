#pragma once

#include <functional>
#include <string>

#include <QPixmap>
#include <QString>

#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

// Wide text to and from Qt strings (UTF-32 on this platform, every code point kept).
SVNAVUI_EXPORT std::wstring QStringToWString(const QString& text);
SVNAVUI_EXPORT QString WStringToQString(const std::wstring& text);

// The smallest power of two not below n (1 for 1; 0 for 0 and below).
SVNAVUI_EXPORT int NextPowerOfTwo(int n);

// Shortens text until fits accepts it: each pass drops the last character (and the dots of the
// pass before) and appends "...", stopping once it fits or has three characters or fewer.
SVNAVUI_EXPORT QString ElideText(QString text, const std::function<bool(const QString&)>& fits);

// The label painters of the overlay widgets. Each draws antialiased text on a transparent pixmap
// whose sides are powers of two where a widget maps it onto a texture; a null pixmap means there
// is nothing to show.
SVNAVUI_EXPORT QPixmap PaintMiniWheelLabel(const QString& text);
SVNAVUI_EXPORT QPixmap PaintPivotLabel(const QString& text);
SVNAVUI_EXPORT QPixmap PaintTextLabel(const QString& text, float pixelSize, int width, int height);
SVNAVUI_EXPORT QPixmap PaintTooltip(const QString& text);
SVNAVUI_EXPORT QPixmap PaintHUD(const QString& text, int fontPixels, int minWidth, int minHeight,
                                int maxWidth, int maxHeight, int margin);
SVNAVUI_EXPORT QPixmap PaintUCSMenuLabel(const QString& text, const QString& badge,
                                         bool highlighted, int width);

} // namespace Orbitra
