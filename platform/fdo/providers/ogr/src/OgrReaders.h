#pragma once
// Readers over rows read into memory: a command's result stays valid while
// the caller writes to the same source.
#include "OgrSchema.h"

#include "Fdo/FdoReaders.h"

namespace ogr_provider {

struct ReaderColumn {
    std::wstring name;
    bool geometry = false;
    FdoDataType type = FdoDataType_String;
    int cell = 0; // index into the rows
};

class FeatureReader : public FdoIFeatureReader {
public:
    /// Takes a reference to `classDef`.
    FeatureReader(std::vector<Row> rows, std::vector<ReaderColumn> columns,
                  FdoClassDefinition* classDef);

    bool GetBoolean(FdoString* n) override { return GetBoolean(Index(n)); }
    FdoByte GetByte(FdoString* n) override { return GetByte(Index(n)); }
    FdoDateTime GetDateTime(FdoString* n) override { return GetDateTime(Index(n)); }
    double GetDouble(FdoString* n) override { return GetDouble(Index(n)); }
    FdoInt16 GetInt16(FdoString* n) override { return GetInt16(Index(n)); }
    FdoInt32 GetInt32(FdoString* n) override { return GetInt32(Index(n)); }
    FdoInt64 GetInt64(FdoString* n) override { return GetInt64(Index(n)); }
    float GetSingle(FdoString* n) override { return GetSingle(Index(n)); }
    FdoString* GetString(FdoString* n) override { return GetString(Index(n)); }
    FdoLOBValue* GetLOB(FdoString* n) override { return GetLOB(Index(n)); }
    FdoByteArray* GetGeometry(FdoString* n) override { return GetGeometry(Index(n)); }
    bool IsNull(FdoString* n) override { return IsNull(Index(n)); }

    bool GetBoolean(FdoInt32 i) override { return Integer(i) != 0; }
    FdoByte GetByte(FdoInt32 i) override { return static_cast<FdoByte>(Integer(i)); }
    FdoDateTime GetDateTime(FdoInt32 i) override;
    double GetDouble(FdoInt32 i) override { return Real(i); }
    FdoInt16 GetInt16(FdoInt32 i) override { return static_cast<FdoInt16>(Integer(i)); }
    FdoInt32 GetInt32(FdoInt32 i) override { return static_cast<FdoInt32>(Integer(i)); }
    FdoInt64 GetInt64(FdoInt32 i) override { return Integer(i); }
    float GetSingle(FdoInt32 i) override { return static_cast<float>(Real(i)); }
    FdoString* GetString(FdoInt32 i) override;
    FdoLOBValue* GetLOB(FdoInt32 i) override;
    FdoByteArray* GetGeometry(FdoInt32 i) override;
    bool IsNull(FdoInt32 i) override { return At(i).kind == Cell::Null; }

    FdoInt32 GetPropertyIndex(FdoString* name) override { return Index(name); }
    bool ReadNext() override;
    void Close() override;

    FdoClassDefinition* GetClassDefinition() override { return FdoSafeAddRef(m_class); }
    using FdoIFeatureReader::GetGeometry;
    const FdoByte* GetGeometry(FdoString* name, FdoInt32* count) override {
        return GetGeometry(Index(name), count);
    }
    const FdoByte* GetGeometry(FdoInt32 index, FdoInt32* count) override;

protected:
    ~FeatureReader() override;

private:
    FdoInt32 Index(FdoString* name);
    const Cell& At(FdoInt32 i);
    const Cell& NotNull(FdoInt32 i);
    int64_t Integer(FdoInt32 i);
    double Real(FdoInt32 i);

    std::vector<Row> m_rows;
    std::vector<ReaderColumn> m_columns;
    FdoClassDefinition* m_class;
    size_t m_next = 0;
    bool m_onRow = false;
};

class SpatialContextReader : public FdoISpatialContextReader {
public:
    explicit SpatialContextReader(std::vector<SpatialContextInfo> contexts)
        : m_contexts(std::move(contexts)) {}
    FdoString* GetName() override { return Current().name.c_str(); }
    FdoString* GetDescription() override { return Current().description.c_str(); }
    FdoString* GetCoordinateSystem() override { return Current().coordSys.c_str(); }
    FdoString* GetCoordinateSystemWkt() override { return Current().wkt.c_str(); }
    FdoSpatialContextExtentType GetExtentType() override {
        return FdoSpatialContextExtentType_Dynamic;
    }
    FdoByteArray* GetExtent() override { return nullptr; }
    double GetXYTolerance() override { return 0.0; }
    double GetZTolerance() override { return 0.0; }
    bool IsActive() override { return m_pos == 1; }
    bool ReadNext() override { return m_pos++ < m_contexts.size(); }

protected:
    ~SpatialContextReader() override = default;

private:
    const SpatialContextInfo& Current();
    std::vector<SpatialContextInfo> m_contexts;
    size_t m_pos = 0;
};

} // namespace ogr_provider
