#pragma once
// Feature, data and spatial context readers over rows of cells.
#include "SqliteFilter.h"

#include "Fdo/FdoReaders.h"

#include <deque>

namespace sqlite_provider {

/// Where a reader's rows come from.
class RowSource {
public:
    virtual ~RowSource() = default;
    /// The next row, or false at the end.
    virtual bool Next(Row& row) = 0;
    virtual void Close() {}
};

/// Rows of a select statement, narrowed by the residual conditions. The
/// statement reads every class column in class order.
class StmtSource : public RowSource, public Spoolable {
public:
    StmtSource(std::shared_ptr<Db> db, std::shared_ptr<const ClassInfo> info, Selection selection,
               const std::string& sql);
    ~StmtSource() override;
    bool Next(Row& row) override;
    void Close() override;
    void Spool() override;

private:
    bool Step(Row& row);

    std::shared_ptr<Db> m_db;
    std::shared_ptr<const ClassInfo> m_info;
    Selection m_selection;
    Stmt m_stmt;
    bool m_done = false;
    bool m_spooled = false;
    std::deque<Row> m_buffer;
    std::wstring m_spoolError;
};

class MemorySource : public RowSource {
public:
    explicit MemorySource(std::vector<Row> rows) : m_rows(std::move(rows)) {}
    bool Next(Row& row) override;

private:
    std::vector<Row> m_rows;
    size_t m_pos = 0;
};

struct ReaderColumn {
    std::wstring name;
    bool geometry = false;
    FdoDataType type = FdoDataType_String;
    int cell = 0;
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
    bool IsNull(FdoInt32 i) override { return At(i).kind == SQLITE_NULL; }

    FdoInt32 GetPropertyIndex(FdoString* name) override { return Index(name); }
    bool ReadNext() override;
    void Close() override;

protected:
    ReaderBase(std::unique_ptr<RowSource> source, std::vector<ReaderColumn> columns)
        : m_source(std::move(source)), m_columns(std::move(columns)), m_texts(m_columns.size()),
          m_textValid(m_columns.size(), false) {}
    ~ReaderBase() override = default;

    FdoInt32 Index(FdoString* name);
    const Cell& At(FdoInt32 i);
    const Cell& NotNull(FdoInt32 i);
    sqlite3_int64 Integer(FdoInt32 i);
    double Real(FdoInt32 i);

    std::unique_ptr<RowSource> m_source;
    std::vector<ReaderColumn> m_columns;
    Row m_row;
    bool m_onRow = false;
    std::vector<std::wstring> m_texts;
    std::vector<bool> m_textValid;
};

class FeatureReader : public ReaderBase<FdoIFeatureReader> {
public:
    /// Takes a reference to `classDef`.
    FeatureReader(std::unique_ptr<RowSource> source, std::vector<ReaderColumn> columns,
                  FdoClassDefinition* classDef)
        : ReaderBase(std::move(source), std::move(columns)), m_class(FdoSafeAddRef(classDef)) {}
    using ReaderBase::GetGeometry;
    FdoClassDefinition* GetClassDefinition() override { return FdoSafeAddRef(m_class); }
    const FdoByte* GetGeometry(FdoString* name, FdoInt32* count) override {
        return GetGeometry(Index(name), count);
    }
    const FdoByte* GetGeometry(FdoInt32 index, FdoInt32* count) override;

protected:
    ~FeatureReader() override { FDO_SAFE_RELEASE(m_class); }

private:
    FdoClassDefinition* m_class;
};

class DataReader : public ReaderBase<FdoIDataReader> {
public:
    DataReader(std::unique_ptr<RowSource> source, std::vector<ReaderColumn> columns)
        : ReaderBase(std::move(source), std::move(columns)) {}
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

class SpatialContextReader : public FdoISpatialContextReader {
public:
    explicit SpatialContextReader(std::vector<SpatialContextInfo> contexts)
        : m_contexts(std::move(contexts)) {}
    FdoString* GetName() override { return Current().name.c_str(); }
    FdoString* GetDescription() override { return Current().description.c_str(); }
    FdoString* GetCoordinateSystem() override { return Current().coordSys.c_str(); }
    FdoString* GetCoordinateSystemWkt() override { return Current().wkt.c_str(); }
    FdoSpatialContextExtentType GetExtentType() override { return Current().extentType; }
    FdoByteArray* GetExtent() override;
    double GetXYTolerance() override { return Current().xyTolerance; }
    double GetZTolerance() override { return Current().zTolerance; }
    bool IsActive() override { return m_pos == 1; }
    bool ReadNext() override { return m_pos++ < m_contexts.size(); }

protected:
    ~SpatialContextReader() override = default;

private:
    const SpatialContextInfo& Current();
    std::vector<SpatialContextInfo> m_contexts;
    size_t m_pos = 0;
};

} // namespace sqlite_provider
