/*
 * Shows a model item as a row of buttons, one for each step from the top of the tree down to the
 * item, with the children of a step in its button's menu. The setters share one pattern:
 * resetWidgets drops the old row, the field changes, and populateWidgets builds the new row from
 * m_item. Clicks on path buttons and menu entries meet in actionTriggered, which looks up the
 * index, calls setItem and then emits itemChanged. The setters emit nothing themselves, so a
 * listener hears only of choices made in the bar.
 */
#include "svframework/Widgets/AddressBar.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVariant>

#include "svcore/runtime/Log.h"

namespace orv {

AddressBar::AddressBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AddressBar"));
    auto* outer = new QHBoxLayout(this);
    outer->setObjectName(QStringLiteral("hLayoutAddressBar"));
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frameAddressBar"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    outer->addWidget(frame);
    auto* inner = new QHBoxLayout(frame);
    inner->setObjectName(QStringLiteral("hLayoutFrameAddressBar"));
    inner->setContentsMargins(0, 0, 0, 0);

    m_rootButton = new QToolButton(frame);
    m_rootButton->setObjectName(QStringLiteral("toolButtonRootAddressBar"));
    m_rootButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_rootButton->setAutoRaise(true);
    m_rootButton->setIcon(style()->standardIcon(QStyle::SP_DirHomeIcon));
    m_rootButton->setToolTip(tr("Display the root library"));
    inner->addWidget(m_rootButton);

    m_pathBar = new QToolBar(frame);
    m_pathBar->setMovable(false);
    inner->addWidget(m_pathBar);

    connect(m_rootButton, &QToolButton::clicked, this, &AddressBar::rootButtonClicked);
}

AddressBar::~AddressBar() = default;

QAbstractItemModel* AddressBar::model() const {
    return m_model;
}

int AddressBar::displayRole() const {
    return m_displayRole;
}

int AddressBar::includeRole() const {
    return m_includeRole;
}

QModelIndex AddressBar::item() const {
    return m_item;
}

// A new role with the same model also drops the item and empties the path, whereas setDisplayRole
// keeps the item.
void AddressBar::setModel(QAbstractItemModel* model, int displayRole) {
    if (model == m_model && displayRole == m_displayRole)
        return;
    resetWidgets();
    m_model = model;
    m_displayRole = displayRole;
    m_item = QPersistentModelIndex();
    populateWidgets();
}

void AddressBar::setDisplayRole(int role) {
    if (role == m_displayRole)
        return;
    resetWidgets();
    m_displayRole = role;
    populateWidgets();
}

void AddressBar::setIncludeRole(int role) {
    if (role == m_includeRole)
        return;
    resetWidgets();
    m_includeRole = role;
    populateWidgets();
}

// An invalid index passes the model check and leaves an empty path, which stands for the root. An
// index of another model is logged and refused, and the current path stays.
void AddressBar::setItem(const QModelIndex& index) {
    if (!m_model || index == QModelIndex(m_item))
        return;
    if (index.isValid() && index.model() != m_model) {
        ORV_LOG_ERROR("AddressBar::setItem : Item index references different model.");
        return;
    }
    resetWidgets();
    m_item = index;
    populateWidgets();
}

// Climbs from the item to the top and puts each ancestor in front: for C below B below A the list
// is A, B, C. Without an item it is empty.
QList<QModelIndex> AddressBar::itemPath() const {
    QList<QModelIndex> path;
    for (QModelIndex at = m_item; at.isValid(); at = at.parent())
        path.prepend(at);
    return path;
}

void AddressBar::resetWidgets() {
    m_pathBar->clear();
    // Both maps are keyed by pointers to objects about to be deleted, so they must not outlast the
    // row.
    m_buttonActions.clear();
    m_actionItems.clear();
    if (m_overflowButton && m_overflowButton->menu())
        m_overflowButton->menu()->clear();
    // The buttons and menus of the old path go once control is back in the event loop: one of
    // them may be the sender of the click that rebuilds the path.
    for (QObject* object : m_pathObjects)
        object->deleteLater();
    m_pathObjects.clear();
}

void AddressBar::populateWidgets() {
    if (!m_model)
        return;
    for (const QModelIndex& index : itemPath()) {
        if (!index.isValid())
            break;
        const QString text = index.data(m_displayRole).toString();
        auto* button = new QToolButton(m_pathBar);
        button->setPopupMode(QToolButton::DelayedPopup);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        button->setText(text);
        QAction* action = m_pathBar->addWidget(button);
        action->setText(text);
        m_buttonActions.insert(button, action);
        // A persistent index still names its item after the model has inserted or removed other
        // rows.
        m_actionItems.insert(action, QPersistentModelIndex(index));
        m_pathObjects << action; // takes its button along
        connect(button, &QToolButton::clicked, this, &AddressBar::clickedButton);

        const int rows = m_model->rowCount(index);
        if (rows <= 0)
            continue;
        auto* menu = new QMenu(this);
        for (int row = 0; row < rows; ++row) {
            const QModelIndex child = m_model->index(row, 0, index);
            // Role -1 turns the filter off. Otherwise a child is left out only if its value
            // converts to bool and is false; a child without such a value stays in the menu.
            if (m_includeRole != -1) {
                const QVariant include = child.data(m_includeRole);
                if (include.canConvert<bool>() && !include.toBool())
                    continue;
            }
            QAction* entry = menu->addAction(child.data(Qt::DecorationRole).value<QIcon>(),
                                             child.data(m_displayRole).toString());
            m_actionItems.insert(entry, QPersistentModelIndex(child));
        }
        // The filter may have left out every child; the button then stays a plain one without a
        // menu arrow.
        if (menu->actions().isEmpty()) {
            delete menu;
            continue;
        }
        m_pathObjects << menu;
        connect(menu, &QMenu::triggered, this, &AddressBar::actionTriggered);
        button->setMenu(menu);
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
}

void AddressBar::actionTriggered(QAction* action) {
    if (!action)
        return;
    const auto found = m_actionItems.constFind(action);
    if (found == m_actionItems.constEnd())
        return;
    // Copied before the call, because setItem empties m_actionItems and found is no longer valid
    // after that.
    const QModelIndex index = *found;
    setItem(index);
    // Emitted even if the item was already the current one, where setItem returns early.
    emit itemChanged(index);
}

// Maps the clicked button to its action, so path buttons and menu entries are handled alike.
void AddressBar::clickedButton() {
    auto* button = qobject_cast<QToolButton*>(sender());
    const auto found = m_buttonActions.constFind(button);
    if (found != m_buttonActions.constEnd())
        actionTriggered(*found);
}

void AddressBar::rootButtonClicked() {
    setItem(QModelIndex());
    emit itemChanged(QModelIndex());
}

void AddressBar::overflowButtonClicked() {}

} // namespace orv
