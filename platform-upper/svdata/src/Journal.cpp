#include "svdata/Journal.h"

#include "Sql.h"

namespace orv {

bool Journal::IsJournalTable(const std::wstring& name) {
    return name.rfind(Prefix, 0) == 0;
}

std::wstring Journal::JournalTableName(const std::wstring& table) {
    return Prefix + table;
}

std::string Journal::CreateTableSql(const std::wstring& table) {
    return "create table " + sql::Quote(JournalTableName(table)) +
           " (id INTEGER PRIMARY KEY ON CONFLICT IGNORE);";
}

std::vector<std::string> Journal::TriggerSql(const std::wstring& table) {
    struct Piece {
        const wchar_t* suffix;
        const char* event;
        const char* row;
    };
    static const Piece pieces[] = {
        {L"_update", " AFTER UPDATE ON ", " VALUES(NEW.rowid);END;"},
        {L"_insert", " AFTER INSERT ON ", " VALUES(NEW.rowid);END;"},
        {L"_delete", " AFTER DELETE ON ", " VALUES(OLD.rowid);END;"},
    };
    std::vector<std::string> out;
    for (const Piece& p : pieces) {
        out.push_back("create trigger " + sql::Quote(L"__" + table + p.suffix) + p.event +
                      sql::Quote(table) + " BEGIN INSERT INTO " +
                      sql::Quote(JournalTableName(table)) + p.row);
    }
    return out;
}

std::vector<std::string> Journal::StampSql(const std::wstring& table) {
    const std::string t = sql::Quote(table);
    const std::string column = sql::Quote(ModifiedColumn);
    const std::string stamp = " BEGIN UPDATE " + t + " SET " + column + " = strftime('" +
                              std::string(ModifiedFormat) +
                              "', 'now') WHERE rowid = NEW.rowid;END;";
    return {
        "create trigger " + sql::Quote(L"__" + table + L"_stamp_insert") + " AFTER INSERT ON " + t +
            " WHEN NEW." + column + " IS NULL" + stamp,
        "create trigger " + sql::Quote(L"__" + table + L"_stamp_update") + " AFTER UPDATE ON " + t +
            " WHEN NEW." + column + " IS OLD." + column + stamp,
    };
}

namespace {
// The text SQLite keeps of a trigger made by `create`: its own spelling of the words before
// the name, and no closing semicolon.
std::string StoredText(const std::string& create) {
    static const std::string head = "create trigger ";
    std::string body = create.substr(head.size());
    if (!body.empty() && body.back() == ';')
        body.pop_back();
    return "CREATE TRIGGER " + body;
}
} // namespace

std::vector<Journal::BatchTrigger> Journal::BatchTriggers(const std::wstring& table, bool stamped) {
    const std::string t = sql::Quote(table);
    // The journal is a set of ids: an id the catch-up adds again is ignored, as the trigger's
    // would be.
    std::vector<BatchTrigger> out{
        {L"__" + table + L"_insert", StoredText(TriggerSql(table).at(1)),
         "INSERT INTO " + sql::Quote(JournalTableName(table)) + " SELECT rowid FROM " + t +
             " WHERE rowid > ?1"},
    };
    if (stamped) {
        // Rows still without a time are those the trigger would have stamped: nothing but the
        // batch's inserts touches them until the catch-up. Its update fires the update
        // triggers as the trigger's own update would. Such a row gets the catch-up's time, at
        // the latest the commit's, rather than its insert's; no reader sees it before either,
        // and the importer gives every row its time.
        const std::string column = sql::Quote(ModifiedColumn);
        out.push_back({L"__" + table + L"_stamp_insert", StoredText(StampSql(table).at(0)),
                       "UPDATE " + t + " SET " + column + " = strftime('" +
                           std::string(ModifiedFormat) + "', 'now') WHERE rowid > ?1 AND " +
                           column + " IS NULL"});
    }
    return out;
}

} // namespace orv
