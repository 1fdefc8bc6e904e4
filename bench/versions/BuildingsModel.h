#pragma once
// The model the version benchmarks work on: one class "Buildings" (Id, Name, Height and a
// square footprint) in a new model database, filled in one write.
#include "svversions/DbJournal.h"

#include "featuredb/ColumnDef.h"
#include "featuredb/CoordSys.h"
#include "featuredb/DatabaseDef.h"
#include "featuredb/DatabaseFdo.h"
#include "featuredb/DbPool.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace versionsbench {

// FGF of the closed square [x, x + side] x [y, y + side].
inline std::vector<unsigned char> SquareFgf(double x, double y, double side) {
    const std::int32_t head[] = {3, 0, 1, 5};
    const double points[] = {x, y, x + side, y, x + side, y + side, x, y + side, x, y};
    std::vector<unsigned char> fgf(sizeof head + sizeof points);
    std::memcpy(fgf.data(), head, sizeof head);
    std::memcpy(fgf.data() + sizeof head, points, sizeof points);
    return fgf;
}

struct Building {
    std::wstring name;
    double height = 0;
    double x = 0, y = 0, side = 0;
};

// Creates `file` with `rows` buildings, building i described by `describe(i)`; with `journal`
// the change journal is installed first, so later edits are journalled. Returns a pooled
// connection the caller releases.
template <class Describe>
fdo::Database* MakeBuildingsModel(const std::wstring& file, int rows, bool journal,
                                  Describe describe) {
    auto column = [](const wchar_t* name, fdo::ColumnDef::DataType type,
                     const fdo::CoordSys* srs = nullptr) {
        fdo::ColumnDef c;
        fdo::Value undefined;
        undefined.Invalidate();
        c.Initialize(name, type, type == fdo::ColumnDef::Geometry ? 4 : 0, undefined, srs);
        return c;
    };
    fdo::DatabaseFdo::Create(file.c_str(), nullptr);
    fdo::Database* db = fdo::DbPool::GetConnection(file.c_str(), nullptr, nullptr, true);
    const fdo::CoordSys srs(L"XY-M", L"XY-M", nullptr);
    const fdo::ColumnDef columns[] = {column(L"Id", fdo::ColumnDef::Int64),
                                      column(L"Name", fdo::ColumnDef::String),
                                      column(L"Height", fdo::ColumnDef::Double),
                                      column(L"Geometry", fdo::ColumnDef::Geometry, &srs)};
    auto* tables = new fdo::TableDef[1];
    tables[0].Initialize(L"Default", L"Buildings", columns, 4, 0, 3, 208);
    fdo::DatabaseDef def;
    def.Initialize(L"Model", tables, 1);
    db->SetSchema(def);
    if (journal)
        orv::DbJournal::InstallJournal(db, def);
    fdo::DbPool::ReleaseConnection(db, true);

    // A new connection sees the finished schema (and the journal).
    db = fdo::DbPool::GetConnection(file.c_str(), nullptr, nullptr, true);
    fdo::Table* table = (*db)[L"Buildings"];
    fdo::Row row(table->Def());
    table->BeginWrite();
    for (int i = 0; i < rows; ++i) {
        const Building b = describe(i);
        const std::vector<unsigned char> fgf = SquareFgf(b.x, b.y, b.side);
        row[1] = fdo::Value(b.name.c_str());
        row[2] = fdo::Value(b.height);
        row[3] = fdo::Value(fgf.data(), static_cast<int>(fgf.size()));
        table->Insert(row, nullptr, true);
    }
    table->CommitWrite();
    return db;
}

} // namespace versionsbench
