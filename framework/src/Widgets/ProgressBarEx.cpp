/*
 * Wraps a progress bar with a description, an icon, an interrupt button and a collapsible area for
 * extra details. The button only reports: a click emits interrupted(), and the owner can answer
 * with setInterrupted(true), which disables the button and marks the description. m_description
 * keeps the full text so the label can be rebuilt when the length limit changes or an interrupt
 * begins. Whether the details show is worked out in updateExpandedWidgetVisibility from the
 * widget, the expander button and m_expanded, so the setters for these call it.
 */
#include "svframework/Widgets/ProgressBarEx.h"

#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "svcore/runtime/Log.h"
#include "svcore/text/StringUtils.h"
#include "ui_ProgressBarEx.h"

namespace orv {

ProgressBarEx::ProgressBarEx(InterruptStyle style, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::ProgressBarEx>()) {
    m_ui->setupUi(this);
    setDescription(QString());
    setDescriptionMaxLength(80);
    // setExpandedWidget adds to this layout through layout(), so it must exist before the first
    // call.
    auto* expando = new QVBoxLayout(m_ui->widgetExpando);
    expando->setObjectName(QStringLiteral("verticalLayoutExpando"));
    expando->setContentsMargins(2, 2, 2, 2);
    m_ui->widgetExpando->hide();
    m_ui->toolButtonExpander->hide();
    updateExpandedWidgetVisibility();
    m_ui->toolButtonInterrupt->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setInterruptStyle(style);
    connect(m_ui->toolButtonInterrupt, &QToolButton::clicked, this,
            &ProgressBarEx::interruptClicked);
    connect(m_ui->toolButtonExpander, &QToolButton::clicked, this, &ProgressBarEx::expanderClicked);
}

ProgressBarEx::~ProgressBarEx() = default;

void ProgressBarEx::setRange(int minimum, int maximum) {
    m_ui->progressBarMain->setRange(minimum, maximum);
    m_ui->progressBarMain->reset();
    // With one step or none a percentage says nothing.
    m_ui->progressBarMain->setTextVisible(static_cast<qint64>(maximum) - minimum > 1);
}

void ProgressBarEx::setValue(int value) {
    m_ui->progressBarMain->setValue(value);
}

int ProgressBarEx::value() const {
    return m_ui->progressBarMain->value();
}

int ProgressBarEx::minimum() const {
    return m_ui->progressBarMain->minimum();
}

int ProgressBarEx::maximum() const {
    return m_ui->progressBarMain->maximum();
}

QProgressBar* ProgressBarEx::progressBar() const {
    return m_ui->progressBarMain;
}

void ProgressBarEx::setDescription(const QString& text) {
    QString shown = text;
    // -1 means no limit. The suffix for a pending interrupt is added after shortening, so the
    // label can pass the limit, by 13 characters for an untranslated " (Cancelling)".
    if (m_descriptionMaxLength != -1 && text.size() > m_descriptionMaxLength)
        shown = QString::fromStdWString(StringUtils::EllipsesShorten(
            text.toStdWString(), static_cast<unsigned>(m_descriptionMaxLength),
            StringUtils::EllipsesMiddle));
    m_description = text;
    if (m_interrupted) {
        if (m_style == InterruptCancel)
            shown += tr(" (Cancelling)");
        else if (m_style == InterruptStop)
            shown += tr(" (Stopping)");
    }
    m_ui->labelDescription->setText(shown);
}

// Returns the label's text, which may be shortened or carry a suffix, so it is not necessarily
// what setDescription was given.
QString ProgressBarEx::description() const {
    return m_ui->labelDescription->text();
}

void ProgressBarEx::setDescriptionMaxLength(int length) {
    // 5 is the smallest limit taken; 0 to 4 and negatives other than -1 leave the old one in
    // place.
    if (length != -1 && length <= 4)
        return;
    m_descriptionMaxLength = length;
    setDescription(m_description);
}

int ProgressBarEx::descriptionMaxLength() const {
    return m_descriptionMaxLength;
}

// Cancel and Stop bring their own text and icon, replacing those set through
// setInterruptButtonText or setInterruptButtonIcon; another style hides the button.
void ProgressBarEx::setInterruptStyle(InterruptStyle style) {
    QToolButton* button = m_ui->toolButtonInterrupt;
    if (style == InterruptCancel) {
        button->setText(tr("Cancel"));
        button->setIcon(QIcon(QStringLiteral(":/Icons/Common/Cancel_16.png")));
        button->show();
    } else if (style == InterruptStop) {
        button->setText(tr("Stop"));
        button->setIcon(QIcon(QStringLiteral(":/Icons/Common/Stop_16.png")));
        button->show();
    } else {
        button->hide();
    }
    m_style = style;
}

ProgressBarEx::InterruptStyle ProgressBarEx::interruptStyle() const {
    return m_style;
}

void ProgressBarEx::setInterrupted(bool interrupted) {
    if (interrupted == m_interrupted || (m_style != InterruptCancel && m_style != InterruptStop))
        return;
    m_interrupted = interrupted;
    if (interrupted)
        setDescription(m_description);
    m_ui->toolButtonInterrupt->setEnabled(!interrupted);
}

bool ProgressBarEx::isInterrupted() const {
    return m_interrupted;
}

void ProgressBarEx::setInterruptButtonVisible(bool visible) {
    m_ui->toolButtonInterrupt->setVisible(visible);
}

bool ProgressBarEx::isInterruptButtonVisible() const {
    // isHidden() reads the button's own flag; isVisible() would be false whenever a parent is not
    // shown yet.
    return !m_ui->toolButtonInterrupt->isHidden();
}

void ProgressBarEx::setInterruptButtonText(const QString& text) {
    m_ui->toolButtonInterrupt->setText(text);
}

QString ProgressBarEx::interruptButtonText() const {
    return m_ui->toolButtonInterrupt->text();
}

void ProgressBarEx::setInterruptButtonIcon(const QIcon& icon) {
    m_ui->toolButtonInterrupt->setIcon(icon);
}

QIcon ProgressBarEx::interruptButtonIcon() const {
    return m_ui->toolButtonInterrupt->icon();
}

void ProgressBarEx::setInterruptButtonStyle(ButtonStyle style) {
    QToolButton* button = m_ui->toolButtonInterrupt;
    switch (style) {
    case IconAndText:
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        return;
    case IconOnly:
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        return;
    case TextOnly:
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return;
    }
    ORV_LOG_WARN("Invalid button style passed to ProgressBarEx::setInterruptButtonStyle()");
}

ProgressBarEx::ButtonStyle ProgressBarEx::interruptButtonStyle() const {
    switch (m_ui->toolButtonInterrupt->toolButtonStyle()) {
    case Qt::ToolButtonIconOnly:
        return IconOnly;
    case Qt::ToolButtonTextOnly:
        return TextOnly;
    // Qt has further styles, such as text under icon; they are reported as IconAndText.
    default:
        return IconAndText;
    }
}

void ProgressBarEx::setExpandedWidget(QWidget* widget) {
    // Without this test, setting the same widget again would delete it and then add a dangling
    // pointer.
    if (widget == m_expandedWidget)
        return;
    // The bar owns the widget: the former one is destroyed here, and passing null just clears the
    // area.
    delete m_expandedWidget;
    m_expandedWidget = widget;
    if (widget)
        m_ui->widgetExpando->layout()->addWidget(widget);
    updateExpandedWidgetVisibility();
}

QWidget* ProgressBarEx::expandedWidget() const {
    return m_expandedWidget;
}

void ProgressBarEx::setExpanderButtonVisible(bool visible) {
    m_ui->toolButtonExpander->setVisible(visible);
    updateExpandedWidgetVisibility();
}

bool ProgressBarEx::isExpanderButtonVisible() const {
    return !m_ui->toolButtonExpander->isHidden();
}

void ProgressBarEx::setExpanded(bool expanded) {
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    updateExpandedWidgetVisibility();
    // Emitted after the state is updated, so a slot reads the new value; this-> is needed because
    // the parameter hides the signal's name.
    emit this->expanded(expanded);
}

bool ProgressBarEx::isExpanded() const {
    return m_expanded;
}

void ProgressBarEx::setImage(const QPixmap& image) {
    m_ui->labelIcon->setPixmap(image);
}

QPixmap ProgressBarEx::image() const {
    return m_ui->labelIcon->pixmap(Qt::ReturnByValue);
}

void ProgressBarEx::interruptClicked(bool) {
    emit interrupted();
}

void ProgressBarEx::expanderClicked(bool) {
    setExpanded(!m_expanded);
}

void ProgressBarEx::updateExpandedWidgetVisibility() {
    QToolButton* expander = m_ui->toolButtonExpander;
    // All three must hold. m_expanded survives a missing widget or hidden button, so
    // setExpanded(true) before setExpandedWidget takes effect once the widget and the button are
    // there.
    if (m_expandedWidget && !expander->isHidden() && m_expanded) {
        expander->setIcon(QIcon(QStringLiteral(":/Icons/Common/Hide.png")));
        expander->setText(tr("Fewer details"));
        m_ui->widgetExpando->show();
    } else {
        expander->setIcon(QIcon(QStringLiteral(":/Icons/Common/Show.png")));
        expander->setText(tr("More details"));
        m_ui->widgetExpando->hide();
    }
}

} // namespace orv
