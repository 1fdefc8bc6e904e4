#pragma once

#include <QLineEdit>
#include <QList>
#include <QMap>
#include <QToolButton>

#include "svframework/SvFrameworkExport.h"

class QAction;

// The button class of the extended line edits: a tool button that never draws the arrow of
// a menu, so a button that opens a menu looks like the others inside the frame.
class SVFRAMEWORK_EXPORT OrvToolButton : public QToolButton {
    Q_OBJECT

public:
    explicit OrvToolButton(QWidget* parent = nullptr);
    ~OrvToolButton() override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

namespace orv {

// A line edit with small tool buttons inside its frame, one per registered action, at its
// left or right end; padding keeps the text clear of them. Layout happens on refresh(),
// which resizing, showing and changing the side call.
class SVFRAMEWORK_EXPORT ExtendedLineEdit : public QLineEdit {
    Q_OBJECT

public:
    enum EButtonPosition { Left = 0, Right = 1 };

    explicit ExtendedLineEdit(QWidget* parent = nullptr);
    ~ExtendedLineEdit() override;

    // The action's button, made on the first registration; registering does not lay out.
    QToolButton* registerButton(QAction* action);
    void unregisterButton(QAction* action);
    void clearButtons();
    void setButtonVisible(QAction* action, bool visible);
    void setButtonPosition(EButtonPosition position);
    EButtonPosition buttonPosition() const { return m_position; }
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    EButtonPosition m_position = Right;
    QMap<QAction*, QToolButton*> m_buttons;
    QList<QToolButton*> m_order;
};

} // namespace orv
