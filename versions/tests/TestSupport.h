#pragma once

#include "svversions/ChildProcess.h"
#include "svversions/LineReader.h"

#include "featuredb/Database.h"
#include "featuredb/DatabaseDef.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"
#include "featuredb/Utf8.h"

#include "Fdo/FdoCondition.h"
#include "Fdo/FdoDataValue.h"
#include "Fdo/FdoPtr.h"

#include "svtest/FgfBytes.h"
#include "svtest/ScopedEnv.h"
#include "svtest/TempDir.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

using svtest::Fgf;
using svtest::ReadText;
using svtest::TempDir;
using svtest::WriteText;

// Runs a program (no shell) in a folder; returns its exit code and standard output.
inline int Run(const std::vector<std::string>& argv, const std::string& folder,
               std::string* output = nullptr) {
    orv::ChildProcess* child = orv::ChildProcess::Start(
        argv, folder, {"LC_ALL=C", "GIT_CONFIG_NOSYSTEM=1", "GIT_TERMINAL_PROMPT=0"});
    if (!child)
        return -1;
    char buffer[4096];
    std::string text;
    while (std::size_t n = child->Read(buffer, sizeof buffer))
        text.append(buffer, n);
    int code = child->Finish();
    delete child;
    if (output)
        *output = text;
    return code;
}

// A home folder of its own for the git children, so that the user's global configuration
// (identity, hooks, signing, editor) is the one given here, or none.
class UserHome {
public:
    explicit UserHome(const std::string& gitconfig = std::string())
        : m_home("HOME", dir.path()), m_xdg("XDG_CONFIG_HOME", nullptr) {
        if (!gitconfig.empty())
            WriteText(dir.sub(".gitconfig"), gitconfig);
    }

    TempDir dir;

private:
    svtest::ScopedEnv m_home;
    svtest::ScopedEnv m_xdg;
};

// A byte stream over a text, handed out in small pieces so that lines cross reads.
class StringStream : public orv::IReadStream {
public:
    explicit StringStream(std::string text, std::size_t piece = 7)
        : m_text(std::move(text)), m_piece(piece) {}
    std::size_t Read(char* buffer, std::size_t capacity) override {
        std::size_t n = std::min({capacity, m_piece, m_text.size() - m_pos});
        std::memcpy(buffer, m_text.data() + m_pos, n);
        m_pos += n;
        return n;
    }

private:
    std::string m_text;
    std::size_t m_piece;
    std::size_t m_pos = 0;
};

// FGF bytes as a geometry value.
inline fdo::Value FgfValue(const Fgf& fgf) {
    return fdo::Value(fgf.b.data(), static_cast<int>(fgf.b.size()));
}

inline fdo::ColumnDef Column(const wchar_t* name, fdo::ColumnDef::DataType type,
                             const fdo::CoordSys* srs = nullptr) {
    fdo::ColumnDef c;
    fdo::Value undefined;
    undefined.Invalidate();
    c.Initialize(name, type, 0, undefined, srs);
    return c;
}

inline fdo::TableDef Table(const wchar_t* name, std::vector<fdo::ColumnDef> columns, int idIndex,
                           int geomIndex, int tag = 0) {
    fdo::TableDef def;
    def.Initialize(L"Default", name, columns.data(), static_cast<int>(columns.size()), idIndex,
                   geomIndex, tag);
    return def;
}

// A table over rows in memory. Queries by id order sort only when `honoursOrder` is set, to
// stand for data sources that deliver rows as they lie.
class FakeTable : public fdo::Table {
public:
    explicit FakeTable(const fdo::TableDef* def) : fdo::Table(def) {}

    void Add(std::vector<fdo::Value> values) {
        auto row = std::make_unique<fdo::Row>(Def());
        for (std::size_t i = 0; i < values.size(); ++i)
            (*row)[static_cast<int>(i)].CopyFrom(values[i]);
        m_rows.push_back(std::move(row));
    }
    std::size_t Size() const { return m_rows.size(); }
    const fdo::Row* Find(std::int64_t id) const {
        for (const auto& r : m_rows)
            if (r->ID() == id)
                return r.get();
        return nullptr;
    }

