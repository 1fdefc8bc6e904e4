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
};

} // namespace orv
