#include "svversions/DbDiffUpdater.h"

#include "RowUpdateQueue.h"

#include "svversions/DbJournal.h"
#include "svversions/JsonFeatureReader.h"

#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"

#include "svdata/Journal.h"

#include "featuredb/Database.h"
#include "featuredb/DatabaseDef.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoCondition.h"
#include "Fdo/FdoDataValue.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoIdentifier.h"
#include "Fdo/FdoPtr.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

namespace orv {

namespace {

using Span = std::pair<const char*, std::size_t>;

// Characters SplitRow stops at outside strings.
struct SplitMarks {
    bool outside[256] = {};
    SplitMarks() {
        for (unsigned char c : {'\0', '"', '[', ']', '{', '}', ',', '/'})
            outside[c] = true;
    }
};
const SplitMarks kMarks;

// Where the element of a row's array that starts at `p` ends: at the comma after it, or at the
// bracket closing the array; null when the text is not what SplitRow takes.
const char* ElementEnd(const char* p) {
    int depth = 0; // within the element
    for (;; ++p) {
        while (!kMarks.outside[static_cast<unsigned char>(*p)])
            ++p;
        switch (*p) {
        case '\0':
        case '/': // a comment, which may hide a comma: the row reader judges the text
            return nullptr;
        case '"':
            for (++p;; ++p) {
                // Texts (a geometry's hex digits above all) are most of a row: the library's
                // search runs through them many bytes at a time.
                p += std::strcspn(p, "\"\\");
                if (*p == '"')
                    break;
                if (!*p || !p[1])
                    return nullptr;
                ++p; // the escaped character
            }
            break;
        case '[':
        case '{':
            ++depth;
            break;
        case ']':
        case '}':
            if (depth == 0)
                return *p == ']' ? p : nullptr;
            --depth;
            break;
        default: // ','
            if (depth == 0)
                return p;
            break;
        }
    }
}

// Whether only blanks follow the bracket closing a row's array at `close`.
bool NothingAfter(const char* close) {
    for (const char* p = close + 1; *p; ++p)
        if (!std::isspace(static_cast<unsigned char>(*p)))
            return false;
    return true;
}

// The top-level elements of a row's text "[a,b,...]", blanks around them included; false
// when the text is not one array and nothing after it.
bool SplitRow(const char* text, std::vector<Span>& spans) {
    spans.clear();
    if (*text != '[')
        return false;
    for (const char* start = text + 1;;) {
        const char* end = ElementEnd(start);
        if (!end)
            return false;
        spans.emplace_back(start, static_cast<std::size_t>(end - start));
        if (*end == ']')
            return NothingAfter(end);
        start = end + 1;
    }
}

// A JSON integer as the row reader takes it, blanks around it allowed.
bool IntegerText(const Span& span, std::int64_t& value) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    const char* first = span.first;
    const char* last = span.first + span.second;
    while (first < last && blank(*first))
        ++first;
    while (last > first && blank(last[-1]))
        --last;
    const bool negative = first < last && *first == '-';
    const char* digits = first + (negative ? 1 : 0);
    if (last <= digits || last - digits > 18)
        return false;
    std::int64_t v = 0;
    for (const char* p = digits; p < last; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        v = v * 10 + (*p - '0');
    }
    value = negative ? -v : v;
    return true;
}

// A diff line ("-[...]" or "+[...]") of a table split into its columns, and its id in column
// `idColumn`: false when the line is not one row of the table's columns with an integer id.
bool SplitRowWithId(const char* line, const fdo::TableDef& def, int idColumn,
                    std::vector<Span>& spans, std::int64_t& id) {
    return idColumn >= 0 && SplitRow(line + 1, spans) &&
           static_cast<int>(spans.size()) == def.ColumnCount() &&
           IntegerText(spans[static_cast<std::size_t>(idColumn)], id);
}

// The integer id in column `idColumn` of a diff line, read without going past that column.
bool LineId(const char* line, int idColumn, std::int64_t& id) {
    const char* text = line + 1;
    if (idColumn < 0 || *text != '[')
        return false;
    const char* start = text + 1;
    for (int column = 0;; ++column) {
        const char* end = ElementEnd(start);
        if (!end)
            return false;
        if (column == idColumn)
            return IntegerText(Span(start, static_cast<std::size_t>(end - start)), id);
        if (*end == ']')
            return false;
        start = end + 1;
    }
}

// The columns of a diff line ("+[...]") taken from those of a kept row when the two texts differ
// within one column: only that column is read, the columns before it lie where the kept ones
// do, and those after it as far from its end. The kept row's columns start at `kept` (their
// extents in `columns`, `count` of them, from `base` on). False when the texts differ
// otherwise, or the line is not what SplitRow takes; the caller then splits the line itself.
bool SplitAsKept(const char* line, const char* kept, std::size_t base,
                 const std::pair<std::size_t, std::size_t>* columns, std::size_t count,
                 std::vector<Span>& spans) {
    const char* row = line + 2; // the first column's start, as `kept` is
    const std::size_t keptLength = columns[count - 1].first + columns[count - 1].second - base;
    // The kept text holds no NUL (SplitRow stops at one): the line's end ends the prefix.
    std::size_t same = 0;
    while (same < keptLength && row[same] == kept[same])
        ++same;
    std::size_t changed = 0;
    while (columns[changed].first - base + columns[changed].second < same)
        ++changed;
    // Every column starts where SplitRow's scan is outside any string and element.
    const std::size_t start = columns[changed].first - base;
    const char* end = ElementEnd(row + start);
    if (!end)
        return false;
    spans.clear();
    for (std::size_t i = 0; i < changed; ++i)
        spans.emplace_back(row + (columns[i].first - base), columns[i].second);
    spans.emplace_back(row + start, static_cast<std::size_t>(end - (row + start)));
    if (changed + 1 == count)
        return *end == ']' && NothingAfter(end);
    if (*end != ',')
        return false;
    // From the comma after the changed column to the last column's end the texts must be the
    // same: read from the same point, they split alike.
    const std::size_t keptEnd = columns[changed].first - base + columns[changed].second;
    const std::size_t tail = keptLength - keptEnd;
    const std::size_t rowEnd = static_cast<std::size_t>(end - row);
    if (std::strlen(end) < tail + 1 || std::memcmp(end, kept + keptEnd, tail) != 0)
        return false;
    const char* close = end + tail;
    if (*close != ']' || !NothingAfter(close))
        return false;
    for (std::size_t i = changed + 1; i < count; ++i)
        spans.emplace_back(row + rowEnd + (columns[i].first - base - keptEnd), columns[i].second);
    return true;
}

} // namespace

