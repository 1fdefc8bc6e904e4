/*
 * Shows the Progress tasks as a tree in a modal, frameless window and passes interrupts to them. A
 * timer calls Refresh, which rebuilds the tree under the lock held by TreeReading, or leaves the
 * old picture if the lock is busy. Interrupt sets m_interruptPending and tries the same lock;
 * whichever of the two gets it first calls InterruptLocked, which clears the flag and interrupts
 * the root tasks that allow it.
 */
#include "svframework/Widgets/ProgressDialogEx.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "svcore/runtime/Progress.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvMainWindow.h"

namespace orv {

namespace {

constexpr int kRefreshMilliseconds = 250;

// Holds the progress tree's lock for one reading; tasks are never kept waiting for a reader,
// so a busy lock means "read again next time".
class TreeReading {
public:
    TreeReading() : m_locked(Progress::LockProgressInfo()) {}
    ~TreeReading() {
        if (m_locked)
            Progress::UnlockProgressInfo();
    }
    // A copy would release the one lock twice.
    TreeReading(const TreeReading&) = delete;
    TreeReading& operator=(const TreeReading&) = delete;
    bool locked() const { return m_locked; }

private:
    bool m_locked;
};

QString PercentText(const Progress& node) {
    // Rounds to the nearest whole number by adding a half and cutting off: 41.6 becomes 42.1 and
    // shows 42, while 41.4 shows 41.
    return QStringLiteral("%1 %").arg(static_cast<int>(node.percent() + 0.5));
}

// Adds the node, then its children below it by recursion; a null parentItem makes a top-level row.
// The tree owns the items, so clear() in Refresh frees them.
void AddNode(const Progress& node, QTreeWidgetItem* parentItem, QTreeWidget* tree) {
    const QStringList columns{QString::fromStdWString(node.description()), PercentText(node)};
    auto* item =
        parentItem ? new QTreeWidgetItem(parentItem, columns) : new QTreeWidgetItem(tree, columns);
    for (const Progress* child : node.children())
        AddNode(*child, item, tree);
}

} // namespace

ProgressDialogEx::ProgressDialogEx(const QString& title, QWidget* parent, bool show)
    : QDialog(parent ? parent
                     : (OrvApplication::Instance() ? OrvApplication::Instance()->MainWindow()
                                                   : nullptr),
              Qt::Dialog | Qt::FramelessWindowHint) {
    setWindowTitle(title);
    setModal(true);
    setWindowOpacity(0.75);

    m_tree = new QTreeWidget(this);
    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({title, QString()});
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_interrupt = new QPushButton(tr("Interrupt"), this);
    connect(m_interrupt, &QPushButton::clicked, this, &ProgressDialogEx::Interrupt);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tree);
    layout->addWidget(m_interrupt);

    m_timer = new QTimer(this);
    m_timer->setInterval(kRefreshMilliseconds);
    connect(m_timer, &QTimer::timeout, this, &ProgressDialogEx::Refresh);
    m_timer->start();
    Refresh();

    if (QWidget* over = parentWidget()) {
        // Before the first show the size is not settled, so it is fixed here for rect().center()
        // to give the true middle.
        adjustSize();
        move(over->geometry().center() - rect().center());
    }
    if (show)
        this->show();
}

ProgressDialogEx::~ProgressDialogEx() = default;

QTreeWidget* ProgressDialogEx::Tree() const {
    return m_tree;
}

QPushButton* ProgressDialogEx::InterruptButton() const {
    return m_interrupt;
}

QTimer* ProgressDialogEx::RefreshTimer() const {
    return m_timer;
}

void ProgressDialogEx::Refresh() {
    // Must live to the end of the method: the nodes are read and InterruptLocked runs under this
    // lock.
    TreeReading reading;
    if (!reading.locked())
        return;
    m_tree->clear();
    bool interruptible = false;
    for (const Progress* root : Progress::GetRootElements()) {
        AddNode(*root, nullptr, m_tree);
        interruptible = interruptible || root->allowInterrupt();
    }
    m_tree->expandAll();
    m_interrupt->setEnabled(interruptible);
    if (m_interruptPending)
        InterruptLocked();
}

void ProgressDialogEx::Interrupt() {
    // A click that meets a busy tree is not lost: the next refresh delivers it.
    m_interruptPending = true;
    TreeReading reading;
    if (reading.locked())
        InterruptLocked();
}

// The caller must hold the tree lock. Roots that do not allow interrupts are skipped, and the
// request is not kept for them.
void ProgressDialogEx::InterruptLocked() {
    m_interruptPending = false;
    for (Progress* root : Progress::GetRootElements()) {
        if (root->allowInterrupt())
            root->interrupt();
    }
}

} // namespace orv
