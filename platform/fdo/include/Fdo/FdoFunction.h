#pragma once
#include "Fdo/FdoExpression.h"

/// Call of a named function with its arguments.
class FDOAPI_EXPORT FdoFunction : public FdoExpression {
public:
    static FdoFunction* Create(FdoString* name, FdoExpressionCollection* arguments);
    static FdoFunction* Create(FdoString* name, FdoExpression** arguments, FdoInt32 count);

    FdoString* GetName() const { return m_name.c_str(); }
    void SetName(FdoString* name) { m_name = name ? name : L""; }
    /// The argument list (with a reference); changing it changes the call.
    FdoExpressionCollection* GetArguments() const { return FdoSafeAddRef(m_arguments); }

    void Process(FdoIExpressionProcessor* processor) override;
    FdoExpressionItemType GetExpressionType() override { return FdoExpressionItemType_Function; }

protected:
    FdoFunction(FdoString* name, FdoExpressionCollection* arguments);
    ~FdoFunction() override;

private:
    std::wstring m_name;
    FdoExpressionCollection* m_arguments = nullptr;
};
