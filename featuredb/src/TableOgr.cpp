/*
 * Reads and writes a table kept in an OGR layer, using one row object that is filled anew for each
 * feature. SetFilter divides a filter between OGR, which gets its part as text, and a row filter
 * evaluated here; m_mode records the outcome. Queries set the filters and rewind the layer, after
 * which Next reads from it through NextAccepted, or from the list that Sort has gathered. Writes
 * ask Writable first and then pass OGR a feature built from the row. Queries, sorting and counting
 * share the layer's cursor, so starting one of them ends a reading in progress.
 */
#include "featuredb/TableOgr.h"

#include "Diagnostics.h"
#include "OgrFilter.h"
#include "OgrGeometry.h"
#include "RowFilter.h"

#include "featuredb/DateTimeText.h"
#include "featuredb/Utf8.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoDateTime.h"
#include "Fdo/FdoException.h"

#include <cpl_error.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace fdo {

namespace {

// Attribute columns start after the id and the geometry.
constexpr int kFirstField = 2;

// A value as SQLite orders it: nulls, then numbers by value, then texts by code point (the
// order of their UTF-8 bytes), then blobs byte by byte.
struct OgrSortKey {
    // 0 for null, 1 for a number, 2 for text, 3 for a blob. Keys of different rank are ordered by
    // it alone.
    int rank = 0;
    // For rank 1, tells whether the number is in whole or in real.
    bool integer = false;
    std::int64_t whole = 0;
    double real = 0;
    std::wstring text;
    std::vector<unsigned char> bytes;
};

// The key keeps its own copy of text and bytes, because the row it is taken from is overwritten by
// the next feature.
OgrSortKey OgrSortKeyOf(const Value& value) {
    OgrSortKey key;
    // The flag is masked out so that a borrowed value takes the same case as an owned one.
    switch (value.Type() & ~Value::kBorrowed) {
    case Value::kBool:
    case Value::kInt:
        key.rank = 1;
        key.integer = true;
        key.whole = value.AsInt();
        break;
    case Value::kReal:
        key.rank = 1;
        key.real = value.AsReal();
        break;
    case Value::kText: {
        key.rank = 2;
        const wchar_t* text = value.AsString();
        key.text = text ? text : L"";
        break;
    }
    case Value::kBlob: {
        key.rank = 3;
        const unsigned char* bytes = value.AsBlob();
        if (bytes && value.BlobLen() > 0)
            key.bytes.assign(bytes, bytes + value.BlobLen());
        break;
    }
    default:
        // Null and invalid values keep rank 0 and so come first in ascending order.
        break;
    }
    return key;
}

// Negative, zero or positive as a is before, with or after b.
int CompareOgrSortKeys(const OgrSortKey& a, const OgrSortKey& b) {
    if (a.rank != b.rank)
        return a.rank < b.rank ? -1 : 1;
    switch (a.rank) {
    case 1:
        // Two integers are compared as integers, since 9007199254740992 and 9007199254740993 would
        // become the same double.
        if (a.integer && b.integer)
            return a.whole < b.whole ? -1 : a.whole > b.whole ? 1 : 0;
        else {
            const long double x = a.integer ? static_cast<long double>(a.whole) : a.real;
            const long double y = b.integer ? static_cast<long double>(b.whole) : b.real;
            return x < y ? -1 : x > y ? 1 : 0;
        }
    case 2:
        return a.text.compare(b.text);
    case 3:
        // Vectors compare byte by byte, and a blob that is the start of another comes first: 01,
        // then 01 00, then 02.
        return a.bytes < b.bytes ? -1 : b.bytes < a.bytes ? 1 : 0;
    default:
        return 0;
    }
}

} // namespace

// OGR features must be freed by OGR itself, which may use another heap than this module, so plain
// delete will not do.
void TableOgr::FeatureRelease::operator()(OGRFeature* feature) const {
    OGRFeature::DestroyFeature(feature);
}

