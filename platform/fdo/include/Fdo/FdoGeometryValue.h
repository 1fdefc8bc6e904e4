#pragma once
#include "Fdo/FdoDataValue.h"

/// Geometry literal holding FGF bytes; written as GeomFromText('...').
class FDOAPI_EXPORT FdoGeometryValue : public FdoLiteralValue {
public:
    static FdoGeometryValue* Create();
    /// Takes a reference to the FGF bytes; null gives a null value.
    static FdoGeometryValue* Create(FdoByteArray* fgf);

    bool IsNull() const { return m_fgf == nullptr; }
    /// The FGF bytes with a reference, or null.
    FdoByteArray* GetGeometry() const { return FdoSafeAddRef(m_fgf); }
    void SetGeometry(FdoByteArray* fgf);
    void SetNullValue();

    void Process(FdoIExpressionProcessor* processor) override;
    FdoExpressionItemType GetExpressionType() override {
        return FdoExpressionItemType_GeometryValue;
    }
    FdoLiteralValueType GetLiteralValueType() override { return FdoLiteralValueType_Geometry; }

protected:
    FdoGeometryValue() = default;
    ~FdoGeometryValue() override;

private:
    FdoByteArray* m_fgf = nullptr;
};
