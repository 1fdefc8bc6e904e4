#pragma once

#include <memory>

#include <QDialog>
#include <QString>

#include "svframework/SvFrameworkExport.h"

class QLineEdit;
class QPushButton;

namespace orv {

class ModelCity;

// Asks where to save a copy of a model: the target folder, the copy's name and description and
// the credentials the copy is opened with. Accepting needs a folder and a name. The model is
// the one to be copied; the dialog shows none of its data.
class SVFRAMEWORK_EXPORT SaveAsCityDialog : public QDialog {
    Q_OBJECT

public:
    SaveAsCityDialog(const std::shared_ptr<ModelCity>& model, QWidget* parent);
    ~SaveAsCityDialog() override;

    QString location() const;
    void setLocation(const QString& folder);
    QString name() const;
    void setName(const QString& name);
    QString description() const;
    void setDescription(const QString& description);
    QString credentials() const;
    void setCredentials(const QString& userName);

    QLineEdit* locationEdit() const { return m_location; }
    QLineEdit* nameEdit() const { return m_name; }
    QLineEdit* descriptionEdit() const { return m_description; }
    QLineEdit* credentialsEdit() const { return m_credentials; }

private:
    void updateOk();

    QLineEdit* m_location = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_description = nullptr;
    QLineEdit* m_credentials = nullptr;
    QPushButton* m_ok = nullptr;
};

} // namespace orv
