#include "SqliteSchemaCommands.h"

#include "Fdo/FdoCaught.h"

#include <cstdio>

namespace sqlite_provider {

FdoFeatureSchemaCollection* DescribeSchemaCommand::Execute() {
    return Schemas(
        m_connection->Classes(), [](const ClassInfo& info) { return info.schema; }, nullptr);
}

void ApplySchemaCommand::Execute() {
    std::shared_ptr<Db> db = m_connection->Database();
    // Tables may change or go: paused triggers are back first.
    db->ResumeTriggers();
    m_connection->ForgetClasses();
    ApplySchema(*db, m_schema, m_ignore);
    m_connection->ForgetClasses();
}

FdoByteArray* CreateSpatialContextCommand::GetExtent() {
    return m_sc.hasExtent
               ? FdoByteArray::Create(m_sc.extent.data(), static_cast<FdoInt32>(m_sc.extent.size()))
               : nullptr;
}

void CreateSpatialContextCommand::SetExtent(FdoByteArray* v) {
    m_sc.hasExtent = v != nullptr;
    m_sc.extent.clear();
    if (v)
        m_sc.extent.assign(v->GetData(), v->GetData() + v->GetCount());
}

void CreateSpatialContextCommand::Execute() {
    std::shared_ptr<Db> db = m_connection->Database();
    CreateSpatialContext(*db, m_sc, m_update);
    m_connection->ForgetClasses();
}

CreateDataStoreCommand::CreateDataStoreCommand(Connection* c) : Command(c) {
    m_properties = new PropertyDictionary();
    std::wstring file;
    bool meta = true;
    try {
        c->ParsedTarget(file, meta);
    } catch (FdoException* e) {
        const FdoCaught caught(e); // the properties are set by the caller then
        meta = true;
    }
    m_properties->Define(L"File", file.c_str(), true);
    m_properties->Define(L"UseFdoMetadata", meta ? L"TRUE" : L"FALSE", false);
}

FdoIDataStorePropertyDictionary* CreateDataStoreCommand::GetDataStoreProperties() {
    return m_properties.AddRefPtr();
}

void CreateDataStoreCommand::Execute() {
    std::wstring file = m_properties->GetProperty(L"File");
    std::wstring meta = m_properties->GetProperty(L"UseFdoMetadata");
    if (file.empty())
        ThrowCommand(L"The data store property File is empty.");
    if (file.find(L'"') != std::wstring::npos)
        ThrowCommand(L"The file path contains a double quote, which a connection string "
                     L"cannot carry; choose a path without '\"'.");
    bool useMeta = meta == L"TRUE" || meta == L"true" || meta == L"True" || meta == L"1" ||
                   meta == L"yes" || meta == L"YES";
    std::shared_ptr<Db> db = Db::Create(ToUtf8(file));
    try {
        db->useMetadata = useMeta;
        InTransaction(*db, [&] { CreateMetadataTables(*db, useMeta); });
    } catch (...) {
        db.reset();
        std::remove(ToUtf8(file).c_str());
        throw;
    }
}

} // namespace sqlite_provider
