#pragma once

// The fixture of the SQLite provider's cases (SqliteProvider*Test.cpp): a model store with
// its buildings, and the helpers that write and find them through plain SQL.

#include "SqliteProviderSupport.h"

#include <string>
#include <utility>
#include <vector>

namespace sqlite_provider_test {

using namespace sqlite_test;

class SqliteProviderTest : public ModelStoreTest {
protected:
    FdoInt64 AddBuilding(const wchar_t* name, double height, const wchar_t* wkt) {
        return Insert(conn, L"Buildings",
                      {{L"FeatId", FdoInt64Value::Create()},
                       {L"Name", name ? FdoStringValue::Create(name) : FdoStringValue::Create()},
                       {L"Height", FdoDoubleValue::Create(height)},
                       {L"Geometry", FdoGeometryValue::Create(FdoPtr<FdoByteArray>(Fgf(wkt)))}});
    }
    void AddThree() {
        AddBuilding(L"b", 12.5, L"POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))");
        AddBuilding(L"a", 30, L"POLYGON ((20 20, 30 20, 30 30, 20 30, 20 20))");
        AddBuilding(nullptr, 7, L"POLYGON ((100 100, 101 100, 101 101, 100 101, 100 100))");
    }
};

// The SQL command and geometry written by other programs.

inline FdoInt32 RunSql(FdoIConnection* c, const std::wstring& statement) {
    FdoPtr<FdoISQLCommand> sql =
        static_cast<FdoISQLCommand*>(c->CreateCommand(FdoCommandType_SQLCommand));
    sql->SetSQLStatement(statement.c_str());
    return sql->ExecuteNonQuery();
}

// A geometry as an SQL blob literal, the way other programs write one.
inline std::wstring BlobLiteral(const wchar_t* wkt) {
    FdoPtr<FdoByteArray> fgf = Fgf(wkt);
    std::wstring out = L"X'";
    const wchar_t* digits = L"0123456789ABCDEF";
    for (FdoInt32 i = 0; i < fgf->GetCount(); ++i) {
        out += digits[fgf->GetData()[i] >> 4];
        out += digits[fgf->GetData()[i] & 15];
    }
    return out + L"'";
}

inline std::vector<FdoInt64> InBox(FdoIConnection* c, const wchar_t* box) {
    return Select(
        c, L"Buildings",
        (std::wstring(L"Geometry ENVELOPEINTERSECTS GeomFromText('") + box + L"')").c_str());
}

// Runs an update of `cls` setting `values`, filtered by `filter`; the count it gives.
inline FdoInt32
UpdateWhere(FdoIConnection* c, const wchar_t* cls, const wchar_t* filter,
            const std::vector<std::pair<const wchar_t*, FdoValueExpression*>>& values) {
    FdoPtr<FdoIUpdate> upd = static_cast<FdoIUpdate*>(c->CreateCommand(FdoCommandType_Update));
    upd->SetFeatureClassName(cls);
    upd->SetFilter(filter);
    FdoPtr<FdoPropertyValueCollection> pvs = upd->GetPropertyValues();
    for (auto& v : values) {
        FdoPtr<FdoValueExpression> owned = v.second;
        FdoPtr<FdoPropertyValue> pv = FdoPropertyValue::Create(v.first, owned);
        pvs->Add(pv);
    }
    return upd->Execute();
}

} // namespace sqlite_provider_test
