/*
 * Paints text labels, tooltips and the UCS menu button into transparent pixmaps. The sized
 * painters share one path: measure the text on a Scratch, shorten or wrap it to the space allowed,
 * round the pixmap up to powers of two, then draw centred in it. A null pixmap is the failure
 * result throughout, so callers have to test for it. Sizes have to be settled before drawing
 * starts, because a painter needs its target pixmap to exist.
 */
#include "svnavui/Core/runtime/LabelPainters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPolygonF>
#include <QRectF>

namespace Orbitra {

namespace {

const QColor kClear(0, 0, 0, 0);
const QString kDots = QStringLiteral("...");

QFont FontOf(QPainter& painter, int pixels, int weight) {
    QFont font = painter.font();
    // Qt accepts only pixel sizes above 0, so smaller requests become 1. A negative weight keeps
    // the painter's own.
    font.setPixelSize(std::max(1, pixels));
    if (weight >= 0)
        font.setWeight(weight);
    return font;
}

void Prepare(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
}

// Text is measured on a scratch pixmap before the target's size is known.
class Scratch {
public:
    Scratch() : m_pixmap(8, 8) {
        m_pixmap.fill(kClear);
        if (!m_pixmap.isNull()) {
            m_painter.begin(&m_pixmap);
            Prepare(m_painter);
        }
    }
    // Has to be checked before measuring, since the painter is left inactive when the pixmap could
    // not be created.
    bool ok() const { return m_painter.isActive(); }
    QPainter& painter() { return m_painter; }
    QRectF Measure(const QFont& font, const QRectF& box, int flags, const QString& text) {
        m_painter.setFont(font);
        return m_painter.boundingRect(box, flags, text);
    }

private:
    // Declared before the painter so that it is destroyed after it; a QPainter must not outlive
    // the device it paints on.
    QPixmap m_pixmap;
    QPainter m_painter;
};

// Sizes of zero or less give a null pixmap, which the painters pass on as their failure result.
// The fill is needed because a new QPixmap starts with undefined contents.
QPixmap ClearPixmap(int width, int height) {
    if (width <= 0 || height <= 0)
        return QPixmap();
    QPixmap pixmap(width, height);
    if (!pixmap.isNull())
        pixmap.fill(kClear);
    return pixmap;
}

QRectF CentredIn(QRectF rect, const QRectF& outer) {
    rect.moveCenter(outer.center());
    return rect;
}

int Ceil(double v) {
    return static_cast<int>(std::ceil(v));
}

// The UCS menu label's text and badge as they fit its width, with their measures.
struct UcsMenuText {
    QString text;
    QString badge;
    QRectF textRect;
    QRectF badgeRect;
    QSize textSize;
    QSize badgeSize;
    // Height of the arrow, taken as half the text height.
    int half;
    // Width of the arrow, one and a half times half in whole pixels: a text height of 13 gives 6
    // and 9.
    int arrow;
    // False when shortening ran out before the text fitted, in which case the button is drawn
    // without text.
    bool fitted;
    bool haveBadge;
};

UcsMenuText FitUcsMenuText(Scratch& scratch, const QFont& textFont, const QFont& badgeFont,
                           const QString& textIn, const QString& badgeIn, int width) {
    const QRectF box(0, 0, 64, 16);
    QString text = textIn.trimmed();
    QString badge = badgeIn.trimmed();
    QRectF textRect = scratch.Measure(textFont, box, Qt::AlignCenter, text);
    int half = static_cast<int>(textRect.height() / 2);
    int arrow = half * 3 / 2;
    bool fitted = false;
    // The callback also records the measure, so textRect and fitted describe the last candidate
    // tried. With a width of 64 and an arrow of 9, the text has to stay under 43 pixels.
    text = ElideText(text, [&](const QString& candidate) {
        textRect = scratch.Measure(textFont, box, Qt::AlignCenter, candidate);
        fitted = textRect.width() < width - arrow - 12;
        return fitted;
    });
    QSize textSize;
    QSize badgeSize;
    QRectF badgeRect;
    bool haveBadge = false;
    if (fitted) {
        // The 12 pixels cover the box padding, the gap beside the arrow and the outline that step
        // 3 of the painter draws around the text.
        textSize = QSize(Ceil(textRect.width()) + arrow + 12, Ceil(textRect.height()) + 4);
        // The badge is considered only once the text has found room, since it is never drawn
        // alone.
        if (!textSize.isEmpty() && !badge.isEmpty()) {
            badge = ElideText(badge, [&](const QString& candidate) {
                badgeRect = scratch.Measure(badgeFont, box, Qt::AlignCenter, candidate);
                return badgeRect.width() < width - 8;
            });
            badgeSize = QSize(Ceil(badgeRect.width()) + 8, Ceil(badgeRect.height()) + 4);
            haveBadge = true;
        }
    }
    return UcsMenuText{text,      badge, textRect, badgeRect, textSize,
                       badgeSize, half,  arrow,    fitted,    haveBadge};
}

} // namespace

std::wstring QStringToWString(const QString& text) {
    return text.toStdWString();
}

QString WStringToQString(const std::wstring& text) {
    return QString::fromStdWString(text);
}

int NextPowerOfTwo(int n) {
    if (n <= 0)
        return 0;
    // Subtracting 1 first keeps exact powers unchanged: 64 stays 64. For 100, the shifts fill 99
    // up to 127 and the final 1 makes 128. Inputs must not exceed 2^30, or the result no longer
    // fits an int.
    uint32_t v = static_cast<uint32_t>(n) - 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return static_cast<int>(v + 1);
}

// Replaces the end of the text with dots, one more character at a time, until the callback accepts
// it. "Front" becomes "Fron...", then "Fro...". If nothing fits, the bare dots are returned
// without having been tested, so a caller that records measures in the callback may hold those of
// the previous candidate.
QString ElideText(QString text, const std::function<bool(const QString&)>& fits) {
    bool elided = false;
    while (!fits(text)) {
        // The old dots come off first, otherwise the next cut would remove a dot instead of a
        // letter.
        if (elided)
            text.chop(kDots.size());
        text.chop(1);
        text += kDots;
        elided = true;
        if (text.size() <= 3)
            break;
    }
    return text;
}

QPixmap PaintMiniWheelLabel(const QString& text) {
    QPixmap pixmap = ClearPixmap(128, 128);
    if (pixmap.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    if (!painter.isActive())
        return QPixmap();
    Prepare(painter);
    painter.setFont(FontOf(painter, 10, QFont::Bold));
    QRectF rect = painter.boundingRect(QRectF(0, 0, 64, 16), Qt::AlignCenter, text);
    rect = CentredIn(rect, QRectF(pixmap.rect()));
    // Pushes the text below the middle of the pixmap: with a height of 12 its centre moves from 64
    // to 92.
    rect.translate(0, rect.height() + 16);
    painter.setPen(QColor(255, 255, 255, 32));
    // Draws 24 faint white copies, offset by up to 2 pixels, that add up to a halo. The dark text
    // has to follow, or the halo would cover it.
    for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j)
            if (i != 0 || j != 0)
                painter.drawText(rect.translated(i, j), Qt::AlignCenter, text);
    painter.setPen(QColor(0, 0, 0, 255));
    painter.drawText(rect, Qt::AlignCenter, text);
    return pixmap;
}

QPixmap PaintPivotLabel(const QString& text) {
    Scratch scratch;
    if (!scratch.ok())
        return QPixmap();
    const QFont font = FontOf(scratch.painter(), 11, QFont::Bold);
    const QRectF measured = scratch.Measure(font, QRectF(0, 0, 64, 32), Qt::AlignCenter, text);
    if (measured.isEmpty())
        return QPixmap();
    // The width follows the text, so 40 pixels become 64, while the height does not go below 32.
    QPixmap pixmap = ClearPixmap(NextPowerOfTwo(Ceil(measured.width())),
                                 std::max(32, NextPowerOfTwo(Ceil(measured.height()))));
    if (pixmap.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    Prepare(painter);
    painter.setFont(font);
    painter.setPen(QColor(128, 128, 128, 255));
    painter.drawText(CentredIn(measured, QRectF(pixmap.rect())), Qt::AlignCenter, text);
    return pixmap;
}

QPixmap PaintTextLabel(const QString& source, float pixelSize, int width, int height) {
    Scratch scratch;
    if (!scratch.ok())
        return QPixmap();
    const QFont font = FontOf(scratch.painter(), Ceil(pixelSize), QFont::Normal);
    const QRectF box(0, 0, width, height);
    QRectF measured;
    const QString text = ElideText(source.trimmed(), [&](const QString& candidate) {
        measured = scratch.Measure(font, box, Qt::AlignCenter, candidate);
        // Leaves 4 pixels free, so a width of 100 accepts text narrower than 96.
        return measured.width() < width - 4;
    });
    // Measured again because the bare dots may come back without having been through the callback.
    measured = scratch.Measure(font, box, Qt::AlignCenter, text);
    // The size comes from the requested width and height, not from the text, so labels of equal
    // request have equal pixmaps.
    QPixmap pixmap = ClearPixmap(NextPowerOfTwo(width), NextPowerOfTwo(height));
    if (pixmap.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    Prepare(painter);
    painter.setFont(font);
    painter.setPen(QColor(0, 0, 0, 255));
    painter.drawText(CentredIn(measured, QRectF(pixmap.rect())).translated(1, 1), Qt::AlignCenter,
                     text);
    return pixmap;
}

QPixmap PaintTooltip(const QString& text) {
    Scratch scratch;
    if (!scratch.ok())
        return QPixmap();
    const QFont font = FontOf(scratch.painter(), 11, QFont::Normal);
    const int flags = Qt::AlignHCenter | Qt::TextWordWrap;
    // Wraps at 120 pixels. The box height of 16 does not cut the result, which grows downward with
    // more lines.
    const QRectF measured = scratch.Measure(font, QRectF(0, 0, 120, 16), flags, text);
    if (measured.isEmpty())
        return QPixmap();
    // The extra 8 pixels leave room for 4 above the text and for the bubble's lower edge.
    QPixmap pixmap = ClearPixmap(NextPowerOfTwo(Ceil(measured.width())),
                                 NextPowerOfTwo(Ceil(measured.height()) + 8));
    if (pixmap.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    Prepare(painter);
    painter.setFont(font);
    QRectF rect = CentredIn(measured, QRectF(pixmap.rect()));
    rect.moveTop(4);
    QRect bubble = rect.toAlignedRect();
    // The bubble takes the full pixmap width but follows the text's height. For text 14 pixels
    // high it runs from row 0 to row 20, even though the pixmap is 32 high.
    bubble.setLeft(0);
    bubble.setWidth(pixmap.width());
    bubble.setTop(bubble.top() - 4);
    // Leaves one pixel for the outline, which would otherwise fall outside the pixmap.
    bubble.setRight(bubble.right() - 1);
    bubble.setBottom(bubble.bottom() + 3);
    painter.setPen(QColor(255, 255, 255, 51));
    painter.setBrush(QColor(0, 0, 0, 128));
    painter.drawRoundedRect(bubble, 2, 2);
    painter.setPen(Qt::white);
    painter.drawText(rect, flags, text);
    return pixmap;
}

QPixmap PaintHUD(const QString& text, int fontPixels, int minWidth, int minHeight, int maxWidth,
                 int maxHeight, int margin) {
    Scratch scratch;
    if (!scratch.ok())
        return QPixmap();
    const QFont font = FontOf(scratch.painter(), fontPixels, -1);
    const int flags = Qt::AlignHCenter | Qt::TextWordWrap;
    QRectF measured = scratch.Measure(font, QRectF(0, 0, maxWidth, maxHeight), flags, text);
    if (measured.isEmpty())
        return QPixmap();
    // The margin counts on both sides here but once in the height. The maximum applies only when
    // it exceeds the minimum. With text 100, margin 10 and limits 80 and 110, the wanted 120
    // becomes 110.
    int w = std::max(minWidth, Ceil(measured.width()) + 2 * margin);
    if (maxWidth > minWidth)
        w = std::min(w, maxWidth);
    int h = std::max(minHeight, Ceil(measured.height()) + margin);
    if (maxHeight > minHeight)
        h = std::min(h, maxHeight);
    // A long word that cannot wrap may measure wider than the panel. At 130 against a w of 110 and
    // margin 10, the text area is cut to 90.
    if (measured.width() > w)
        measured.setWidth(w - 2 * margin);
    if (measured.height() > h)
        measured.setHeight(h - margin);
    QPixmap pixmap = ClearPixmap(NextPowerOfTwo(w), NextPowerOfTwo(h));
    if (pixmap.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    Prepare(painter);
    painter.setFont(font);
    const QRectF area(pixmap.rect());
    painter.setPen(QColor(255, 255, 255, 51));
    painter.setBrush(QColor(0, 0, 0, 128));
    // The panel keeps its computed size and sits in the middle of the larger power-of-two pixmap.
    painter.drawRoundedRect(CentredIn(QRectF(0, 0, w, h), area), 2, 2);
    painter.setPen(Qt::white);
    painter.drawText(CentredIn(measured, area), flags, text);
    return pixmap;
}

QPixmap PaintUCSMenuLabel(const QString& textIn, const QString& badgeIn, bool highlighted,
                          int width) {
    Scratch scratch;
    if (!scratch.ok())
        return QPixmap();
    const QFont textFont = FontOf(scratch.painter(), 10, QFont::Normal);
    const QFont badgeFont = FontOf(scratch.painter(), 8, QFont::Bold);

    // 1. The text, elided to what the width leaves beside the arrow, then the badge.
    auto [text, badge, textRect, badgeRect, textSize, badgeSize, half, arrow, fitted, haveBadge] =
        FitUcsMenuText(scratch, textFont, badgeFont, textIn, badgeIn, width);
    // Without usable text the button shrinks to its arrow. Empty text takes this route even though
    // it counts as fitted.
    const bool withText = fitted && textSize.height() > 0 && !text.isEmpty();

    // 2. The size.
    QSize size;
    if (!withText) {
        // An empty text may measure no height, which would leave no arrow, so a fixed one in the
        // same 2 to 3 proportion stands in.
        if (half <= 0) {
            half = 6;
            arrow = 9;
        }
        size = QSize(arrow + 8, half + 8);
        haveBadge = false;
    } else if (haveBadge) {
        // Badge and text are stacked, so the wider one sets the width and the heights add up.
        size = QSize(std::max(textSize.width(), badgeSize.width()),
                     textSize.height() + badgeSize.height());
    } else {
        size = textSize;
    }
    QPixmap pixmap = ClearPixmap(NextPowerOfTwo(size.width()), NextPowerOfTwo(size.height()));
    if (pixmap.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    Prepare(painter);
    const QRectF area(pixmap.rect());
    const double badgeHeight = haveBadge ? badgeSize.height() : 0.0;

    // 3. The box.
    painter.setPen(QColor(163, 171, 181, 255));
    painter.setBrush(QColor(218, 223, 233, 255));
    QRectF frame;
    if (!withText) {
        frame = CentredIn(QRectF(0, 0, size.width(), size.height()), area);
    } else {
        // The text moves left to make room for the arrow and down by half the badge's height,
        // leaving the upper part to the badge.
        textRect.moveCenter(
            QPointF(area.center().x() - (arrow / 2 + 2), area.center().y() + badgeHeight / 2));
        // Adds arrow + 11 pixels to the text width, one fewer than the size reserved, so the
        // outline still fits.
        frame = QRectF(textRect.toAlignedRect()).adjusted(-4, -2, arrow + 7, 1);
    }
    painter.drawRoundedRect(frame, 4, 4);

    // 4. The arrow, pointing down.
    QRectF arrowRect = CentredIn(QRectF(0, 0, arrow, half), frame);
    // Beside text the arrow sits 4 pixels inside the right edge; alone it stays centred.
    if (withText)
        arrowRect.moveRight(frame.right() - 4);
    arrowRect.translate(0, 2);
    QPolygonF triangle;
    triangle << arrowRect.topLeft() << arrowRect.topRight()
             << QPointF(arrowRect.center().x(), arrowRect.bottom());
    // Unless highlighted, the fill matches the box, and the triangle shows only through the
    // outline pen still set from step 3.
    painter.setBrush(highlighted ? QColor(64, 64, 64, 255) : QColor(218, 223, 233, 255));
    painter.drawPolygon(triangle);

    // 5. The text.
    if (withText) {
        painter.setFont(textFont);
        painter.setPen(QColor(64, 64, 64, 255));
        painter.drawText(textRect, Qt::AlignCenter, text);
    }

    // 6. The badge.
    if (haveBadge) {
        badgeRect.moveCenter(QPointF(area.center().x(), area.center().y() - badgeHeight / 2));
        const QRectF badgeBox = QRectF(badgeRect.toAlignedRect()).adjusted(-4, -2, 3, 1);
        // Switches off the outline, which would otherwise be drawn in the text colour left from
        // step 5.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(80, 80, 80, 255));
        painter.drawRoundedRect(badgeBox, 3, 3);
        painter.setFont(badgeFont);
        painter.setPen(QColor(218, 223, 233, 255));
        painter.drawText(badgeRect, Qt::AlignCenter, badge);
    }
    return pixmap;
}

} // namespace Orbitra