// The dialect depends on the driver and on the layer's id column name, so it is settled once here
// for the filters to come.
TableOgr::TableOgr(const TableDef* def, OGRLayer* layer, const char* driver)
    : Table(def), m_row(def), m_layer(layer),
      m_dialect(std::make_unique<detail::OgrDialect>(
          detail::OgrDialectOf(driver, layer ? layer->GetFIDColumn() : nullptr))) {}

TableOgr::~TableOgr() = default;

// Afterwards m_eval is set only in InMemory mode. The filter stays in force until the next call,
// and rows sorted under the old one are dropped at once.
void TableOgr::SetFilter(FdoFilter* filter) {
    DropSorted();
    m_eval.reset();
    if (!filter) {
        m_mode = FilterMode::None;
        SetAttributeText(std::string());
        return;
    }
    std::string text;
    std::vector<FdoPtr<FdoFilter>> residual;
    // A row must pass both parts: text is what OGR can check, residual holds the conditions left
    // for this side.
    detail::SplitOgrFilter(filter, *m_def, kFirstField, *m_dialect, text, residual);
    if (!SetAttributeText(text)) {
        // OGR refused the text: the whole filter is evaluated here.
        SetAttributeText(std::string());
        // The parts must be replaced by the whole filter, because the conditions that had gone
        // into the refused text would otherwise be checked nowhere.
        residual.clear();
        residual.push_back(FdoPtr<FdoFilter>(FdoSafeAddRef(filter)));
    }
    if (residual.empty()) {
        m_mode = FilterMode::Text;
        return;
    }
    try {
        // A filter that cannot be set up ends in Refused, which yields no rows, so that rows are
        // not handed out with part of the filter unchecked.
        m_eval = std::make_unique<detail::RowFilter>(residual, m_def);
        m_mode = FilterMode::InMemory;
    } catch (const std::exception& e) {
        m_mode = FilterMode::Refused;
        const std::string what = e.what();
        detail::ReportError((L"OGR table " + std::wstring(m_def->Name()) +
                             L": the filter cannot be evaluated: " + FromUtf8(what.c_str()))
                                .c_str());
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        m_mode = FilterMode::Refused;
        detail::ReportError((L"OGR table " + std::wstring(m_def->Name()) +
                             L": the filter cannot be evaluated: " + e->GetExceptionMessage())
                                .c_str());
    }
}

// Keeps the accepted text so that Rebind can set it on another layer. An empty text clears the
// layer's filter, and after a refusal nothing is remembered.
bool TableOgr::SetAttributeText(const std::string& text) {
    m_attributeText = text;
    if (m_layer->SetAttributeFilter(text.empty() ? nullptr : text.c_str()) == OGRERR_NONE)
        return true;
    m_attributeText.clear();
    return false;
}

// The layer's cursor and both counters must move together. The sorted list is kept, so a sorted
// result can be read again from its first row.
void TableOgr::Restart() {
    m_layer->ResetReading();
    m_position = 0;
    m_sortedAt = 0;
}

void TableOgr::DropSorted() {
    m_sorted = false;
    m_sortedIds.clear();
    m_sortedFeatures.clear();
    m_sortedAt = 0;
}

