#pragma once
// Aggregates of a class's features: counts in SQL where it decides alone, the others (extents,
// minimum, maximum, sum, average) over the rows read.
#include "SqliteConnection.h"

#include "ProviderCommands.h"

#include "Fdo/FdoCommands.h"

namespace sqlite_provider {

class AggregatesCommand
    : public provider_support::BaseSelectCommand<FdoISelectAggregates, Connection> {
public:
    using BaseSelectCommand::BaseSelectCommand;
    void SetDistinct(bool value) override { m_distinct = value; }
    bool GetDistinct() override { return m_distinct; }

    FdoIDataReader* Execute() override;

protected:
    ~AggregatesCommand() override = default;

private:
    bool m_distinct = false;
};

} // namespace sqlite_provider
