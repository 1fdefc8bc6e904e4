/*
 * Finds the mapping for a provider and a schema name in a collection, and writes the collection's
 * mappings as XML. The lookup by connection only fetches the provider name and passes it to the
 * lookup by name.
 */
#include "Fdo/FdoPhysicalSchemaMapping.h"

#include "Fdo/FdoIConnection.h"
#include "Fdo/FdoPtr.h"

namespace {
// "OSGeo.ODBC.3.x" and "OSGeo.ODBC" name the same provider.
std::wstring ProviderStem(const std::wstring& provider) {
    size_t first = provider.find(L'.');
    if (first == std::wstring::npos)
        return provider;
    size_t second = provider.find(L'.', first + 1);
    // A name with fewer than two dots is returned whole.
    return second == std::wstring::npos ? provider : provider.substr(0, second);
}
} // namespace

FdoPhysicalSchemaMapping* FdoPhysicalSchemaMappingCollection::GetItem(FdoString* provider,
                                                                      FdoString* schemaName) const {
    // Missing arguments count as "not found", not as an error.
    if (!provider || !schemaName)
        return nullptr;
    std::wstring stem = ProviderStem(provider);
    // The first match in collection order wins; the schema name must match exactly. The result
    // carries a reference the caller has to release.
    for (FdoPhysicalSchemaMapping* m : m_items)
        if (m && std::wstring(m->GetName()) == schemaName &&
            ProviderStem(m->GetProvider() ? m->GetProvider() : L"") == stem)
            return FdoSafeAddRef(m);
    return nullptr;
}

FdoPhysicalSchemaMapping* FdoPhysicalSchemaMappingCollection::GetItem(FdoIConnection* connection,
                                                                      FdoString* schemaName) const {
    if (!connection)
        return nullptr;
    FdoPtr<FdoIConnectionInfo> info = connection->GetConnectionInfo();
    if (!info)
        return nullptr;
    return GetItem(info->GetProviderName(), schemaName);
}

void FdoPhysicalSchemaMappingCollection::WriteXml(FdoXmlWriter* writer, FdoXmlFlags* flags) {
    for (FdoPhysicalSchemaMapping* m : m_items)
        if (m)
            m->WriteXml(writer, flags);
}