// Reads every row the current filters let through, so the caller must have set them and rewound
// the layer. Returns false, with nothing read, for an unknown column.
bool TableOgr::Sort(const wchar_t* column, bool ascending) {
    const int index = m_def->IndexOf(column);
    if (index < 0) {
        detail::ReportError((L"OGR table " + std::wstring(m_def->Name()) +
                             L": there is no column " + column + L" to sort by")
                                .c_str());
        return false;
    }
    // Without fetching by id (which a driver without random reads does by reading from the
    // start) the features themselves are kept.
    const bool byId = m_layer->TestCapability(OLCRandomRead) != 0;
    // The feature member is an index into features and has a meaning only when they are kept.
    // Sorting thus moves small entries and not the features.
    struct Entry {
        OgrSortKey key;
        std::int64_t id;
        std::size_t feature;
    };
    std::vector<Entry> entries;
    std::vector<std::unique_ptr<OGRFeature, FeatureRelease>> features;
    while (OGRFeature* read = NextAccepted()) {
        std::unique_ptr<OGRFeature, FeatureRelease> feature(read);
        // The size before the push is the index this feature will get. When fetching by id works,
        // the feature is freed at the end of the pass.
        entries.push_back({OgrSortKeyOf(m_row[index]), static_cast<std::int64_t>(feature->GetFID()),
                           features.size()});
        if (!byId)
            features.push_back(std::move(feature));
    }
    std::sort(entries.begin(), entries.end(), [ascending](const Entry& a, const Entry& b) {
        const int order = CompareOgrSortKeys(a.key, b.key);
        if (order != 0)
            return ascending ? order < 0 : order > 0;
        // Equal keys fall back to the id, rising in both directions, which makes the order
        // repeatable: ids 7 and 3 with the same key come as 3, 7 even when descending.
        return a.id < b.id;
    });
    // Set even when no row was found, so that Next reports the end and does not turn to the layer.
    m_sorted = true;
    for (Entry& entry : entries) {
        m_sortedIds.push_back(entry.id);
        if (!byId)
            m_sortedFeatures.push_back(std::move(features[entry.feature]));
    }
    m_sortedAt = 0;
    return true;
}

bool TableOgr::Writable() {
    // A table without a hook counts as writable. The writes ask before they touch m_layer, so a
    // layer exchanged through Rebind during this call is the one they then use.
    return !m_makeWritable || m_makeWritable();
}

void TableOgr::Rebind(OGRLayer* layer) {
    // The same filters and reading position on the layer of the source opened anew.
    OGRGeometry* box = m_layer->GetSpatialFilter();
    // The filter geometry belongs to the old layer, so it is copied before the switch. The new
    // layer makes its own copy in turn, and this one is freed on return.
    std::unique_ptr<OGRGeometry> spatial(box ? box->clone() : nullptr);
    // Both positions are saved first because Restart sets them to zero.
    const GIntBig position = m_position;
    const std::size_t sortedAt = m_sortedAt;
    m_layer = layer;
    if (!SetAttributeText(m_attributeText))
        m_layer->SetAttributeFilter(nullptr);
    m_layer->SetSpatialFilter(spatial.get());
    Restart();
    m_sortedAt = sortedAt;
    // The number of features read is also the zero-based index of the next one: after three, index
    // 3 is the fourth. If the layer cannot go there, reading starts over and m_position stays 0.
    if (position > 0 && m_layer->SetNextByIndex(position) == OGRERR_NONE)
        m_position = position;
}

// Judges the row as FillRow left it, so that must run first. A fault during evaluation turns the
// whole query to Refused, and the caller has to look at m_mode to tell this from a row that did
// not match.
bool TableOgr::Accepts() {
    if (m_mode != FilterMode::InMemory)
        return true;
    try {
        return m_eval->Accepts(m_row);
    } catch (const std::exception& e) {
        m_mode = FilterMode::Refused;
        m_eval.reset();
        detail::ReportError((L"OGR table " + std::wstring(m_def->Name()) +
                             L": the filter cannot be evaluated: " + FromUtf8(e.what()))
                                .c_str());
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        m_mode = FilterMode::Refused;
        m_eval.reset();
        detail::ReportError((L"OGR table " + std::wstring(m_def->Name()) +
                             L": the filter cannot be evaluated: " + e->GetExceptionMessage())
                                .c_str());
    }
    return false;
}

