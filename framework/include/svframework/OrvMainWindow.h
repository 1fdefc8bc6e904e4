#pragma once

#include "svframework/SvFrameworkExport.h"

#include <QMainWindow>
#include <QPointer>

#include "svframework/Commands/ICommandActionTarget.h"

namespace orv {

class OrvView;

// The base of the program's main window. It keeps the active document view and takes no
// command action itself; the program's window does.
class SVFRAMEWORK_EXPORT OrvMainWindow : public QMainWindow, public ICommandActionTarget {
    Q_OBJECT
public:
    explicit OrvMainWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~OrvMainWindow() override;

    virtual OrvView* ActiveDocumentView() const;
    virtual OrvView* ActiveDocumentView();
    // Announces a change of the active view and refreshes every registered action.
    virtual void SetActiveDocumentView(OrvView* view);

    bool UpdateCommandAction(QAction* action) override;
    bool ExecuteCommandAction(QAction* action) override;

signals:
    void ActiveDocumentViewChanged(OrvView* view);

private:
    QPointer<OrvView> m_activeView;
};

} // namespace orv
