#pragma once
// Statements of the caller's own, run in turn; the count is of the rows they changed
// themselves.
#include "SqliteCommandSupport.h"

#include "Fdo/FdoCommands.h"

#include <string>

namespace sqlite_provider {

class SqlCommand : public Command<FdoISQLCommand> {
public:
    using Command::Command;
    FdoString* GetSQLStatement() override { return m_sql.c_str(); }
    void SetSQLStatement(FdoString* value) override { m_sql = value ? value : L""; }
    FdoInt32 ExecuteNonQuery() override;

protected:
    ~SqlCommand() override = default;

private:
    std::wstring m_sql;
};

} // namespace sqlite_provider
