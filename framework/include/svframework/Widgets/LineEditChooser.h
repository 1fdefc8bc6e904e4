#pragma once

#include <QString>
#include <QWidget>

#include "svframework/SvFrameworkExport.h"

class QLineEdit;
class QPushButton;

namespace orv {

// A text field with a "..." button beside it that opens a chooser for the field's value.
class SVFRAMEWORK_EXPORT LineEditChooser : public QWidget {
    Q_OBJECT

public:
    explicit LineEditChooser(QWidget* parent = nullptr);
    ~LineEditChooser() override;

    QString text() const;
    QLineEdit* lineEdit() const { return m_lineEdit; }
    QPushButton* chooseButton() const { return m_button; }

signals:
    void valueChanged(const QString& text);
    void chooseClicked();

public slots:
    void setText(const QString& text);
    void setChooseButtonEnabled(bool enabled);

private:
    QLineEdit* m_lineEdit;
    QPushButton* m_button;
};

} // namespace orv
