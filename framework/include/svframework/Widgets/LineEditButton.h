#pragma once

#include <memory>

#include <QIcon>
#include <QLineEdit>

#include "svframework/SvFrameworkExport.h"

class QActionEvent;
class QMenu;
class QResizeEvent;
class QToolButton;

namespace orv {

// A line edit with an embedded tool button, inside or beside the text at either end. Actions
// added to the line edit go to the button, which then shows a drop-down arrow.
class SVFRAMEWORK_EXPORT LineEditButton : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(int roundedCornerRadius READ roundedCornerRadius WRITE setRoundedCornerRadius)
    Q_PROPERTY(bool buttonAutoRaise READ isButtonAutoRaise WRITE setButtonAutoRaise)
    Q_PROPERTY(ButtonPosition buttonPosition READ buttonPosition WRITE setButtonPosition)
    Q_PROPERTY(bool buttonVisible READ isButtonVisible WRITE setButtonVisible)
    Q_PROPERTY(QIcon buttonIcon READ buttonIcon WRITE setButtonIcon)

public:
    enum ButtonPosition {
        None = 0,
        RightOutside = 1,
        RightInside = 2,
        LeftOutside = 3,
        LeftInside = 4
    };
    Q_ENUM(ButtonPosition)

    explicit LineEditButton(QWidget* parent = nullptr);
    explicit LineEditButton(const QString& text, QWidget* parent = nullptr);
    ~LineEditButton() override;

    // 0 draws no border of its own; a negative radius is ignored.
    int roundedCornerRadius() const;
    void setRoundedCornerRadius(int radius);

    QToolButton* button() const;
    QIcon buttonIcon() const;
    bool isButtonAutoRaise() const;
    ButtonPosition buttonPosition() const;
    // Rebuilds the margins and the style sheet for the position and places the button.
    void setButtonPosition(ButtonPosition position);
    // The wish to show the button; a button in position None stays hidden.
    bool isButtonVisible() const;

    void setMenu(QMenu* menu);
    QMenu* menu() const;

    // Places the button of width w and height h for the current position.
    void updateButtonGeometry(int w, int h);

signals:
    void buttonClicked();

public slots:
    void setButtonIcon(const QIcon& icon);
    void setButtonAutoRaise(bool autoRaise);
    void setButtonVisible(bool visible);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void actionEvent(QActionEvent* event) override;

private:
    struct Private;

    void init();
    // The button's side s and its width w (s, or s + 8 with room for the drop-down arrow).
    void buttonSize(int& w, int& s) const;

    std::unique_ptr<Private> d;
};

} // namespace orv
