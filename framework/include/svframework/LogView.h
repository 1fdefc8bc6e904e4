#pragma once

#include "svframework/SvFrameworkExport.h"

#include <QList>
#include <QTableView>

class QAction;
class QSortFilterProxyModel;

namespace orv {

class LogModel;

// The log window's table: newest row first, a context menu that clears the log and shows or
// hides each level the program logger was enabled for when the view was made.
class SVFRAMEWORK_EXPORT LogView : public QTableView {
    Q_OBJECT
public:
    // The model is not owned and must outlive the view.
    LogView(LogModel* model, QWidget* parent = nullptr);
    ~LogView() override;

    QSortFilterProxyModel* proxy() const { return m_proxy; }
    const QList<QAction*>& levelActions() const { return m_levelActions; }

public slots:
    void onClear();
    void onLevel();

private:
    LogModel* m_model;
    QSortFilterProxyModel* m_proxy;
    QList<QAction*> m_levelActions;
};

} // namespace orv
