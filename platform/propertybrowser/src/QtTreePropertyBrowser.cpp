/*
 * Shows browser items as rows of a two-column tree, with the name in column 0 and the value in
 * column 1. m_treeItems and m_browserItems map items to rows and back, and both must change
 * together. The base class reports insertions, removals and changes, and refresh copies the state
 * of a property onto its row. The current row is kept equal to the browser's current item in both
 * directions, with m_syncingCurrent stopping the echo. Editing goes through the delegate, on rows
 * that refresh has flagged as editable.
 */
#include "propertybrowser/QtTreePropertyBrowser.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QTreeWidget>

#include "QtTreeBrowserDelegate.h"

namespace {

// Stretch leaves the switch and shares the final return, which also covers a value outside the
// enum.
QHeaderView::ResizeMode headerMode(QtTreePropertyBrowser::ResizeMode mode) {
    switch (mode) {
    case QtTreePropertyBrowser::Interactive:
        return QHeaderView::Interactive;
    case QtTreePropertyBrowser::Fixed:
        return QHeaderView::Fixed;
    case QtTreePropertyBrowser::ResizeToContents:
        return QHeaderView::ResizeToContents;
    case QtTreePropertyBrowser::Stretch:
        break;
    }
    return QHeaderView::Stretch;
}

} // namespace

QtTreePropertyBrowser::QtTreePropertyBrowser(QWidget* parent)
    : QtAbstractPropertyBrowser(parent), m_tree(new QTreeWidget(this)),
      m_delegate(new QtTreeBrowserDelegate(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
    setFocusProxy(m_tree);

    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({tr("Property"), tr("Value")});
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setAlternatingRowColors(true);
    m_tree->setItemDelegate(m_delegate);
    // Editors open from a click on the value of the current row or from editItem.
    m_tree->setEditTriggers(QAbstractItemView::EditKeyPressed);
    m_tree->header()->setSectionsMovable(false);
    setResizeMode(Stretch);

    // The menu of a row is the browser's: a caller that asks for custom menus connects to the
    // browser's customContextMenuRequested, in the browser's coordinates.
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (contextMenuPolicy() == Qt::CustomContextMenu)
            emit customContextMenuRequested(m_tree->viewport()->mapTo(this, pos));
    });

    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            &QtTreePropertyBrowser::onCurrentTreeItemChanged);
    connect(m_tree, &QTreeWidget::itemClicked, this, &QtTreePropertyBrowser::onTreeItemClicked);
    connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (QtBrowserItem* b = browserItem(item))
            emit expanded(b);
    });
    connect(m_tree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (QtBrowserItem* b = browserItem(item))
            emit collapsed(b);
    });
    connect(this, &QtAbstractPropertyBrowser::currentItemChanged, this,
            &QtTreePropertyBrowser::onBrowserCurrentItemChanged);
}

QtTreePropertyBrowser::~QtTreePropertyBrowser() {
    // The view's rows go in one step; the base then frees its items without asking the view.
    closeEditors();
    // The maps are emptied before the tree, so slots that run while the rows go find no items in
    // them.
    m_treeItems.clear();
    m_browserItems.clear();
    m_tree->clear();
}

int QtTreePropertyBrowser::indentation() const {
    return m_tree->indentation();
}

void QtTreePropertyBrowser::setIndentation(int indentation) {
    m_tree->setIndentation(indentation);
}

bool QtTreePropertyBrowser::rootIsDecorated() const {
    return m_tree->rootIsDecorated();
}

void QtTreePropertyBrowser::setRootIsDecorated(bool show) {
    m_tree->setRootIsDecorated(show);
}

bool QtTreePropertyBrowser::alternatingRowColors() const {
    return m_tree->alternatingRowColors();
}

void QtTreePropertyBrowser::setAlternatingRowColors(bool enable) {
    m_tree->setAlternatingRowColors(enable);
}

bool QtTreePropertyBrowser::isHeaderVisible() const {
    return !m_tree->header()->isHidden();
}

