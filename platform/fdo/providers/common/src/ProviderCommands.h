#pragma once
// The scaffolding of a provider's commands: the connection each holds, the
// class and filter it names, the properties and ordering of selects and the
// values of writes. `Conn` is the provider's connection; ClassCommand needs
// its `ClassNamed(FdoIdentifier*)`, which throws for a class it lacks.
#include "ClassColumns.h"
#include "ProviderReaders.h"

#include "Fdo/FdoCommands.h"
#include "Fdo/FdoPtr.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace provider_support {

template <class I, class Conn> class Command : public I {
public:
    explicit Command(Conn* c) : m_connection(FdoSafeAddRef(c)) {}
    FdoIConnection* GetConnection() override { return FdoSafeAddRef(m_connection); }

protected:
    ~Command() override { FDO_SAFE_RELEASE(m_connection); }
    Conn* m_connection;
};

template <class I, class Conn> class ClassCommand : public Command<I, Conn> {
public:
    using Command<I, Conn>::Command;
    FdoIdentifier* GetFeatureClassName() override { return FdoSafeAddRef(m_class.Get()); }
    void SetFeatureClassName(FdoIdentifier* value) override { m_class = FdoSafeAddRef(value); }
    void SetFeatureClassName(FdoString* value) override {
        m_class = value ? FdoIdentifier::Create(value) : nullptr;
    }

protected:
    auto Class() { return this->m_connection->ClassNamed(m_class.Get()); }
    FdoPtr<FdoIdentifier> m_class;
};

template <class I, class Conn> class FilterCommand : public ClassCommand<I, Conn> {
public:
    using ClassCommand<I, Conn>::ClassCommand;
    FdoFilter* GetFilter() override { return FdoSafeAddRef(m_filter.Get()); }
    void SetFilter(FdoFilter* value) override { m_filter = FdoSafeAddRef(value); }
    void SetFilter(FdoString* value) override {
        m_filter = value && *value ? FdoFilter::Parse(value) : nullptr;
    }

protected:
    FdoPtr<FdoFilter> m_filter;
};

/// Selects and aggregates: the properties asked for, the ordering and its
/// direction.
template <class I, class Conn> class BaseSelectCommand : public FilterCommand<I, Conn> {
public:
    explicit BaseSelectCommand(Conn* c)
        : FilterCommand<I, Conn>(c), m_properties(FdoIdentifierCollection::Create()),
          m_ordering(FdoIdentifierCollection::Create()) {}
    FdoIdentifierCollection* GetPropertyNames() override { return m_properties.AddRefPtr(); }
    FdoIdentifierCollection* GetOrdering() override { return m_ordering.AddRefPtr(); }
    void SetOrderingOption(FdoOrderingOption option) override { m_option = option; }
    FdoOrderingOption GetOrderingOption() override { return m_option; }

protected:
    FdoPtr<FdoIdentifierCollection> m_properties, m_ordering;
    FdoOrderingOption m_option = FdoOrderingOption_Ascending;
};

/// A select whose ordering properties may each have their own direction.
template <class Conn> class SelectCommandBase : public BaseSelectCommand<FdoIExtendedSelect, Conn> {
public:
    using BaseSelectCommand<FdoIExtendedSelect, Conn>::BaseSelectCommand;
    using BaseSelectCommand<FdoIExtendedSelect, Conn>::GetOrderingOption;
    using BaseSelectCommand<FdoIExtendedSelect, Conn>::SetOrderingOption;
    void SetOrderingOption(FdoString* name, FdoOrderingOption option) override {
        if (name)
            m_options[name] = option;
    }
    FdoOrderingOption GetOrderingOption(FdoString* name) override {
        auto it = name ? m_options.find(name) : m_options.end();
        return it == m_options.end() ? this->m_option : it->second;
    }
    void ClearOrderingOptions() override { m_options.clear(); }

protected:
    /// The columns asked for, in order; every column when none was named.
    template <class Info> std::vector<int> PickedColumns(const Info& info) {
        std::vector<int> picked;
        for (FdoInt32 i = 0; i < this->m_properties->GetCount(); ++i) {
            FdoPtr<FdoIdentifier> id = this->m_properties->GetItem(i);
            if (dynamic_cast<FdoComputedIdentifier*>(id.Get()))
                ThrowCommand(L"Computed properties are not supported by this provider's select.");
            picked.push_back(ColumnOf(info, id.Get()));
        }
        if (picked.empty())
            for (size_t i = 0; i < info.columns.size(); ++i)
                picked.push_back(static_cast<int>(i));
        return picked;
    }
    /// The ordering columns, each with true for a descending order; throws
    /// for a geometry.
    template <class Info> std::vector<std::pair<int, bool>> OrderColumns(const Info& info) {
        std::vector<std::pair<int, bool>> order;
        for (FdoInt32 i = 0; i < this->m_ordering->GetCount(); ++i) {
            FdoPtr<FdoIdentifier> id = this->m_ordering->GetItem(i);
            const int col = ColumnOf(info, id.Get());
            if (info.columns[static_cast<size_t>(col)].geometry)
                ThrowCommand(L"Features cannot be ordered by the geometry '" +
                             info.columns[static_cast<size_t>(col)].name + L"'.");
            order.emplace_back(col,
                               GetOrderingOption(id->GetText()) == FdoOrderingOption_Descending);
        }
        return order;
    }

private:
    std::map<std::wstring, FdoOrderingOption> m_options;
};

