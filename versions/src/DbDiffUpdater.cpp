#include "svversions/DbDiffUpdater.h"

#include "svversions/DbJournal.h"
#include "svversions/JsonFeatureReader.h"

#include "svcore/Log.h"
#include "svcore/Utf8.h"

#include "svdata/Journal.h"

#include "featuredb/Database.h"
#include "featuredb/DatabaseDef.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"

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

// The top-level elements of a row's text "[a,b,...]", blanks around them included; false
// when the text is not one array and nothing after it.
bool SplitRow(const char* text, std::vector<Span>& spans) {
    spans.clear();
    if (*text != '[')
        return false;
    int depth = 0;
    bool inString = false;
    const char* start = text + 1;
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        if (inString) {
            if (c == '\\') {
                if (!p[1])
                    return false;
                ++p;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            ++depth;
            break;
        case ']':
        case '}':
            if (--depth < 0)
                return false;
            if (depth == 0) {
                if (c != ']')
                    return false;
                spans.emplace_back(start, static_cast<std::size_t>(p - start));
                for (++p; *p; ++p)
                    if (!std::isspace(static_cast<unsigned char>(*p)))
                        return false;
                return true;
            }
            break;
        case ',':
            if (depth == 1) {
                spans.emplace_back(start, static_cast<std::size_t>(p - start));
                start = p + 1;
            }
            break;
        default:
            break;
        }
    }
    return false;
}

// A JSON integer as the row reader takes it, blanks around it allowed.
bool IntegerText(const Span& span, std::int64_t& value) {
    std::string text(span.first, span.second);
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    if (first == std::string::npos)
        return false;
    text = text.substr(first, last - first + 1);
    const std::size_t digits = text[0] == '-' ? 1 : 0;
    if (text.size() <= digits || text.size() > digits + 18)
        return false;
    for (std::size_t i = digits; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    value = std::strtoll(text.c_str(), nullptr, 10);
    return true;
}

} // namespace

DbDiffCallbackBase::DbDiffCallbackBase(fdo::Database* db, DiffStat* stat, bool keepJournal,
                                       const fdo::DatabaseDef* foreignSchema)
    : m_db(db), m_foreignSchema(foreignSchema), m_stat(stat), m_keepJournal(keepJournal) {}

DbDiffCallbackBase::~DbDiffCallbackBase() {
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
    if (m_deletes.size() >= batch)
        FlushDeletes();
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
        ORV_LOG_ERROR(
            "Cannot put back the change triggers: " << W2A_SLOW(e->GetExceptionMessage()));
        e->Release();
        m_failed = true;
    }
    m_restoreTriggers.clear();
}

void DbDiffCallbackBase::FlushDeletes() {
    if (!m_taken.empty()) {
        std::vector<std::int64_t> left;
        for (std::int64_t id : m_deletes)
            if (!m_taken.count(id))
                left.push_back(id);
        m_deletes.swap(left);
        m_taken.clear();
    }
    m_pending.clear();
    m_removed.clear();
    m_removedText.clear();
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
            ORV_LOG_ERROR("Cannot take the change triggers off "
                          << W2A_SLOW(table) << ": " << W2A_SLOW(e->GetExceptionMessage()));
            e->Release();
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
    std::vector<Span> spans;
    std::int64_t id = 0;
    if (!SplitRow(line + 1, spans) || static_cast<int>(spans.size()) != m_tableDef->ColumnCount() ||
        !IntegerText(spans[static_cast<std::size_t>(idColumn)], id))
        return false;
    m_removedText[id] = line + 1;
    DeleteRow(id);
    return true;
}

void DbDiffCallbackBase::ProcessLine(const char* line) {
    if (!m_reader)
        return;
    // Most removed rows come back at once with a few columns changed: reading them whole
    // would cost as much as reading the row that replaces them.
    if (KeepRemovedText(line))
        return;
    m_line = line;
    m_reader->ParseDiffLine(line);
    m_line = nullptr;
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
    if (!m_full || m_full->Def() != row.Def())
        m_full = std::make_unique<fdo::Row>(row.Def());
    fdo::Row& full = *m_full;
    full.CopyFrom(row);
    // An insert writes null where the row has no value: so does the update.
    for (int i = 0; i < row.Def()->ColumnCount(); ++i)
        if (!full[i].IsValid())
            full[i].Reset();
    // Columns that hold what the database holds already are left out (a geometry that did
    // not change keeps its index entry).
    const auto removed = m_removed.find(row.ID());
    if (removed != m_removed.end() && removed->second->Def() == row.Def()) {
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
    } else if (const auto text = m_removedText.find(row.ID()); text != m_removedText.end()) {
        // A column whose text is the same holds the same value.
        std::vector<Span> before, after;
        const int count = row.Def()->ColumnCount();
        if (m_line && m_line[0] == '+' && SplitRow(text->second.c_str(), before) &&
            SplitRow(m_line + 1, after) && static_cast<int>(before.size()) == count &&
            static_cast<int>(after.size()) == count) {
            bool changed = false;
            for (int i = 0; i < count; ++i) {
                const Span& a = before[static_cast<std::size_t>(i)];
                const Span& b = after[static_cast<std::size_t>(i)];
                if (a.second == b.second && std::memcmp(a.first, b.first, a.second) == 0)
                    full[i].Invalidate();
                else
                    changed = true;
            }
            if (!changed) {
                m_removedText.erase(text);
                return true;
            }
        }
        m_removedText.erase(text);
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
