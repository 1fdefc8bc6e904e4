#pragma once

#include "svframework/OrvMainWindow.h"

// The program's main window: the start page while no model is open, the model's view
// otherwise, the panels in docks made on first request.
class AtriumMainWindow : public orv::OrvMainWindow {
    Q_OBJECT
public:
    AtriumMainWindow();
    ~AtriumMainWindow() override;

signals:
    // A close of the window was accepted.
    void MainWindowClosing();

public slots:
    virtual void ShowHelpDock(bool bShow);

protected:
    void closeEvent(QCloseEvent* event) override;
};
