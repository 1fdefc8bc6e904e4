#pragma once

#include <memory>

#include <QDialog>
#include <QString>

class QCloseEvent;

namespace orv {

class ModelCity;

// The properties of the open model: name and coordinate system shown, description, user
// coordinate system, extent, model time and tile size edited. Save writes straight into the
// model, Reset reloads from it, Close offers to save unsaved changes. Closing through the close
// handling records whether the model must be regenerated (a changed model time or extent).
class CityPropertiesDialog : public QDialog {
    Q_OBJECT

public:
    CityPropertiesDialog(const std::shared_ptr<ModelCity>& model, QWidget* parent = nullptr);
    ~CityPropertiesDialog() override;

    // Read by the caller once the dialog has run.
    bool IsRegenerationNeeded() const;

protected slots:
    void PropertiesChanged();
    void CityNameChanged(const QString& text);
    void Reset();
    void Save();
    void UserCSChanged();
    void ExtentChanged();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Private;

    bool Validate();
    bool GenerationTimeChanged() const;
    void LoadGenerationTime(bool enable);
    // Save's work: false when nothing was written (failed checks, or the user drew back).
    bool SaveProperties();
    void SetChangesPending(bool pending);

    std::unique_ptr<Private> d;
    bool m_extentEdited = false;
    bool m_regenerationNeeded = false;
};

} // namespace orv
