/*
 * Turns JSON arrays of column values into table rows and hands each complete row to a callback or
 * applies it to a database table. ParseDiffLine chooses deletion or insertion from the line's
 * sign, tries the quick reader, and falls back on the general parser. Both drive the same event
 * methods, whose meaning depends on the stack in m_states: file, row, geometry or ignored nesting.
 * Values go straight into a row object that is reused, at m_column, and CompleteRow delivers it
 * only if nothing spoiled it and the count matches the table.
 */
#include "svversions/JsonFeatureReader.h"

#include "svversions/JsonParser.h"

#include "PlainJson.h"

#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "featuredb/Database.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace orv {

namespace {
// What the innermost open bracket or brace is. kIgnored marks nesting that has no place where it
// stands; values inside it are dropped until it closes.
enum State { kFile = 0, kRow = 1, kGeometry = 8, kGeometryArray = 9, kIgnored = -1 };

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Even-length hexadecimal text as bytes; false when the text is not that.
bool DecodeHex(const char* text, std::size_t length, std::vector<unsigned char>& out) {
    // "0AFF" becomes the bytes 10 and 255, and empty text gives no bytes and true. After a false
    // result out may hold the pairs read before the bad one.
    if (length % 2)
        return false;
    out.clear();
    out.reserve(length / 2);
    for (std::size_t i = 0; i < length; i += 2) {
        int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return true;
}
} // namespace

// Without newDef, one row object serves both signs of a diff. A callback takes precedence over the
// database: the table is looked up only when there is none, and with neither, rows are checked but
// go nowhere.
JsonFeatureReader::JsonFeatureReader(const fdo::TableDef* def, IDiffFeatureCallback* callback,
                                     fdo::Database* db, const fdo::TableDef* newDef)
    : m_oldRow(std::make_unique<fdo::Row>(def)), m_row(nullptr), m_callback(callback) {
    if (newDef)
        m_newRow = std::make_unique<fdo::Row>(newDef);
    m_row = m_oldRow.get();
    if (!callback && db && def)
        m_table = (*db)[def->Name()];
}

// Defined where Row and PlainJson are complete types, as deleting them through unique_ptr
// requires.
JsonFeatureReader::~JsonFeatureReader() = default;

// Mode 1 deletes rows when they go to a table, any other mode inserts them. The setting holds
// until a signed diff line replaces it in ParseDiffLine.
void JsonFeatureReader::SetCommandMode(int mode, bool insertFlag) {
    m_mode = mode;
    m_insertFlag = insertFlag;
}

// The mode, the region and the count of rejected rows are not part of one line's parse and stay.
void JsonFeatureReader::ResetState() {
    m_states.clear();
    m_column = 0;
    m_rowBad = false;
    m_geom.Reset();
}

// Null means the row has more elements than the table has columns. Callers still advance after a
// null, and the row is refused at its end.
fdo::Value* JsonFeatureReader::Current() {
    const fdo::TableDef* def = m_row->Def();
    if (!def || m_column >= def->ColumnCount()) {
        m_rowBad = true; // more elements than columns
        return nullptr;
    }
    return &(*m_row)[m_column];
}

void JsonFeatureReader::ParseDiffLine(const char* line) {
    if (!line || !*line)
        return;
    const char* bracket = line;
    // Old rows are read with the old table definition and new rows with the new one, since the
    // columns may differ between versions. A line without a sign keeps the mode and row of the one
    // before.
    for (; *bracket && *bracket != '['; ++bracket) {
        if (*bracket == '-') {
            m_mode = 1;
            m_row = m_oldRow.get();
            m_insertFlag = false;
        } else if (*bracket == '+') {
            m_mode = 0;
            m_row = m_newRow ? m_newRow.get() : m_oldRow.get();
            m_insertFlag = false;
        }
    }
    // The file's own opening bracket, "+[", and a comma on a line of its own, "+,", carry no row.
    if (!*bracket || !bracket[1])
        return;
    // A false result has delivered nothing, because the row is completed only after the whole line
    // was accepted, so the general parser can read the same line from its start.
    if (ReadPlainRow(bracket))
        return;
    // Whatever an earlier line left half parsed is gone: every line starts afresh.
    ResetState();
    // The line's own bracket must open a row, so the file level that would surround it is opened
    // by hand and closed again below.
    BeginArray();
    if (ParseJsonString(bracket, this) != 0) {
        ResetState();
        return;
    }
    EndArray();
    ResetState();
}

// Expects p at the opening bracket. Anything it does not recognise returns false instead of
// rejecting the row, which leaves the decision to the general parser.
bool JsonFeatureReader::ReadPlainRow(const char* p) {
    ResetState();
    BeginArray(); // the file level, as for a line the parser reads
    BeginArray(); // the row
    p = PlainJson::SkipBlanks(p + 1);
    if (*p != ']') {
        for (;;) {
            switch (*p) {
            case 'n':
                // The comparison stops at the first mismatch, so a line that ends in the middle of
                // a word is not read past its terminator.
                if (p[1] != 'u' || p[2] != 'l' || p[3] != 'l')
                    return false;
                p += 4;
                ProcessNull();
                break;
            case 't':
                if (p[1] != 'r' || p[2] != 'u' || p[3] != 'e')
                    return false;
                p += 4;
                ProcessBool(true);
                break;
            case 'f':
                if (p[1] != 'a' || p[2] != 'l' || p[3] != 's' || p[4] != 'e')
                    return false;
                p += 5;
                ProcessBool(false);
                break;
            case '"': {
                const char* text = nullptr;
                std::size_t length = 0;
                if (!PlainJson::ReadText(p, text, length))
                    return false;
                ProcessString(text, length);
                break;
            }
            case '{':
            case '[': {
                // A geometry (or a nested array, which spoils the row) through the events.
                if (!m_plain)
                    m_plain = std::make_unique<PlainJson>();
                // The end of the nested value must be found before any of its events is delivered.
                const char* end = m_plain->ScanValue(p);
                if (!end)
                    return false;
                m_plain->Deliver(this);
                p = end;
                break;
            }
            default: {
                PlainJson::Number number;
                if (!PlainJson::ReadNumber(p, number))
                    return false;
                if (number.real)
                    ProcessFloat(number.value);
                else
                    ProcessInteger(number.integer);
                break;
            }
            }
            p = PlainJson::SkipBlanks(p);
            if (*p == ',') {
                // Back to the switch, which has no case for a closing bracket: a comma calls for
                // another value.
                p = PlainJson::SkipBlanks(p + 1);
                continue;
            }
            if (*p == ']')
                break;
            return false;
        }
    }
    // Only a line that ends with the row completes it: the parser reports anything after it.
    if (*PlainJson::SkipBlanks(p + 1) != '\0')
        return false;
    // The first call closes the row and runs CompleteRow, the second closes the file level.
    EndArray();
    EndArray();
    ResetState();
    return true;
}

// The first bracket opens the file and the second a row; deeper ones are coordinates inside a
// geometry. The region is cleared at the file level, which ParseDiffLine opens anew for each line,
// so there it is that of the row's first geometry.
void JsonFeatureReader::BeginArray() {
    if (m_states.empty()) {
        m_states.push_back(kFile);
        m_region.SetEmpty();
        m_regionSet = false;
        return;
    }
    switch (m_states.back()) {
    case kFile:
        m_states.push_back(kRow);
        m_column = 0;
        m_rowBad = false;
        break;
    case kGeometry:
    case kGeometryArray:
        m_states.push_back(kGeometryArray);
        m_geom.BeginArray();
        break;
    default:
        // An array where a value belongs (inside a row): the row cannot be read.
        m_rowBad = true;
        // Pushed so that the matching end pops this level and not the row.
        m_states.push_back(kIgnored);
        break;
    }
}

void JsonFeatureReader::EndArray() {
    if (m_states.empty())
        return;
    const int popped = m_states.back();
    m_states.pop_back();
    if (popped == kRow) {
        CompleteRow();
        m_column = 0;
    } else if (popped == kGeometryArray) {
        m_geom.EndArray();
    } else if (popped == kIgnored && !m_states.empty() && m_states.back() == kRow) {
        // The nested array as a whole takes one column: [1,[2,3],4] counts three elements, and the
        // row is refused for the array, not for its length.
        Advance();
    }
}

void JsonFeatureReader::CompleteRow() {
    const fdo::TableDef* def = m_row->Def();
    // The row object still holds the previous row's values in columns not written this time, so a
    // short row must not be delivered.
    if (m_rowBad || !def || m_column != def->ColumnCount()) {
        ++m_rejected;
        std::fprintf(stderr, "Row of %s skipped: %d elements for %d columns%s\n",
                     def ? W2A_SLOW(def->Name()).c_str() : "", m_column,
                     def ? def->ColumnCount() : 0, m_rowBad ? " or an unreadable value" : "");
        ORV_LOG_ERROR("Row of " << (def ? W2A_SLOW(def->Name()) : std::string())
                                << " skipped: it does not match the table's columns");
        return;
    }
    if (m_callback) {
        // The callback sees the reused row object, whose values the next row overwrites.
        m_callback->OnFeature(m_mode, *m_row);
    } else if (m_table) {
        // A deletion needs nothing but the row's id, though the whole row had to be readable to
        // get here.
        if (m_mode == 1)
            m_table->Delete(m_row->ID());
        else
            m_table->Insert(*m_row, nullptr, m_insertFlag);
    }
}

void JsonFeatureReader::BeginObject() {
    // An object is accepted only as a direct element of a row, where it is a geometry.
    if (m_states.empty() || m_states.back() != kRow) {
        m_rowBad = true;
        m_states.push_back(kIgnored);
        return;
    }
    m_states.push_back(kGeometry);
    m_geom.BeginObject();
}

void JsonFeatureReader::EndObject() {
    if (m_states.empty())
        return;
    const int popped = m_states.back();
    m_states.pop_back();
    // An ignored object takes no column here: when it lies inside a geometry, the geometry's own
    // end advances.
    if (popped != kGeometry)
        return;
    m_geom.EndObject();
    fdo::Value* value = Current();
    if (value) {
        const fdo::TableDef* def = m_row->Def();
        // An object in a column of another type, or one that makes no valid geometry, spoils the
        // row.
        if ((*def)[m_column].Type() != fdo::ColumnDef::Geometry || !m_geom.Valid()) {
            m_rowBad = true;
        } else {
            if (!m_regionSet) {
                m_region = ComputeFgfBounds(m_geom.Fgf(), m_geom.FgfLength());
                m_regionSet = true;
            }
            value->Reset(m_geom.Fgf(), m_geom.FgfLength(), true);
        }
    }
    // Advances for a refused value too, so that the element count reported by CompleteRow stays
    // true.
    Advance();
}

void JsonFeatureReader::ProcessInteger(std::int64_t v) {
    if (m_states.empty())
        return;
    // In a row the number is a column's value, in a geometry's array a coordinate; elsewhere it is
    // dropped. Coordinates without a fraction arrive here, the others in ProcessFloat.
    if (m_states.back() == kRow) {
        if (fdo::Value* value = Current())
            value->Reset(v);
        Advance();
    } else if (m_states.back() == kGeometryArray) {
        m_geom.ProcessInteger(v);
    }
}

void JsonFeatureReader::ProcessFloat(double v) {
    if (m_states.empty())
        return;
    if (m_states.back() == kRow) {
        if (fdo::Value* value = Current())
            value->Reset(v);
        Advance();
    } else if (m_states.back() == kGeometryArray) {
        m_geom.ProcessFloat(v);
    }
}

void JsonFeatureReader::ProcessNull() {
    if (!m_states.empty() && m_states.back() == kRow) {
        if (fdo::Value* value = Current())
            value->Reset();
        Advance();
    }
}

void JsonFeatureReader::ProcessBool(bool v) {
    if (!m_states.empty() && m_states.back() == kRow) {
        if (fdo::Value* value = Current())
            value->Reset(v);
        Advance();
    }
}

// The column's type decides how the text is read: hexadecimal bytes for BLOB and geometry columns,
// characters otherwise. Text in a geometry column that is not hexadecimal spoils the row.
void JsonFeatureReader::ProcessString(const char* text, std::size_t length) {
    if (m_states.empty())
        return;
    // Strings directly inside a geometry object, such as the "Point" of its type, belong to the
    // geometry and take no column.
    if (m_states.back() == kGeometry) {
        m_geom.ProcessString(text, length);
        return;
    }
    if (m_states.back() != kRow)
        return;
    if (fdo::Value* value = Current()) {
        const int type = (*m_row->Def())[m_column].Type();
        std::vector<unsigned char> bytes;
        if (!text) {
            value->Reset();
        } else if ((type == fdo::ColumnDef::BLOB || type == fdo::ColumnDef::Geometry) &&
                   DecodeHex(text, length, bytes)) {
            // Geometry columns hold hexadecimal FGF for kinds without a text form.
            if (type == fdo::ColumnDef::Geometry && !bytes.empty() && !m_regionSet) {
                try {
                    m_region = ComputeFgfBounds(bytes.data(), static_cast<int>(bytes.size()));
                    // Set only once the bounds are known: the call above may throw, and the region
                    // then still counts as missing.
                    m_regionSet = true;
                } catch (FdoException* e) {
                    const FdoCaught caught(e);
                    // Bytes that are no geometry: the row is refused.
                    m_rowBad = true;
                }
            }
            value->Reset(bytes.data(), static_cast<int>(bytes.size()), true);
        } else if (type == fdo::ColumnDef::Geometry) {
            m_rowBad = true;
        } else if (length < static_cast<std::size_t>(INT32_MAX)) {
            // Decoded up to the first NUL, as the whole conversion does, into a buffer kept
            // from row to row (a unit per byte at most, and the terminator).
            m_wide.resize(length + 1);
            // The conversion takes int sizes; the length test above leaves room for the
            // terminator, as length + 1 is at most INT32_MAX.
            A2W_FAST(&m_wide[0], static_cast<int>(length + 1), text, static_cast<int>(length));
            value->Reset(m_wide.c_str(), true);
        } else {
            value->Reset(A2W_SLOW(std::string(text, length)).c_str(), true);
        }
    }
    Advance();
}

void JsonFeatureReader::ProcessKey(const char* text, std::size_t length) {
    if (!m_states.empty() && m_states.back() == kGeometry)
        m_geom.ProcessKey(text, length);
}

} // namespace orv
