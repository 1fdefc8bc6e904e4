#pragma once

#include "featuredb/ExprEval.h"
#include "featuredb/FeatureDbExport.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class OGRFeature;
class OGRLayer;

namespace fdo {

namespace detail {
class RowFilter;
struct OgrDialect;
} // namespace detail

// One OGR layer as a table. Column 0 is the feature id, column 1 the
// geometry (FGF in rows, WKB towards OGR), then the attribute fields.
//
// The parts of a filter (operands of its top-level ANDs) reach OGR as
// attribute-filter text when they are plain comparisons, IN and NULL tests
// joined by AND, OR and NOT, over the id and attribute fields and literal
// numbers or texts of the same kind, and the driver's dialect takes them
// (OGR's database drivers hand that text to their server; nothing goes to
// MySQL). The other parts (LIKE, functions, spatial conditions, texts holding
// a backslash, ...) are evaluated here on each row, or the filter is refused
// (no rows, and a diagnostic) when they cannot be evaluated.
class FEATUREDB_EXPORT TableOgr : public Table {
public:
    // `driver` is GDAL's short name of the layer's driver; it decides which
    // conditions go to OGR.
    TableOgr(const TableDef* def, OGRLayer* layer, const char* driver = nullptr);
    ~TableOgr() override;
    TableOgr(const TableOgr&) = delete;
    TableOgr& operator=(const TableOgr&) = delete;

    bool Insert(const Row& row, std::int64_t* newId, bool autoId) override;
    // Rewrites the feature named by the row's id. A filter other than that
    // id (as "<id column> = <id>") is not supported: -1.
    std::int64_t Update(const Row& row, FdoFilter* filter) override;
    bool Update(const Row& row, std::int64_t id) override;
    std::int64_t Delete(FdoFilter* filter) override;
    bool Delete(std::int64_t id) override;
    // A box set earlier stays in force. OGR's layers cannot sort: an ordered query reads the
    // matching rows first and hands them out sorted as SQLite sorts (nulls first going up,
    // numbers before texts before blobs, texts by code point), rows of equal values by id.
    void Query(FdoFilter* filter, const wchar_t* orderBy, bool ascending) override;
    const Row* Query(std::int64_t id) override;
    void Query(const double* box, FdoFilter* filter) override;
    void Query() override;
    void QueryRange(std::int64_t first, std::int64_t last) override;
    void EndQuery() override;
    std::int64_t GetRowCount(FdoFilter* filter, bool scan) override;
    void GetExtent(double* box, FdoFilter* filter) override;
    const Row* Next() override;
    const Row& At() override;
    using Table::SetDesiredFields;
    void SetDesiredFields(const int* columns, int count) override;

    // The layer read now; it changes when the source is opened again for a
    // first write.
    OGRLayer* Layer() const { return m_layer; }

protected:
    void FetchCurrentValue(Value& value, int column) const override;

private:
    friend class DatabaseOgr;
    enum class FilterMode { None, Text, InMemory, Refused };

    // The attribute filter as set on the layer; false (and none set) when
    // OGR refuses the text.
    bool SetAttributeText(const std::string& text);
    // Restarts reading from the first feature.
    void Restart();
    // Asks the source to be opened for writing (once); false when it cannot be.
    bool Writable();
    // Moves to the same layer of the source opened anew, with the filters
    // and the reading position of the old one.
    void Rebind(OGRLayer* layer);

    // Sets the layer's attribute filter, or prepares the in-memory one.
    void SetFilter(FdoFilter* filter);
    // False when an in-memory filter rejects the current row (or fails).
    bool Accepts();
    void FillRow(OGRFeature* feature);
    // The next feature the filters accept, read in the layer's order and filled into the row;
    // null at the end. The caller owns it.
    OGRFeature* NextAccepted();
    // Reads the matching rows in the order of the column; false when it names no column.
    bool Sort(const wchar_t* column, bool ascending);
    void DropSorted();
    // Null when OGR cannot make a feature; `clearNulls` writes null values as
    // null fields instead of leaving them unset.
    OGRFeature* BuildFeature(const Row& row, bool clearNulls);

    Row m_row;
    std::vector<unsigned char> m_fgf;
    std::vector<unsigned char> m_wkb;
    // The current feature's texts, one buffer per column, which the row borrows as it
    // borrows the geometry.
    std::vector<std::vector<wchar_t>> m_texts;
    OGRLayer* m_layer;
    FilterMode m_mode = FilterMode::None;
    std::unique_ptr<detail::OgrDialect> m_dialect;
    std::unique_ptr<detail::RowFilter> m_eval;
    std::string m_attributeText;
    std::int64_t m_position = 0; // features read since reading restarted
    // An ordered query: the ids of its rows in order, with the features themselves when the
    // layer cannot fetch a feature by its id, and the next to hand out.
    struct FeatureRelease {
        void operator()(OGRFeature* feature) const;
    };
    bool m_sorted = false;
    std::vector<std::int64_t> m_sortedIds;
    std::vector<std::unique_ptr<OGRFeature, FeatureRelease>> m_sortedFeatures;
    std::size_t m_sortedAt = 0;
    std::function<bool()> m_makeWritable;
};

} // namespace fdo
