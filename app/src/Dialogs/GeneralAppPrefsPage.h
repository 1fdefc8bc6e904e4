#pragma once

#include <memory>

#include <QWidget>

#include "svframework/Widgets/IAppPreferencesPageHandler.h"

namespace Ui {
class GeneralAppPrefsPageUI;
}

// The "General" page of the preferences: the level of detail of tile generation, the display
// length unit and the level-of-detail quality of the 3D view. The page is its own handler.
class GeneralAppPrefsPage : public QWidget, public orv::IAppPreferencesPageHandler {
    Q_OBJECT
public:
    explicit GeneralAppPrefsPage(QWidget* parent = nullptr);
    ~GeneralAppPrefsPage() override;

    bool validate(QString& message) override;
    bool save() override;
    void load() override;
    void reset() override;

private:
    std::shared_ptr<Ui::GeneralAppPrefsPageUI> m_ui;
};
