/*
 * Serves queries from a vector of rows through one cursor. The query calls open it, Next moves it,
 * and both Next and the query by id return the same row object, whose values FetchCurrentValue
 * takes from the stored row at the cursor. A returned row therefore shows its data only until the
 * cursor moves.
 */
#pragma once

#include "featuredb/Database.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"

#include <memory>
#include <vector>

// A table over rows held in memory, for the tests: ignores filters, hands
// out texts and blobs borrowed from its rows, and records what it was asked.
class MemoryTable : public fdo::Table {
public:
    explicit MemoryTable(const fdo::TableDef* def) : fdo::Table(def), m_current(this) {}

    void Add(std::vector<fdo::Value> values) {
        m_rows.push_back(std::make_unique<fdo::Row>(Def()));
        // Values go to columns by position, so there may be no more of them than columns.
        for (size_t i = 0; i < values.size(); ++i)
            (*m_rows.back())[static_cast<int>(i)].CopyFrom(values[i]);
    }

    bool Insert(const fdo::Row& row, std::int64_t* newId, bool) override {
        m_rows.push_back(std::make_unique<fdo::Row>(row));
        // The new id is the row count after the insert, which matches the lookup by id: the first
        // row gets 1.
        if (newId)
            *newId = static_cast<std::int64_t>(m_rows.size());
        return true;
    }
    std::int64_t Update(const fdo::Row&, FdoFilter*) override { return -1; }
    bool Update(const fdo::Row&, std::int64_t) override { return false; }
    std::int64_t Delete(FdoFilter*) override { return 0; }
    bool Delete(std::int64_t) override { return false; }
    void Query(FdoFilter*, const wchar_t*, bool) override { Open(); }
    const fdo::Row* Query(std::int64_t id) override {
        Open();
        // Ids are positions from 1, so id 3 is index 2, while id 0 gives -1 and finds nothing.
        m_pos = static_cast<long>(id) - 1;
        if (m_pos < 0 || m_pos >= static_cast<long>(m_rows.size())) {
            m_open = false;
            return nullptr;
        }
        // The row object is reused, so values kept from the previous row must be dropped.
        m_current.Invalidate();
        return &m_current;
    }
    void Query(const double*, FdoFilter*) override { Open(); }
    void Query() override { Open(); }
    void QueryRange(std::int64_t, std::int64_t) override { Open(); }
    void EndQuery() override {
        m_open = false;
        ++endQueries;
    }
    std::int64_t GetRowCount(FdoFilter*, bool) override {
        return static_cast<std::int64_t>(m_rows.size());
    }
    const fdo::Row* Next() override {
        if (!m_open)
            return nullptr;
        if (++m_pos >= static_cast<long>(m_rows.size())) {
            m_open = false;
            return nullptr;
        }
        m_current.Invalidate();
        return &m_current;
    }
    const fdo::Row& At() override { return m_current; }
    using fdo::Table::SetDesiredFields;
    void SetDesiredFields(const int* columns, int count) override {
        // A null list counts as empty, whatever the count says.
        desired.assign(columns, columns + (columns ? count : 0));
        ++desiredCalls;
    }

    std::vector<int> desired;
    int desiredCalls = 0;
    int endQueries = 0;
    mutable int fetches = 0;

protected:
    void FetchCurrentValue(fdo::Value& value, int column) const override {
        ++fetches;
        // Needs the cursor on a row, after a successful Next or query by id.
        const fdo::Value& source = (*m_rows[static_cast<size_t>(m_pos)])[column];
        if (source.Type() == fdo::Value::kText)
            value.Reset(source.AsString(), false);
        else if (source.Type() == fdo::Value::kBlob)
            value.Reset(source.AsBlob(), source.BlobLen(), false);
        else
            value.CopyFrom(source);
    }

private:
    void Open() {
        m_open = true;
        // Before the first row, as Next increments first.
        m_pos = -1;
    }

    std::vector<std::unique_ptr<fdo::Row>> m_rows;
    fdo::Row m_current;
    long m_pos = -1;
    bool m_open = false;
};