    bool Insert(const fdo::Row& row, std::int64_t* newId, bool) override {
        if (Def()->HasID() && Find(row.ID()))
            return false;
        auto copy = std::make_unique<fdo::Row>(Def());
        copy->CopyFrom(row);
        m_rows.push_back(std::move(copy));
        if (newId)
            *newId = m_rows.back()->ID();
        ++inserts;
        return true;
    }
    std::int64_t Update(const fdo::Row&, FdoFilter*) override { return -1; }
    // Writes the row's valid columns over the stored row of `id`, noting which they were.
    bool Update(const fdo::Row& row, std::int64_t id) override {
        for (auto& stored : m_rows) {
            if (stored->ID() != id)
                continue;
            std::vector<int> columns;
            for (int i = 0; i < Def()->ColumnCount(); ++i)
                if (row[i].IsValid()) {
                    (*stored)[i].CopyFrom(row[i]);
                    columns.push_back(i);
                }
            updates.emplace_back(id, std::move(columns));
            return true;
        }
        return false;
    }
    // Deletes by a list of ids ("<id column> IN (...)"), as the diff application batches them.
    std::int64_t Delete(FdoFilter* filter) override {
        auto* in = dynamic_cast<FdoInCondition*>(filter);
        if (!in)
            return 0;
        FdoPtr<FdoValueExpressionCollection> values = in->GetValues();
        std::int64_t deleted = 0;
        for (FdoInt32 i = 0; i < values->GetCount(); ++i) {
            FdoPtr<FdoValueExpression> v = values->GetItem(i);
            if (auto* value = dynamic_cast<FdoInt64Value*>(v.Get()))
                deleted += Delete(value->GetInt64()) ? 1 : 0;
        }
        return deleted;
    }
    bool Delete(std::int64_t id) override {
        for (auto it = m_rows.begin(); it != m_rows.end(); ++it)
            if ((*it)->ID() == id) {
                m_rows.erase(it);
                return true;
            }
        return false;
    }
    void Query(FdoFilter*, const wchar_t* orderBy, bool ascending) override {
        Select(INT64_MIN, INT64_MAX, true);
        if (orderBy && honoursOrder)
            Sort(ascending);
    }
    const fdo::Row* Query(std::int64_t id) override { return Find(id); }
    void Query(const double*, FdoFilter*) override { Select(INT64_MIN, INT64_MAX, true); }
    void Query() override { Select(INT64_MIN, INT64_MAX, true); }
    void QueryRange(std::int64_t first, std::int64_t last) override {
        ranges.emplace_back(first, last);
        Select(first, last, false);
        if (honoursOrder)
            Sort(true); // as a rowid range scan delivers them
    }
    void EndQuery() override { m_cursor.clear(); }
    std::int64_t GetRowCount(FdoFilter*, bool) override {
        return static_cast<std::int64_t>(m_rows.size());
    }
    const fdo::Row* Next() override {
        if (m_next >= m_cursor.size() || m_next == readBreaksAfter) {
            // A back end whose read breaks off answers as at the end, and says so apart.
            m_queryFailed = m_next < m_cursor.size();
            m_cursor.clear();
            m_next = 0;
            return nullptr;
        }
        m_pos = m_next++;
        return m_cursor[m_pos];
    }
    const fdo::Row& At() override { return *m_cursor[m_pos]; }
    using fdo::Table::SetDesiredFields;
    void SetDesiredFields(const int*, int) override {}

    bool honoursOrder = true;
    // Every query's read breaks off after this many rows.
    std::size_t readBreaksAfter = SIZE_MAX;
    int inserts = 0;
    // Each update: the row's id and the columns it wrote.
    std::vector<std::pair<std::int64_t, std::vector<int>>> updates;
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;

protected:
    void FetchCurrentValue(fdo::Value&, int) const override {}

private:
    void Select(std::int64_t first, std::int64_t last, bool all) {
        m_queryFailed = false;
        m_cursor.clear();
        for (const auto& r : m_rows)
            if (all || (r->ID() >= first && r->ID() < last))
                m_cursor.push_back(r.get());
        m_pos = 0;
        m_next = 0;
    }
    void Sort(bool ascending) {
        std::stable_sort(m_cursor.begin(), m_cursor.end(),
                         [ascending](const fdo::Row* a, const fdo::Row* b) {
                             return ascending ? a->ID() < b->ID() : a->ID() > b->ID();
                         });
    }

    std::vector<std::unique_ptr<fdo::Row>> m_rows;
    std::vector<const fdo::Row*> m_cursor;
    std::size_t m_pos = 0;
    std::size_t m_next = 0;
};

// A database of fake tables over a schema.
class FakeDatabase : public fdo::Database {
public:
    explicit FakeDatabase(const std::vector<fdo::TableDef>& tables,
                          const wchar_t* name = L"model") {
        fdo::TableDef* copies = new fdo::TableDef[tables.size()];
        for (std::size_t i = 0; i < tables.size(); ++i)
            copies[i] = tables[i];
        m_def = new fdo::DatabaseDef();
        m_def->Initialize(name, copies, static_cast<int>(tables.size()));
        for (int i = 0; i < m_def->Count(); ++i)
            m_tables.push_back(new FakeTable(&(*m_def)[i]));
    }
    FakeTable& table(int i) { return *static_cast<FakeTable*>(m_tables[static_cast<size_t>(i)]); }

    bool Connect(const wchar_t*, const wchar_t*, const wchar_t*, bool, bool) override {
        return true;
    }
    void Disconnect() override {}
    bool SetSchema(const fdo::DatabaseDef&) override { return false; }
    fdo::Table* DuplicateTable(fdo::Table*) override { return nullptr; }
    void DestroyTable(fdo::Table* table) override { delete table; }
};

} // namespace testsupport
