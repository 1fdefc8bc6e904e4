#pragma once

#include <map>
#include <memory>

#include <QDialog>
#include <QList>
#include <QMetaType>
#include <QPoint>
#include <QSize>
#include <QString>

#include "svframework/SvFrameworkExport.h"

class QEvent;
class QKeyEvent;
class QMouseEvent;
class QMovie;
class QPaintEvent;
class QTimer;
class QTreeWidgetItem;
class QVBoxLayout;

namespace Ui {
class ProgressDialogExClass;
}

namespace orv {

class Progress;
class ProgressBarEx;

// The framework's progress window: a frameless, half-transparent modal window with one row per
// unfinished top-level node of the process-wide progress tree, the node's descendants in the
// row's details, and Cancel or Stop where the node allows it. It learns about the tree only by
// polling it every 250 ms under the tree's lock, which it tries once and never waits for; the
// work never talks to the window. Its owner deletes it when the awaited work is over.
class SVFRAMEWORK_EXPORT ProgressDialogEx : public QDialog {
    Q_OBJECT

public:
    // A null parent stands for the application's main window.
    ProgressDialogEx(const QString& title, QWidget* parent, bool show);
    ~ProgressDialogEx() override;

    QString progressTitle() const;

public slots:
    void setProgressTitle(const QString& title);

protected slots:
    void progressInterrupted();
    void updateProgress();

protected:
    void addProgressItem(Progress* node);
    void removeProgressItem(Progress* node);
    ProgressBarEx* createProgressBar(Progress* node);
    void addChildProgressItems(QTreeWidgetItem* parentItem, Progress* node);
    void removeChildProgressItems(QTreeWidgetItem* parentItem, Progress* node);
    void interruptProgressItems(Progress* node);
    void progressInterrupted(ProgressBarEx* row);
    void updateProgressBarInterruptStyle(Progress* node, ProgressBarEx* row);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum DragMode { DragNone = 0, DragMove = 1, DragWiden = 2 };

    std::unique_ptr<Ui::ProgressDialogExClass> m_ui;
    std::unique_ptr<QMovie> m_movie;
    QTimer* m_timer = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    // Node pointers are only compared until the tree's lock shows they are still alive.
    std::map<Progress*, ProgressBarEx*> m_rows;
    QList<ProgressBarEx*> m_rowList; // newest first
    int m_dragMode = DragNone;
    QPoint m_dragOffset;
    QSize m_formMinimum; // as the form asks; a fixed-size layout overrides them until widened
    QSize m_formMaximum;
};

} // namespace orv

Q_DECLARE_OPAQUE_POINTER(orv::Progress*)
Q_DECLARE_METATYPE(orv::Progress*)