/// Inserts and updates: the property values to write.
template <class Base> class ValuesCommand : public Base {
public:
    template <class Conn>
    explicit ValuesCommand(Conn* c) : Base(c), m_values(FdoPropertyValueCollection::Create()) {}
    FdoPropertyValueCollection* GetPropertyValues() override { return m_values.AddRefPtr(); }

protected:
    FdoPtr<FdoPropertyValueCollection> m_values;
};

template <class Conn> class DescribeSchemaCommandBase : public Command<FdoIDescribeSchema, Conn> {
public:
    using Command<FdoIDescribeSchema, Conn>::Command;
    FdoString* GetSchemaName() override { return m_schema.c_str(); }
    void SetSchemaName(FdoString* value) override { m_schema = value ? value : L""; }

protected:
    /// The schemas of `classes` (shared pointers to the provider's classes),
    /// each class in the schema `schemaOf(info)` names, made by the
    /// provider's `MakeClassDefinition(info, nullptr)`; only the schema asked
    /// for when one was named. Without classes, an empty schema "Default";
    /// throws for another schema that holds none. New schemas get
    /// `description`.
    template <class Classes, class SchemaOf>
    FdoFeatureSchemaCollection* Schemas(const Classes& classes, SchemaOf schemaOf,
                                        FdoString* description) const {
        FdoPtr<FdoFeatureSchemaCollection> schemas = FdoFeatureSchemaCollection::Create();
        auto schemaNamed = [&](const std::wstring& name) {
            FdoPtr<FdoFeatureSchema> schema = schemas->FindItem(name.c_str());
            if (!schema) {
                schema = FdoFeatureSchema::Create(name.c_str(), description);
                schemas->Add(schema);
            }
            return schema;
        };
        for (const auto& info : classes) {
            const std::wstring name = schemaOf(*info);
            if (!m_schema.empty() && name != m_schema)
                continue;
            FdoPtr<FdoClassCollection> list = schemaNamed(name)->GetClasses();
            FdoPtr<FdoClassDefinition> def = MakeClassDefinition(*info, nullptr);
            list->Add(def);
        }
        if (schemas->GetCount() == 0) {
            if (!m_schema.empty() && m_schema != L"Default")
                ThrowSchema(L"The feature schema '" + m_schema + L"' does not exist.");
            schemaNamed(L"Default");
        }
        for (FdoInt32 i = 0; i < schemas->GetCount(); ++i) {
            FdoPtr<FdoFeatureSchema> s = schemas->GetItem(i);
            s->AcceptChanges();
        }
        return schemas.Detach();
    }

    std::wstring m_schema;
};

/// Lists the spatial contexts of the connection's `SpatialContexts()`: a
/// list of SpatialContextInfo or of a provider's extension of it, the active
/// one first.
template <class Conn>
class GetSpatialContextsCommand : public Command<FdoIGetSpatialContexts, Conn> {
public:
    using Command<FdoIGetSpatialContexts, Conn>::Command;
    bool GetActiveOnly() override { return m_activeOnly; }
    void SetActiveOnly(bool value) override { m_activeOnly = value; }
    FdoISpatialContextReader* Execute() override {
        auto contexts = this->m_connection->SpatialContexts();
        if (m_activeOnly && contexts.size() > 1)
            contexts.resize(1);
        typedef typename decltype(contexts)::value_type Info;
        return new SpatialContextReader<Info>(std::move(contexts));
    }

protected:
    ~GetSpatialContextsCommand() override = default;

private:
    bool m_activeOnly = false;
};

} // namespace provider_support
