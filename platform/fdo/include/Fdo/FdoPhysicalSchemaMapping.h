#pragma once
// Provider-specific (physical) schema mappings and the command that describes them.
#include "Fdo/FdoCommands.h"
#include "Fdo/FdoXmlFlags.h"
#include "Fdo/FdoXmlWriter.h"

#include <string>

class FdoIConnection;

/// Named part of a physical mapping.
class FDOAPI_EXPORT FdoPhysicalElementMapping : public FdoIDisposable {
public:
    FdoString* GetName() const { return m_name.c_str(); }
    void SetName(FdoString* value) { m_name = value ? value : L""; }

protected:
    explicit FdoPhysicalElementMapping(FdoString* name) : m_name(name ? name : L"") {}
    ~FdoPhysicalElementMapping() override = default;

private:
    std::wstring m_name;
};

/// Collection of mapping elements found by name (exact comparison).
template <class OBJ> class FdoPhysicalElementMappingCollection : public FdoCollection<OBJ> {
public:
    static FdoPhysicalElementMappingCollection* Create() {
        return new FdoPhysicalElementMappingCollection();
    }
    using FdoCollection<OBJ>::GetItem;
    /// The item named `name` with a reference, or null.
    OBJ* FindItem(FdoString* name) const {
        for (OBJ* o : this->m_items)
            if (o && name && std::wstring(o->GetName()) == name)
                return FdoSafeAddRef(o);
        return nullptr;
    }
    /// Index of the item named `name`, or -1.
    FdoInt32 IndexOf(FdoString* name) const {
        for (size_t i = 0; i < this->m_items.size(); ++i)
            if (this->m_items[i] && name && std::wstring(this->m_items[i]->GetName()) == name)
                return static_cast<FdoInt32>(i);
        return -1;
    }
    using FdoCollection<OBJ>::IndexOf;

protected:
    FdoPhysicalElementMappingCollection() = default;
    ~FdoPhysicalElementMappingCollection() override = default;
};

/// The physical mapping of one feature schema for one provider.
class FDOAPI_EXPORT FdoPhysicalSchemaMapping : public FdoPhysicalElementMapping {
public:
    /// Provider name as "<Company>.<Provider>.<Version>", e.g. "OSGeo.ODBC.3.x".
    virtual FdoString* GetProvider() = 0;
    /// Writes the mapping as one "SchemaMapping" element.
    virtual void WriteXml(FdoXmlWriter* writer, FdoXmlFlags* flags) = 0;

protected:
    explicit FdoPhysicalSchemaMapping(FdoString* name) : FdoPhysicalElementMapping(name) {}
    ~FdoPhysicalSchemaMapping() override = default;
};

class FDOAPI_EXPORT FdoPhysicalSchemaMappingCollection
    : public FdoCollection<FdoPhysicalSchemaMapping> {
public:
    static FdoPhysicalSchemaMappingCollection* Create() {
        return new FdoPhysicalSchemaMappingCollection();
    }
    using FdoCollection<FdoPhysicalSchemaMapping>::GetItem;
    /// The mapping of schema `schemaName` for the provider of `connection`,
    /// with a reference, or null when there is none.
    FdoPhysicalSchemaMapping* GetItem(FdoIConnection* connection, FdoString* schemaName) const;
    /// The mapping of schema `schemaName` for `provider` ("Company.Name", any
    /// version), with a reference, or null.
    FdoPhysicalSchemaMapping* GetItem(FdoString* provider, FdoString* schemaName) const;
    /// Writes every mapping in order.
    void WriteXml(FdoXmlWriter* writer, FdoXmlFlags* flags = nullptr);

protected:
    FdoPhysicalSchemaMappingCollection() = default;
    ~FdoPhysicalSchemaMappingCollection() override = default;
};

/// Describes the physical mappings of a connection's schemas.
class FDOAPI_EXPORT FdoIDescribeSchemaMapping : public FdoICommand {
public:
    /// Empty: every schema.
    virtual FdoString* GetSchemaName() = 0;
    virtual void SetSchemaName(FdoString* value) = 0;
    virtual bool GetIncludeDefaults() = 0;
    virtual void SetIncludeDefaults(bool value) = 0;
    virtual FdoPhysicalSchemaMappingCollection* Execute() = 0;
};
