#pragma once

#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>

#include "svframework/SvFrameworkExport.h"

class QAbstractItemModel;
class QAction;
class QMenu;
class QToolBar;
class QToolButton;

namespace orv {

// A path bar over a tree-shaped item model: one button per level from the top down to the
// current item, each with a menu of that level's children, and a root button. The bar shows the
// model as it was at the last change of model, role or item; it does not follow the model.
class SVFRAMEWORK_EXPORT AddressBar : public QWidget {
    Q_OBJECT

public:
    explicit AddressBar(QWidget* parent = nullptr);
    ~AddressBar() override;

    QAbstractItemModel* model() const;
    int displayRole() const;
    int includeRole() const;
    QModelIndex item() const;

    void setModel(QAbstractItemModel* model, int displayRole = Qt::DisplayRole);
    void setDisplayRole(int role);
    // -1 lists every child; otherwise children whose data for the role is false are left out.
    void setIncludeRole(int role);
    // Does not emit itemChanged; an index of another model is refused.
    void setItem(const QModelIndex& index);
    // From the top-most ancestor down to the current item.
    QList<QModelIndex> itemPath() const;

signals:
    void itemChanged(const QModelIndex& index);

protected slots:
    void rootButtonClicked();
    void overflowButtonClicked();
    void actionTriggered(QAction* action);
    void clickedButton();

protected:
    void resetWidgets();
    void populateWidgets();

private:
    QPointer<QAbstractItemModel> m_model;
    int m_displayRole = Qt::DisplayRole;
    int m_includeRole = -1;
    QPersistentModelIndex m_item;
    QMap<QToolButton*, QAction*> m_buttonActions;
    QMap<QAction*, QPersistentModelIndex> m_actionItems;
    QToolBar* m_pathBar = nullptr;
    QToolButton* m_rootButton = nullptr;
    QToolButton* m_overflowButton = nullptr;
    QList<QObject*> m_pathObjects; // actions (with their buttons) and menus of the shown path
};

} // namespace orv
