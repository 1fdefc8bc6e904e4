#pragma once

#include <QDialog>
#include <memory>

#include "svnavui/SvNavUiExport.h"

class Ui_ChangePathDurationDialogClass;

namespace orv {

// Asks for a new total duration of a camera path, showing the current one.
class SVNAVUI_EXPORT ChangePathDurationDialog : public QDialog {
    Q_OBJECT

public:
    explicit ChangePathDurationDialog(QWidget* parent = nullptr);
    ~ChangePathDurationDialog() override;

    void setCurrentDuration(double seconds);
    void setDuration(double seconds);
    double duration() const;

    // The form, for tests and the translations.
    const Ui_ChangePathDurationDialogClass& form() const { return *m_ui; }

public slots:
    void updateUI();
    void checkAccept();

private:
    std::shared_ptr<Ui_ChangePathDurationDialogClass> m_ui;
};

} // namespace orv
