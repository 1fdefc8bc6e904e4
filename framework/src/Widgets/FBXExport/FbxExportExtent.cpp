#include "svframework/Widgets/FBXExport/FbxExportExtent.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include "svframework/OrvApplication.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/OrvView.h"
#include "svframework/Tools/SpatialSelectionManipulator.h"
#include "svframework/Tools/ToolManager.h"

namespace orv {

struct FbxExportExtent::State {
    std::unique_ptr<AxisAlignedRect> regionTool;
    BBox<2, double> extent;
    int result = -1;
    bool closing = false;
    // The wait of a running exec; null otherwise.
    QEventLoop* loop = nullptr;

    void settle() {
        if (loop && result != -1)
            loop->quit();
    }
};

FbxExportExtent::FbxExportExtent(QWidget* parent) : QObject(parent), d(std::make_unique<State>()) {
    d->regionTool = std::make_unique<AxisAlignedRect>();
    d->regionTool->hint =
        tr("Please define a region: click two opposite corners, then press Enter.");
    connect(d->regionTool.get(), &Tool::actionFinished, this, &FbxExportExtent::onAccepted);
    connect(d->regionTool.get(), &Tool::actionCanceled, this, &FbxExportExtent::onCanceled);
    connect(d->regionTool.get(), &Tool::viewDetached, this, &FbxExportExtent::onViewDetached);
    if (OrvApplication* app = OrvApplication::Instance())
        if (OrvMainWindow* window = app->MainWindow())
            window->installEventFilter(this);
}

FbxExportExtent::~FbxExportExtent() {
    // The tool may still sit on a view's stack (the window was closing when the wait ended);
    // the tool manager forgets a tool that is destroyed.
    d->regionTool.reset();
}

int FbxExportExtent::exec() const {
    OrvApplication* app = OrvApplication::Instance();
    OrvView* view = app ? app->ActiveDocumentView() : nullptr;
    ToolManager* tools = view ? view->GetToolManager() : nullptr;
    if (!tools)
        return 0;
    QPointer<OrvMainWindow> window = app->MainWindow();
    if (window) {
        window->ShowViewToolbars(false);
        window->SetViewExclusive(true);
    }
    auto restore = [&window] {
        if (window) {
            window->SetViewExclusive(false);
            window->ShowViewToolbars(true);
        }
    };
    if (!tools->PushTool(d->regionTool.get(), false)) {
        restore();
        return 0;
    }
    QPointer<ToolManager> manager = tools;
    QEventLoop loop;
    d->loop = &loop;
    while (d->result == -1) {
        loop.exec();
        // An application that is quitting ends every local loop at once; keep handling events
        // until the tool has answered.
        if (d->result == -1)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    d->loop = nullptr;
    // A main window that really closes takes its views and their tools with it. A close the
    // window refused (background work still running) must not leave it disabled.
    if (d->closing && (!window || !window->isVisible()))
        return d->result;
    if (manager && manager->CurrentTool() == d->regionTool.get())
        manager->PopTool();
    restore();
    return d->result;
}

BBox<2, double> FbxExportExtent::extent() const {
    return d->extent;
}

bool FbxExportExtent::eventFilter(QObject* watched, QEvent* event) {
    OrvApplication* app = OrvApplication::Instance();
    if (event->type() == QEvent::Close && app && watched == app->MainWindow())
        d->closing = true;
    return QObject::eventFilter(watched, event);
}

void FbxExportExtent::onAccepted() {
    d->extent = d->regionTool->GetBBox();
    d->result = 1;
    d->settle();
}

void FbxExportExtent::onCanceled() {
    d->result = 0;
    d->settle();
}

void FbxExportExtent::onViewDetached() {
    if (d->result == -1)
        d->result = 0;
    d->settle();
}

} // namespace orv
