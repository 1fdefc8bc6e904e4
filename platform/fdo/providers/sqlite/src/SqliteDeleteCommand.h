#pragma once
// The delete of the features a filter selects, with their envelopes.
#include "SqliteCommandSupport.h"

#include "Fdo/FdoCommands.h"

namespace sqlite_provider {

class DeleteCommand : public FilterCommand<FdoIDelete> {
public:
    using FilterCommand::FilterCommand;
    FdoInt32 Execute() override;

protected:
    ~DeleteCommand() override = default;

private:
    // A filter SQL decides alone, on a class whose rows need nothing done beside their delete
    // triggers, is one DELETE: the statement does what the delete of each matching row by id
    // does, without a step per row (clearing a change journal deletes every id it read).
    // False when the rows have to be deleted one by one.
    bool DeleteInOneStatement(Db& db, const ClassInfo& info, FdoInt32& deleted);
};

} // namespace sqlite_provider
