// The commands of the provider by type. Writes go through the connection's implicit
// transaction: an insert or update command keeps it open while it lives, so that a batch of
// rows becomes visible to other connections all at once.
#include "SqliteCommands.h"
#include "SqliteAggregatesCommand.h"
#include "SqliteDeleteCommand.h"
#include "SqliteInsertCommand.h"
#include "SqliteSchemaCommands.h"
#include "SqliteSelectCommand.h"
#include "SqliteSqlCommand.h"
#include "SqliteUpdateCommand.h"

namespace sqlite_provider {

const std::vector<FdoInt32>& CommandTypes() {
    static const std::vector<FdoInt32> types = {FdoCommandType_Select,
                                                FdoCommandType_Insert,
                                                FdoCommandType_Delete,
                                                FdoCommandType_Update,
                                                FdoCommandType_DescribeSchema,
                                                FdoCommandType_ApplySchema,
                                                FdoCommandType_CreateSpatialContext,
                                                FdoCommandType_GetSpatialContexts,
                                                FdoCommandType_SelectAggregates,
                                                FdoCommandType_CreateDataStore,
                                                FdoCommandType_ExtendedSelect,
                                                FdoCommandType_SQLCommand};
    return types;
}

FdoICommand* MakeCommand(Connection* c, FdoInt32 type) {
    switch (type) {
    case FdoCommandType_Select:
    case FdoCommandType_ExtendedSelect:
        return new SelectCommand(c);
    case FdoCommandType_Insert:
        return new InsertCommand(c);
    case FdoCommandType_Delete:
        return new DeleteCommand(c);
    case FdoCommandType_Update:
        return new UpdateCommand(c);
    case FdoCommandType_DescribeSchema:
        return new DescribeSchemaCommand(c);
    case FdoCommandType_ApplySchema:
        return new ApplySchemaCommand(c);
    case FdoCommandType_CreateSpatialContext:
        return new CreateSpatialContextCommand(c);
    case FdoCommandType_GetSpatialContexts:
        return new provider_support::GetSpatialContextsCommand<Connection>(c);
    case FdoCommandType_SelectAggregates:
        return new AggregatesCommand(c);
    case FdoCommandType_CreateDataStore:
        return new CreateDataStoreCommand(c);
    case FdoCommandType_SQLCommand:
        return new SqlCommand(c);
    default:
        return nullptr;
    }
}

} // namespace sqlite_provider
