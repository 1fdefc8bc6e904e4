#pragma once

#include <memory>

#include <QDialog>

class Ui_AboutDialogClass;

namespace orv {

// What the program is: its branding picture, the line with organisation, name, version and
// pointer width, and the about page of the user's language from beside the program.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;

private:
    std::shared_ptr<Ui_AboutDialogClass> m_ui;
};

} // namespace orv
