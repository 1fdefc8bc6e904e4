#pragma once
// The select of a class's features, ordered as asked or else in the order they were written.
#include "SqliteConnection.h"

#include "ProviderCommands.h"

namespace sqlite_provider {

class SelectCommand : public provider_support::SelectCommandBase<Connection> {
public:
    using SelectCommandBase::SelectCommandBase;

    FdoIFeatureReader* Execute() override;

protected:
    ~SelectCommand() override = default;
};

} // namespace sqlite_provider
