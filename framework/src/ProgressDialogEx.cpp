/*
 * Shows the running root nodes of the global progress tree as rows in a frameless modal window,
 * each with a bar and an expandable tree of its child nodes. It polls: a timer calls
 * updateProgress, which locks the progress information, drops rows of finished or vanished roots,
 * adds rows for new ones and refreshes the rest. Rows and tree items keep raw node pointers, which
 * serve as mere keys until the locked tree confirms that the node still exists. Interrupts run the
 * other way, from a row or the Escape key to the node and its descendants. The mouse and paint
 * handlers replace the missing window frame.
 */
#include "svframework/ProgressDialogEx.h"

#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPen>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include "svcore/runtime/Log.h"
#include "svcore/runtime/Progress.h"
#include "svcore/text/Utf8.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/Widgets/ProgressBarEx.h"
#include "ui_ProgressDialogEx.h"

namespace orv {

namespace {

// The interval also sets how long a node must run to be sure of being noticed, since nodes are
// seen only at a refresh.
constexpr int kRefreshMilliseconds = 250;
// Width in pixels of the strip at the right edge where a press widens the window instead of moving
// it.
constexpr int kWidenBand = 8;
constexpr double kRestingOpacity = 0.75;
constexpr qreal kCornerRadius = 10.0;

QWidget* MainWindowOfApp() {
    OrvApplication* app = OrvApplication::Instance();
    return app ? app->MainWindow() : nullptr;
}

// Shown texts of nodes may have translations under the node class's context.
QString NodeText(const Progress& node) {
    const std::string utf8 = W2A_SLOW(node.description());
    return QCoreApplication::translate("orv::Progress", utf8.c_str());
}

// The bar counts in int; the tree's totals may exceed it, so both ends are scaled down alike.
int BarShift(int64_t total) {
    // Example: a total of 5000000000 needs two halvings to fit, giving 1250000000. A value of
    // 3000000000 shifted by the same 2 becomes 750000000, still 60 percent. Totals up to INT_MAX
    // give 0 and pass unchanged.
    int shift = 0;
    while ((total >> shift) > INT_MAX)
        ++shift;
    return shift;
}

// The item may outlive its node, so callers may compare the result but must find it among the live
// children before they dereference it.
Progress* NodeOf(const QTreeWidgetItem* item) {
    return item->data(0, Qt::UserRole).value<Progress*>();
}

// The marker of a child without a usable total: two signs that move on by two places per
// refresh and start over at the left.
QString NextMarker(const QString& current) {
    static const QString steps[] = {QStringLiteral("##      "), QStringLiteral("  ##    "),
                                    QStringLiteral("    ##  "), QStringLiteral("      ##")};
    // The loop stops before the last marker, so that one falls through to the first. So does any
    // other text: that of a new item, or a percentage left from when the child had a usable total.
    for (int i = 0; i < 3; ++i)
        if (current == steps[i])
            return steps[i + 1];
    return steps[0];
}

ProgressBarEx::InterruptStyle StyleFor(const Progress& node) {
    switch (node.allowedInterrupt()) {
    case Progress::AllowCancel:
        return ProgressBarEx::InterruptCancel;
    case Progress::AllowStop:
        return ProgressBarEx::InterruptStop;
    default:
        return ProgressBarEx::InterruptNone;
    }
}

} // namespace

ProgressDialogEx::ProgressDialogEx(const QString& title, QWidget* parent, bool show)
    : QDialog(parent ? parent : MainWindowOfApp(), Qt::FramelessWindowHint),
      m_ui(std::make_unique<Ui::ProgressDialogExClass>()) {
    // The static local registers the pointer type once, with the first dialog; tree items store
    // their nodes in variants of this type.
    static const int registered = qRegisterMetaType<Progress*>("orv::Progress*");
    (void)registered;
    m_ui->setupUi(this);
    // The form's own bounds are kept for widening, when the maximum is restored and the minimum
    // width still holds.
    m_formMinimum = minimumSize();
    m_formMaximum = maximumSize();
    setWindowFlag(Qt::FramelessWindowHint);
    setModal(true);
    setWindowOpacity(kRestingOpacity);
    // The cursor shows the widening band at the right edge before any button is pressed.
    setMouseTracking(true);

    m_rowsLayout = new QVBoxLayout(m_ui->groupBoxProgress);
    m_rowsLayout->setObjectName(QStringLiteral("layoutProgressItems"));
    m_rowsLayout->setContentsMargins(4, 4, 4, 4);
    m_rowsLayout->setSpacing(6);
    // The group box follows the size of its rows as they come, go and expand. It stays hidden
    // until a refresh finds a running root.
    m_rowsLayout->setSizeConstraint(QLayout::SetFixedSize);
    m_ui->groupBoxProgress->hide();

    setProgressTitle(title);
    m_movie =
        std::make_unique<QMovie>(QStringLiteral(":/Icons/Common/progress_indicator_small.gif"));
    // The label does not take ownership of the movie, so the dialog holds it and detaches it again
    // in the destructor.
    m_ui->labelProgressMovie->setMovie(m_movie.get());
    m_movie->start();

    // Centred on the main window whatever the parent; without one, on the screen.
    QRect over;
    if (QWidget* main = MainWindowOfApp())
        over = main->geometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        over = screen->availableGeometry();
    // Shifts the window by the distance between the two centres. Over an area of 1000 by 800 at
    // the origin, centre (499, 399), a 200 by 100 dialog at the origin, centre (99, 49), moves to
    // (400, 350).
    if (over.isValid())
        move(pos() + over.center() - geometry().center());

    // The timer runs even when the dialog is not shown at first; updateProgress then shows it once
    // there is a running root.
    m_timer = new QTimer(this);
    m_timer->setInterval(kRefreshMilliseconds);
    connect(m_timer, &QTimer::timeout, this, qOverload<>(&ProgressDialogEx::updateProgress));
    m_timer->start();

    if (show)
        this->show();
}

ProgressDialogEx::~ProgressDialogEx() {
    // The label must let go of the movie before the movie is destroyed, and m_ui goes last because
    // this line still needs it.
    m_ui->labelProgressMovie->setMovie(nullptr);
    delete m_timer;
    m_timer = nullptr;
    m_movie.reset();
    m_ui.reset();
}

QString ProgressDialogEx::progressTitle() const {
    return m_ui->labelProgressTitle->text();
}

void ProgressDialogEx::setProgressTitle(const QString& title) {
    m_ui->labelProgressTitle->setText(title);
}

// Builds a row without a parent; addProgressItem hands it to the layout. The node is dereferenced
// here, so the caller must hold the progress lock.
ProgressBarEx* ProgressDialogEx::createProgressBar(Progress* node) {
    auto* row = new ProgressBarEx(StyleFor(*node), nullptr);
    const int64_t total = node->totalValue();
    // A total below 2 counts as unusable, as it does for child items, and gives the range 0 to 0.
    row->setRange(0, total >= 2 ? static_cast<int>(total >> BarShift(total)) : 0);
    row->setDescription(NodeText(*node));
    auto* tree = new QTreeWidget;
    tree->setObjectName(QStringLiteral("ProgressTree"));
    tree->setColumnCount(2);
    tree->setHeaderLabels({QString(), tr("Details")});
    tree->header()->setStretchLastSection(true);
    // updateProgress gets the tree back through expandedWidget() and fills it there.
    row->setExpandedWidget(tree);
    if (node->allowInterrupt())
        connect(row, &ProgressBarEx::interrupted, this,
                qOverload<>(&ProgressDialogEx::progressInterrupted));
    return row;
}

void ProgressDialogEx::addProgressItem(Progress* node) {
    ProgressBarEx* row = createProgressBar(node);
    // New rows go on top. Layout and list are both extended at the front so that their orders
    // agree.
    m_rowsLayout->insertWidget(0, row);
    m_rowList.prepend(row);
    m_rows[node] = row;
}

void ProgressDialogEx::removeProgressItem(Progress* node) {
    // The node is used only as a key and never dereferenced, so this works for one that is already
    // gone. An unknown node is ignored.
    const auto found = m_rows.find(node);
    if (found == m_rows.end())
        return;
    ProgressBarEx* row = found->second;
    // The map, the list and the layout forget the row before it is deleted, so none is left with a
    // dangling pointer.
    m_rows.erase(found);
    m_rowList.removeAll(row);
    m_rowsLayout->removeWidget(row);
    delete row;
}

void ProgressDialogEx::updateProgressBarInterruptStyle(Progress* node, ProgressBarEx* row) {
    row->setInterruptStyle(StyleFor(*node));
}

void ProgressDialogEx::updateProgress() {
    // Nodes may be read only under this lock. If it can't be had, the display stays as it is and
    // the next timeout tries again.
    if (!Progress::LockProgressInfo()) {
        ORV_LOG_WARN("ProgressDialogEx::updateProgress() : Unable to lock progress info");
        return;
    }
    bool updated = false;
    const Progress::ProgressSet& roots = Progress::GetRootElements();
    if (!roots.empty()) {
        // The keys are copied first because removeProgressItem erases from m_rows, which would
        // invalidate an iterator over it.
        std::vector<Progress*> shown;
        for (const auto& entry : m_rows)
            shown.push_back(entry.first);
        for (Progress* node : shown) {
            // Membership first: a node that left the tree may be gone.
            if (roots.count(node) == 0 || node->isFinished())
                removeProgressItem(node);
        }
        for (Progress* node : roots) {
            if (node->isFinished())
                continue;
            if (m_rows.count(node) == 0)
                addProgressItem(node);
            ProgressBarEx* row = m_rows[node];
            row->setDescription(NodeText(*node));
            if (auto* tree = qobject_cast<QTreeWidget*>(row->expandedWidget())) {
                // Stale items go first, so the search for existing items that follows meets only
                // children that are still in the tree.
                removeChildProgressItems(tree->invisibleRootItem(), node);
                if (!node->children().empty()) {
                    addChildProgressItems(tree->invisibleRootItem(), node);
                    tree->resizeColumnToContents(0);
                    row->setExpanderButtonVisible(true);
                } else {
                    row->setExpanderButtonVisible(false);
                }
            }
            row->setInterrupted(node->isInterrupted());
            // The value is scaled by the shift of its total, as the range was, because the bar
            // takes an int.
            row->setValue(static_cast<int>(node->value() >> BarShift(node->totalValue())));
            updated = true;
        }
    }
    // The lock is released before the window is shown or resized, which needs no node any more.
    Progress::UnlockProgressInfo();
    if (updated) {
        m_ui->groupBoxProgress->show();
        if (!isVisible()) {
            // The hint now includes the group box made visible just above. Expanding to a zero
            // size turns an invalid hint of -1 into 0.
            resize(sizeHint().expandedTo(QSize(0, 0)));
            show();
        }
    }
}

// Brings the items below parentItem up to date with the node's children, then recurses into each.
// Items are matched by node pointer and reused, so they keep their expansion state and their
// marker moves on from the last one.
void ProgressDialogEx::addChildProgressItems(QTreeWidgetItem* parentItem, Progress* node) {
    for (Progress* child : node->children()) {
        QTreeWidgetItem* item = nullptr;
        for (int i = 0; i < parentItem->childCount() && !item; ++i)
            if (NodeOf(parentItem->child(i)) == child)
                item = parentItem->child(i);
        if (!item) {
            item = new QTreeWidgetItem(parentItem);
            item->setData(0, Qt::UserRole, QVariant::fromValue(child));
        }
        const int64_t total = child->totalValue();
        if (total >= 2) {
            // Multiplying before dividing keeps the integer result: 1 of 3 gives 100 / 3 = 33,
            // where dividing first would give 0. The number is padded to eight places to align the
            // column.
            const qlonglong percent = child->value() * 100 / total;
            item->setText(0, QStringLiteral("%1%").arg(percent, 8));
        } else {
            item->setText(0, NextMarker(item->text(0)));
        }
        item->setText(1, NodeText(*child));
        addChildProgressItems(item, child);
    }
}

// Deletes the items whose nodes are no longer children of the given node, together with their
// subtrees. Only a node found among the children is followed further down.
void ProgressDialogEx::removeChildProgressItems(QTreeWidgetItem* parentItem, Progress* node) {
    const Progress::ProgressSet& children = node->children();
    for (int i = 0; i < parentItem->childCount();) {
        QTreeWidgetItem* item = parentItem->child(i);
        Progress* child = NodeOf(item);
        if (children.count(child) == 0) {
            // The next item moves into place i, so the index must not advance here.
            delete parentItem->takeChild(i);
            continue;
        }
        removeChildProgressItems(item, child);
        ++i;
    }
}

// Interrupts the descendants before the node itself. It walks the live tree, so the caller must
// hold the progress lock; a null node is ignored.
void ProgressDialogEx::interruptProgressItems(Progress* node) {
    if (!node)
        return;
    for (Progress* child : node->children())
        interruptProgressItems(child);
    node->interrupt();
}

void ProgressDialogEx::progressInterrupted(ProgressBarEx* row) {
    Progress* node = nullptr;
    // The map is keyed by node, so the row is looked up by its value. A row that is no longer
    // listed finds no node and nothing happens.
    for (const auto& entry : m_rows)
        if (entry.second == row)
            node = entry.first;
    if (!node)
        return;
    if (!Progress::LockProgressInfo()) {
        ORV_LOG_ERROR("ProgressDialogEx::progressInterrupted() : Unable to lock progress info");
        return;
    }
    // The row may outlive its node until the next refresh.
    if (Progress::GetRootElements().count(node) != 0)
        interruptProgressItems(node);
    Progress::UnlockProgressInfo();
}

void ProgressDialogEx::progressInterrupted() {
    // Works only when a row's signal calls this slot; on a direct call sender() is null and
    // nothing is interrupted.
    if (auto* row = qobject_cast<ProgressBarEx*>(sender()))
        progressInterrupted(row);
}

void ProgressDialogEx::keyPressEvent(QKeyEvent* event) {
    // With a single row the key acts like that row's own interrupt signal. With none or several it
    // is swallowed without effect.
    if (event->key() == Qt::Key_Escape) {
        // Escape never closes the window: its owner does when the work is over.
        if (m_rowList.size() == 1)
            progressInterrupted(m_rowList.front());
        return;
    }
    QDialog::keyPressEvent(event);
}

void ProgressDialogEx::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // In a window 400 wide, rect().right() is 399: a press at x = 392 is 7 away and widens, one at
    // x = 391 is 8 away and moves.
    m_dragMode = rect().right() - event->pos().x() < kWidenBand ? DragWiden : DragMove;
    if (m_dragMode == DragWiden &&
        m_ui->verticalLayoutMain->sizeConstraint() == QLayout::SetFixedSize) {
        // A fixed-size layout would undo every widening: from the first one on, the layout
        // only keeps the window from shrinking below its contents, within the form's bounds.
        const QSize now = size();
        m_ui->verticalLayoutMain->setSizeConstraint(QLayout::SetMinimumSize);
        // The fixed-size constraint had pinned the maximum as well, and the new constraint sets
        // only the minimum, so the maximum is put back by hand.
        setMaximumSize(m_formMaximum);
        resize(now);
    }
    // The grip point relative to the window's corner; subtracting it from the pointer while moving
    // keeps the window from jumping.
    m_dragOffset = event->globalPos() - frameGeometry().topLeft();
    event->accept();
}

