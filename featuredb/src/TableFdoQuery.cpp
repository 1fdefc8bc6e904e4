/*
 * Runs the queries of an FDO table and gives out their rows and values. The select command is made
 * once and reused: InitSelect resets it, Execute or the ordered Query opens a reader on it, and
 * Next steps that reader and closes it after the last row. Values leave the current row either
 * through ConvertValue, which uses the reader's typed getters, or through View, which describes a
 * cell in place and falls back to the base class. Both rely on the column map of SetDesiredFields,
 * so the map must be set before a query and left alone while its rows are read.
 */
#include "featuredb/TableFdo.h"

#include "TableFdoPrivate.h"
#include "featuredb/DateTimeText.h"

#include "Fdo/Fdo.h"
#include "Fdo/FdoCaught.h"
#include "Fdo/FdoIConnection.h"
#include "Fdo/FdoIDirectRead.h"

#include "svutf8/Utf8Engine.h"

#include <cstring>
#include <string>

namespace fdo {

using table_fdo_detail::Report;

namespace {

// Stored text as the conversion to wide text and back gives it (decoded by the engine's rules,
// cut at the first NUL, encoded again): the text itself, up to a NUL, when it is valid UTF-8,
// as stored text nearly always is; else its new encoding in `out`. `length` receives the
// bytes of the result, which is terminated after them.
const char* RoundTripUtf8(const char* text, std::size_t size, std::string& out, int& length) {
    // The first pass only looks. It stops at the end, at a NUL or at the first malformed sequence,
    // and plain ASCII skips the decoder.
    const char* const end = text + size;
    const char* p = text;
    while (p < end) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte == 0)
            break;
        if (byte < 0x80) {
            ++p;
            continue;
        }
        const char* next = p;
        // Decoding moves a copy of the pointer, so p still marks the start of the sequence if it
        // proves malformed.
        const char32_t c = svutf8::NextUtf8(next, end);
        // The engine answers U+FFFD for malformed bytes as well as for the character itself.
        if (c == svutf8::kReplacement && (next - p != 3 || std::memcmp(p, "\xEF\xBF\xBD", 3) != 0))
            break;
        p = next;
    }
    // The end is tested first because p must not be read there. The result then points into the
    // caller's text and nothing is copied.
    if (p == end || *p == 0) {
        length = static_cast<int>(p - text);
        return text;
    }
    // The valid start is kept as it is and only the rest is decoded and encoded again. A
    // replacement character takes three bytes, so the result can be longer than the stored text.
    out.assign(text, p);
    char bytes[4];
    while (p < end) {
        const char32_t c = svutf8::NextUtf8(p, end);
        if (c == 0)
            break;
        out.append(bytes, static_cast<std::size_t>(svutf8::Encode(c, bytes)));
    }
    length = static_cast<int>(out.size());
    return out.c_str();
}

// The target is a place in a byte buffer with no promise of alignment, hence memcpy and not a
// store through a double pointer.
void PutDouble(FdoByte* out, double v) {
    std::memcpy(out, &v, sizeof v);
}

void PutInt(FdoByte* out, FdoInt32 v) {
    std::memcpy(out, &v, sizeof v);
}

// Closed polygon of the box as FGF (little-endian, XY).
FdoByteArray* BoxPolygon(const double* box) {
    // Four 4-byte integers and five points of two doubles: 16 + 5 * 16 = 96 bytes. The header says
    // polygon, XY, one ring, five points. A box of 0, 0, 10, 5 gives the ring (0,0), (10,0),
    // (10,5), (0,5), (0,0).
    FdoByte bytes[96];
    PutInt(bytes, 3);
    PutInt(bytes + 4, 0);
    PutInt(bytes + 8, 1);
    PutInt(bytes + 12, 5);
    const double points[10] = {box[0], box[1], box[2], box[1], box[2],
                               box[3], box[0], box[3], box[0], box[1]};
    for (int i = 0; i < 10; ++i)
        PutDouble(bytes + 16 + 8 * i, points[i]);
    return FdoByteArray::Create(bytes, 96);
}

// Returns a new reference that the caller must release; the operands' own references are dropped
// on return.
FdoFilter* IdCompare(const wchar_t* column, FdoComparisonOperations operation, std::int64_t id) {
    FdoPtr<FdoIdentifier> left = FdoIdentifier::Create(column);
    FdoPtr<FdoInt64Value> right = FdoInt64Value::Create(static_cast<FdoInt64>(id));
    return FdoComparisonCondition::Create(left, operation, right);
}

} // namespace