// Column 0 is the feature id, column 1 the geometry, and column i from 2 on is OGR field i - 2.
// BuildFeature uses the same layout in the other direction.
void TableOgr::FillRow(OGRFeature* feature) {
    m_row[0].Reset(static_cast<std::int64_t>(feature->GetFID()));

    Value& geomValue = m_row[1];
    // Null to begin with, so a missing geometry or one that fails to convert leaves null and not
    // the shape of the feature before.
    geomValue.Reset();
    if (OGRGeometry* geometry = feature->GetGeometryRef()) {
        const size_t size = geometry->WkbSize();
        // The buffer only grows and may be larger than this geometry, which is why size, not the
        // buffer's length, is passed on.
        if (m_wkb.size() < size)
            m_wkb.resize(size);
        int length = -1;
        if (size > 0 &&
            geometry->exportToWkb(wkbNDR, m_wkb.data(), wkbVariantOldOgc) == OGRERR_NONE)
            length = detail::WkbToFgf(m_wkb.data(), size, m_fgf);
        if (length >= 0)
            geomValue.Reset(m_fgf.data(), length, false);
    }

    const int columns = m_def->ColumnCount();
    for (int i = kFirstField; i < columns; ++i) {
        const int field = i - kFirstField;
        Value& value = m_row[i];
        // A field never set and a field set to null both become null in the row.
        if (!feature->IsFieldSetAndNotNull(field)) {
            value.Reset();
            continue;
        }
        switch ((*m_def)[i].Type()) {
        case ColumnDef::DateTime: {
            int year = 0, month = 0, day = 0, hour = 0, minute = 0, tz = 0;
            float second = 0;
            wchar_t text[64];
            // The zone is fetched but not applied: the row gets the date and time as the field
            // states them.
            if (feature->GetFieldAsDateTime(field, &year, &month, &day, &hour, &minute, &second,
                                            &tz) &&
                DateTimeToText(FdoDateTime(static_cast<FdoInt16>(year), static_cast<FdoInt8>(month),
                                           static_cast<FdoInt8>(day), static_cast<FdoInt8>(hour),
                                           static_cast<FdoInt8>(minute), second),
                               text))
                value.Reset(text, true);
            else
                value.Reset();
            break;
        }
        case ColumnDef::Double:
            value.Reset(feature->GetFieldAsDouble(field));
            break;
        case ColumnDef::Int32:
        case ColumnDef::Int64:
            value.Reset(static_cast<std::int64_t>(feature->GetFieldAsInteger64(field)));
            break;
        case ColumnDef::String: {
            // Decoded into the column's buffer, which only grows: no allocation per row once
            // the longest text has been seen. A UTF-8 byte gives at most one character.
            const char* utf8 = feature->GetFieldAsString(field);
            const size_t bytes = std::strlen(utf8);
            if (m_texts.size() < static_cast<size_t>(columns))
                m_texts.resize(static_cast<size_t>(columns));
            // Each column has its own buffer, so several texts of one row can be in use at once.
            std::vector<wchar_t>& text = m_texts[static_cast<size_t>(i)];
            if (text.size() < bytes + 1)
                text.resize(bytes + 1);
            // The buffer form takes its size as an int, with room for the terminator: 3 bytes need
            // 4 characters. A longer text, or one this form rejects, goes through the allocating
            // form.
            if (bytes + 1 <= static_cast<size_t>(std::numeric_limits<int>::max()) &&
                FromUtf8(utf8, text.data(), static_cast<int>(bytes + 1)) >= 0)
                value.Reset(text.data(), false);
            else
                value.Reset(FromUtf8(utf8).c_str(), true);
            break;
        }
        case ColumnDef::BLOB: {
            int length = 0;
            const GByte* bytes = feature->GetFieldAsBinary(field, &length);
            // The bytes belong to the feature, which the callers destroy soon after, so the value
            // must not depend on them.
            value.Reset(bytes, length, true);
            break;
        }
        default:
            break;
        }
    }
}