DbDiffCallbackBase::DbDiffCallbackBase(fdo::Database* db, DiffStat* stat, bool keepJournal,
                                       const fdo::DatabaseDef* foreignSchema)
    : m_db(db), m_foreignSchema(foreignSchema), m_stat(stat), m_keepJournal(keepJournal) {}

DbDiffCallbackBase::~DbDiffCallbackBase() {
    // The rows still queued are written (those found missing are dropped: the derived
    // updater has read them, or the diff broke off).
    WaitForUpdates();
    // A diff that broke off inside a table still ends that table's write.
    if (m_table) {
        FlushDeletes();
        m_table->CommitWrite();
    }
    RestoreTriggers();
}

void DbDiffCallbackBase::DeleteRow(std::int64_t id) {
    m_deletes.push_back(id);
    if (m_known)
        m_pending.insert(id);
    // A known difference removes a whole bucket's changed rows before it adds them back:
    // they wait, so that each can be updated in place.
    const std::size_t batch = m_known ? 8192 : 500;
    if (m_deletes.size() >= batch) {
        // Rows updated in place meanwhile need no deletion: the batch is made when the rows
        // still waiting fill half of it (a flush would also forget the rows kept as text,
        // which would then come back by delete and insert).
        DropTakenDeletions();
        if (m_deletes.size() >= batch / 2)
            FlushDeletes();
    }
}

void DbDiffCallbackBase::DropTakenDeletions() {
    if (m_taken.empty())
        return;
    std::vector<std::int64_t> left;
    for (std::int64_t id : m_deletes)
        if (!m_taken.count(id))
            left.push_back(id);
    m_deletes.swap(left);
    m_taken.clear();
}

namespace {
// Where a kept row's text lies in the kept buffer: from its first column's start to its last
// column's end.
std::pair<std::size_t, std::size_t>
KeptExtent(const std::vector<std::pair<std::size_t, std::size_t>>& columns, std::size_t first,
           std::size_t count) {
    const auto& last = columns[first + count - 1];
    return {columns[first].first, last.first + last.second};
}
} // namespace

