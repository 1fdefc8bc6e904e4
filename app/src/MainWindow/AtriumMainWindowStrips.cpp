// The main window's side of the program's 3D view: which in-view strips and settings a view
// gets when it is shown or its document becomes the active one.

#include <QAction>
#include <QSettings>

#include "MainWindow/AtriumMainWindow.h"
#include "MainWindow/AtriumView.h"
#include "MainWindow/StatusBar.h"
#include "svframework/OrvApplication.h"
#include "svframework/Utils/SettingUtil.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

void AtriumMainWindow::ShowViewStripsPerSettings(QWidget* view) {
    auto* atrium = qobject_cast<AtriumView*>(view);
    if (!atrium)
        return;
    atrium->ShowToolstrip(VisibleSetting(QStringLiteral("MainWindow/Toolstrip"), true));
    atrium->ShowDrawstrip(VisibleSetting(QStringLiteral("MainWindow/Drawstrip"), false));
}

void AtriumMainWindow::ShowActiveViewStrips(bool on) {
    auto* view = qobject_cast<AtriumView*>(ActiveDocumentView());
    if (!view)
        return;
    // The menu's check marks when the menu has them; the settings they stand for otherwise.
    const auto wanted = [this](const char* action, const QString& group, bool byDefault) {
        if (auto* item = findChild<QAction*>(QLatin1String(action)))
            return item->isChecked();
        return VisibleSetting(group, byDefault);
    };
    view->ShowToolstrip(
        on && wanted("action_View_ShowToolStrip", QStringLiteral("MainWindow/Toolstrip"), true));
    view->ShowDrawstrip(
        on && wanted("action_View_ShowDrawStrip", QStringLiteral("MainWindow/Drawstrip"), false));
}

void AtriumMainWindow::ApplyViewSettings() {
    auto* view = qobject_cast<AtriumView*>(ActiveDocumentView());
    if (!view)
        return;
    if (StatusBar* bar = view->GetStatusBar())
        bar->SetShown(VisibleSetting(QStringLiteral("MainWindow/Statusbar"), true));
    if (orv::VeskGraphicsContext* gc = view->GetGC()) {
        orv::VisOptions options = orv::SettingUtil::GetVisOptions();
        gc->setVisOptions(options);
    }
    view->setLinksEnabled(
        m_settings ? m_settings->value(QStringLiteral("View/ShowLinks"), false).toBool() : false);
    view->setToolTipsEnabled(
        m_settings ? m_settings->value(QStringLiteral("View/ShowToolTips"), true).toBool() : true);
}
