#pragma once

// A database of the tests, registered as the FDO back end of the pool: it
// connects to "fake:..." texts only, keeps three rows in memory and counts
// how many instances live.

#include "MemoryTable.h"

#include "featuredb/Database.h"
#include "featuredb/DbPool.h"

#include <atomic>
#include <string>
#include <vector>

class FakeDatabase : public fdo::Database {
public:
    static inline std::atomic<int> live{0};
    static inline std::atomic<int> connects{0};
    static inline bool withId = true;

    FakeDatabase() { ++live; }
    ~FakeDatabase() override {
        FakeDatabase::Disconnect();
        --live;
    }

    bool Connect(const wchar_t* connection, const wchar_t* provider, const wchar_t*, bool,
                 bool) override {
        Disconnect();
        if (!connection || std::wstring(connection).rfind(L"fake:", 0) != 0)
            return false;
        ++connects;
        m_connectionString = connection;
        m_providerName = provider ? provider : L"";
        std::vector<fdo::ColumnDef> columns(2);
        columns[0].Initialize(L"ID", fdo::ColumnDef::Int64, 0, fdo::Value(), nullptr);
        columns[1].Initialize(L"NAME", fdo::ColumnDef::String, 0, fdo::Value(), nullptr);
        auto* tables = new fdo::TableDef[1];
        tables[0].Initialize(nullptr, L"T", columns.data(), 2, withId ? 0 : -1, -1, 0);
        m_def = new fdo::DatabaseDef();
        m_def->Initialize(L"Fake", tables, 1);
        m_tables.push_back(MakeTable());
        return true;
    }
    void Disconnect() override { ClearSchema(); }
    bool SetSchema(const fdo::DatabaseDef&) override { return false; }
    fdo::Table* DuplicateTable(fdo::Table*) override {
        ++duplicates;
        return MakeTable();
    }
    void DestroyTable(fdo::Table* table) override {
        ++destroyed;
        delete table;
    }

    static fdo::Database* Make() { return new FakeDatabase(); }

    int duplicates = 0;
    int destroyed = 0;

private:
    fdo::Table* MakeTable() {
        auto* table = new MemoryTable(&(*m_def)[0]);
        // MemoryTable finds rows by their position from 1: ids 1, 2, 3.
        table->Add({fdo::Value(std::int64_t{1}), fdo::Value(L"one")});
        table->Add({fdo::Value(std::int64_t{2}), fdo::Value(L"two")});
        table->Add({fdo::Value(std::int64_t{3}), fdo::Value(L"three")});
        return table;
    }
};

// Registers the fake back end for a test's lifetime and closes idle connections.
class FakeBackEnd {
public:
    FakeBackEnd() : m_previous(fdo::DbPool::SetFdoBackEnd(&FakeDatabase::Make)) {
        FakeDatabase::withId = true;
    }
    ~FakeBackEnd() {
        fdo::DbPool::CloseAllFreeConnections();
        fdo::DbPool::SetFdoBackEnd(m_previous);
    }
    FakeBackEnd(const FakeBackEnd&) = delete;
    FakeBackEnd& operator=(const FakeBackEnd&) = delete;

private:
    fdo::DbPool::FdoBackEnd m_previous;
};