void DbDiffCallbackBase::ForgetKept(std::int64_t id) {
    const auto found = m_removedText.find(id);
    if (found == m_removedText.end())
        return;
    const auto extent = KeptExtent(m_keptColumns, found->second,
                                   static_cast<std::size_t>(m_tableDef->ColumnCount()));
    m_keptLive -= extent.second - extent.first;
    m_removedText.erase(found);
    // Every kept row came back (a bucket's hunk ended): the buffers start again.
    if (m_removedText.empty()) {
        m_keptText.clear();
        m_keptColumns.clear();
        m_keptLive = 0;
        return;
    }
    // Rows removed for good stay until the batch of deletions is made: the text of the rows
    // that came back meanwhile is let go once it is most of the buffer, so that the buffer
    // holds about what is still kept rather than every row the table's diff removed.
    constexpr std::size_t kCompactFrom = 64u << 10;
    if (m_keptText.size() >= kCompactFrom && m_keptLive * 4 < m_keptText.size())
        CompactKept();
}

void DbDiffCallbackBase::CompactKept() {
    const std::size_t count = static_cast<std::size_t>(m_tableDef->ColumnCount());
    std::string text;
    text.reserve(m_keptLive);
    std::vector<std::pair<std::size_t, std::size_t>> columns;
    columns.reserve(m_removedText.size() * count);
    for (auto& kept : m_removedText) {
        const std::size_t first = kept.second;
        const auto extent = KeptExtent(m_keptColumns, first, count);
        const std::size_t base = text.size();
        kept.second = columns.size();
        for (std::size_t i = 0; i < count; ++i) {
            const auto& column = m_keptColumns[first + i];
            columns.emplace_back(base + column.first - extent.first, column.second);
        }
        text.append(m_keptText, extent.first, extent.second - extent.first);
    }
    m_keptText.swap(text);
    m_keptColumns.swap(columns);
}

bool DbDiffCallbackBase::TakeDeletion(std::int64_t id) {
    if (!m_pending.erase(id))
        return false;
    m_taken.insert(id);
    return true;
}

void DbDiffCallbackBase::RestoreTriggers() {
    if (!m_triggersOff)
        return;
    m_triggersOff = false;
    try {
        DbJournal::RestoreTriggers(m_db, m_restoreTriggers);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        ORV_LOG_ERROR(
            "Cannot put back the change triggers: " << W2A_SLOW(e->GetExceptionMessage()));
        m_failed = true;
    }
    m_restoreTriggers.clear();
}

fdo::Row* DbDiffCallbackBase::QueueUpdate(const fdo::TableDef* def, std::int64_t id) {
    if (!m_known || !m_keptLine || !m_table)
        return nullptr;
    if (!m_updates) {
        // The writing thread has the table only between two waits, and the current table
        // changes only after one (EndTable).
        m_updates =
            std::make_unique<RowUpdateQueue>([this](const fdo::Row& row, std::int64_t rowId) {
                return m_table->Update(row, rowId);
            });
    }
    return &m_updates->Add(def, id, m_keptLine);
}

void DbDiffCallbackBase::WaitForUpdates() {
    if (!m_updates)
        return;
    for (std::string& line : m_updates->Settle())
        m_missedLines.push_back(std::move(line));
}

void DbDiffCallbackBase::ReadMissedRows() {
    WaitForUpdates();
    // Not there after all: the row is added from its whole text, as when its update ran at
    // once and found nothing.
    while (!m_missedLines.empty()) {
        std::vector<std::string> lines;
        lines.swap(m_missedLines);
        for (const std::string& line : lines)
            if (m_reader)
                m_reader->ParseDiffLine(line.c_str());
    }
}

void DbDiffCallbackBase::FlushDeletes() {
    WaitForUpdates();
    DropTakenDeletions();
    m_pending.clear();
    m_removed.clear();
    m_removedText.clear();
    m_keptText.clear();
    m_keptColumns.clear();
    m_keptLive = 0;
    if (m_deletes.empty() || !m_table)
        return;
    const fdo::TableDef* def = m_table->Def();
    // One command for the batch; ids of a type the filter cannot name go one by one.
    FdoPtr<FdoValueExpressionCollection> values = FdoValueExpressionCollection::Create();
    const fdo::ColumnDef::DataType type = def->HasID() ? def->ID().Type() : fdo::ColumnDef::String;
    for (std::int64_t id : m_deletes) {
        FdoPtr<FdoValueExpression> value;
        if (type == fdo::ColumnDef::Int64)
            value = FdoInt64Value::Create(id);
        else if (type == fdo::ColumnDef::Int32)
            value = FdoInt32Value::Create(static_cast<FdoInt32>(id));
        if (!value)
            break;
        values->Add(value);
    }
    if (values->GetCount() == static_cast<FdoInt32>(m_deletes.size())) {
        FdoPtr<FdoIdentifier> column = FdoIdentifier::Create(def->ID().Name());
        FdoPtr<FdoInCondition> filter = FdoInCondition::Create(column, values);
        m_table->Delete(filter);
    } else {
        for (std::int64_t id : m_deletes)
            m_table->Delete(id);
    }
    m_deletes.clear();
}

