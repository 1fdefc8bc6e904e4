#pragma once

#include <QColor>
#include <QProxyStyle>

// The program's widget style: Plastique with a dark grey palette, a flat focus frame, a
// check box of its own, brighter active icons and the wider menu bar of the program's
// in-view menus. It sits on the Plastique style plug-in and on Fusion when that is missing.
class QvelmDarkStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Grey of a pressed tool button and of the focus frame.
    static const QColor kPressedToolButton;
    static const QColor kFocusFrame;

    QvelmDarkStyle();

    void polish(QWidget* widget) override;
    using QProxyStyle::polish;
    QPalette standardPalette() const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    QPixmap generatedIconPixmap(QIcon::Mode mode, const QPixmap& pixmap,
                                const QStyleOption* option) const override;

private:
    void drawCheckBox(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    void drawMarkedMenuBarItem(const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const;
};
