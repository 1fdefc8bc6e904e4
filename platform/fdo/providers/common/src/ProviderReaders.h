#pragma once
// Feature, data and spatial context readers over rows of cells.
#include "ProviderCell.h"

#include "Fdo/FdoIDirectRead.h"
#include "Fdo/FdoReaders.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace provider_support {

/// Where a reader's rows come from.
class RowSource {
public:
    virtual ~RowSource() = default;
    /// The next row, or false at the end.
    virtual bool Next(Row& row) = 0;
    virtual void Close() {}
};

/// Rows held in memory, each handed out once.
class MemorySource : public RowSource {
public:
    explicit MemorySource(std::vector<Row> rows) : m_rows(std::move(rows)) {}
    bool Next(Row& row) override;
    void Close() override;

private:
    std::vector<Row> m_rows;
    size_t m_pos = 0;
};

/// One property a reader shows: a cell of its rows.
struct ReaderColumn {
    std::wstring name;
    bool geometry = false;
    FdoDataType type = FdoDataType_String;
    int cell = 0; // index into the rows
};

/// The columns of a class that a reader shows, as ReaderColumn entries.
template <class Info>
std::vector<ReaderColumn> ReaderColumns(const Info& info, const std::vector<int>& picked) {
    std::vector<ReaderColumn> columns;
    for (int i : picked) {
        const auto& c = info.columns[static_cast<size_t>(i)];
        columns.push_back({c.name, c.geometry, c.type, i});
    }
    return columns;
}

/// How the getters read values of another kind than theirs.
enum class ValueTyping {
    /// Every value has the kind its column declares; a getter of another
    /// kind throws.
    Declared,
    /// A store that keeps any kind in any column: numbers read from text and
    /// text from numbers, dates from their text, large objects from any bytes.
    Dynamic
};

/// The getters shared by feature and data readers.
template <class Base> class ReaderBase : public Base {
public:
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

    bool GetBoolean(FdoInt32 i) override;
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

protected:
    ReaderBase(std::unique_ptr<RowSource> source, std::vector<ReaderColumn> columns,
               ValueTyping typing)
        : m_source(std::move(source)), m_columns(std::move(columns)), m_typing(typing),
          m_texts(m_columns.size()), m_textValid(m_columns.size(), false) {}
    ~ReaderBase() override = default;

    FdoInt32 Index(FdoString* name);
    const Cell& At(FdoInt32 i);
    const Cell& NotNull(FdoInt32 i);
    /// The bytes of a geometry value; throws for anything else.
    const Cell& Geometry(FdoInt32 i);
    [[noreturn]] void NotA(FdoInt32 i, const wchar_t* what);
    int64_t Integer(FdoInt32 i);
    double Real(FdoInt32 i);

    std::unique_ptr<RowSource> m_source;
    std::vector<ReaderColumn> m_columns;
    ValueTyping m_typing;
    Row m_row;
    bool m_onRow = false;
    std::vector<std::wstring> m_texts;
    std::vector<bool> m_textValid;
};

/// Also hands its cells out as they are (FdoIDirectRead).
class FeatureReader : public ReaderBase<FdoIFeatureReader>, public FdoIDirectRead {
public:
    /// Takes a reference to `classDef`.
    FeatureReader(std::unique_ptr<RowSource> source, std::vector<ReaderColumn> columns,
                  FdoClassDefinition* classDef, ValueTyping typing)
        : ReaderBase(std::move(source), std::move(columns), typing),
          m_class(FdoSafeAddRef(classDef)) {}
    /// Makes the class definition when it is first asked for (`makeClass` gives a new
    /// reference), then hands out that one: most readers are read without it.
    FeatureReader(std::unique_ptr<RowSource> source, std::vector<ReaderColumn> columns,
                  std::function<FdoClassDefinition*()> makeClass, ValueTyping typing)
        : ReaderBase(std::move(source), std::move(columns), typing),
          m_makeClass(std::move(makeClass)) {}
    using ReaderBase::GetGeometry;
    FdoClassDefinition* GetClassDefinition() override;
    const FdoByte* GetGeometry(FdoString* name, FdoInt32* count) override {
        return GetGeometry(Index(name), count);
    }
    const FdoByte* GetGeometry(FdoInt32 index, FdoInt32* count) override;
    void GetDirectValue(FdoInt32 index, FdoDirectValue& value) override;

protected:
    ~FeatureReader() override { FDO_SAFE_RELEASE(m_class); }

private:
    FdoClassDefinition* m_class = nullptr;
    std::function<FdoClassDefinition*()> m_makeClass;
};

class DataReader : public ReaderBase<FdoIDataReader> {
public:
    DataReader(std::unique_ptr<RowSource> source, std::vector<ReaderColumn> columns,
               ValueTyping typing)
        : ReaderBase(std::move(source), std::move(columns), typing) {}
    FdoInt32 GetPropertyCount() override { return static_cast<FdoInt32>(m_columns.size()); }
    FdoString* GetPropertyName(FdoInt32 index) override;
    FdoDataType GetDataType(FdoString* name) override {
        return m_columns[static_cast<size_t>(Index(name))].type;
    }
    FdoPropertyType GetPropertyType(FdoString* name) override {
        return m_columns[static_cast<size_t>(Index(name))].geometry
                   ? FdoPropertyType_GeometricProperty
                   : FdoPropertyType_DataProperty;
    }

protected:
    ~DataReader() override = default;
};

/// A spatial context as a reader shows it.
struct SpatialContextInfo {
    std::wstring name, description, coordSys, wkt;
    std::vector<FdoByte> extent; // FGF polygon, when hasExtent
    bool hasExtent = false;
    double xyTolerance = 0, zTolerance = 0;
    FdoSpatialContextExtentType extentType = FdoSpatialContextExtentType_Static;
};

/// Throws unless `pos` (1-based) is one of `count` spatial contexts.
void CheckContextPosition(size_t pos, size_t count);
/// The extent of a spatial context with a reference, or null.
FdoByteArray* ExtentOf(const SpatialContextInfo& context);

/// Reads a list of spatial contexts (SpatialContextInfo or a provider's
/// extension of it); the first is the active one.
template <class Info> class SpatialContextReader : public FdoISpatialContextReader {
public:
    explicit SpatialContextReader(std::vector<Info> contexts) : m_contexts(std::move(contexts)) {}
    FdoString* GetName() override { return Current().name.c_str(); }
    FdoString* GetDescription() override { return Current().description.c_str(); }
    FdoString* GetCoordinateSystem() override { return Current().coordSys.c_str(); }
    FdoString* GetCoordinateSystemWkt() override { return Current().wkt.c_str(); }
    FdoSpatialContextExtentType GetExtentType() override { return Current().extentType; }
    FdoByteArray* GetExtent() override { return ExtentOf(Current()); }
    double GetXYTolerance() override { return Current().xyTolerance; }
    double GetZTolerance() override { return Current().zTolerance; }
    bool IsActive() override { return m_pos == 1; }
    bool ReadNext() override { return m_pos++ < m_contexts.size(); }

protected:
    ~SpatialContextReader() override = default;

private:
    const Info& Current() {
        CheckContextPosition(m_pos, m_contexts.size());
        return m_contexts[m_pos - 1];
    }
    std::vector<Info> m_contexts;
    size_t m_pos = 0;
};

} // namespace provider_support
