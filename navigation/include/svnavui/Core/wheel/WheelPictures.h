#pragma once

#include <QImage>
#include <QSize>

#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

// Paints the pictures of the seven wheels from their layout tables: the colour maps the menus
// hit-test with (flat region colours, no blending across borders, clear outside the wheel), the
// highlight pictures, the disabled look and the words. The resource generator draws the
// compiled-in pictures with it.
class SVNAVUI_EXPORT WheelPictures {
public:
    static QImage ColorMap(int wheel, QSize size);
    // The wheel with region row highlighted; -1 for the disabled look (no highlight).
    static QImage Highlight(int wheel, int row, QSize size);
    static QImage Words(int wheel, QSize size);
    // The welcome panel's colour map for one audience.
    static QImage WelcomeColorMap(bool familiar, QSize size);
    // A welcome picture: the folded wheel alone (lit -1 and folded), or the unfolded panel with
    // the part of welcome key lit highlighted (-1: none).
    static QImage WelcomePicture(bool familiar, bool folded, int lit, QSize size);
    // The picture of a texture id of the wheels (colour map, words, disabled or highlight); a
    // null image for any other id.
    static QImage ForTexture(int texture, QSize size);
};

} // namespace Orbitra
