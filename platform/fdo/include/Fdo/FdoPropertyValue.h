#pragma once
// A property name with the value an insert or update writes to it.
#include "Fdo/FdoGeometryValue.h"
#include "Fdo/FdoIdentifier.h"

class FDOAPI_EXPORT FdoPropertyValue : public FdoIDisposable {
public:
    static FdoPropertyValue* Create();
    static FdoPropertyValue* Create(FdoIdentifier* name, FdoValueExpression* value);
    static FdoPropertyValue* Create(FdoString* name, FdoValueExpression* value);

    /// The name with a reference, or null.
    FdoIdentifier* GetName() const { return FdoSafeAddRef(m_name); }
    void SetName(FdoIdentifier* value);
    void SetName(FdoString* value);
    /// The value with a reference, or null when none was set.
    FdoValueExpression* GetValue() const { return FdoSafeAddRef(m_value); }
    void SetValue(FdoValueExpression* value);

protected:
    FdoPropertyValue() = default;
    ~FdoPropertyValue() override;

private:
    FdoIdentifier* m_name = nullptr;
    FdoValueExpression* m_value = nullptr;
};

class FDOAPI_EXPORT FdoPropertyValueCollection
    : public FdoCollection<FdoPropertyValue, FdoException> {
public:
    static FdoPropertyValueCollection* Create() { return new FdoPropertyValueCollection(); }
    using FdoCollection<FdoPropertyValue, FdoException>::GetItem;
    /// The value whose property name (its name part) equals `name`, with a
    /// reference, or null.
    FdoPropertyValue* FindItem(FdoString* name) const;
    /// As FindItem, but throws when there is none.
    FdoPropertyValue* GetItem(FdoString* name) const;

protected:
    FdoPropertyValueCollection() = default;
    ~FdoPropertyValueCollection() override = default;
};
