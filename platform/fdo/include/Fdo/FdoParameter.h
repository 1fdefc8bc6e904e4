/*
 * Lets an expression refer to a value by name alone; the object stores only that name, held
 * without null, and no value.
 */
#pragma once
#include "Fdo/FdoDataValue.h"

/// Named placeholder ":name" whose value is bound later.
class FDOAPI_EXPORT FdoParameter : public FdoValueExpression {
public:
    static FdoParameter* Create();
    static FdoParameter* Create(FdoString* name);

    FdoString* GetName() const { return m_name.c_str(); }
    // Null clears the name to empty, so GetName still returns valid text.
    void SetName(FdoString* name) { m_name = name ? name : L""; }

    void Process(FdoIExpressionProcessor* processor) override;
    FdoExpressionItemType GetExpressionType() override { return FdoExpressionItemType_Parameter; }

protected:
    explicit FdoParameter(FdoString* name) : m_name(name ? name : L"") {}
    ~FdoParameter() override = default;

private:
    std::wstring m_name;
};
