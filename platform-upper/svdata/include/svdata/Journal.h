#pragma once

#include "svdata/SvDataExport.h"

#include <string>
#include <vector>

namespace orv {

// The change journal of a model table: a table "__journal_<T>" of changed feature ids,
// fed by three triggers on T, so that every writer of the file is covered. These are the
// statements that create it; names are quoted identifiers.
class SVDATA_EXPORT Journal {
public:
    static constexpr const wchar_t* Prefix = L"__journal_";

    static bool IsJournalTable(const std::wstring& name);
    static std::wstring JournalTableName(const std::wstring& table);
    static std::string CreateTableSql(const std::wstring& table);
    // Update, insert and delete triggers, in that order.
    static std::vector<std::string> TriggerSql(const std::wstring& table);

    // The column that tells when a feature last changed (UTC, "YYYY-MM-DD HH:MM:SS").
    static constexpr const wchar_t* ModifiedColumn = L"_ModifiedDateTime";
    // Its text, for strftime (of the file's SQL and of C++ writers that stamp a row themselves).
    static constexpr const char* ModifiedFormat = "%Y-%m-%d %H:%M:%S";
    // Insert and update triggers that stamp the modification time of a table with that
    // column, for every writer of the file: an insert without a time and an update that
    // leaves the time as it was get the current time; a time the writer gives is kept.
    static std::vector<std::string> StampSql(const std::wstring& table);

    // An insert trigger of the above that a batch of inserts may go without: its name, its
    // text as the file keeps it, and one statement doing its work for every row of the table
    // whose row id is above ?1.
    struct BatchTrigger {
        std::wstring name;
        std::string stored;
        std::string catchUp;
    };
    // The journal's insert trigger, and the stamp's (`stamped`: the table has the column).
    static std::vector<BatchTrigger> BatchTriggers(const std::wstring& table, bool stamped);
};

} // namespace orv
