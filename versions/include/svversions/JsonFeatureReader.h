#pragma once

#include "svversions/DBounds.h"
#include "svversions/IDiffFeatureCallback.h"
#include "svversions/IJsonDeserializer.h"
#include "svversions/JsonGeomReader.h"
#include "svversions/SvVersionsExport.h"

#include <memory>
#include <string>
#include <vector>

namespace fdo {
class Database;
class Row;
class Table;
class TableDef;
class Value;
} // namespace fdo

namespace orv {

class PlainJson;

// Turns rows of the exploded text back into database rows: single lines of a zero-context
// diff of a bucket file, or whole bucket files fed through the JSON parser. Rows go to the
// callback when one is given, else they are inserted into (mode 0) or deleted from (mode 1)
// the database's table of the first definition's name.
class SVVERSIONS_EXPORT JsonFeatureReader : public IJsonDeserializer {
public:
    // `newDef` (may be null) lays out the rows of added lines when they differ from `def`.
    JsonFeatureReader(const fdo::TableDef* def, IDiffFeatureCallback* callback, fdo::Database* db,
                      const fdo::TableDef* newDef);
    JsonFeatureReader(const JsonFeatureReader&) = delete;
    JsonFeatureReader& operator=(const JsonFeatureReader&) = delete;
    ~JsonFeatureReader() override;

    // Applies one line of a zero-context diff: "+" and a row adds it, "-" and a row removes
    // it; every other line does nothing. A line that fails to parse leaves no state behind.
    void ParseDiffLine(const char* line);
    void SetCommandMode(int mode, bool insertFlag);
    // Bounds of the first geometry read since the last file-level array began.
    const DBounds& GetAffectedRegion() const { return m_region; }
    // Rows refused since construction (wrong element count, unreadable geometry).
    int RejectedRows() const { return m_rejected; }

    void BeginObject() override;
    void EndObject() override;
    void BeginArray() override;
    void EndArray() override;
    void ProcessInteger(std::int64_t value) override;
    void ProcessFloat(double value) override;
    void ProcessNull() override;
    void ProcessBool(bool value) override;
    void ProcessString(const char* text, std::size_t length) override;
    void ProcessKey(const char* text, std::size_t length) override;

private:
    fdo::Value* Current();
    void Advance() { ++m_column; }
    void CompleteRow();
    void ResetState();
    // A row line in plain JSON goes straight into the row, with the events the parser would
    // give; false (the row not completed) when the line is not plain.
    bool ReadPlainRow(const char* bracket);

    std::unique_ptr<fdo::Row> m_oldRow;
    std::unique_ptr<fdo::Row> m_newRow;
    fdo::Row* m_row;
    int m_column = 0;
    std::vector<int> m_states;
    int m_mode = 0;
    bool m_insertFlag = false;
    fdo::Table* m_table = nullptr;
    IDiffFeatureCallback* m_callback;
    DBounds m_region;
    bool m_regionSet = false;
    bool m_rowBad = false;
    int m_rejected = 0;
    JsonGeomReader m_geom;
    std::unique_ptr<PlainJson> m_plain;
    std::wstring m_wide;
};

} // namespace orv