// Brings the command to a known state before each query: no open reader, no filter, no ordering,
// and the column list that fits the current map. It throws on provider errors, so callers run it
// inside their try.
void TableFdo::InitSelect() {
    EndQuery();
    m_queryFailed = false;
    // The command is created on first use only. The extended kind, which can order rows, is taken
    // if the connection lists it.
    if (!m_select) {
        bool extended = false;
        FdoPtr<FdoICommandCapabilities> capabilities = m_connection->GetCommandCapabilities();
        if (capabilities) {
            FdoInt32 size = 0;
            const FdoInt32* commands = capabilities->GetCommands(size);
            for (FdoInt32 i = 0; commands && i < size; ++i)
                if (commands[i] == FdoCommandType_ExtendedSelect)
                    extended = true;
        }
        m_select = extended ? FdoCreateCommandAs<FdoIExtendedSelect>(m_connection,
                                                                     FdoCommandType_ExtendedSelect)
                            : FdoCreateCommandAs<FdoISelect>(m_connection, FdoCommandType_Select);
        // Records which kind m_select is; the casts to FdoIExtendedSelect here and in Query are
        // valid only when this is true.
        m_extended = extended;
        m_select->SetFeatureClassName(QualifiedName().c_str());
    }
    FdoPtr<FdoIdentifierCollection> names = m_select->GetPropertyNames();
    const int count = m_def->ColumnCount();
    if (!m_map.empty()) {
        // Names only the wanted columns, in table order. SetDesiredFields numbers them in the same
        // order, and the two must stay in step or values land in the wrong columns.
        names->Clear();
        for (int i = 0; i < count; ++i)
            if (m_map[static_cast<size_t>(i)] >= 0) {
                FdoPtr<FdoIdentifier> name = FdoIdentifier::Create((*m_def)[i].Name());
                names->Add(name);
            }
    } else if (m_byName) {
        // With values read by name the positions do not matter, so the list of names is left
        // empty.
        names->Clear();
    } else if (names->GetCount() != count) {
        // Reader positions then equal column indexes.
        names->Clear();
        for (int i = 0; i < count; ++i) {
            FdoPtr<FdoIdentifier> name = FdoIdentifier::Create((*m_def)[i].Name());
            names->Add(name);
        }
    }
    if (m_extended) {
        // An ordering belongs to one query only.
        FdoPtr<FdoIdentifierCollection> ordering = m_select->GetOrdering();
        // Without this, a query with no ordering would still come back in the order asked for by
        // the one before.
        ordering->Clear();
        static_cast<FdoIExtendedSelect*>(m_select)->ClearOrderingOptions();
    }
    m_select->SetFilter(static_cast<FdoFilter*>(nullptr));
    m_row.Invalidate();
}

// Shared end of the unordered queries; a null filter selects all rows. Exceptions stop here:
// callers see m_queryFailed, and Next returns null because there is no reader.
void TableFdo::Execute(FdoFilter* filter) {
    try {
        InitSelect();
        m_select->SetFilter(filter);
        // Execute returns a new reference, which SetReader takes over; EndQuery releases it.
        SetReader(m_select->Execute());
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        Report(e);
        FDO_SAFE_RELEASE(m_reader);
        // This pointer is another face of the reader just released and must not outlive it.
        m_directRead = nullptr;
        m_queryFailed = true;
    }
}

void TableFdo::Query() {
    Execute(nullptr);
}

// Ordering needs the extended select. On a connection without it orderBy is passed over and the
// rows come in the provider's own order.
void TableFdo::Query(FdoFilter* filter, const wchar_t* orderBy, bool ascending) {
    try {
        InitSelect();
        m_select->SetFilter(filter);
        if (orderBy && *orderBy && m_extended) {
            FdoPtr<FdoIdentifierCollection> ordering = m_select->GetOrdering();
            FdoPtr<FdoIdentifier> name = FdoIdentifier::Create(orderBy);
            ordering->Add(name);
            // The option is attached by column name, so it must use the same name that was just
            // added to the ordering list.
            static_cast<FdoIExtendedSelect*>(m_select)->SetOrderingOption(
                orderBy, ascending ? FdoOrderingOption_Ascending : FdoOrderingOption_Descending);
        }
        SetReader(m_select->Execute());
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        Report(e);
        FDO_SAFE_RELEASE(m_reader);
        m_directRead = nullptr;
        m_queryFailed = true;
    }
}

