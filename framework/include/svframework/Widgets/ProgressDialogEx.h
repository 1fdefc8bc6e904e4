#pragma once

#include <QDialog>
#include <QString>

#include "svframework/SvFrameworkExport.h"

class QPushButton;
class QTimer;
class QTreeWidget;

namespace orv {

// A modal, frameless, semi-transparent window over the process-wide progress tree, centred on
// the main window. It reads the tree on its own timer every 250 ms and lets the user interrupt
// the shown tasks that allow it. Deleted by its owner.
class SVFRAMEWORK_EXPORT ProgressDialogEx : public QDialog {
    Q_OBJECT

public:
    // A null parent stands for the application's main window.
    ProgressDialogEx(const QString& title, QWidget* parent, bool show);
    ~ProgressDialogEx() override;

    // The tree as shown; refilled by each refresh.
    QTreeWidget* Tree() const;
    QPushButton* InterruptButton() const;
    QTimer* RefreshTimer() const;

public slots:
    // One reading of the progress tree; skipped when a task holds the tree's lock.
    void Refresh();
    // Interrupts every shown task that allows it.
    void Interrupt();

private:
    void InterruptLocked();

    bool m_interruptPending = false;
    QTreeWidget* m_tree = nullptr;
    QPushButton* m_interrupt = nullptr;
    QTimer* m_timer = nullptr;
};

} // namespace orv
