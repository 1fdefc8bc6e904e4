#pragma once

#include <memory>

#include <QDialog>
#include <QString>

namespace Ui {
class LoginDialog;
}

namespace orv {

// Asks for the user name and password of one data source. It checks nothing and connects
// nothing: the caller tries the values and runs the dialog again, with what was typed still in
// place, when they are refused.
class LoginDialog : public QDialog {
    Q_OBJECT

public:
    LoginDialog(QWidget* parent, const QString& dataSourceName, const QString& userName);
    ~LoginDialog() override;

    // Trimmed.
    QString getUserName() const;
    // As typed: blanks at its edges may belong to the password.
    QString getPassword() const;

private:
    std::shared_ptr<Ui::LoginDialog> m_form;
};

} // namespace orv
