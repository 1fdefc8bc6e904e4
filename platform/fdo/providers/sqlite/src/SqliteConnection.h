#pragma once
// The "OSGeo.SQLite" connection.
#include "SqliteSchema.h"

#include "ProviderConnection.h"

#include <string>
#include <utility>
#include <vector>

namespace sqlite_provider {

using provider_support::PropertyDictionary;

class Connection : public provider_support::ConnectionBase {
public:
    Connection() = default;
    FdoConnectionState Open() override;
    void Close() override;
    void SetConfiguration(FdoIoStream* stream) override;
    FdoITransaction* BeginTransaction() override;

    /// The open database; throws when the connection is closed.
    std::shared_ptr<Db> Database();
    /// The classes of the file, read once and kept until a schema change.
    ClassList Classes();
    /// The class a command names; throws when the file has none such.
    std::shared_ptr<const ClassInfo> ClassNamed(FdoIdentifier* name) {
        return FindClass(Classes(), name);
    }
    std::vector<SpatialContextInfo> SpatialContexts() { return LoadSpatialContexts(*Database()); }
    void ForgetClasses() {
        m_classes.clear();
        m_classesValid = false;
    }
    /// The file and metadata switch of the connection string (parsed on demand).
    void ParsedTarget(std::wstring& file, bool& useMetadata);

protected:
    ~Connection() override;
    provider_support::ProviderDescription Describe() const override;
    std::vector<FdoInt32> CommandTypes() const override;
    FdoICommand* NewCommand(FdoInt32 type) override;

private:
    std::shared_ptr<Db> m_db;
    ClassList m_classes;
    bool m_classesValid = false;
};

} // namespace sqlite_provider