void DbDiffCallbackBase::BeginTable(const wchar_t* table) {
    if (m_table)
        EndTable();
    m_tableDef = nullptr;
    m_table = nullptr;
    m_reader.reset();
    m_conversionRow.reset();
    if (!m_db || !m_db->Def() || !table)
        return;
    const fdo::TableDef* dbDef = (*m_db->Def())[table];
    fdo::Table* dbTable = (*m_db)[table];
    if (!dbDef || !dbTable)
        return;
    // A table that the other schema lacks (the database gained it since) holds no rows in
    // that version: its lines are read in the database's layout, so that the rows the
    // database holds of it go when the diff removes them.
    const fdo::TableDef* foreignDef = m_foreignSchema ? (*m_foreignSchema)[table] : nullptr;
    const fdo::TableDef* removedDef = m_removedSchema ? (*m_removedSchema)[table] : nullptr;
    if (!removedDef)
        removedDef = dbDef;
    m_tableDef = foreignDef ? foreignDef : dbDef;
    m_table = dbTable;
    if (foreignDef)
        m_conversionRow = std::make_unique<fdo::Row>(dbDef);
    const fdo::TableDef* addedDef = foreignDef ? foreignDef : (m_removedSchema ? dbDef : nullptr);
    m_reader = std::make_unique<JsonFeatureReader>(removedDef, this, nullptr, addedDef);
    if (m_stat)
        m_stat->AddClass(table);
    if (m_known && DbJournal::HasJournal(*m_db, table)) {
        try {
            m_restoreTriggers = DbJournal::SuspendTriggers(m_db, table);
            m_triggersOff = true;
        } catch (FdoException* e) {
            const FdoCaught caught(e);
            ORV_LOG_ERROR("Cannot take the change triggers off "
                          << W2A_SLOW(table) << ": " << W2A_SLOW(e->GetExceptionMessage()));
            m_failed = true;
        }
    }
    m_table->BeginWrite();
}

bool DbDiffCallbackBase::KeepRemovedText(const char* line) {
    if (!m_known || m_stat || m_conversionRow || m_removedSchema || !m_table || !m_tableDef ||
        line[0] != '-' || line[1] != '[')
        return false;
    const int idColumn = m_tableDef->IndexOfID();
    if (idColumn < 0)
        return false;
    const fdo::ColumnDef::DataType idType = (*m_tableDef)[idColumn].Type();
    if (idType != fdo::ColumnDef::Int64 && idType != fdo::ColumnDef::Int32)
        return false;
    std::int64_t id = 0;
    if (!SplitRowWithId(line, *m_tableDef, idColumn, m_spans, id))
        return false;
    const char* text = line + 1;
    m_removedText[id] = m_keptColumns.size();
    for (const Span& span : m_spans)
        m_keptColumns.emplace_back(m_keptText.size() + static_cast<std::size_t>(span.first - text),
                                   span.second);
    m_keptText.append(text, m_spans.back().first + m_spans.back().second - text);
    m_keptLive += static_cast<std::size_t>(m_spans.back().first + m_spans.back().second -
                                           m_spans.front().first);
    DeleteRow(id);
    return true;
}

