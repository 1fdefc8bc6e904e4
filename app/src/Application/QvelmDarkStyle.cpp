/*
 * Gives the program's widgets a dark grey look on top of a base style. standardPalette supplies
 * the greys, and the metric, hint and size overrides adjust the layout. Most of the drawing
 * overrides change colours and then let the base style paint; check boxes, marked menu bar items,
 * focus frames and box frames are painted here instead. Check boxes and gradients are kept in Qt's
 * shared pixmap cache, so whatever changes their look has to be part of their key.
 */
#include "Application/QvelmDarkStyle.h"

#include <QFontInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

// Takes the place of the Button colour while an enabled tool button is switched on.
const QColor QvelmDarkStyle::kPressedToolButton(100, 100, 100);
const QColor QvelmDarkStyle::kFocusFrame(130, 130, 130);

namespace {

// The style underneath: Plastique when its plug-in is installed, else Fusion, so that the
// program still starts with a complete style.
QStyle* BaseStyle() {
    if (QStyle* plastique = QStyleFactory::create(QStringLiteral("plastique")))
        return plastique;
    return QStyleFactory::create(QStringLiteral("Fusion"));
}

QColor Grey(int g) {
    return QColor(g, g, g, 255);
}

// p percent of a and the rest of b per channel, each share rounded down on its own; a's alpha.
QColor Mix(const QColor& a, const QColor& b, int p) {
    // Because the shares are rounded apart, mixing 101 with 101 at 50 percent gives 50 + 50 = 100,
    // one less than either.
    return QColor(a.red() * p / 100 + b.red() * (100 - p) / 100,
                  a.green() * p / 100 + b.green() * (100 - p) / 100,
                  a.blue() * p / 100 + b.blue() * (100 - p) / 100, a.alpha());
}

// Widget attribute 3: the parent's contents show through, so pixmaps start transparent.
bool ContentsPropagated(const QWidget* widget) {
    return widget && widget->testAttribute(static_cast<Qt::WidgetAttribute>(3));
}

// Lets the base style draw with a changed palette and puts the option's own back afterwards,
// whatever the option's concrete type.
class PaletteSwap {
public:
    // The option is changed in place because a copy made as a plain QStyleOption would lose the
    // derived fields that the base style casts for. The saved palette is taken before the body
    // overwrites it. The option must outlive this object and must not have been defined const.
    PaletteSwap(const QStyleOption* option, const QPalette& palette)
        : m_option(const_cast<QStyleOption*>(option)), m_saved(option->palette) {
        m_option->palette = palette;
    }
    ~PaletteSwap() { m_option->palette = m_saved; }
    PaletteSwap(const PaletteSwap&) = delete;
    PaletteSwap& operator=(const PaletteSwap&) = delete;

private:
    QStyleOption* m_option;
    QPalette m_saved;
};

void SetAllGroups(QPalette& palette, QPalette::ColorRole role, const QColor& colour) {
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, role, QBrush(colour));
}

// Leaves the Disabled group alone, so disabled widgets keep the colour they had.
void SetActiveInactive(QPalette& palette, QPalette::ColorRole role, const QColor& colour) {
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setBrush(group, role, QBrush(colour));
}

// The check box's marks, 9 by 9, "#" painted.
const char* const kCheckMark[9] = {"........#", ".......##", "......###", ".....###.", "#...###..",
                                   "##.###...", "#####....", ".###.....", "..#......"};

// The partial mark is a filled 7 by 7 square with a one pixel margin; the full one follows the
// table above. Unpainted pixels stay transparent, so the box's gradient shows around the mark.
QImage Mark(bool partial, const QColor& colour) {
    QImage image(9, 9, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            const bool painted =
                partial ? (x >= 1 && x <= 7 && y >= 1 && y <= 7) : kCheckMark[y][x] == '#';
            if (painted)
                image.setPixelColor(x, y, colour);
        }
    return image;
}

