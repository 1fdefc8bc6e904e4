#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QList>
#include <QModelIndex>
#include <QString>
#include <QVariant>

#include "svframework/SvFrameworkExport.h"

class FdoFilter;
class QTextStream;
class QTimer;

namespace fdo {
class Database;
class DbHandle;
class Scroller;
class TableDef;
} // namespace fdo

namespace orv {

// The attribute table: the rows of one feature class of the open model, optionally limited by
// an FDO filter and sorted by any column. Identities are read only as far as the view has
// asked, and a row's values when the view first asks for one of its cells, kept in a cache of at
// most 1000 rows. A class whose rows are cheap to count is counted on opening; a larger one
// first shows the rows of its first page and is counted on the next turn of the event loop, or
// at once when the view asks for more (`fetchMore`). Lives on the GUI thread.
class SVFRAMEWORK_EXPORT FdoTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // The role under which every cell answers the real (schema) name of its column. The views
    // and the actions ask for the number 33 (the user role of an older Qt, plus one), which
    // lies below Qt 5's user roles, among its reserved ones.
    static constexpr int ColumnNameRole = 33;
    static constexpr int MaxCachedRows = 1000;

    explicit FdoTableModel(QObject* parent = nullptr);
    ~FdoTableModel() override;

    // Shows the class of the database (not owned), limited by the filter text. False, after a
    // critical message, without a connection or when the query fails; false also for a class
    // the database does not know.
    bool initialize(fdo::Database* connection, const QString& className, const QString& filter);
    // The same over a pooled connection, which goes back to the pool with the model.
    bool initialize(const QString& provider, const QString& connectionString,
                    const QString& className, const QString& filter);
    void resetModel();
    // Reads the rows again with the current class, filter and sort.
    void updateModel();

    QString displayName() const { return m_displayName; }
    void setDisplayName(const QString& name) { m_displayName = name; }
    const QString& className() const { return m_className; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // True while the rows are not all counted yet; fetching counts them.
    bool canFetchMore(const QModelIndex& parent = QModelIndex()) const override;
    void fetchMore(const QModelIndex& parent = QModelIndex()) override;

    // ";"-separated UTF-8 text with CR LF line ends: the header, then one line per row.
    void exportToCSV(const QString& fileName);
    void selectInView(const QModelIndexList& selected);
    void createSubset(const QModelIndexList& selected);
    void deleteSelected(const QModelIndexList& selected);

    // How many rows the cache holds now.
    int cachedRowCount() const { return static_cast<int>(m_cache.size()); }
    // How many rows were read from the database since construction.
    long long rowsRead() const { return m_rowsRead; }

signals:
    void FeaturesChanged(int classId);

private:
    void clear();
    void runQuery();
    // Counts every row of the current query and announces those not yet shown.
    void countAllRows();
    // Writes the rows from the first on in one pass of the model's query, which orders rows as
    // the cursor does, rather than one look-up per row. Answers the first row left to write
    // through the cells: all of them when the query cannot run so, those after a failed read.
    int exportRowsInOrder(QTextStream& out, const QString& separator, const QString& lineEnd) const;
    // The feature ids of the selected identity cells, in list order.
    std::vector<long long> selectedIds(const QModelIndexList& selected) const;
    // "<id column> IN (ids)"; null without ids. One reference for the caller.
    FdoFilter* idCondition(const std::vector<long long>& ids) const;

    std::unique_ptr<fdo::DbHandle> m_pooled;
    fdo::Database* m_connection = nullptr;
    std::vector<int> m_visible;
    const fdo::TableDef* m_table = nullptr;
    QString m_className;
    QString m_displayName;
    QString m_filter;
    int m_sortOrder = 0;
    std::wstring m_sortColumn;
    mutable std::map<int, std::vector<QVariant>> m_cache;
    mutable std::deque<int> m_cacheOrder;
    mutable long long m_rowsRead = 0;
    std::shared_ptr<fdo::Scroller> m_cursor;
    // Counts a query's rows after its first screen could show.
    QTimer* m_countLater = nullptr;
};

} // namespace orv
