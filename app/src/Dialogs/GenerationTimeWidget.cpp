#include "Dialogs/GenerationTimeWidget.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QLocale>
#include <QShowEvent>

#include "ui_GenerationTimeWidget.h"

namespace orv {

GenerationTimeWidget::GenerationTimeWidget(QWidget* parent)
    : QGroupBox(parent), m_ui(std::make_shared<Ui::GenerationTimeWidget>()) {
    m_ui->setupUi(this);
    if (QCalendarWidget* calendar = m_ui->m_dteTime->calendarWidget())
        calendar->setLocale(QLocale::system());
    connect(m_ui->m_cbUseTime, &QCheckBox::clicked, this,
            qOverload<bool>(&GenerationTimeWidget::setState));
    connect(m_ui->m_dteTime, &QDateTimeEdit::dateTimeChanged, this,
            &GenerationTimeWidget::dateTimeChanged);
}

GenerationTimeWidget::~GenerationTimeWidget() = default;

QDateTime GenerationTimeWidget::dateTime() const {
    return isTimeUsed() ? m_ui->m_dteTime->dateTime() : QDateTime();
}

bool GenerationTimeWidget::isTimeUsed() const {
    return m_ui->m_cbUseTime->isChecked();
}

void GenerationTimeWidget::setState(bool enable, const QDateTime& dTime) {
    m_ui->m_cbUseTime->setChecked(enable);
    m_ui->m_dteTime->setEnabled(enable);
    if (enable) {
        const QDateTime shown = dTime.isValid() ? dTime : QDateTime::currentDateTime();
        // The editor emits only on a change; the value is announced below in every case.
        {
            const QSignalBlocker quiet(m_ui->m_dteTime);
            m_ui->m_dteTime->setDateTime(shown);
        }
        emit dateTimeChanged(m_ui->m_dteTime->dateTime());
        return;
    }
    blankEditor();
    emit dateTimeChanged(QDateTime());
}

void GenerationTimeWidget::setState(bool enable) {
    setState(enable, QDateTime::currentDateTime());
}

void GenerationTimeWidget::showEvent(QShowEvent* event) {
    QGroupBox::showEvent(event);
    if (!m_ui->m_cbUseTime->isChecked())
        blankEditor();
}

void GenerationTimeWidget::blankEditor() {
    // A switched-off time shows an empty field although the editor keeps its last value.
    QLineEdit* edit = m_ui->m_dteTime->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    if (!edit)
        return;
    // Unblocked, the editor would read the empty text back and put its value in again; a
    // clear() would be undone by the editor's validator.
    const QSignalBlocker quiet(edit);
    edit->setText(QString());
}

} // namespace orv
