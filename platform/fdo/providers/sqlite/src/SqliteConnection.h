#pragma once
// The "OSGeo.SQLite" connection.
#include "SqliteSchema.h"

#include "ProviderConnection.h"

#include "Fdo/FdoIPausableTriggers.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sqlite_provider {

using provider_support::PropertyDictionary;

class Connection : public provider_support::ConnectionBase, public FdoIPausableTriggers {
public:
    Connection() = default;
    FdoConnectionState Open() override;
    void Close() override;
    void SetConfiguration(FdoIoStream* stream) override;
    FdoITransaction* BeginTransaction() override;
    void DeclarePausableTrigger(FdoString* table, FdoString* trigger, FdoString* sql,
                                FdoString* catchUp) override;

    /// The open database; throws when the connection is closed.
    std::shared_ptr<Db> Database();
    /// The classes of the file, read once and kept until a schema change.
    ClassList Classes();
    /// The class a command names; throws when the file has none such.
    std::shared_ptr<const ClassInfo> ClassNamed(FdoIdentifier* name) {
        return FindClass(LoadedClasses(), name);
    }
    /// Changes whenever the classes are forgotten: a class looked up under an earlier value
    /// may be out of date.
    std::uint64_t SchemaGeneration() const { return m_schemaGeneration; }
    std::vector<SpatialContextInfo> SpatialContexts() { return LoadSpatialContexts(*Database()); }
    void ForgetClasses() {
        m_classes.clear();
        m_classesValid = false;
        ++m_schemaGeneration;
    }
    /// The file and metadata switch of the connection string (parsed on demand).
    void ParsedTarget(std::wstring& file, bool& useMetadata);

protected:
    ~Connection() override;
    provider_support::ProviderDescription Describe() const override;
    std::vector<FdoInt32> CommandTypes() const override;
    FdoICommand* NewCommand(FdoInt32 type) override;

private:
    const ClassList& LoadedClasses();

    std::shared_ptr<Db> m_db;
    ClassList m_classes;
    bool m_classesValid = false;
    std::uint64_t m_schemaGeneration = 0;
};

} // namespace sqlite_provider