// A vertical gradient over the rectangle, kept in the pixmap cache by size and colours.
void GradientFill(QPainter* painter, const QRect& rect, const QColor& top, const QColor& bottom,
                  const QWidget* widget) {
    // A pixmap without area cannot be painted on, so nothing is drawn or cached.
    if (rect.isEmpty())
        return;
    // The colours enter with their alpha: 20 by 10 from opaque white to opaque black gives
    // "20x10-ffffffff-ff000000".
    const QString key =
        QString::asprintf("%dx%d-%x-%x", rect.width(), rect.height(), top.rgba(), bottom.rgba());
    QPixmap cached;
    if (!QPixmapCache::find(key, &cached)) {
        cached = QPixmap(rect.size());
        if (ContentsPropagated(widget))
            cached.fill(Qt::transparent);
        QPainter p(&cached);
        const QRect r(0, 0, rect.width(), rect.height());
        QLinearGradient gradient(r.center().x(), r.top(), r.center().x(), r.bottom());
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, bottom);
        p.fillRect(r, gradient);
        // Painting has to end before the insert, as the cache shares the pixmap's data.
        p.end();
        QPixmapCache::insert(key, cached);
    }
    // Drawn from the local pixmap, so it appears even if the cache did not keep it.
    painter->drawPixmap(rect.topLeft(), cached);
}

} // namespace

// QProxyStyle takes ownership of the base style.
QvelmDarkStyle::QvelmDarkStyle() : QProxyStyle(BaseStyle()) {}

QPalette QvelmDarkStyle::standardPalette() const {
    // Starting from the base style's palette keeps the roles that the table leaves out, such as
    // Highlight.
    QPalette palette = baseStyle()->standardPalette();
    struct Row {
        QPalette::ColorRole role;
        int active, inactive, disabled; // -1: the base palette's
    };
    static const Row rows[] = {
        {QPalette::WindowText, 230, 230, 160}, {QPalette::Button, 100, 100, 80},
        {QPalette::Light, 97, 97, 97},         {QPalette::Midlight, 59, 59, 59},
        {QPalette::Dark, 37, 37, 37},          {QPalette::Mid, 45, 45, 45},
        {QPalette::Text, 230, 230, 160},       {QPalette::BrightText, 37, 37, -1},
        {QPalette::ButtonText, 230, 230, 160}, {QPalette::Base, 42, 42, 42},
        {QPalette::Window, 68, 68, 68},        {QPalette::Shadow, 0, 0, 0},
        {QPalette::Link, 230, 230, 160},       {QPalette::LinkVisited, 89, 89, 160},
    };
    for (const Row& row : rows) {
        // Values and groups run in parallel, so their order must stay the same: active, inactive,
        // disabled.
        const int values[] = {row.active, row.inactive, row.disabled};
        const QPalette::ColorGroup groups[] = {QPalette::Active, QPalette::Inactive,
                                               QPalette::Disabled};
        for (int i = 0; i < 3; ++i)
            if (values[i] >= 0)
                palette.setBrush(groups[i], row.role, QBrush(Grey(values[i])));
    }
    // Has to follow the loop above, because it derives from the Base colour set there: grey 42
    // made 10 percent lighter is about 46.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, QPalette::AlternateBase,
                         QBrush(palette.color(group, QPalette::Base).lighter(110)));
    return palette;
}

void QvelmDarkStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    if (widget && widget->inherits("QTabBar")) {
        // Tab bars: grey 68 buttons on a grey 100 background.
        QPalette palette = standardPalette();
        // Both brushes are read before the loop, which overwrites the roles they come from. Taking
        // them from the Active group gives a disabled tab bar the background of 100 too, not the
        // 80 of a disabled button.
        const QBrush window = palette.brush(QPalette::Active, QPalette::Window);
        const QBrush button = palette.brush(QPalette::Active, QPalette::Button);
        for (QPalette::ColorGroup group :
             {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            palette.setBrush(group, QPalette::Button, window);
            palette.setBrush(group, QPalette::Window, button);
        }
        widget->setPalette(palette);
    }
}

int QvelmDarkStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                              QStyleHintReturn* returnData) const {
    // Asked for every hint, also those answered below, so that the base style can fill in the
    // return data.
    const int base = QProxyStyle::styleHint(hint, option, widget, returnData);
    switch (hint) {
    case SH_EtchDisabledText:
        // Disabled text is drawn without the etched second copy behind it.
        return 0;
    case SH_Button_FocusPolicy:
        // Buttons take the focus by the Tab key but not by a click.
        return Qt::TabFocus;
    case SH_Table_GridLineColor:
        // The hint carries a colour packed into an int: grey 68 is 0xff444444, which is negative
        // as an int, so callers must read it as a QRgb.
        return static_cast<int>(standardPalette().color(QPalette::Active, QPalette::Window).rgb());
    default:
        return base;
    }
}

int QvelmDarkStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                const QWidget* widget) const {
    // The presence of the property counts, not its value: a menu bar where it is set to false is
    // marked as well.
    const bool marked = widget && widget->property("isQorlithFlareboxMenuBar").isValid();
    switch (metric) {
    case PM_MenuBarPanelWidth:
        return 0;
    case PM_MenuBarVMargin:
        return marked ? 4 : 1;
    case PM_MenuBarHMargin:
        return marked ? 3 : 0;
    case PM_FocusFrameVMargin:
    case PM_FocusFrameHMargin:
        // Without margins the focus frame has the same size as the widget it surrounds;
        // drawControl then paints its line along the inner edge.
        return 0;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QSize QvelmDarkStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                       const QSize& size, const QWidget* widget) const {
    if (type != CT_PushButton)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (!button || button->version < 1 || button->type != QStyleOption::SO_Button)
        return size;
    // Calls QCommonStyle directly, so the base style's own button sizes do not come in and the
    // minimums below decide.
    QSize result = QCommonStyle::sizeFromContents(type, option, size, widget);
    const bool autoDefault = button->features & QStyleOptionButton::AutoDefaultButton;
    // Room for the default indicator on both sides. If the indicator is 2, m is 4, and an
    // auto-default button with text is at least 79 by 27; without auto-default the height is at
    // least 23 and the width has no minimum.
    const int m = autoDefault ? 2 * pixelMetric(PM_ButtonDefaultIndicator, option, widget) : 0;
    if (autoDefault && !button->text.isEmpty() && result.width() < 75 + m)
        result.setWidth(75 + m);
    if (result.height() < 23 + m)
        result.setHeight(23 + m);
    return result;
}

void QvelmDarkStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                   QPainter* painter, const QWidget* widget) const {
    if (!option) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // The cases change this copy. Those that break go on to the swap at the end, where the base
    // style paints with the copy; the others return after painting.
    QPalette palette = option->palette;
    switch (element) {
    case PE_FrameTabWidget: {
        // Both colours are read before either is written. This is the same exchange that polish
        // makes for tab bars, so the frame and its tabs match.
        const QColor button = palette.color(QPalette::Button);
        const QColor window = palette.color(QPalette::Window);
        SetAllGroups(palette, QPalette::Button, window);
        SetAllGroups(palette, QPalette::Window, button);
        break;
    }
    case PE_PanelButtonTool:
        if ((option->state & State_Enabled) && (option->state & State_On)) {
            const QColor highlight = palette.color(QPalette::Highlight).lighter(200);
            SetActiveInactive(palette, QPalette::Button, kPressedToolButton);
            SetActiveInactive(palette, QPalette::Window, highlight);
        }
        break;
    case PE_IndicatorCheckBox:
        // Check boxes described by a button option are painted here; an indicator with another
        // option type goes to the base style with a lighter outline.
        if (qstyleoption_cast<const QStyleOptionButton*>(option)) {
            drawCheckBox(option, painter, widget);
            return;
        }
        SetAllGroups(palette, QPalette::Shadow, palette.color(QPalette::Window).lighter(144));
        break;
    case PE_FrameLineEdit:
    case PE_PanelLineEdit:
    case PE_IndicatorRadioButton:
        // The base style gets a lighter Shadow for these edges: a Window of 68 gives about 98,
        // where standardPalette has black.
        SetAllGroups(palette, QPalette::Shadow, palette.color(QPalette::Window).lighter(144));
        break;
    case PE_IndicatorBranch:
        // In standardPalette Dark is 37, close to the Base of 42; a Light of 97 made 60 percent
        // lighter gives about 155, which stands out in a tree.
        SetActiveInactive(palette, QPalette::Dark,
                          palette.color(QPalette::Active, QPalette::Light).lighter(160));
        break;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Must live until the base style has painted; its destructor then gives the option its own
    // palette back.
    PaletteSwap swap(option, palette);
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void QvelmDarkStyle::drawCheckBox(const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const {
    const QPalette& pal = option->palette;
    const QColor window = pal.color(QPalette::Window);
    const QColor base = pal.color(QPalette::Base);
    const QColor button = pal.color(QPalette::Button);
    const QColor highlight = pal.color(QPalette::Highlight);
    const QColor text = pal.color(QPalette::Text);
    // With a Window of 68 the outline is about 78 and the corner pixels, halfway between, about
    // 73, which makes the box look slightly rounded.
    const QColor outline = window.lighter(115);
    const QColor corner = Mix(window, outline, 50);
    const QColor plainTop = base.darker(101), plainBottom = base.darker(106);
    const QColor hoverTop = base, hoverBottom = Mix(base.darker(105), highlight, 70);
    const QColor innerDark = Mix(button, highlight, 35);
    const QColor innerLight = Mix(button, highlight, 58);
    const QColor checkColour = text;
    const QColor partialColour = Mix(window.lighter(250), text.lighter(250), 50);
    const bool hover = (option->state & State_Enabled) && (option->state & State_MouseOver);

    const auto* complex = qstyleoption_cast<const QStyleOptionComplex*>(option);
    const QRect& rect = option->rect;
    // The state separates hovered, checked and pressed boxes, and the palette's cache key
    // separates colour sets. A button option is not a complex one, so its sub-control part is 0.
    // Anything new that affects the painting must be added here, or an old pixmap is shown.
    const QString key = QStringLiteral("%1-%2-%3-%4-%5x%6")
                            .arg(QStringLiteral("checkbox"))
                            .arg(static_cast<uint>(option->state))
                            .arg(complex ? static_cast<uint>(complex->activeSubControls) : 0u)
                            .arg(pal.cacheKey())
                            .arg(rect.width())
                            .arg(rect.height());
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        painter->drawPixmap(rect.topLeft(), cached);
        return;
    }
    if (rect.isEmpty())
        return;
    cached = QPixmap(rect.size());
    if (ContentsPropagated(widget))
        cached.fill(Qt::transparent);
    {
        // The enclosing block ends this painter before the pixmap goes into the cache.
        QPainter p(&cached);
        const QRect r(0, 0, rect.width(), rect.height());
        p.setPen(outline);
        // The four sides stop one pixel short of the corners, which get their softer colour below.
        p.drawLine(r.left() + 1, r.top(), r.right() - 1, r.top());
        p.drawLine(r.left() + 1, r.bottom(), r.right() - 1, r.bottom());
        p.drawLine(r.left(), r.top() + 1, r.left(), r.bottom() - 1);
        p.drawLine(r.right(), r.top() + 1, r.right(), r.bottom() - 1);
        p.setPen(corner);
        p.drawPoint(r.topLeft());
        p.drawPoint(r.topRight());
        p.drawPoint(r.bottomLeft());
        p.drawPoint(r.bottomRight());

        // The area inside the outline: a 13 by 13 box leaves 11 by 11 starting at (1, 1). In a box
        // two pixels wide it is empty, and GradientFill then does nothing.
        const QRect inner(r.left() + 1, r.top() + 1, r.width() - 2, r.height() - 2);
        if (hover) {
            GradientFill(&p, inner, hoverTop, hoverBottom, widget);
            // A hovered box gets two highlight rings inside the outline, the darker one outside
            // the lighter. Their right and bottom sides come later in a darker tone and overwrite
            // the pixels where the lines meet.
            p.setPen(innerDark);
            p.drawLine(r.left() + 1, r.bottom() - 1, r.left() + 1, r.top() + 1);
            p.drawLine(r.left() + 1, r.top() + 1, r.right() - 2, r.top() + 1);
            p.setPen(innerLight);
            p.drawLine(r.left() + 2, r.bottom() - 2, r.left() + 2, r.top() + 2);
            p.drawLine(r.left() + 2, r.top() + 2, r.right() - 3, r.top() + 2);
            p.setPen(innerDark.darker(110));
            p.drawLine(r.left() + 2, r.bottom() - 1, r.right() - 1, r.bottom() - 1);
            p.drawLine(r.right() - 1, r.bottom() - 1, r.right() - 1, r.top() + 1);
            p.setPen(innerLight.darker(110));
            p.drawLine(r.left() + 3, r.bottom() - 2, r.right() - 2, r.bottom() - 2);
            p.drawLine(r.right() - 2, r.bottom() - 2, r.right() - 2, r.top() + 2);
        } else {
            GradientFill(&p, inner, plainTop, plainBottom, widget);
        }

        if (option->state & (State_On | State_NoChange | State_Sunken)) {
            // A pressed box shows the partial mark until it is released, even when it is also
            // checked.
            const bool partial = option->state & (State_NoChange | State_Sunken);
            // The mark has a fixed size of 9, so it is centred in a 13 by 13 box: 2 + 9 + 2.
            p.drawImage(2, 2, Mark(partial, partial ? partialColour : checkColour));
        }
    }
    QPixmapCache::insert(key, cached);
    painter->drawPixmap(rect.topLeft(), cached);
}

void QvelmDarkStyle::drawControl(ControlElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
    switch (element) {
    case CE_DockWidgetTitle: {
        // The title's font at the size it really resolves to, so that the base style measures
        // and draws the same text.
        QFont font = painter->font();
        // A font set in pixels has a point size of -1, so the size comes from QFontInfo. The font
        // stays set on the caller's painter after this call.
        font.setPointSize(QFontInfo(font).pointSize());
        painter->setFont(font);
        break;
    }
    case CE_FocusFrame:
        if (option) {
            painter->save();
            painter->setPen(QPen(kFocusFrame, 1));
            painter->setBrush(Qt::NoBrush);
            // A one pixel pen draws the right and bottom lines just outside the given size, so the
            // rectangle is made one smaller to stay within the option's area.
            painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
            painter->restore();
        }
        return;
    case CE_MenuBarItem:
        if (widget && widget->property("isQorlithFlareboxMenuBar").isValid()) {
            drawMarkedMenuBarItem(option, painter, widget);
            return;
        }
        break;
    case CE_ShapedFrame:
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option)) {
            // The low four bits hold the frame's shape. A box frame gets one flat line, whatever
            // its shadow or line width, and other shapes go to the base style.
            if (frame->version >= 3 && (frame->frameShape & 0x0f) == QFrame::Box) {
                painter->save();
                painter->setPen(
                    QPen(frame->palette.color(QPalette::Active, QPalette::Window).darker(200), 1));
                painter->setBrush(Qt::NoBrush);
                painter->drawRect(frame->rect.adjusted(0, 0, -1, -1));
                painter->restore();
                return;
            }
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void QvelmDarkStyle::drawMarkedMenuBarItem(const QStyleOption* option, QPainter* painter,
                                           const QWidget* widget) const {
    if (!option)
        return;
    const QPalette& pal = option->palette;
    const QColor window = pal.color(QPalette::Window);
    const QColor button = pal.color(QPalette::Button);
    QColor border = window.darker(178);
    // Keeps the border visible when the Window colour is nearly transparent.
    if (border.alpha() < 100)
        border.setAlpha(100);
    const QColor background = widget ? widget->palette().color(widget->backgroundRole()) : window;
    const QColor corner = Mix(background, border, 50);
    const bool pressed = option->state & (State_Sunken | State_On);
    // With a Button of 100, light is about 104 and shade 93, so the item looks raised; pressed
    // they are about 85 and 88, and the top left becomes the darker side.
    const QColor light = pressed ? button.darker(118) : button.lighter(104);
    const QColor shade = pressed ? button.darker(114) : button.darker(105).darker(102);

    const QRect& rect = option->rect;
    // The frame is painted for the selected, enabled item; otherwise the label below is all that
    // shows.
    if ((option->state & State_Selected) && (option->state & State_Enabled) && !rect.isEmpty()) {
        QPixmap item(rect.size());
        // Starts transparent, as the lines below cover the edges and the menu bar has to show
        // through the middle.
        item.fill(QColor(0, 0, 0, 0));
        {
            QPainter p(&item);
            const QRect r(0, 0, rect.width(), rect.height());
            p.setPen(border);
            p.drawRect(0, 0, r.width() - 1, r.height() - 1);
            p.setPen(corner);
            p.drawPoint(r.topLeft());
            p.drawPoint(r.topRight());
            p.drawPoint(r.bottomLeft());
            p.drawPoint(r.bottomRight());
            p.setPen(light);
            p.drawLine(r.left() + 1, r.top() + 1, r.right() - 1, r.top() + 1);
            p.drawLine(r.left() + 1, r.top() + 2, r.left() + 1, r.bottom() - 2);
            p.setPen(shade);
            p.drawLine(r.left() + 1, r.bottom() - 1, r.right() - 1, r.bottom() - 1);
            p.drawLine(r.right() - 1, r.top() + 1, r.right() - 1, r.bottom() - 2);
        }
        painter->drawPixmap(rect.topLeft(), item);
    } else {
        painter->fillRect(rect, QColor(0, 0, 0, 0));
    }
    if (const auto* menuItem = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
        QStyleOptionMenuItem copy(*menuItem);
        // The resolve mask tells which roles were set explicitly. The label is drawn in
        // ButtonText, so unless that was set it takes the WindowText colour.
        if (!(copy.palette.resolve() & (1u << QPalette::ButtonText)))
            copy.palette.setColor(QPalette::ButtonText, copy.palette.color(QPalette::WindowText));
        // QCommonStyle draws the label without a background, so the frame above stays visible; the
        // base style's own item painting is passed over.
        QCommonStyle::drawControl(CE_MenuBarItem, &copy, painter, widget);
    }
}

QPixmap QvelmDarkStyle::generatedIconPixmap(QIcon::Mode mode, const QPixmap& pixmap,
                                            const QStyleOption* option) const {
    // Disabled and selected icons use Qt's common treatment, bypassing the base style; the Active
    // icon is brightened below.
    if (mode != QIcon::Active)
        return QCommonStyle::generatedIconPixmap(mode, pixmap, option);
    // This format keeps colour and alpha independent, so the colour can change without rescaling
    // by the alpha.
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            int h = 0, s = 0, v = 0;
            QColor(pixel).getHsv(&h, &s, &v);
            // Values up to 30 stay, so black outlines remain dark. Above that 50 is added and
            // capped: 31 becomes 81, 204 becomes 254, and from 205 on it is 255.
            if (v > 30)
                v = v >= 205 ? 255 : v + 50;
            const QColor brighter = QColor::fromHsv(h, s, v);
            // The QColor built from the pixel ignores its alpha, so the original alpha is put back
            // here and soft edges survive.
            line[x] = qRgba(brighter.red(), brighter.green(), brighter.blue(), qAlpha(pixel));
        }
    }
    return QPixmap::fromImage(image);
}