void ProgressDialogEx::mouseMoveEvent(QMouseEvent* event) {
    switch (m_dragMode) {
    // With mouse tracking on, moves also arrive without a button pressed; these only choose the
    // cursor.
    case DragNone:
        setCursor(rect().right() - event->pos().x() < kWidenBand ? Qt::SizeHorCursor
                                                                 : Qt::ArrowCursor);
        break;
    case DragMove:
        move(event->globalPos() - m_dragOffset);
        break;
    case DragWiden:
        // The right edge follows the pointer while the left edge and the height stay. The larger
        // of the form's minimum and the current one, which the layout may have raised, limits the
        // width.
        resize(qMax(qMax(m_formMinimum.width(), minimumWidth()),
                    event->globalPos().x() - frameGeometry().left()),
               height());
        break;
    }
}

void ProgressDialogEx::mouseReleaseEvent(QMouseEvent*) {
    m_dragMode = DragNone;
}

void ProgressDialogEx::enterEvent(QEvent*) {
    setWindowOpacity(1.0);
}

void ProgressDialogEx::leaveEvent(QEvent*) {
    setWindowOpacity(kRestingOpacity);
}

void ProgressDialogEx::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius, Qt::AbsoluteSize);
    painter.setClipPath(outline);
    // The rounded clip, read back as a region, becomes the window's shape, so the corners outside
    // it are not part of the window.
    const QRegion mask = painter.clipRegion();
    // Setting an equal mask again would only ask for another paint.
    if (this->mask() != mask)
        setMask(mask);

    // A pen 2 wide is centred on its path and reaches 1 to either side, so the inset of 1 keeps
    // the whole border inside the window.
    const QRectF inner = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath body;
    body.addRoundedRect(inner, kCornerRadius, kCornerRadius, Qt::AbsoluteSize);
    QLinearGradient gradient(0.5, 0.0, 0.5, 1.0);
    // Coordinates run from 0 to 1 across the painted shape, so the gradient goes from top to
    // bottom at any window size.
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    const QPalette palette = QApplication::palette();
    gradient.setColorAt(0.0, palette.color(QPalette::Active, QPalette::Light));
    gradient.setColorAt(1.0, palette.color(QPalette::Active, QPalette::Dark));
    painter.setBrush(gradient);
    painter.setPen(QPen(palette.dark(), 2));
    painter.drawPath(body);
}

} // namespace orv
