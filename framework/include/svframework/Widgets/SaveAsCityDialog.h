#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include <QDialog>
#include <QString>

#include "svframework/SvFrameworkExport.h"

class Ui_SaveAsCityDialogClass;

namespace orv {

class ModelCity;
struct CityInfo;

// Asks where and under which name a copy of the open model is stored: name, description and
// folder, beside the list of the models the folder holds already. Saving checks the answer
// and asks about the disk space the copy needs before the dialog closes; without a model the
// dialog closes on Save unchecked.
class SVFRAMEWORK_EXPORT SaveAsCityDialog : public QDialog {
    Q_OBJECT

public:
    SaveAsCityDialog(const std::shared_ptr<ModelCity>& model, QWidget* parent);
    ~SaveAsCityDialog() override;

    // Trimmed texts; the location is also made absolute.
    QString Name() const;
    QString Description() const;
    QString Location() const;
    void SetName(const QString& name);
    void SetDescription(const QString& description);
    void SetLocation(const QString& location);
    QString Credentials() const;
    void SetCredentials(const QString& credentials);

    Ui_SaveAsCityDialogClass* form() const { return m_ui.get(); }
    // The models listed for the shown folder, by database path.
    const std::map<QString, std::shared_ptr<CityInfo>>& storedModels() const { return m_cities; }

protected slots:
    void ValidateOnAccept();
    bool ValidateParams(QString& message) const;
    void LocationModified(const QString& text);
    void RefreshCityList();
    void ShowURIPicker();

protected:
    void showEvent(QShowEvent* event) override;

private:
    static QString FormatByteSize(std::int64_t bytes);

    std::shared_ptr<Ui_SaveAsCityDialogClass> m_ui;
    std::shared_ptr<ModelCity> m_model;
    QString m_credentials;
    std::map<QString, std::shared_ptr<CityInfo>> m_cities;
};

} // namespace orv
