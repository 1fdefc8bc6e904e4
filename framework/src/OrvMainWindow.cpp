#include "svframework/OrvMainWindow.h"

#include "svframework/Commands/CommandActionMediator.h"
#include "svframework/OrvView.h"

namespace orv {

OrvMainWindow::OrvMainWindow(QWidget* parent, Qt::WindowFlags flags) : QMainWindow(parent, flags) {}

OrvMainWindow::~OrvMainWindow() = default;

OrvView* OrvMainWindow::ActiveDocumentView() const {
    return m_activeView.data();
}

OrvView* OrvMainWindow::ActiveDocumentView() {
    return m_activeView.data();
}

void OrvMainWindow::SetActiveDocumentView(OrvView* view) {
    if (m_activeView.data() == view)
        return;
    m_activeView = view;
    emit ActiveDocumentViewChanged(view);
    // What the actions offer depends on the view they act on.
    CommandActionMediator::Instance()->UpdateAllCommandActions(true);
}

bool OrvMainWindow::UpdateCommandAction(QAction*) {
    return false;
}

bool OrvMainWindow::ExecuteCommandAction(QAction*) {
    return false;
}

} // namespace orv
