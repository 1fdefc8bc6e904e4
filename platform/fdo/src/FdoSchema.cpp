// Schema elements: schemas, classes and property definitions.
#include "Fdo/FdoSchema.h"

FdoSchemaElement::FdoSchemaElement(FdoString* name, FdoString* description)
    : m_name(name ? name : L"") {
    // SetDescription also calls SetModified, so the state is set afterwards; in the other order a
    // new element might not start as Added.
    SetDescription(description);
    m_state = FdoSchemaElementState_Added;
}

void FdoSchemaElement::SetName(FdoString* value) {
    m_name = value ? value : L"";
    SetModified();
}

// Null and empty both store empty text, and m_hasDescription alone tells them apart: it is false
// for null and true for L"".
void FdoSchemaElement::SetDescription(FdoString* value) {
    m_hasDescription = value != nullptr;
    m_description = value ? value : L"";
    SetModified();
}

FdoDataPropertyDefinition* FdoDataPropertyDefinition::Create() {
    return new FdoDataPropertyDefinition(L"", nullptr, false);
}

FdoDataPropertyDefinition* FdoDataPropertyDefinition::Create(FdoString* name,
                                                             FdoString* description, bool system) {
    return new FdoDataPropertyDefinition(name, description, system);
}

FdoGeometricPropertyDefinition* FdoGeometricPropertyDefinition::Create() {
    return new FdoGeometricPropertyDefinition(L"", nullptr, false, false, false);
}

FdoGeometricPropertyDefinition*
FdoGeometricPropertyDefinition::Create(FdoString* name, FdoString* description, bool readOnly,
                                       bool hasElevation, bool hasMeasure) {
    return new FdoGeometricPropertyDefinition(name, description, readOnly, hasElevation,
                                              hasMeasure);
}

FdoClassDefinition::FdoClassDefinition(FdoString* name, FdoString* description)
    : FdoSchemaElement(name, description) {
    m_properties = FdoPropertyDefinitionCollection::Create(this);
    m_identity = FdoDataPropertyDefinitionCollection::Create(this);
}

FdoClassDefinition::~FdoClassDefinition() {
    // Properties may outlive the class; they must not point back at it.
    for (FdoInt32 i = 0; i < m_properties->GetCount(); ++i) {
        // GetItem hands out an added reference, which the Release below balances; the collection
        // keeps its own until it is released after the loop.
        FdoPropertyDefinition* p = m_properties->GetItem(i);
        if (p) {
            p->SetParent(nullptr);
            p->Release();
        }
    }
    FDO_SAFE_RELEASE(m_identity);
    FDO_SAFE_RELEASE(m_properties);
}

// Joins the parent's name and this one with a colon: class Road under schema Parks gives
// "Parks:Road". Without a parent the bare name is returned, with no colon.
std::wstring FdoClassDefinition::GetQualifiedName() const {
    FdoSchemaElement* parent = GetParent();
    std::wstring name;
    if (parent) {
        name = parent->GetName();
        name += L":";
        parent->Release();
    }
    return name + GetName();
}

// Accepts the state of the class itself first, then passes the call on to the properties in
// m_properties.
void FdoClassDefinition::AcceptChanges() {
    FdoSchemaElement::AcceptChanges();
    for (FdoInt32 i = 0; i < m_properties->GetCount(); ++i) {
        FdoPropertyDefinition* p = m_properties->GetItem(i);
        if (p) {
            p->AcceptChanges();
            p->Release();
        }
    }
}

FdoClass* FdoClass::Create() {
    return new FdoClass(L"", nullptr);
}

FdoClass* FdoClass::Create(FdoString* name, FdoString* description) {
    return new FdoClass(name, description);
}

FdoFeatureClass* FdoFeatureClass::Create() {
    return new FdoFeatureClass(L"", nullptr);
}

FdoFeatureClass* FdoFeatureClass::Create(FdoString* name, FdoString* description) {
    return new FdoFeatureClass(name, description);
}

FdoFeatureClass::~FdoFeatureClass() {
    FDO_SAFE_RELEASE(m_geometry);
}

// Takes the new reference before releasing the old one, so setting the same property again is
// harmless. Null clears the geometry. The class is marked modified in each case, even when the
// value is unchanged.
void FdoFeatureClass::SetGeometryProperty(FdoGeometricPropertyDefinition* value) {
    FdoGeometricPropertyDefinition* old = m_geometry;
    m_geometry = FdoSafeAddRef(value);
    if (old)
        old->Release();
    SetModified();
}

FdoFeatureSchema* FdoFeatureSchema::Create() {
    return new FdoFeatureSchema(L"", nullptr);
}

FdoFeatureSchema* FdoFeatureSchema::Create(FdoString* name, FdoString* description) {
    return new FdoFeatureSchema(name, description);
}

FdoFeatureSchema::FdoFeatureSchema(FdoString* name, FdoString* description)
    : FdoSchemaElement(name, description) {
    m_classes = FdoClassCollection::Create(this);
}

FdoFeatureSchema::~FdoFeatureSchema() {
    // Classes still held elsewhere live on after the schema, so their parent pointer is cleared
    // before the collection is released.
    for (FdoInt32 i = 0; i < m_classes->GetCount(); ++i) {
        FdoClassDefinition* c = m_classes->GetItem(i);
        if (c) {
            c->SetParent(nullptr);
            c->Release();
        }
    }
    FDO_SAFE_RELEASE(m_classes);
}

void FdoFeatureSchema::AcceptChanges() {
    FdoSchemaElement::AcceptChanges();
    // Runs from the last index down because RemoveAt shifts later items. With three classes,
    // removing index 1 moves the old index 2 into its place, and that one has already been
    // handled; counting up would skip it.
    for (FdoInt32 i = m_classes->GetCount() - 1; i >= 0; --i) {
        FdoClassDefinition* c = m_classes->GetItem(i);
        if (!c)
            continue;
        // Deleted classes leave the collection instead of being accepted. The reference held in c
        // keeps the object alive past RemoveAt until the Release at the end of the round.
        if (c->GetElementState() == FdoSchemaElementState_Deleted)
            m_classes->RemoveAt(i);
        else
            c->AcceptChanges();
        c->Release();
    }
}