bool DbDiffCallbackBase::ReturnKeptRow(const char* line) {
    if (m_removedText.empty() || line[0] != '+' || line[1] != '[')
        return false;
    const int count = m_tableDef->ColumnCount();
    const int idColumn = m_tableDef->IndexOfID();
    // The id first: the kept row it names tells where most of the line's columns lie.
    std::int64_t id = 0;
    if (!LineId(line, idColumn, id))
        return false;
    const auto found = m_removedText.find(id);
    if (found == m_removedText.end())
        return false;
    const char* keptText = m_keptText.data();
    const std::pair<std::size_t, std::size_t>* keptColumns = m_keptColumns.data() + found->second;
    std::int64_t splitId = 0;
    if (!SplitAsKept(line, keptText + keptColumns[0].first, keptColumns[0].first, keptColumns,
                     static_cast<std::size_t>(count), m_spans) &&
        !SplitRowWithId(line, *m_tableDef, idColumn, m_spans, splitId))
        return false;
    // A column whose text is the same holds the same value: it is neither read nor written.
    m_same.assign(static_cast<std::size_t>(count), 0);
    bool changed = false;
    for (std::size_t i = 0; i < m_spans.size(); ++i) {
        const Span& now = m_spans[i];
        const auto& before = keptColumns[i];
        m_same[i] = before.second == now.second &&
                    std::memcmp(keptText + before.first, now.first, now.second) == 0;
        changed = changed || !m_same[i];
    }
    if (!changed) {
        ForgetKept(id);
        TakeDeletion(id);
        return true;
    }
    // The row reader reads the columns that changed, and the id; null stands for the others.
    m_changedLine.assign("+[");
    for (std::size_t i = 0; i < m_spans.size(); ++i) {
        if (i)
            m_changedLine += ',';
        if (m_same[i] && static_cast<int>(i) != idColumn)
            m_changedLine += "null";
        else
            m_changedLine.append(m_spans[i].first, m_spans[i].second);
    }
    m_changedLine += ']';
    m_sameActive = true;
    m_keptLine = line;
    m_readWhole = false;
    m_reader->ParseDiffLine(m_changedLine.c_str());
    m_sameActive = false;
    m_keptLine = nullptr;
    // Gone once read (and when the reader refused the row, its deletion stands).
    ForgetKept(id);
    if (m_readWhole) {
        m_readWhole = false;
        m_reader->ParseDiffLine(line);
    }
    return true;
}

void DbDiffCallbackBase::ProcessLine(const char* line) {
    if (!m_reader)
        return;
    if (!m_missedLines.empty())
        ReadMissedRows();
    // Most removed rows come back at once with a few columns changed: reading them whole
    // would cost as much as reading the row that replaces them, and reading the whole row
    // that comes back would cost as much again.
    if (KeepRemovedText(line) || ReturnKeptRow(line))
        return;
    m_reader->ParseDiffLine(line);
    if (m_stat) {
        const DBounds& b = m_reader->GetAffectedRegion();
        if (!b.IsEmpty()) {
            double box[4] = {b.minx, b.miny, b.maxx, b.maxy};
            m_stat->AddExtent(box);
        }
    }
}

void DbDiffCallbackBase::EndTable() {
    if (!m_table)
        return;
    ReadMissedRows();
    FlushDeletes();
    if (!m_keepJournal && m_journal) {
        // Everything journalled now was journalled by applying the diff: read it all, so
        // that the clear takes it all.
        if (std::unique_ptr<IJournalIterator> journal = m_journal(*m_db, m_tableDef->Name())) {
            std::int64_t id = 0;
            while (journal->Next(id)) {
            }
            journal->Clear();
        }
    }
    fdo::Table* table = m_table;
    m_table = nullptr;
    table->CommitWrite();
    RestoreTriggers();
}

void DbDiffCallbackBase::StyleCatalogChanged(const wchar_t* fileName) {
    if (m_stat)
        m_stat->AddCatalog(fileName);
}

DbDiffUpdater::~DbDiffUpdater() {
    if (m_table)
        ReadMissedRows();
}

void DbDiffUpdater::OnFeature(int mode, const fdo::Row& row) {
    if (!m_table)
        return;
    if (mode == 0) {
        // A changed row is removed, then added with the same id.
        if (!m_known)
            FlushDeletes();
        if (m_conversionRow) {
            fdo::Row& target = *m_conversionRow;
            target.Invalidate();
            const fdo::TableDef* targetDef = target.Def();
            const fdo::TableDef* sourceDef = row.Def();
            for (int i = 0; i < targetDef->ColumnCount(); ++i) {
                int from = sourceDef->IndexOf((*targetDef)[i].Name());
                if (from >= 0)
                    target[i].CopyFrom(row[from]);
            }
            Write(target);
        } else {
            Write(row);
        }
    } else if (mode == 1) {
        // With a known difference the removed row is what the database holds: kept, so
        // that the row that comes back writes only the columns that differ.
        if (m_known)
            m_removed[row.ID()] = std::make_unique<fdo::Row>(row);
        DeleteRow(row.ID());
    }
}

