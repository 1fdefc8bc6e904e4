// Property values of insert and update commands.
#include "Fdo/FdoPropertyValue.h"

FdoPropertyValue* FdoPropertyValue::Create() {
    return new FdoPropertyValue();
}

FdoPropertyValue* FdoPropertyValue::Create(FdoIdentifier* name, FdoValueExpression* value) {
    // Both setters take references of their own, so the caller still owns the ones it passed in
    // and must release them itself.
    FdoPropertyValue* p = new FdoPropertyValue();
    p->SetName(name);
    p->SetValue(value);
    return p;
}

FdoPropertyValue* FdoPropertyValue::Create(FdoString* name, FdoValueExpression* value) {
    FdoPropertyValue* p = new FdoPropertyValue();
    p->SetName(name);
    p->SetValue(value);
    return p;
}

FdoPropertyValue::~FdoPropertyValue() {
    FDO_SAFE_RELEASE(m_name);
    FDO_SAFE_RELEASE(m_value);
}

// The new reference is taken before the old one is dropped, so setting the identifier already held
// cannot destroy it halfway.
void FdoPropertyValue::SetName(FdoIdentifier* value) {
    FdoIdentifier* old = m_name;
    m_name = FdoSafeAddRef(value);
    if (old)
        old->Release();
}

// A null name becomes an identifier with empty text. The local reference is released because the
// other overload has taken its own.
void FdoPropertyValue::SetName(FdoString* value) {
    FdoIdentifier* id = FdoIdentifier::Create(value ? value : L"");
    SetName(id);
    id->Release();
}

void FdoPropertyValue::SetValue(FdoValueExpression* value) {
    FdoValueExpression* old = m_value;
    m_value = FdoSafeAddRef(value);
    if (old)
        old->Release();
}

// Matches either the identifier's name or its full text, and hands back an added reference that
// the caller releases. Null entries are skipped.
FdoPropertyValue* FdoPropertyValueCollection::FindItem(FdoString* name) const {
    if (!name)
        return nullptr;
    for (FdoPropertyValue* v : m_items) {
        if (!v)
            continue;
        FdoIdentifier* id = v->GetName();
        bool match =
            id && (std::wstring(id->GetName()) == name || std::wstring(id->GetText()) == name);
        FDO_SAFE_RELEASE(id);
        if (match)
            return FdoSafeAddRef(v);
    }
    return nullptr;
}

// Passes on the reference from FindItem, but throws where that returns null.
FdoPropertyValue* FdoPropertyValueCollection::GetItem(FdoString* name) const {
    FdoPropertyValue* v = FindItem(name);
    if (!v)
        throw FdoException::Create(
            (std::wstring(L"Property value '") + (name ? name : L"") + L"' not found.").c_str());
    return v;
}
