#pragma once
// The update of the features a filter selects, or, through FdoIDirectUpdate, of one feature
// after another by identity with values set by position. A filter naming one row by its id is
// written without a search, and the statement's text is kept while the columns stay the same.
#include "SqliteCommandSupport.h"
#include "SqliteDirectRow.h"
#include "SqliteWriteValue.h"
#include "SqliteWriterHold.h"

#include "Fdo/FdoCommands.h"
#include "Fdo/FdoIDirectUpdate.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sqlite_provider {

class UpdateCommand : public ValuesCommand<FilterCommand<FdoIUpdate>>,
                      public DirectRowSetters<FdoIDirectUpdate> {
public:
    using ValuesCommand::ValuesCommand;

    FdoInt32 Execute() override;

    void SetPropertyNames(FdoString* const* names, FdoInt32 count) override;
    FdoInt32 ExecuteRow(FdoInt64 id) override;

protected:
    ~UpdateCommand() override { m_hold.Detach(); }

private:
    // Writes `values` to the rows `ids` (`byId`: the one row a filter named by its id).
    FdoInt32 Write(const std::shared_ptr<Db>& db, const std::shared_ptr<const ClassInfo>& info,
                   const std::vector<std::pair<int, WriteValue>>& values,
                   const std::vector<sqlite3_int64>& ids, bool byId);
    // The columns of the direct rows' properties in `info`, the current class, whose features
    // must be named by their row id.
    void MapDirect(const std::shared_ptr<const ClassInfo>& info);

    WriterHold m_hold;
    std::vector<std::pair<int, WriteValue>> m_rowValues; // the set values of the current row
    std::vector<sqlite3_int64> m_rowIds;
    std::shared_ptr<const ClassInfo> m_sqlClass;
    std::vector<int> m_sqlColumns;
    std::string m_sql;
};

} // namespace sqlite_provider