// The range is half open: 10 and 20 select the ids 10 to 19, so adjoining ranges share no row, and
// equal bounds select none.
void TableFdo::QueryRange(std::int64_t first, std::int64_t last) {
    if (!m_def->HasID()) {
        detail::ReportError(L"table has no identity column");
        EndQuery();
        m_queryFailed = true;
        return;
    }
    // This try is for building the conditions. Execute handles the errors of the query itself and
    // does not throw them on.
    try {
        FdoPtr<FdoFilter> low =
            IdCompare(m_def->ID().Name(), FdoComparisonOperations_GreaterThanOrEqualTo, first);
        FdoPtr<FdoFilter> high =
            IdCompare(m_def->ID().Name(), FdoComparisonOperations_LessThan, last);
        FdoPtr<FdoFilter> range =
            FdoBinaryLogicalOperator::Create(low, FdoBinaryLogicalOperations_And, high);
        Execute(range);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        Report(e);
        EndQuery();
        m_queryFailed = true;
    }
}

// The box is min x, min y, max x, max y. Only envelopes are compared, so a diagonal line can be
// returned although the line itself misses the box.
void TableFdo::Query(const double* box, FdoFilter* filter) {
    if (!m_def->HasGeom()) {
        detail::ReportError(L"table has no geometry column");
        EndQuery();
        m_queryFailed = true;
        return;
    }
    try {
        FdoPtr<FdoByteArray> polygon = BoxPolygon(box);
        FdoPtr<FdoGeometryValue> geometry = FdoGeometryValue::Create(polygon);
        FdoPtr<FdoFilter> spatial = FdoSpatialCondition::Create(
            m_def->Geom().Name(), FdoSpatialOperations_EnvelopeIntersects, geometry);
        // Without a second filter, combined and spatial point to the same object. The added
        // reference is needed because both pointers release it.
        FdoPtr<FdoFilter> combined =
            filter
                ? FdoBinaryLogicalOperator::Create(spatial, FdoBinaryLogicalOperations_And, filter)
                : spatial.AddRefPtr();
        Execute(combined);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        Report(e);
        EndQuery();
        m_queryFailed = true;
    }
}

// The reader stays open after the row is returned, since its values may still have to be read. It
// is closed by the next query, by EndQuery, or by a further Next that finds no row.
const Row* TableFdo::Query(std::int64_t id) {
    EndQuery();
    FdoFilter* filter = GetIdFilter(id);
    if (!filter) {
        m_queryFailed = true;
        return nullptr;
    }
    Execute(filter);
    return Next();
}

const Row* TableFdo::Next() {
    try {
        if (m_reader && m_reader->ReadNext()) {
            // The row object is reused, so the values of the row before must be dropped before new
            // ones are read.
            m_row.Invalidate();
            if (!m_map.empty()) {
                // With a map the wanted values are converted at once, and the others stay invalid.
                // With no map nothing is converted at this point.
                Value* values = m_row.ValPtr();
                for (int i = 0; i < m_def->ColumnCount(); ++i)
                    if (m_map[static_cast<size_t>(i)] >= 0)
                        ConvertValue(values[i], i);
            }
            return &m_row;
        }
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        Report(e);
        EndQuery();
        m_row.Invalidate();
        m_queryFailed = true;
        return nullptr;
    }
    // The end of the rows closes the query by itself. Further calls find no reader and return null
    // again, with m_queryFailed left as it was.
    EndQuery();
    m_row.Invalidate();
    return nullptr;
}

void TableFdo::SetReader(FdoIFeatureReader* reader) {
    m_reader = reader;
    // Null when the reader does not offer direct reading; View then always takes the base class's
    // way. No reference is added, so m_reader alone keeps the object alive.
    m_directRead = dynamic_cast<FdoIDirectRead*>(reader);
}

// May be called at any time, also with no query open. A failing Close is reported, but the reader
// is released all the same.
void TableFdo::EndQuery() {
    m_directRead = nullptr;
    if (!m_reader)
        return;
    try {
        m_reader->Close();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        Report(e);
    }
    FDO_SAFE_RELEASE(m_reader);
}