void QtTreePropertyBrowser::setHeaderVisible(bool visible) {
    m_tree->header()->setVisible(visible);
}

void QtTreePropertyBrowser::setResizeMode(ResizeMode mode) {
    m_resizeMode = mode;
    // With the last section no longer stretched on its own, the value column follows the chosen
    // mode just like the name column.
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(headerMode(mode));
}

int QtTreePropertyBrowser::splitterPosition() const {
    return m_tree->header()->sectionSize(0);
}

void QtTreePropertyBrowser::setSplitterPosition(int position) {
    // This takes effect in the Interactive and Fixed modes; under Stretch and ResizeToContents the
    // header works out the widths itself.
    m_tree->header()->resizeSection(0, position);
}

void QtTreePropertyBrowser::setPropertiesWithoutValueMarked(bool mark) {
    if (m_markValueless == mark)
        return;
    m_markValueless = mark;
    // Marking changes the background, the bold name and the spanning, so the rows are all
    // refreshed.
    for (auto it = m_treeItems.cbegin(); it != m_treeItems.cend(); ++it)
        refresh(it.value(), it.key()->property());
}

bool QtTreePropertyBrowser::isExpanded(QtBrowserItem* item) const {
    QTreeWidgetItem* t = treeItem(item);
    return t && t->isExpanded();
}

void QtTreePropertyBrowser::setExpanded(QtBrowserItem* item, bool expanded) {
    if (QTreeWidgetItem* t = treeItem(item))
        t->setExpanded(expanded);
}

// Tells only whether the row itself is hidden: a row below a collapsed or hidden parent still
// counts as visible.
bool QtTreePropertyBrowser::isItemVisible(QtBrowserItem* item) const {
    QTreeWidgetItem* t = treeItem(item);
    return t && !t->isHidden();
}

void QtTreePropertyBrowser::setItemVisible(QtBrowserItem* item, bool visible) {
    if (QTreeWidgetItem* t = treeItem(item))
        t->setHidden(!visible);
}

void QtTreePropertyBrowser::editItem(QtBrowserItem* item) {
    QTreeWidgetItem* t = treeItem(item);
    if (!t)
        return;
    // The row becomes current even if it cannot be edited, and the browser's current item follows
    // through onCurrentTreeItemChanged.
    m_tree->setCurrentItem(t, 1);
    if (t->flags() & Qt::ItemIsEditable)
        m_tree->editItem(t, 1);
}

void QtTreePropertyBrowser::itemInserted(QtBrowserItem* item, QtBrowserItem* afterItem) {
    auto* t = new QTreeWidgetItem;
    // The parent's row and that of afterItem must already be in the map, so parents have to be
    // inserted before their children.
    QTreeWidgetItem* parent =
        item->parent() ? treeItem(item->parent()) : m_tree->invisibleRootItem();
    // After a sibling at position 2 the new row gets index 3; without a sibling it goes first, at
    // 0.
    const int index = afterItem ? parent->indexOfChild(treeItem(afterItem)) + 1 : 0;
    parent->insertChild(index, t);
    m_treeItems.insert(item, t);
    m_browserItems.insert(t, item);
    t->setData(0, ItemRole, QVariant::fromValue(reinterpret_cast<quintptr>(item)));
    // The row is refreshed only once it is in the tree, because spanning the first column has no
    // effect on a row without a view.
    refresh(t, item->property());
    // Rows start out expanded, so children inserted later show at once.
    t->setExpanded(true);
}

void QtTreePropertyBrowser::itemRemoved(QtBrowserItem* item) {
    // Both map entries go before the row is deleted, because deleting can move the current row and
    // run slots that look rows up.
    QTreeWidgetItem* t = m_treeItems.take(item);
    if (!t)
        return;
    m_browserItems.remove(t);
    // The view closes an editor open on the row as the row goes.
    delete t;
}

void QtTreePropertyBrowser::itemChanged(QtBrowserItem* item) {
    if (QTreeWidgetItem* t = treeItem(item))
        refresh(t, item->property());
}

