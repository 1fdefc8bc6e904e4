/*
 * Answers a help request with the wiki page in the browser, and announces a close only if the base
 * class leaves the event accepted.
 */
#include "AtriumMainWindow.h"

#include <QCloseEvent>

#include "AtriumApp.h"
#include "Headless.h"

AtriumMainWindow::AtriumMainWindow() = default;

AtriumMainWindow::~AtriumMainWindow() = default;

void AtriumMainWindow::ShowHelpDock(bool) {
    if (auto* app = orv::OrvApplication::Instance())
        Headless::OpenUrl(app->GetWikiPageUrl());
}

void AtriumMainWindow::closeEvent(QCloseEvent* event) {
    orv::OrvMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit MainWindowClosing();
}