// Takes effect with the next select. A null or empty list means all columns; indexes outside the
// table are ignored and a repeated one counts once.
void TableFdo::SetDesiredFields(const int* columns, int count) {
    if (!columns || count <= 0) {
        m_map.clear();
        return;
    }
    m_map.assign(static_cast<size_t>(m_def->ColumnCount()), -1);
    for (int k = 0; k < count; ++k)
        if (columns[k] >= 0 && columns[k] < m_def->ColumnCount())
            m_map[static_cast<size_t>(columns[k])] = 0;
    // The select names the columns in table order, whatever the order of the list: a value's
    // position in the reader is its column's rank among the wanted ones.
    int position = 0;
    // For five columns and the list 3, 1 the marks are -1, 0, -1, 0, -1, and this loop makes them
    // -1, 0, -1, 1, -1: column 1 is read at position 0 and column 3 at position 1.
    for (int& mapped : m_map)
        if (mapped >= 0)
            mapped = position++;
}

// Invalid and null differ: Invalidate marks a value that was not or could not be read, while Reset
// without arguments stores a database null.
void TableFdo::ConvertValue(Value& value, int column) const {
    if (!m_reader || column < 0 || column >= m_def->ColumnCount()) {
        value.Invalidate();
        return;
    }
    const int mapped = m_map.empty() ? column : m_map[static_cast<size_t>(column)];
    if (mapped < 0) {
        // Not read by this query.
        value.Invalidate();
        return;
    }
    const ColumnDef& def = (*m_def)[column];
    const wchar_t* name = def.Name();
    const FdoInt32 index = mapped;
    try {
        // Null is asked for first, so the typed getters below run only for a cell that holds a
        // value.
        if (m_byName ? m_reader->IsNull(name) : m_reader->IsNull(index)) {
            value.Reset();
            return;
        }
        switch (def.Type()) {
        case ColumnDef::Boolean:
            value.Reset(m_byName ? m_reader->GetBoolean(name) : m_reader->GetBoolean(index));
            break;
        case ColumnDef::Byte:
            value.Reset(
                static_cast<int>(m_byName ? m_reader->GetByte(name) : m_reader->GetByte(index)));
            break;
        case ColumnDef::DateTime: {
            const FdoDateTime dateTime =
                m_byName ? m_reader->GetDateTime(name) : m_reader->GetDateTime(index);
            // This buffer ends with the block, unlike the string the reader gives in the String
            // case, which is why the flags of the two Reset calls differ.
            wchar_t text[64];
            if (DateTimeToText(dateTime, text))
                value.Reset(text, true);
            else
                value.Reset();
            break;
        }
        case ColumnDef::Decimal:
        // A decimal is read as a double, so digits beyond a double's precision are not kept.
        case ColumnDef::Double:
            value.Reset(m_byName ? m_reader->GetDouble(name) : m_reader->GetDouble(index));
            break;
        case ColumnDef::Int16:
            value.Reset(static_cast<std::int64_t>(m_byName ? m_reader->GetInt16(name)
                                                           : m_reader->GetInt16(index)));
            break;
        case ColumnDef::Int32:
            value.Reset(static_cast<std::int64_t>(m_byName ? m_reader->GetInt32(name)
                                                           : m_reader->GetInt32(index)));
            break;
        case ColumnDef::Int64:
            value.Reset(static_cast<std::int64_t>(m_byName ? m_reader->GetInt64(name)
                                                           : m_reader->GetInt64(index)));
            break;
        case ColumnDef::Single:
            value.Reset(static_cast<double>(m_byName ? m_reader->GetSingle(name)
                                                     : m_reader->GetSingle(index)));
            break;
        case ColumnDef::String:
            value.Reset(m_byName ? m_reader->GetString(name) : m_reader->GetString(index), false);
            break;
        case ColumnDef::BLOB:
        case ColumnDef::CLOB: {
            FdoPtr<FdoLOBValue> lob = m_byName ? m_reader->GetLOB(name) : m_reader->GetLOB(index);
            // The byte array is released at the end of this block, so the value must not go on
            // pointing into it.
            FdoPtr<FdoByteArray> bytes = lob ? lob->GetData() : nullptr;
            if (bytes)
                value.Reset(bytes->GetData(), bytes->GetCount(), true);
            else
                value.Reset();
            break;
        }
        case ColumnDef::Geometry: {
            FdoInt32 count = 0;
            const FdoByte* bytes = m_byName ? m_reader->GetGeometry(name, &count)
                                            : m_reader->GetGeometry(index, &count);
            value.Reset(bytes, count, false);
            break;
        }
        default:
            value.Invalidate();
            break;
        }
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        Report(e);
        // The fault concerns this cell only: the reader stays open and m_queryFailed is not set,
        // so the other columns and rows can still be read.
        value.Invalidate();
    }
}

