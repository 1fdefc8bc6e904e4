#pragma once
// The update of the features a filter selects. A filter naming one row by its id is written
// without a search, and the statement's text is kept while the columns stay the same.
#include "SqliteCommandSupport.h"
#include "SqliteWriterHold.h"

#include "Fdo/FdoCommands.h"

#include <memory>
#include <string>
#include <vector>

namespace sqlite_provider {

class UpdateCommand : public ValuesCommand<FilterCommand<FdoIUpdate>> {
public:
    using ValuesCommand::ValuesCommand;

    FdoInt32 Execute() override;

protected:
    ~UpdateCommand() override { m_hold.Detach(); }

private:
    WriterHold m_hold;
    std::shared_ptr<const ClassInfo> m_sqlClass;
    std::vector<int> m_sqlColumns;
    std::string m_sql;
};

} // namespace sqlite_provider