// The caller owns the result and must destroy it; null means OGR could not create one. With
// clearNulls a null in the row is written as null, otherwise the field stays unset. Invalid values
// are left out in both cases.
OGRFeature* TableOgr::BuildFeature(const Row& row, bool clearNulls) {
    OGRFeature* feature = OGRFeature::CreateFeature(m_layer->GetLayerDefn());
    if (!feature)
        return nullptr;
    feature->SetFID(static_cast<GIntBig>(row.Get(0).AsInt()));

    const Value& geomValue = row.Get(1);
    const int geomType = geomValue.Type() & ~Value::kBorrowed;
    if (geomType == Value::kBlob && feature->GetGeomFieldCount() > 0) {
        // The WKB size comes from the geometry itself: an empty multi-geometry
        // is longer as WKB than as FGF.
        const int length = detail::FgfToWkb(geomValue.AsBlob(), geomValue.BlobLen(), m_wkb);
        // On success the feature takes over the geometry; on failure it is deleted here, where a
        // null pointer does no harm.
        OGRGeometry* geometry = nullptr;
        if (length > 0 && OGRGeometryFactory::createFromWkb(m_wkb.data(), m_layer->GetSpatialRef(),
                                                            &geometry, static_cast<size_t>(length),
                                                            wkbVariantOldOgc) == OGRERR_NONE)
            feature->SetGeometryDirectly(geometry);
        else
            delete geometry;
    }

    // The row may come from another definition with fewer or more columns. Values are matched by
    // position, while the types are those of this table.
    const int columns = std::min(m_def->ColumnCount(), row.Def()->ColumnCount());
    for (int i = kFirstField; i < columns; ++i) {
        const int field = i - kFirstField;
        if (field >= feature->GetFieldCount())
            break;
        const Value& value = row.Get(i);
        if (!value.IsValid() || value.IsNull()) {
            if (clearNulls && value.IsNull())
                feature->SetFieldNull(field);
            continue;
        }
        switch ((*m_def)[i].Type()) {
        case ColumnDef::DateTime: {
            FdoDateTime dt;
            const wchar_t* text = value.AsString();
            if (text && TextToDateTime(text, dt))
                feature->SetField(field, std::max<int>(dt.year, 0), std::max<int>(dt.month, 0),
                                  std::max<int>(dt.day, 0), std::max<int>(dt.hour, 0),
                                  std::max<int>(dt.minute, 0),
                                  static_cast<float>(std::trunc(dt.seconds)), 0);
            break;
        }
        case ColumnDef::Double:
            feature->SetField(field, value.AsReal());
            break;
        case ColumnDef::Int32:
        case ColumnDef::Int64:
            feature->SetField(field, static_cast<GIntBig>(value.AsInt()));
            break;
        case ColumnDef::String: {
            const wchar_t* text = value.AsString();
            feature->SetField(field, ToUtf8(text ? text : L"").c_str());
            break;
        }
        case ColumnDef::BLOB:
            if (value.AsBlob())
                feature->SetField(field, value.BlobLen(), value.AsBlob());
            break;
        default:
            break;
        }
    }
    return feature;
}

// Gives the new id through newId, or 0 on failure.
bool TableOgr::Insert(const Row& row, std::int64_t* newId, bool autoId) {
    if (newId)
        *newId = 0;
    if (!Writable())
        return false;
    OGRFeature* feature = BuildFeature(row, false);
    bool ok = false;
    if (feature) {
        // Without an id the driver assigns one; otherwise the row's own id, set by BuildFeature,
        // is kept.
        if (autoId)
            feature->SetFID(OGRNullFID);
        ok = m_layer->CreateFeature(feature) == OGRERR_NONE;
    }
    if (newId) {
        // CreateFeature stores the assigned id in the feature, so it must be read before the
        // feature is destroyed.
        const GIntBig fid = feature ? feature->GetFID() : OGRNullFID;
        *newId = ok && fid != OGRNullFID ? static_cast<std::int64_t>(fid) : 0;
    }
    OGRFeature::DestroyFeature(feature);
    return ok;
}