// Gives the cell without building a Value. What it yields has to agree with ConvertValue, so a
// cell whose stored kind does not fit the column type leaves the switch and is read through
// Table::View.
void TableFdo::View(int column, ValueView& view) {
    // By position only: a reader read by name and a narrowed select number their values
    // otherwise than the columns.
    if (!m_directRead || m_byName || !m_map.empty() || column < 0 ||
        column >= m_def->ColumnCount()) {
        Table::View(column, view);
        return;
    }
    FdoDirectValue cell;
    try {
        m_directRead->GetDirectValue(column, cell);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        // Read as At() reads it, which reports the fault.
        Table::View(column, view);
        return;
    }
    // Clears what the view held for another cell, since the cases below set only the fields their
    // type needs.
    view = ValueView();
    if (cell.kind == FdoDirectValue::Null) {
        view.type = Value::kNull;
        return;
    }
    // The kinds each column type takes unchanged, with the conversions of the reader's typed
    // getters as ConvertValue calls them; any other pairing goes the way of At().
    const bool integer = cell.kind == FdoDirectValue::Integer;
    const bool real = cell.kind == FdoDirectValue::Double;
    const bool bytes = cell.kind == FdoDirectValue::Bytes;
    switch ((*m_def)[column].Type()) {
    case ColumnDef::Boolean:
        if (!integer)
            break;
        view.type = Value::kBool;
        view.b = cell.integer != 0;
        return;
    case ColumnDef::Byte:
    case ColumnDef::Int16:
    case ColumnDef::Int32:
    case ColumnDef::Int64: {
        if (!integer)
            break;
        view.type = Value::kInt;
        const int type = (*m_def)[column].Type();
        // Narrowed to the column's width as the typed getters would: 300 in a Byte column becomes
        // 300 - 256 = 44, and 70000 in an Int16 column becomes 70000 - 65536 = 4464.
        view.i = type == ColumnDef::Byte    ? static_cast<FdoByte>(cell.integer)
                 : type == ColumnDef::Int16 ? static_cast<FdoInt16>(cell.integer)
                 : type == ColumnDef::Int32 ? static_cast<FdoInt32>(cell.integer)
                                            : cell.integer;
        return;
    }
    case ColumnDef::Decimal:
    case ColumnDef::Double:
        if (!integer && !real)
            break;
        view.type = Value::kReal;
        view.d = real ? cell.real : static_cast<double>(cell.integer);
        return;
    case ColumnDef::Single:
        if (!integer && !real)
            break;
        view.type = Value::kReal;
        // Goes through float to lose the same digits as GetSingle: a stored 0.1 is seen as about
        // 0.10000000149, not as the double 0.1.
        view.d = static_cast<float>(real ? cell.real : static_cast<double>(cell.integer));
        return;
    case ColumnDef::String:
        if (cell.kind != FdoDirectValue::Text)
            break;
        view.type = Value::kText;
        // The view points into the cell's data or, for text that had to be encoded again, into
        // m_viewText. That buffer is shared by all columns, so the next such text overwrites it.
        view.text =
            RoundTripUtf8(cell.data, static_cast<std::size_t>(cell.size), m_viewText, view.length);
        return;
    case ColumnDef::DateTime: {
        // Stored as text: read as ConvertValue reads it, through the reader's parse and this
        // library's text form, without a Value; a text that is no date-time goes the way of
        // At(), which reports it.
        if (cell.kind != FdoDirectValue::Text)
            break;
        FdoDateTime dateTime;
        try {
            dateTime = m_reader->GetDateTime(column);
        } catch (FdoException* e) {
            const FdoCaught caught(e);
            // Leaves the switch, not just the handler, and so reaches the fallback at the end.
            break;
        }
        wchar_t text[64];
        if (!DateTimeToText(dateTime, text)) {
            view.type = Value::kNull;
            return;
        }
        ViewText(text, view);
        return;
    }
    case ColumnDef::BLOB:
    case ColumnDef::CLOB:
        // An empty object reaches a Value as no bytes at all (null).
        if (!bytes || cell.size <= 0)
            break;
        view.type = Value::kBlob;
        view.bytes = reinterpret_cast<const unsigned char*>(cell.data);
        view.length = cell.size;
        return;
    case ColumnDef::Geometry:
        if (!bytes)
            break;
        view.type = Value::kBlob;
        view.bytes = reinterpret_cast<const unsigned char*>(cell.data);
        view.length = cell.size;
        return;
    default:
        break;
    }
    Table::View(column, view);
}

} // namespace fdo