void DbDiffUpdater::Write(const fdo::Row& row) {
    if (m_known && TakeDeletion(row.ID()) && UpdateInPlace(row))
        return;
    if (m_sameActive) {
        // Only the changed columns were read: the row is added from its whole text instead.
        m_readWhole = true;
        return;
    }
    WaitForUpdates();
    if (m_table->Insert(row, nullptr, false)) {
        // With the triggers off nothing stamps the insert.
        if (!m_triggersOff)
            KeepWithoutStamp(row);
    } else if (m_known) {
        // The other version's row is neither updated in place nor added: the database would
        // not hold that version, so the switch must not go on.
        m_failed = true;
    }
}

namespace {

// The same stored value, bit for bit (no collation, no conversion between kinds).
bool SameValue(const fdo::Value& a, const fdo::Value& b) {
    const int kind = a.Type() & 7;
    if (kind != (b.Type() & 7))
        return false;
    switch (kind) {
    case fdo::Value::kNull:
        return true;
    case fdo::Value::kBool:
        return a.AsBool() == b.AsBool();
    case fdo::Value::kInt:
        return a.AsInt() == b.AsInt();
    case fdo::Value::kReal: {
        const double x = a.AsReal(), y = b.AsReal();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case fdo::Value::kText:
        return std::wcscmp(a.AsString(), b.AsString()) == 0;
    case fdo::Value::kBlob:
        return a.BlobLen() == b.BlobLen() &&
               (a.BlobLen() <= 0 ||
                std::memcmp(a.AsBlob(), b.AsBlob(), static_cast<std::size_t>(a.BlobLen())) == 0);
    default:
        return false;
    }
}

} // namespace

bool DbDiffUpdater::UpdateInPlace(const fdo::Row& row) {
    const auto removed = m_removed.find(row.ID());
    const bool wasRead = removed != m_removed.end() && removed->second->Def() == row.Def();
    // A row ReturnKeptRow reads goes to the queue: written while the next lines are read.
    fdo::Row* queued = !wasRead && m_sameActive ? QueueUpdate(row.Def(), row.ID()) : nullptr;
    if (!queued) {
        WaitForUpdates();
        if (!m_full || m_full->Def() != row.Def())
            m_full = std::make_unique<fdo::Row>(row.Def());
    }
    fdo::Row& full = queued ? *queued : *m_full;
    full.CopyFrom(row);
    // An insert writes null where the row has no value: so does the update.
    for (int i = 0; i < row.Def()->ColumnCount(); ++i)
        if (!full[i].IsValid())
            full[i].Reset();
    // Columns that hold what the database holds already are left out (a geometry that did
    // not change keeps its index entry).
    if (wasRead) {
        const fdo::Row& before = *removed->second;
        bool changed = false;
        for (int i = 0; i < row.Def()->ColumnCount(); ++i) {
            const fdo::Value& old = before[i];
            if (old.IsValid() && SameValue(old, full[i]))
                full[i].Invalidate();
            else
                changed = true;
        }
        m_removed.erase(removed);
        if (!changed)
            return true;
    } else if (m_sameActive) {
        // Read by ReturnKeptRow: the columns whose text did not change stay as stored.
        for (int i = 0; i < row.Def()->ColumnCount(); ++i)
            if (SameColumn(i))
                full[i].Invalidate();
        // A queued row that is not there comes back from ReadMissedRows.
        if (queued)
            return true;
    } else {
        // A kept row that came back in a text ReturnKeptRow could not compare is written whole.
        ForgetKept(row.ID());
    }
    if (m_table->Update(full, row.ID()))
        return true;
    // Not there after all: the deletion that waited was not needed.
    return false;
}

void DbDiffUpdater::KeepWithoutStamp(const fdo::Row& written) {
    const fdo::TableDef* def = m_table->Def();
    const int column = def ? def->IndexOf(Journal::ModifiedColumn) : -1;
    const int from = written.Def() ? written.Def()->IndexOf(Journal::ModifiedColumn) : -1;
    if (column < 0 || (from >= 0 && written[from].IsValid() && !written[from].IsNull()))
        return;
    if (!m_noStamp || m_noStamp->Def() != def)
        m_noStamp = std::make_unique<fdo::Row>(def);
    m_noStamp->Invalidate();
    (*m_noStamp)[column].Reset();
    m_table->Update(*m_noStamp, written.ID());
}

} // namespace orv
