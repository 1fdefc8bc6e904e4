#pragma once

#include <QWidget>

namespace orv {

// A widget that shows one style of kind T. The style stays its caller's: the widget keeps the
// pointer and reads the style's fields whenever it draws, so a caller that changes the fields
// asks for a redraw. The style must outlive the widget or be replaced before it goes.
template <class T> class GenericStylePreviewWidget : public QWidget {
public:
    explicit GenericStylePreviewWidget(QWidget* parent = nullptr) : QWidget(parent) {}

    virtual void setStyle(T* style) {
        m_style = style;
        styleChanged();
    }
    T* style() const { return m_style; }

protected:
    // The style to show was replaced (or taken away: null).
    virtual void styleChanged() = 0;

private:
    T* m_style = nullptr;
};

} // namespace orv
