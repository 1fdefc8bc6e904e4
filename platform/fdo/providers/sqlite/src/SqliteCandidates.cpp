#include "SqliteCandidates.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "ProviderText.h"

#include <algorithm>
#include <new>
#include <string>

namespace sqlite_provider {

const char* const kCandidatesFunction = "fdo_candidates";
const char* const kCandidateIdColumn = "fdo_candidate_id";
const char* const kCandidateQueryColumn = "fdo_candidate_query";
const char* const kCollectFunction = "fdo_collect_id";

namespace {

// The type name the query pointer travels under: SQLite hands it only to a reader asking
// for the same name, so no other value can pass for it.
const char* const kPointerType = "sqlite_provider::CandidateQuery";

struct Cursor : sqlite3_vtab_cursor {
    std::vector<sqlite3_int64> ids;
    size_t pos = 0;
};

int Connect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** out, char**) {
    const std::string schema = std::string("CREATE TABLE x(") + kCandidateIdColumn + " INTEGER, " +
                               kCandidateQueryColumn + " HIDDEN)";
    const int rc = sqlite3_declare_vtab(db, schema.c_str());
    if (rc != SQLITE_OK)
        return rc;
    auto* table = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
    if (!table)
        return SQLITE_NOMEM;
    *table = sqlite3_vtab{};
    *out = table;
    return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* table) {
    sqlite3_free(table);
    return SQLITE_OK;
}

int BestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
    int query = -1;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (c.iColumn == 1 && c.op == SQLITE_INDEX_CONSTRAINT_EQ) {
            if (!c.usable)
                return SQLITE_CONSTRAINT; // the plan must give the query first
            query = i;
        }
    }
    if (query < 0) {
        // Without its argument the function has no rows; any plan that reads it so is fine.
        info->estimatedCost = 1;
        info->estimatedRows = 1;
        return SQLITE_OK;
    }
    info->aConstraintUsage[query].argvIndex = 1;
    info->aConstraintUsage[query].omit = 1;
    info->estimatedCost = 1000;
    info->estimatedRows = 1000;
    if (info->nOrderBy == 1 && info->aOrderBy[0].iColumn == 0 && !info->aOrderBy[0].desc)
        info->orderByConsumed = 1;
    return SQLITE_OK;
}

int Open(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
    Cursor* cursor = new (std::nothrow) Cursor();
    if (!cursor)
        return SQLITE_NOMEM;
    *out = cursor;
    return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* cursor) {
    delete static_cast<Cursor*>(cursor);
    return SQLITE_OK;
}

void SetError(sqlite3_vtab* table, const std::string& message) {
    sqlite3_free(table->zErrMsg);
    table->zErrMsg = sqlite3_mprintf("%s", message.c_str());
}

int Filter(sqlite3_vtab_cursor* base, int, const char*, int argc, sqlite3_value** argv) {
    Cursor* cursor = static_cast<Cursor*>(base);
    cursor->ids.clear();
    cursor->pos = 0;
    const auto* query =
        argc > 0 ? static_cast<const CandidateQuery*>(sqlite3_value_pointer(argv[0], kPointerType))
                 : nullptr;
    if (!query || !query->gather)
        return SQLITE_OK;
    try {
        query->gather(cursor->ids);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        SetError(cursor->pVtab, provider_support::ToUtf8(e->GetExceptionMessage()));
        return SQLITE_ERROR;
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    } catch (...) {
        SetError(cursor->pVtab, "the candidate ids could not be read");
        return SQLITE_ERROR;
    }
    // The index gives ids of neighbouring rows together, often in order already.
    if (!std::is_sorted(cursor->ids.begin(), cursor->ids.end()))
        std::sort(cursor->ids.begin(), cursor->ids.end());
    cursor->ids.erase(std::unique(cursor->ids.begin(), cursor->ids.end()), cursor->ids.end());
    return SQLITE_OK;
}

int Next(sqlite3_vtab_cursor* base) {
    ++static_cast<Cursor*>(base)->pos;
    return SQLITE_OK;
}

int Eof(sqlite3_vtab_cursor* base) {
    const Cursor* cursor = static_cast<Cursor*>(base);
    return cursor->pos >= cursor->ids.size();
}

int Column(sqlite3_vtab_cursor* base, sqlite3_context* context, int column) {
    const Cursor* cursor = static_cast<Cursor*>(base);
    if (column == 0)
        sqlite3_result_int64(context, cursor->ids[cursor->pos]);
    else
        sqlite3_result_null(context);
    return SQLITE_OK;
}

int Rowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid) {
    *rowid = static_cast<sqlite3_int64>(static_cast<Cursor*>(base)->pos);
    return SQLITE_OK;
}

sqlite3_module MakeModule() {
    sqlite3_module m{};
    m.iVersion = 0;
    m.xCreate = nullptr; // eponymous only: used as a function, never created as a table
    m.xConnect = Connect;
    m.xBestIndex = BestIndex;
    m.xDisconnect = Disconnect;
    m.xDestroy = Disconnect;
    m.xOpen = Open;
    m.xClose = Close;
    m.xFilter = Filter;
    m.xNext = Next;
    m.xEof = Eof;
    m.xColumn = Column;
    m.xRowid = Rowid;
    return m;
}

const sqlite3_module kModule = MakeModule();

void Collect(sqlite3_context* context, int, sqlite3_value** argv) {
    std::vector<sqlite3_int64>* ids = static_cast<CollectSlot*>(sqlite3_user_data(context))->ids;
    if (ids) {
        try {
            ids->push_back(sqlite3_value_int64(argv[0]));
        } catch (const std::bad_alloc&) {
            sqlite3_result_error_nomem(context);
            return;
        }
    }
    sqlite3_result_int(context, 0);
}

} // namespace

bool RegisterCandidates(sqlite3* db, CollectSlot* slot) {
    // Direct only: a view or trigger of the file's own cannot call it.
    return sqlite3_create_module_v2(db, kCandidatesFunction, &kModule, nullptr, nullptr) ==
               SQLITE_OK &&
           sqlite3_create_function_v2(db, kCollectFunction, 1, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                      slot, Collect, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void BindCandidates(sqlite3_stmt* stmt, int index, const CandidateQuery* query) {
    sqlite3_bind_pointer(stmt, index, const_cast<CandidateQuery*>(query), kPointerType, nullptr);
}

} // namespace sqlite_provider
