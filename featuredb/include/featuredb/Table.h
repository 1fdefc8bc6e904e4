#pragma once

#include "featuredb/FeatureDbExport.h"
#include "featuredb/Row.h"
#include "featuredb/TableDef.h"
#include "featuredb/Value.h"
#include "featuredb/ValueView.h"

#include <cstdint>
#include <set>
#include <string>

class FdoFilter;

namespace fdo {

// One feature class of an open database, with one query cursor. Back ends
// implement the pure operations; the statistics work on any of them by
// walking the cursor.
class FEATUREDB_EXPORT Table {
public:
    explicit Table(const TableDef* def) : m_def(def) {}
    Table(const Table& other) = default;
    Table& operator=(const Table& other) = default;
    virtual ~Table();

    virtual bool Insert(const Row& row, std::int64_t* newId, bool autoId) = 0;
    virtual std::int64_t Update(const Row& row, FdoFilter* filter) = 0;
    virtual bool Update(const Row& row, std::int64_t id) = 0;
    virtual std::int64_t Delete(FdoFilter* filter) = 0;
    virtual bool Delete(std::int64_t id) = 0;
    virtual void Query(FdoFilter* filter, const wchar_t* orderBy, bool ascending) = 0;
    virtual const Row* Query(std::int64_t id) = 0;
    // box: minimum x, minimum y, maximum x, maximum y.
    virtual void Query(const double* box, FdoFilter* filter) = 0;
    virtual void Query() = 0;
    // Rows with first <= id < last.
    virtual void QueryRange(std::int64_t first, std::int64_t last) = 0;
    virtual void EndQuery() = 0;
    virtual void BeginWrite();
    virtual void CommitWrite();
    virtual bool IsEmpty(FdoFilter* filter);
    // -1 when no count could be made.
    virtual std::int64_t GetRowCount(FdoFilter* filter, bool scan) = 0;
    virtual void GetExtent(double* box, FdoFilter* filter);
    virtual void GetMinMax(Value& min, Value& max, const wchar_t* column, FdoFilter* filter);
    virtual void GetDistinctValues(std::set<Value>& values, const wchar_t* column, bool withNull,
                                   FdoFilter* filter);
    // Sample variance and mean of the non-null values.
    virtual void GetStats(double& variance, double& mean, const wchar_t* column, FdoFilter* filter);
    virtual void GetMedian(Value& median, const wchar_t* column, FdoFilter* filter);
    // The current row, or null at the end (the cursor is then closed).
    virtual const Row* Next() = 0;
    // Whether the last query could not be opened or its reading broke off with an error: its
    // Next then answered null before the rows were all read, and a caller that treats null as
    // the end of the data would take part of the rows for all of them.
    bool QueryFailed() const { return m_queryFailed; }
    virtual const Row& At() = 0;
    // The value of `column` in the current row as At() gives it, with its text as UTF-8: for
    // a reader that passes the values on (the text and bytes stay valid until the next call
    // or until the cursor moves). A back end may hand out what its data source holds without
    // making a Value of it.
    virtual void View(int column, ValueView& view);
    virtual void SetDesiredFields(const bool* wanted, int count);
    // Column indexes the queries read; null or 0 means all columns.
    virtual void SetDesiredFields(const int* columns, int count) = 0;

    const TableDef* Def() const { return m_def; }

protected:
    friend class Row;
    // Fills one value of the current row.
    virtual void FetchCurrentValue(Value& value, int column) const = 0;
    // `view` of `value`; its text goes into m_viewText.
    void ViewOf(const Value& value, ValueView& view);
    // `view` of the wide `text`, encoded into m_viewText.
    void ViewText(const wchar_t* text, ValueView& view);

    const TableDef* m_def;
    // Cleared by every new query, set by the back end when it fails.
    bool m_queryFailed = false;
    // The UTF-8 form of the text View handed out last, its storage kept from call to call.
    std::string m_viewText;
};

} // namespace fdo
