#pragma once

#include "svdata/SvDataExport.h"

#include "svcore/BBox.h"

#include "Fdo/FdoDateTime.h"
#include "Fdo/FdoFilter.h"
#include "featuredb/Row.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FdoIConnection;

namespace fdo {
class TableDef;
class TableFdo;
} // namespace fdo

namespace orv {

class Database;

// Reads and writes the rows of one class of a model, one record at a time, through the
// calling thread's pooled connection of the model (so that every writer on a thread shares
// one connection and its transaction). The accessor keeps one record of values: reading fills
// it, setters change it; `insert` writes every value it holds, `update` only the values set
// since the last read or write. Filters go to the provider with their values bound.
class SVDATA_EXPORT DatabaseObject {
public:
    static constexpr const wchar_t* _ID = L"_ID";
    static constexpr const wchar_t* _Name = L"_Name";
    static constexpr const wchar_t* _Description = L"_Description";
    static constexpr const wchar_t* _Geometry = L"_Geometry";

    DatabaseObject(Database* db, short classId);
    DatabaseObject(Database* db, const std::wstring& className);
    DatabaseObject(const std::shared_ptr<Database>& db, short classId);
    DatabaseObject(const std::shared_ptr<Database>& db, const std::wstring& className);
    virtual ~DatabaseObject();
    DatabaseObject(const DatabaseObject&) = delete;
    DatabaseObject& operator=(const DatabaseObject&) = delete;

    // False when the class does not exist in the model.
    bool isValid() const { return m_table != nullptr; }
    Database* database() const { return m_db; }
    short classID() const { return m_classId; }
    const wchar_t* className() const;

    // Rows in id order (or by a column); the filter stays the caller's.
    bool querySequential(FdoFilter* filter = nullptr, const wchar_t* orderBy = nullptr,
                         bool ascending = true);
    // Rows whose geometry envelope meets the box, in id order.
    bool querySequential(const BBox<2, double>& box, FdoFilter* filter = nullptr);
    bool readNext();
    void endQuery();
    bool queryAndRead(std::int64_t id);
    bool queryIsEmpty(FdoFilter* filter = nullptr);
    std::int64_t queryCount(FdoFilter* filter = nullptr);
    // 2D box of the matching geometries; empty when none.
    BBox<2, double> queryExtent(FdoFilter* filter = nullptr);

    std::int64_t getID() const;
    // The new id (never 0) goes to `newId` when given.
    bool insert(std::int64_t* newId = nullptr);
    // Rows changed or removed; -1 when the filter cannot be used. A null filter means all.
    std::int64_t update(FdoFilter* filter);
    std::int64_t update(std::int64_t id);
    std::int64_t remove(FdoFilter* filter = nullptr);
    std::int64_t remove(std::int64_t id);
    // One transaction around many writes (shared by every writer on this thread's
    // connection until the last of them ends its bracket).
    void beginBulk();
    void endBulk();
    // Forgets every value held.
    void clearValues();
    // The record itself, for callers that fill it directly (importers and their mappers);
    // null when the class does not exist. Once it was handed out, every defined value of the
    // record counts as set: `insert` and `update` write each of them.
    fdo::Row* record();

    bool hasProperty(const wchar_t* name) const;
    bool isNull(const wchar_t* name) const;
    void setNull(const wchar_t* name);
    std::wstring getStringValue(const wchar_t* name) const;
    std::int64_t getInt64Value(const wchar_t* name) const;
    int getInt32Value(const wchar_t* name) const;
    double getDoubleValue(const wchar_t* name) const;
    bool getBoolValue(const wchar_t* name) const;
    // An all-unset FdoDateTime when null.
    FdoDateTime getDateTimeValue(const wchar_t* name) const;
    std::vector<unsigned char> getBlobValue(const wchar_t* name) const;

    void setValue(const wchar_t* name, const std::wstring& value);
    void setValue(const wchar_t* name, const wchar_t* value);
    void setValue(const wchar_t* name, std::int64_t value);
    void setValue(const wchar_t* name, int value);
    void setValue(const wchar_t* name, double value);
    void setValue(const wchar_t* name, bool value);
    void setValue(const wchar_t* name, const FdoDateTime& value);
    void setValue(const wchar_t* name, const unsigned char* data, int length);

    // Geometry as FGF (the model's own format) and its 2D envelope.
    std::vector<unsigned char> getGeometry() const;
    void setGeometry(const unsigned char* fgf, int length);
    void setGeometry(const std::vector<unsigned char>& fgf);
    BBox<2, double> getExtentOfGeometry() const;

protected:
    // Called before each insert and update with the values about to be written; a record
    // kind may change them (through the setters) before they go.
    virtual void prepareWrite() {}
    // Null and a log line when the model has no such column.
    fdo::Value* slot(const wchar_t* name);
    const fdo::Value* value(const wchar_t* name) const;

private:
    void attach(Database* db, short classId);
    // A second table over the same connection, for queries beside the accessor's own cursor.
    std::unique_ptr<fdo::TableFdo> spareTable() const;
    // Tells the provider which insert triggers of the class a batch may go without.
    void declareBatchTriggers();

    Database* m_db = nullptr;
    std::shared_ptr<Database> m_keep;
    short m_classId = -1;
    // The accessor's own copy of the class definition and its own reference to the connection:
    // it stays usable (failing cleanly) whatever happens to the pooled database.
    std::unique_ptr<fdo::TableDef> m_def;
    FdoIConnection* m_connection = nullptr;
    bool m_byName = false;
    std::unique_ptr<fdo::TableFdo> m_table;
    std::unique_ptr<fdo::Row> m_values;
    std::vector<bool> m_changed;
    bool m_querying = false;
    bool m_recordShared = false;
};

} // namespace orv
