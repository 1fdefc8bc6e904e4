#pragma once
// The update of the features a filter selects, or, through FdoIDirectUpdate, of one feature
// after another by identity with values set by position. A filter naming one row by its id is
// written without a search, and the statement's text is kept while the columns stay the same.
#include "SqliteCommandSupport.h"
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

class UpdateCommand : public ValuesCommand<FilterCommand<FdoIUpdate>>, public FdoIDirectUpdate {
public:
    using ValuesCommand::ValuesCommand;

    FdoInt32 Execute() override;

    void SetPropertyNames(FdoString* const* names, FdoInt32 count) override;
    void SetNull(FdoInt32 position) override { Direct(position).bind.kind = Cell::Null; }
    void SetInteger(FdoInt32 position, FdoInt64 value) override;
    void SetDouble(FdoInt32 position, double value) override;
    void SetString(FdoInt32 position, FdoString* value) override;
    void SetDateTime(FdoInt32 position, const FdoDateTime& value) override;
    void SetLob(FdoInt32 position, const FdoByte* data, FdoInt32 size, bool text) override;
    void SetGeometry(FdoInt32 position, const FdoByte* fgf, FdoInt32 size) override;
    FdoInt32 ExecuteRow(FdoInt64 id) override;

protected:
    ~UpdateCommand() override { m_hold.Detach(); }

private:
    // Writes `values` to the rows `ids` (`byId`: the one row a filter named by its id).
    FdoInt32 Write(const std::shared_ptr<Db>& db, const std::shared_ptr<const ClassInfo>& info,
                   const std::vector<std::pair<int, WriteValue>>& values,
                   const std::vector<sqlite3_int64>& ids, bool byId);
    // The class of the direct rows, looked up again only for another class name or after the
    // classes were forgotten: every row of a batch names the same class.
    const std::shared_ptr<const ClassInfo>& RowClass();
    // The columns of the direct rows' properties in `info`, the current class.
    void MapDirect(const std::shared_ptr<const ClassInfo>& info);
    WriteValue& Direct(FdoInt32 position);

    WriterHold m_hold;
    std::vector<std::wstring> m_directNames;
    std::vector<std::pair<int, WriteValue>> m_direct;
    std::vector<bool> m_directSet;
    std::vector<bool> m_directGeometry;
    std::shared_ptr<const ClassInfo> m_directInfo;
    std::vector<std::pair<int, WriteValue>> m_rowValues; // the set values of the current row
    std::vector<sqlite3_int64> m_rowIds;
    std::shared_ptr<const ClassInfo> m_rowClass;
    FdoIdentifier* m_rowClassName = nullptr; // compared only, never used
    std::wstring m_rowClassText;
    std::uint64_t m_rowGeneration = 0;
    std::shared_ptr<const ClassInfo> m_sqlClass;
    std::vector<int> m_sqlColumns;
    std::string m_sql;
};

} // namespace sqlite_provider
