#pragma once
// The rows of select statements, for the readers of the provider.
#include "SqliteFilter.h"

#include "ProviderReaders.h"

#include <deque>

namespace sqlite_provider {

using provider_support::DataReader;
using provider_support::FeatureReader;
using provider_support::MemorySource;
using provider_support::ReaderColumn;
using provider_support::ReaderColumns;
using provider_support::RowSource;

/// Rows of a select statement, narrowed by the residual conditions. The
/// statement reads every class column in class order.
class StmtSource : public RowSource, public Spoolable {
public:
    StmtSource(std::shared_ptr<Db> db, std::shared_ptr<const ClassInfo> info, Selection selection,
               const std::string& sql);
    ~StmtSource() override;
    bool Next(Row& row) override;
    void Close() override;
    void Spool() override;

private:
    bool Step(Row& row);
    // The values of the row the statement stands on into `row`; under the connection's lock.
    void ReadRow(Row& row);
    // The stored geometry of `column` as FGF; throws when it is not what the column declares.
    void ToFgf(size_t column, Row& row) const;

    std::shared_ptr<Db> m_db;
    std::shared_ptr<const ClassInfo> m_info;
    Selection m_selection;
    std::string m_sql;
    Stmt m_stmt;
    // The connection's lock, held over each step and the reading of its row.
    sqlite3_mutex* m_mutex = nullptr;
    // The class columns that hold geometry, checked on every row.
    std::vector<size_t> m_geometryColumns;
    // The class column that the row id the statement adds last names too (-1: none): its
    // cell is copied rather than read twice.
    int m_rowidColumn = -1;
    // Text is read as its stored bytes (Db::Utf8Text).
    bool m_utf8 = false;
    bool m_done = false;
    bool m_spooled = false;
    std::deque<Row> m_buffer;
    std::wstring m_spoolError;
};

} // namespace sqlite_provider
