#pragma once
#include "Fdo/FdoExpression.h"

#include <vector>

/// Name of a property, optionally scoped by classes ("Class.Prop") and by a
/// schema ("Schema:Class.Prop").
class FDOAPI_EXPORT FdoIdentifier : public FdoExpression {
public:
    static FdoIdentifier* Create();
    static FdoIdentifier* Create(FdoString* text);

    /// The full text as given.
    FdoString* GetText() const { return m_text.c_str(); }
    virtual void SetText(FdoString* text);
    /// The part after the last '.'.
    FdoString* GetName() const { return m_name.c_str(); }
    /// The schema name before ':', or the empty text.
    FdoString* GetSchemaName() const { return m_schema.c_str(); }
    /// The class scopes between the schema and the name, outermost first.
    FdoString** GetScope(FdoInt32& length);

    void Process(FdoIExpressionProcessor* processor) override;
    FdoExpressionItemType GetExpressionType() override { return FdoExpressionItemType_Identifier; }

protected:
    FdoIdentifier() = default;
    explicit FdoIdentifier(FdoString* text) { SetText(text); }
    ~FdoIdentifier() override = default;

private:
    std::wstring m_text;
    std::wstring m_name;
    std::wstring m_schema;
    std::vector<std::wstring> m_scope;
    std::vector<FdoString*> m_scopePtrs;
};

/// An expression given a name: "(expression) AS name".
class FDOAPI_EXPORT FdoComputedIdentifier : public FdoIdentifier {
public:
    static FdoComputedIdentifier* Create();
    static FdoComputedIdentifier* Create(FdoString* name, FdoExpression* expression);

    FdoExpression* GetExpression() const { return FdoSafeAddRef(m_expression); }
    void SetExpression(FdoExpression* expression);

    void Process(FdoIExpressionProcessor* processor) override;
    FdoExpressionItemType GetExpressionType() override {
        return FdoExpressionItemType_ComputedIdentifier;
    }

protected:
    FdoComputedIdentifier() = default;
    FdoComputedIdentifier(FdoString* name, FdoExpression* expression);
    ~FdoComputedIdentifier() override;

private:
    FdoExpression* m_expression = nullptr;
};

class FDOAPI_EXPORT FdoIdentifierCollection
    : public FdoCollection<FdoIdentifier, FdoExpressionException> {
public:
    static FdoIdentifierCollection* Create() { return new FdoIdentifierCollection(); }
    /// The item whose text equals `text`, with a reference, or null.
    FdoIdentifier* FindItem(FdoString* text) const;

protected:
    FdoIdentifierCollection() = default;
    ~FdoIdentifierCollection() override = default;
};
