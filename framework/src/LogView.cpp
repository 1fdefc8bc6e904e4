/*
 * Shows the log model in a table through a sorting and filtering proxy, newest row first. The
 * context menu holds an action to clear the log and one checkable action for each enabled level.
 * Toggling a level rebuilds the proxy's filter, so rows are hidden and stay in the model.
 */
#include "svframework/LogView.h"

#include <QAbstractItemView>
#include <QAction>
#include <QHeaderView>
#include <QIcon>
#include <QPair>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QStringList>

#include "svframework/LogModel.h"

namespace orv {

LogView::LogView(LogModel* model, QWidget* parent)
    : QTableView(parent), m_model(model), m_proxy(new QSortFilterProxyModel(this)) {
    m_proxy->setSourceModel(m_model);
    m_proxy->setDynamicSortFilter(true);
    // Column 0 holds the row number, so descending order puts the latest line on top.
    m_proxy->sort(0, Qt::DescendingOrder);

    setModel(m_proxy);
    setSortingEnabled(true);
    sortByColumn(0, Qt::DescendingOrder);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    QAction* clearAction = new QAction(tr("Clear Log"), this);
    connect(clearAction, &QAction::triggered, this, &LogView::onClear);
    addAction(clearAction);
    QAction* separator = new QAction(this);
    separator->setSeparator(true);
    addAction(separator);

    QList<QPair<QString, QIcon>> levels;
    LogModel::GetLevelTextAndIcons(levels);
    for (const QPair<QString, QIcon>& level : levels) {
        QAction* action = new QAction(level.second, level.first, this);
        // The action's text is the same level name that the model shows in column 1, which is what
        // the filter compares.
        action->setCheckable(true);
        action->setChecked(true);
        connect(action, &QAction::triggered, this, &LogView::onLevel);
        addAction(action);
        m_levelActions.append(action);
    }
    // Sets the first filter, as the actions have not been triggered yet.
    onLevel();
}

LogView::~LogView() = default;

void LogView::onClear() {
    if (m_model)
        m_model->clear();
}

void LogView::onLevel() {
    QStringList names;
    for (QAction* action : m_levelActions) {
        // With only ERROR and WARN checked the pattern is "^(ERROR|WARN)$". The names are escaped
        // so that they match literally, and the anchors keep one name from matching inside a
        // longer one.
        if (action->isChecked())
            names.append(QRegularExpression::escape(action->text()));
    }
    // With none checked "^()$" matches only an empty name, and log4cplus names every level.
    const QString pattern = QStringLiteral("^(") + names.join('|') + QStringLiteral(")$");
    m_proxy->setFilterKeyColumn(1);
    m_proxy->setFilterRegularExpression(QRegularExpression(pattern));
}

} // namespace orv