// OGR rewrites one feature, found by the id in the row, so a filter is accepted only when it names
// that same id. Returns 1, or -1 on refusal or failure.
std::int64_t TableOgr::Update(const Row& row, FdoFilter* filter) {
    if (filter && !detail::IsIdFilter(filter, *m_def, row.Get(0).AsInt())) {
        detail::ReportError(
            (L"OGR table " + std::wstring(m_def->Name()) +
             L": only the feature named by the row's id can be rewritten, not a filter")
                .c_str());
        return -1;
    }
    if (!Writable())
        return -1;
    // Nulls are written here, since a rewritten feature must be able to lose a value it had.
    OGRFeature* feature = BuildFeature(row, true);
    if (!feature)
        return -1;
    const bool ok = m_layer->SetFeature(feature) == OGRERR_NONE;
    OGRFeature::DestroyFeature(feature);
    return ok ? 1 : -1;
}

bool TableOgr::Update(const Row&, std::int64_t) {
    return false;
}

std::int64_t TableOgr::Delete(FdoFilter*) {
    detail::ReportError(
        (L"OGR table " + std::wstring(m_def->Name()) + L": deleting by filter is not supported")
            .c_str());
    return 0;
}

bool TableOgr::Delete(std::int64_t id) {
    if (!Writable())
        return false;
    return m_layer->DeleteFeature(static_cast<GIntBig>(id)) == OGRERR_NONE;
}

void TableOgr::Query(FdoFilter* filter, const wchar_t* orderBy, bool ascending) {
    SetFilter(filter);
    // Cleared before sorting, because Sort already reads the layer and a read error found there
    // must remain visible.
    m_queryFailed = false;
    Restart();
    // Sorting comes after the filter is set and the layer rewound, as it consumes the rows from
    // the start.
    if (orderBy && *orderBy && !Sort(orderBy, ascending)) {
        // As a database refuses to order by a column it does not have: no rows.
        m_eval.reset();
        // In this mode NextAccepted returns nothing, so the caller gets no rows in place of
        // unsorted ones.
        m_mode = FilterMode::Refused;
        m_queryFailed = true;
    }
}

// Fetches by id directly, leaving the filters and mode as they are. An unknown id gives null
// without setting m_queryFailed.
const Row* TableOgr::Query(std::int64_t id) {
    m_queryFailed = false;
    OGRFeature* feature = m_layer->GetFeature(static_cast<GIntBig>(id));
    if (!feature)
        return nullptr;
    FillRow(feature);
    OGRFeature::DestroyFeature(feature);
    return &m_row;
}

void TableOgr::Query(const double* box, FdoFilter* filter) {
    SetFilter(filter);
    m_queryFailed = false;
    // Works together with the attribute filter: a feature must pass both. Unlike the list of
    // sorted rows, the box is not dropped by EndQuery.
    m_layer->SetSpatialFilterRect(box[0], box[1], box[2], box[3]);
    Restart();
}

void TableOgr::Query() {
    SetFilter(nullptr);
    m_queryFailed = false;
    m_layer->SetSpatialFilter(nullptr);
    Restart();
}

void TableOgr::QueryRange(std::int64_t, std::int64_t) {
    detail::ReportError(
        (L"OGR table " + std::wstring(m_def->Name()) + L": id ranges are not supported").c_str());
    m_eval.reset();
    m_mode = FilterMode::Refused;
    m_queryFailed = true;
}

// Drops the sorted list and rewinds, but leaves the filters in place.
void TableOgr::EndQuery() {
    DropSorted();
    Restart();
}