void QtTreePropertyBrowser::closeEditors() {
    m_delegate->closeOpenEditor();
}

void QtTreePropertyBrowser::refresh(QTreeWidgetItem* t, QtProperty* property) const {
    // Every role set on a row is a change the view handles: only what differs is set.
    auto setText = [t](int column, const QString& text) {
        if (t->text(column) != text)
            t->setText(column, text);
    };
    // A property without a value gets empty text and no icon, whatever its manager would return
    // for them.
    const bool hasValue = property->hasValue();
    const bool enabled = property->isEnabled();
    const QString value = hasValue ? property->valueText() : QString();
    setText(0, property->propertyName());
    setText(1, value);
    const QIcon icon = hasValue ? property->valueIcon() : QIcon();
    // QIcon has no equality test, so the icon is set again whenever the old or the new one is not
    // null. A null icon thus clears an earlier one.
    if (!icon.isNull() || !t->icon(1).isNull())
        t->setIcon(1, icon);
    if (t->toolTip(0) != property->toolTip())
        t->setToolTip(0, property->toolTip());
    // The value doubles as its tooltip, so text cut off by a narrow column can still be read.
    if (t->toolTip(1) != value)
        t->setToolTip(1, value);
    if (t->statusTip(0) != property->statusTip())
        t->setStatusTip(0, property->statusTip());
    if (t->whatsThis(0) != property->whatsThis())
        t->setWhatsThis(0, property->whatsThis());

    // editItem and onTreeItemClicked check the editable flag, so it decides whether an editor
    // opens: the property needs a value and must be enabled.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (hasValue && enabled)
        flags |= Qt::ItemIsEditable;
    if (t->flags() != flags)
        t->setFlags(flags);
    // Greyed rather than disabled, so that a read-only row can still be current and copied.
    const QBrush foreground =
        enabled ? QBrush() : palette().brush(QPalette::Disabled, QPalette::Text);
    const bool marked = m_markValueless && !hasValue;
    // An empty brush takes the mark away again when marking is switched off.
    const QBrush background = marked ? palette().brush(QPalette::Midlight) : QBrush();
    for (int column = 0; column < 2; ++column) {
        if (t->foreground(column) != foreground)
            t->setForeground(column, foreground);
        if (t->background(column) != background)
            t->setBackground(column, background);
    }
    const bool italic = hasValue && property->hasVariousValues();
    if (t->font(1).italic() != italic) {
        QFont font = t->font(1);
        font.setItalic(italic);
        t->setFont(1, font);
    }
    if (t->font(0).bold() != marked) {
        QFont font = t->font(0);
        font.setBold(marked);
        t->setFont(0, font);
    }
    // A marked row has no value to show, so its name may run across both columns.
    if (t->isFirstColumnSpanned() != marked)
        t->setFirstColumnSpanned(marked);
}

void QtTreePropertyBrowser::onCurrentTreeItemChanged(QTreeWidgetItem* current, QTreeWidgetItem*) {
    if (m_syncingCurrent)
        return;
    // setCurrentItem makes the browser signal its own change, and the flag keeps
    // onBrowserCurrentItemChanged from setting the tree again.
    m_syncingCurrent = true;
    setCurrentItem(browserItem(current));
    m_syncingCurrent = false;
}

void QtTreePropertyBrowser::onTreeItemClicked(QTreeWidgetItem* item, int column) {
    // The flag check keeps clicks on valueless or disabled rows from opening an editor.
    if (column == 1 && item == m_tree->currentItem() && (item->flags() & Qt::ItemIsEditable))
        m_tree->editItem(item, 1);
}

void QtTreePropertyBrowser::onBrowserCurrentItemChanged(QtBrowserItem* item) {
    if (m_syncingCurrent)
        return;
    // The same guard for the other direction: the tree's signal must not set the browser's current
    // item again.
    m_syncingCurrent = true;
    m_tree->setCurrentItem(treeItem(item));
    m_syncingCurrent = false;
}
