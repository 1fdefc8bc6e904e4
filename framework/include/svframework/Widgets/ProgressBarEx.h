#pragma once

#include <memory>

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "svframework/SvFrameworkExport.h"

class QProgressBar;

namespace Ui {
class ProgressBarEx;
}

namespace orv {

// One task's row: description, bar with percentage, an optional Cancel or Stop button and an
// expander over a details widget the owner supplies. It only shows what its owner pushes in and
// reports the user's clicks; it never changes the task itself.
class SVFRAMEWORK_EXPORT ProgressBarEx : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int minimum READ minimum)
    Q_PROPERTY(int maximum READ maximum)
    Q_PROPERTY(int value READ value WRITE setValue)
    Q_PROPERTY(QString description READ description WRITE setDescription)
    Q_PROPERTY(
        bool isInterruptButtonVisible READ isInterruptButtonVisible WRITE setInterruptButtonVisible)
    Q_PROPERTY(QString interruptButtonText READ interruptButtonText WRITE setInterruptButtonText)
    Q_PROPERTY(QIcon interruptButtonIcon READ interruptButtonIcon WRITE setInterruptButtonIcon)
    Q_PROPERTY(orv::ProgressBarEx::ButtonStyle interruptButtonStyle READ interruptButtonStyle WRITE
                   setInterruptButtonStyle)
    Q_PROPERTY(
        bool isExpanderButtonVisible READ isExpanderButtonVisible WRITE setExpanderButtonVisible)

public:
    enum InterruptStyle { InterruptNone = 0, InterruptCancel = 1, InterruptStop = 2 };
    Q_ENUM(InterruptStyle)
    enum ButtonStyle { IconAndText = 0, IconOnly = 1, TextOnly = 2 };
    Q_ENUM(ButtonStyle)

    explicit ProgressBarEx(InterruptStyle style, QWidget* parent = nullptr);
    ~ProgressBarEx() override;

    // A span of one or less shows no percentage; 0 .. 0 is the busy indicator.
    void setRange(int minimum, int maximum);
    void setValue(int value);
    int value() const;
    int minimum() const;
    int maximum() const;
    QProgressBar* progressBar() const;

    // Long texts are shortened in the middle; an interrupted row adds what is happening.
    void setDescription(const QString& text);
    // The text as shown, shortening and suffix included.
    QString description() const;
    // -1 (no limit) or above 4; anything else is ignored.
    void setDescriptionMaxLength(int length);
    int descriptionMaxLength() const;

    void setInterruptStyle(InterruptStyle style);
    InterruptStyle interruptStyle() const;
    // Only rows with a Cancel or Stop button can be interrupted.
    void setInterrupted(bool interrupted);
    bool isInterrupted() const;
    void setInterruptButtonVisible(bool visible);
    bool isInterruptButtonVisible() const;
    void setInterruptButtonText(const QString& text);
    QString interruptButtonText() const;
    void setInterruptButtonIcon(const QIcon& icon);
    QIcon interruptButtonIcon() const;
    void setInterruptButtonStyle(ButtonStyle style);
    ButtonStyle interruptButtonStyle() const;

    // The row takes the widget over; a replaced one is deleted.
    void setExpandedWidget(QWidget* widget);
    QWidget* expandedWidget() const;
    void setExpanderButtonVisible(bool visible);
    bool isExpanderButtonVisible() const;
    void setExpanded(bool expanded);
    bool isExpanded() const;

    void setImage(const QPixmap& image);
    QPixmap image() const;

signals:
    void interrupted();
    void expanded(bool expanded);

protected slots:
    void interruptClicked(bool checked);
    void expanderClicked(bool checked);

protected:
    void updateExpandedWidgetVisibility();

private:
    std::unique_ptr<Ui::ProgressBarEx> m_ui;
    bool m_interrupted = false;
    InterruptStyle m_style = InterruptNone;
    bool m_expanded = false;
    QWidget* m_expandedWidget = nullptr;
    QString m_description;
    int m_descriptionMaxLength = 80;
};

} // namespace orv