// Installs the filter as a query would and leaves it installed, so rows must be queried anew after
// counting.
std::int64_t TableOgr::GetRowCount(FdoFilter* filter, bool scan) {
    SetFilter(filter);
    switch (m_mode) {
    case FilterMode::Refused:
        return -1;
    case FilterMode::InMemory: {
        // OGR cannot count what it does not filter: count row by row.
        std::int64_t count = 0;
        Restart();
        while (Next())
            ++count;
        // The evaluation can fail halfway; the rows counted so far are then no answer.
        if (m_mode == FilterMode::Refused)
            return -1;
        Restart();
        return count;
    }
    default:
        // Without scan the driver need not count at any cost and may answer -1.
        return static_cast<std::int64_t>(m_layer->GetFeatureCount(scan ? TRUE : FALSE));
    }
}

void TableOgr::GetExtent(double* box, FdoFilter* filter) {
    if (filter) {
        Table::GetExtent(box, filter);
        return;
    }
    OGREnvelope envelope;
    envelope.MinX = envelope.MinY = envelope.MaxX = envelope.MaxY = 0;
    // TRUE lets OGR read the whole layer if it has no stored extent. On failure the box is all
    // zeros, whereas TableFdo starts from an inverted one.
    if (m_layer->GetExtent(&envelope, TRUE) != OGRERR_NONE)
        envelope.MinX = envelope.MinY = envelope.MaxX = envelope.MaxY = 0;
    box[0] = envelope.MinX;
    box[1] = envelope.MinY;
    box[2] = envelope.MaxX;
    box[3] = envelope.MaxY;
}

const Row* TableOgr::Next() {
    if (m_sorted) {
        while (m_sortedAt < m_sortedIds.size()) {
            // The index moves on before the fetch, so a row whose feature is gone is passed over
            // and not tried again.
            const std::size_t at = m_sortedAt++;
            if (!m_sortedFeatures.empty()) {
                FillRow(m_sortedFeatures[at].get());
                return &m_row;
            }
            // A feature deleted since the rows were read is no longer there.
            std::unique_ptr<OGRFeature, FeatureRelease> feature(
                m_layer->GetFeature(static_cast<GIntBig>(m_sortedIds[at])));
            if (feature) {
                FillRow(feature.get());
                return &m_row;
            }
        }
        return nullptr;
    }
    OGRFeature* feature = NextAccepted();
    if (!feature)
        return nullptr;
    // The feature can go because texts and geometry were put into the table's buffers. The next
    // row overwrites them, so the returned row holds only until then.
    OGRFeature::DestroyFeature(feature);
    return &m_row;
}

// Returns a feature the caller must free, with m_row already filled from it. Null means the end or
// a failure, and m_queryFailed tells which.
OGRFeature* TableOgr::NextAccepted() {
    if (m_mode == FilterMode::Refused) {
        m_queryFailed = true;
        return nullptr;
    }
    for (;;) {
        // A source that cannot be read to its end (a .shp cut short) still hands out its
        // records, with their shapes missing, and ends as if it had no more; only the errors
        // the reading itself raised tell the two apart. Errors of whatever the caller does
        // between rows are not the read's.
        CPLErrorReset();
        OGRFeature* feature = m_layer->GetNextFeature();
        // The feature is still handed on, so the caller can get rows and learn afterwards that the
        // reading was not complete.
        if (CPLGetLastErrorType() >= CE_Failure)
            m_queryFailed = true;
        if (!feature)
            return nullptr;
        // Counts rejected features too, since Rebind needs the position in the layer and not the
        // number of rows given out.
        ++m_position;
        FillRow(feature);
        if (Accepts())
            return feature;
        OGRFeature::DestroyFeature(feature);
        // Without this test a filter that failed on one row would read on through the layer.
        if (m_mode == FilterMode::Refused) {
            m_queryFailed = true;
            return nullptr;
        }
    }
}

const Row& TableOgr::At() {
    return m_row;
}

// The wish is ignored: FillRow fills all columns for each feature.
void TableOgr::SetDesiredFields(const int*, int) {}

void TableOgr::FetchCurrentValue(Value& value, int) const {
    value.Reset();
    throw std::logic_error("not implemented yet");
}

} // namespace fdo
