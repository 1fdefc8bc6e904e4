/*
 * Shows properties in nested two-column grids: one without a value becomes a group box, one with a
 * value becomes a name label beside an editor or a value label. m_rows maps browser items to their
 * widgets. Insertion builds a row, fills it through refresh, stores it and has relayout place the
 * rows of that parent anew. Removal deletes the widgets and lays out again, while a change only
 * refreshes the row in place.
 */
#include "propertybrowser/QtGroupBoxPropertyBrowser.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

QtGroupBoxPropertyBrowser::QtGroupBoxPropertyBrowser(QWidget* parent)
    : QtAbstractPropertyBrowser(parent), m_layout(new QGridLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setColumnStretch(1, 1);
}

QtGroupBoxPropertyBrowser::~QtGroupBoxPropertyBrowser() {
    // The widgets go with the browser; the base then frees its items without asking the view.
    m_rows.clear();
}

QGroupBox* QtGroupBoxPropertyBrowser::groupBox(QtBrowserItem* item) const {
    return m_rows.value(item).group;
}

QLabel* QtGroupBoxPropertyBrowser::label(QtBrowserItem* item) const {
    return m_rows.value(item).label;
}

QWidget* QtGroupBoxPropertyBrowser::editor(QtBrowserItem* item) const {
    const Row row = m_rows.value(item);
    // The result is null for a group and for a placeholder row, which have neither widget.
    return row.editor ? row.editor : row.valueLabel;
}

QGridLayout* QtGroupBoxPropertyBrowser::layoutOf(QtBrowserItem* parent) const {
    if (!parent)
        return m_layout;
    return m_rows.value(parent).groupLayout;
}

// Returns null when the parent's row has no group box, which tells itemInserted to store a
// placeholder and build no widgets.
QWidget* QtGroupBoxPropertyBrowser::parentWidgetOf(QtBrowserItem* parent) const {
    if (!parent)
        return const_cast<QtGroupBoxPropertyBrowser*>(this);
    QGroupBox* group = m_rows.value(parent).group;
    return group;
}

void QtGroupBoxPropertyBrowser::itemInserted(QtBrowserItem* item, QtBrowserItem*) {
    QtBrowserItem* parent = item->parent();
    QWidget* host = parentWidgetOf(parent);
    if (!host) {
        // A sub-property of a property with a value: this view shows one level below a row
        // only through its group boxes.
        m_rows.insert(item, Row());
        return;
    }
    Row row;
    QtProperty* property = item->property();
    if (!property->hasValue()) {
        row.group = new QGroupBox(host);
        row.groupLayout = new QGridLayout(row.group);
        row.groupLayout->setColumnStretch(1, 1);
    } else {
        row.label = new QLabel(host);
        // A value row gets either an editor or, when createEditor returns null, a label with the
        // value as text.
        row.editor = createEditor(property, host);
        if (!row.editor)
            row.valueLabel = new QLabel(host);
    }
    // The row is filled before it is copied into the map, and it must be in the map before
    // relayout, which skips children it cannot find there.
    refresh(item, row);
    m_rows.insert(item, row);
    relayout(parent);
}

void QtGroupBoxPropertyBrowser::itemRemoved(QtBrowserItem* item) {
    // Taking the row out first keeps relayout from placing the deleted widgets.
    const Row row = m_rows.take(item);
    delete row.label;
    delete row.editor;
    delete row.valueLabel;
    delete row.group;
    // If the parent's row is already gone, there is no grid left to rebuild.
    if (item->parent() && !m_rows.contains(item->parent()))
        return;
    relayout(item->parent());
}

void QtGroupBoxPropertyBrowser::itemChanged(QtBrowserItem* item) {
    auto it = m_rows.find(item);
    if (it != m_rows.end())
        refresh(item, *it);
}

void QtGroupBoxPropertyBrowser::closeEditors() {
    // Editors of a gone factory or manager turn into value labels.
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
        Row& row = *it;
        if (!row.editor)
            continue;
        // The host is read before the editor is deleted, because the new label needs the same
        // parent widget.
        QWidget* host = row.editor->parentWidget();
        delete row.editor;
        row.editor = nullptr;
        row.valueLabel = new QLabel(host);
        refresh(it.key(), row);
        relayout(it.key()->parent());
    }
}

void QtGroupBoxPropertyBrowser::relayout(QtBrowserItem* parent) {
    QGridLayout* layout = layoutOf(parent);
    if (!layout)
        return;
    // Deleting a layout item frees the placement but not its widget, so the same widgets can be
    // added again below.
    while (layout->count() > 0)
        delete layout->takeAt(0);
    const QList<QtBrowserItem*> children = parent ? parent->children() : topLevelItems();
    int line = 0;
    for (QtBrowserItem* child : children) {
        const auto it = m_rows.constFind(child);
        if (it == m_rows.cend())
            continue; // being made: its row follows
        const Row& row = *it;
        if (row.group) {
            layout->addWidget(row.group, line++, 0, 1, 2);
        } else if (row.label) {
            layout->addWidget(row.label, line, 0);
            layout->addWidget(row.editor ? row.editor : row.valueLabel, line, 1);
            ++line;
        }
    }
}

void QtGroupBoxPropertyBrowser::refresh(QtBrowserItem* item, Row& row) {
    QtProperty* property = item->property();
    const bool enabled = property->isEnabled();
    if (row.group) {
        row.group->setTitle(property->propertyName());
        row.group->setToolTip(property->toolTip());
        row.group->setEnabled(enabled);
        return;
    }
    if (row.label) {
        row.label->setText(property->propertyName());
        row.label->setToolTip(property->toolTip());
        row.label->setEnabled(enabled);
    }
    if (row.valueLabel) {
        row.valueLabel->setText(property->valueText());
        row.valueLabel->setEnabled(enabled);
    }
    if (row.editor)
        row.editor->setEnabled(enabled);
}
