#pragma once

#include "Sql.h"

#include "featuredb/ExprEval.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"

#include <memory>
#include <string>
#include <vector>

namespace orv {

// One model table over sqlite3. Column 0 is "_ID" (the rowid), the geometry column (when
// there is one) holds FGF and has an R*Tree of envelopes beside it. Filters are evaluated
// in memory on each row, so no outside text ever reaches SQL; box queries narrow the rows
// through the R*Tree first and then test the exact envelope.
class ModelTable : public fdo::Table {
public:
    ModelTable(const fdo::TableDef* def, sqlite3* db);
    ~ModelTable() override;
    ModelTable(const ModelTable&) = delete;
    ModelTable& operator=(const ModelTable&) = delete;

    bool Insert(const fdo::Row& row, std::int64_t* newId, bool autoId) override;
    std::int64_t Update(const fdo::Row& row, FdoFilter* filter) override;
    bool Update(const fdo::Row& row, std::int64_t id) override;
    std::int64_t Delete(FdoFilter* filter) override;
    bool Delete(std::int64_t id) override;
    void Query(FdoFilter* filter, const wchar_t* orderBy, bool ascending) override;
    const fdo::Row* Query(std::int64_t id) override;
    void Query(const double* box, FdoFilter* filter) override;
    void Query() override;
    void QueryRange(std::int64_t first, std::int64_t last) override;
    void EndQuery() override;
    void BeginWrite() override;
    void CommitWrite() override;
    std::int64_t GetRowCount(FdoFilter* filter, bool scan) override;
    void GetExtent(double* box, FdoFilter* filter) override;
    const fdo::Row* Next() override;
    const fdo::Row& At() override;
    using fdo::Table::SetDesiredFields;
    void SetDesiredFields(const int* columns, int count) override {}

    // The R*Tree table of the geometry column ("rtree_<table>_<column>").
    static std::wstring RTreeName(const fdo::TableDef& def);
    // Rows whose envelope is not in the R*Tree yet: triggers note every geometry written by
    // any program, so that writes made outside this library still reach box queries.
    static constexpr const wchar_t* StaleTable = L"svdata_stale_envelopes";

protected:
    void FetchCurrentValue(fdo::Value& value, int column) const override;

private:
    std::string SelectList() const;
    bool Start(const std::string& sqlText, FdoFilter* filter);
    void FillRow();
    bool Accepts();
    void BindValue(sql::Statement& st, int index, const fdo::Value& value, int column);
    void UpdateEnvelope(std::int64_t id, const fdo::Value& geometry);
    std::vector<std::int64_t> MatchingIds(FdoFilter* filter);
    void RefreshStaleEnvelopes();

    sqlite3* m_db;
    std::int64_t m_registryId = -1;
    fdo::Row m_row;
    std::unique_ptr<sql::Statement> m_cursor;
    std::unique_ptr<fdo::ExprEval> m_eval;
    bool m_refused = false;
    bool m_hasBox = false;
    double m_box[4] = {0, 0, 0, 0};
    int m_writeDepth = 0;
    bool m_ownTransaction = false;
};

} // namespace orv
