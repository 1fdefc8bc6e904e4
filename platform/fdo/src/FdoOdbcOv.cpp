#include "Fdo/FdoOdbcOv.h"

FdoOdbcOvTable* FdoOdbcOvTable::Create(FdoString* name) {
    return new FdoOdbcOvTable(name);
}

FdoOdbcOvColumn* FdoOdbcOvColumn::Create(FdoString* name) {
    return new FdoOdbcOvColumn(name);
}

FdoOdbcOvDataPropertyDefinition* FdoOdbcOvDataPropertyDefinition::Create(FdoString* name) {
    return new FdoOdbcOvDataPropertyDefinition(name);
}

void FdoOdbcOvDataPropertyDefinition::SetColumn(FdoOdbcOvColumn* column) {
    FdoOdbcOvColumn* old = m_column;
    m_column = FdoSafeAddRef(column);
    if (old)
        old->Release();
}

void FdoOdbcOvDataPropertyDefinition::WriteXml(FdoXmlWriter* w) {
    w->WriteStartElement(L"element");
    w->WriteAttribute(L"name", GetName());
    if (m_column) {
        w->WriteStartElement(L"Column");
        w->WriteAttribute(L"name", m_column->GetName());
        w->WriteEndElement();
    }
    w->WriteEndElement();
}

FdoOdbcOvGeometricPropertyDefinition*
FdoOdbcOvGeometricPropertyDefinition::Create(FdoString* name) {
    return new FdoOdbcOvGeometricPropertyDefinition(name);
}

void FdoOdbcOvGeometricPropertyDefinition::WriteXml(FdoXmlWriter* w) {
    w->WriteStartElement(L"GeometricProperty");
    w->WriteAttribute(L"name", GetName());
    if (m_contentType == FdoSmOvGeometricContentType_OrdinateColumns) {
        w->WriteAttribute(L"geometricContentType", L"ordinateColumns");
        w->WriteAttribute(L"xColumnName", m_x.c_str());
        w->WriteAttribute(L"yColumnName", m_y.c_str());
        if (!m_z.empty())
            w->WriteAttribute(L"zColumnName", m_z.c_str());
    }
    w->WriteEndElement();
}

FdoOdbcOvClassDefinition* FdoOdbcOvClassDefinition::Create(FdoString* name) {
    return new FdoOdbcOvClassDefinition(name);
}

FdoOdbcOvClassDefinition::FdoOdbcOvClassDefinition(FdoString* name)
    : FdoPhysicalElementMapping(name),
      m_properties(FdoOdbcOvPropertyDefinitionCollection::Create()) {}

FdoOdbcOvClassDefinition::~FdoOdbcOvClassDefinition() {
    FDO_SAFE_RELEASE(m_properties);
    FDO_SAFE_RELEASE(m_table);
}

void FdoOdbcOvClassDefinition::SetTable(FdoOdbcOvTable* table) {
    FdoOdbcOvTable* old = m_table;
    m_table = FdoSafeAddRef(table);
    if (old)
        old->Release();
}

void FdoOdbcOvClassDefinition::WriteXml(FdoXmlWriter* w) {
    w->WriteStartElement(L"complexType");
    w->WriteAttribute(L"name", (std::wstring(GetName()) + L"Type").c_str());
    if (m_table) {
        w->WriteStartElement(L"Table");
        w->WriteAttribute(L"name", m_table->GetName());
        w->WriteEndElement();
    }
    for (FdoInt32 i = 0; i < m_properties->GetCount(); ++i) {
        FdoOdbcOvPropertyDefinition* p = m_properties->GetItem(i);
        if (p) {
            p->WriteXml(w);
            p->Release();
        }
    }
    w->WriteEndElement();
}

FdoOdbcOvPhysicalSchemaMapping* FdoOdbcOvPhysicalSchemaMapping::Create(FdoString* name) {
    return new FdoOdbcOvPhysicalSchemaMapping(name);
}

FdoOdbcOvPhysicalSchemaMapping::FdoOdbcOvPhysicalSchemaMapping(FdoString* name)
    : FdoPhysicalSchemaMapping(name), m_classes(FdoOdbcOvClassCollection::Create()) {}

FdoOdbcOvPhysicalSchemaMapping::~FdoOdbcOvPhysicalSchemaMapping() {
    FDO_SAFE_RELEASE(m_classes);
}

FdoString* FdoOdbcOvPhysicalSchemaMapping::GetProvider() {
    return L"OSGeo.ODBC.3.x";
}

void FdoOdbcOvPhysicalSchemaMapping::WriteXml(FdoXmlWriter* w, FdoXmlFlags* flags) {
    (void)flags;
    w->WriteStartElement(L"SchemaMapping");
    w->WriteAttribute(L"xmlns", FDO_ODBC_OV_XMLNS);
    w->WriteAttribute(L"provider", GetProvider());
    w->WriteAttribute(L"name", GetName());
    for (FdoInt32 i = 0; i < m_classes->GetCount(); ++i) {
        FdoOdbcOvClassDefinition* c = m_classes->GetItem(i);
        if (c) {
            c->WriteXml(w);
            c->Release();
        }
    }
    w->WriteEndElement();
}
