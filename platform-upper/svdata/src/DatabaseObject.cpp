/*
 * Reads and writes the rows of one model class through a buffer holding one row. A query starts a
 * cursor, readNext or queryAndRead copies a row into the buffer, and the getters read only from
 * there. The setters go through slot, which flags the column as changed; insert hands over the
 * whole buffer, update only the flagged columns. If attaching fails no table exists, and the
 * methods answer with false, null, empty, 0 or -1 instead of failing harder. The cursor and the
 * writes share the pooled connection of the thread that built the object.
 */
#include "svdata/DatabaseObject.h"

#include "Log.h"

#include "svdata/Database.h"
#include "svdata/Journal.h"

#include "Fdo/Fdo.h"
#include "Fdo/FdoCaught.h"
#include "Fdo/FdoCommands.h"
#include "Fdo/FdoIConnection.h"
#include "Fdo/FdoIPausableTriggers.h"
#include "featuredb/DatabaseFdo.h"
#include "featuredb/DateTimeText.h"
#include "featuredb/Fgf.h"
#include "featuredb/TableFdo.h"
#include "featuredb/Utf8.h"

#include <charconv>
#include <cwchar>
#include <limits>

namespace orv {

// Keeps a plain pointer only, so the caller must see that the Database outlives the accessor; the
// shared_ptr constructors do that through m_keep.
DatabaseObject::DatabaseObject(Database* db, short classId) {
    attach(db, classId);
}

DatabaseObject::DatabaseObject(Database* db, const std::wstring& className) {
    attach(db, db ? db->GetClassID(className) : static_cast<short>(-1));
}

DatabaseObject::DatabaseObject(const std::shared_ptr<Database>& db, short classId) : m_keep(db) {
    attach(db.get(), classId);
}

DatabaseObject::DatabaseObject(const std::shared_ptr<Database>& db, const std::wstring& className)
    : m_keep(db) {
    attach(db.get(), db ? db->GetClassID(className) : static_cast<short>(-1));
}

// Each early return leaves m_table null, which is the state the other methods test for. A
// constructor has no result to report this with, so callers find out from the first query or write
// that returns false or -1.
void DatabaseObject::attach(Database* db, short classId) {
    m_db = db;
    m_classId = classId;
    if (!db || classId < 0)
        return;
    fdo::Database* pooled = db->GetPooledConnection();
    const int index = db->PooledTableIndex(pooled, classId);
    auto* provider = dynamic_cast<fdo::DatabaseFdo*>(pooled);
    if (index < 0 || !provider)
        return;
    // This reference is kept for the life of the object and given back in the destructor.
    m_connection = provider->FdoConnection();
    if (!m_connection)
        return;
    m_byName = provider->MustAccessByName();
    // The object has its own copy of the definition, and the table and the row are both built on
    // its address. It must therefore be made before them and outlive them. It also gives all three
    // one column order, so an index found in the definition fits m_values and m_changed.
    m_def = std::make_unique<fdo::TableDef>((*pooled->Def())[index]);
    m_table = std::make_unique<fdo::TableFdo>(m_connection, m_def.get(), m_byName);
    m_values = std::make_unique<fdo::Row>(m_def.get());
    m_changed.assign(static_cast<size_t>(m_def->ColumnCount()), false);
    clearValues();
}

DatabaseObject::~DatabaseObject() {
    // The table's commands commit what it wrote when they go.
    m_table.reset();
    // Comes after the table is gone, because the table's commands still need the connection for
    // their commit.
    FDO_SAFE_RELEASE(m_connection);
}

std::unique_ptr<fdo::TableFdo> DatabaseObject::spareTable() const {
    return std::make_unique<fdo::TableFdo>(m_connection, m_def.get(), m_byName);
}

const wchar_t* DatabaseObject::className() const {
    return m_def ? m_def->Name() : L"";
}

// Undefined is not the same as null: update leaves an undefined column alone but writes a null
// one. Insert does not empty the buffer, so call this before filling in an unrelated row.
void DatabaseObject::clearValues() {
    if (!m_values)
        return;
    for (int i = 0; i < m_values->Def()->ColumnCount(); ++i)
        (*m_values)[i].Invalidate();
    m_changed.assign(m_changed.size(), false);
}

// Only starts the query; the buffer changes with the first readNext. True means the query was
// started, not that it has rows.
bool DatabaseObject::querySequential(FdoFilter* filter, const wchar_t* orderBy, bool ascending) {
    if (!m_table)
        return false;
    m_table->Query(filter, orderBy, ascending);
    m_querying = true;
    return true;
}

bool DatabaseObject::querySequential(const BBox<2, double>& box, FdoFilter* filter) {
    if (!m_table || !m_def->HasGeom())
        return false;
    // The order is min x, min y, max x, max y.
    const double b[4] = {box.minimum()[0], box.minimum()[1], box.maximum()[0], box.maximum()[1]};
    m_table->Query(b, filter);
    m_querying = true;
    return true;
}

// At the end of the rows the buffer keeps the last one read. Each new row clears the change flags,
// so values set but not yet written with update are lost.
bool DatabaseObject::readNext() {
    if (!m_table || !m_querying)
        return false;
    const fdo::Row* row = m_table->Next();
    if (!row) {
        m_querying = false;
        return false;
    }
    m_values->CopyFrom(*row);
    m_changed.assign(m_changed.size(), false);
    return true;
}

void DatabaseObject::endQuery() {
    if (m_table)
        m_table->EndQuery();
    m_querying = false;
}

// Runs on the same table as the sequential queries and so ends a readNext loop in progress; use a
// second accessor for lookups inside a loop. If the row is not found, the buffer keeps its earlier
// values.
bool DatabaseObject::queryAndRead(std::int64_t id) {
    if (!m_table)
        return false;
    m_querying = false;
    const fdo::Row* row = m_table->Query(id);
    if (!row)
        return false;
    m_values->CopyFrom(*row);
    m_changed.assign(m_changed.size(), false);
    m_table->EndQuery();
    return true;
}

bool DatabaseObject::queryIsEmpty(FdoFilter* filter) {
    // The accessor's own cursor may be in use: the test runs on a second one.
    return !m_table || spareTable()->IsEmpty(filter);
}

std::int64_t DatabaseObject::queryCount(FdoFilter* filter) {
    return m_table ? spareTable()->GetRowCount(filter, true) : 0;
}

// Asks the table, on a second cursor, for the extent of the stored rows. If the minimum exceeds
// the maximum there is no extent, and the default box is returned.
BBox<2, double> DatabaseObject::queryExtent(FdoFilter* filter) {
    BBox<2, double> out;
    if (!m_table || !m_def->HasGeom())
        return out;
    double box[4];
    spareTable()->GetExtent(box, filter);
    if (box[0] <= box[2] && box[1] <= box[3])
        out = BBox<2, double>(Vec2d(box[0], box[1]), Vec2d(box[2], box[3]));
    return out;
}

// Returns 0 when no row has been read or the id is null; insert likewise treats 0 as no id.
std::int64_t DatabaseObject::getID() const {
    const fdo::Value* v = value(_ID);
    return v && v->IsValid() && !v->IsNull() ? v->AsInt() : 0;
}

// Puts the new id into the buffer, so getID and a following update(getID()) mean the new row. The
// flags are cleared because the buffer now matches what was written.
bool DatabaseObject::insert(std::int64_t* newId) {
    if (!m_table)
        return false;
    prepareWrite();
    std::int64_t id = 0;
    if (!m_table->Insert(*m_values, &id, true) || id == 0)
        return false;
    (*m_values)[m_table->Def()->IndexOfID()].Reset(id);
    m_changed.assign(m_changed.size(), false);
    if (newId)
        *newId = id;
    return true;
}

fdo::Row* DatabaseObject::record() {
    if (!m_values)
        return nullptr;
    // Values set directly on the row bypass slot and leave no change flag. From here on update
    // therefore writes every defined value; later reads and writes do not switch this back.
    m_recordShared = true;
    return m_values.get();
}

namespace {
// The values set since the last read (every defined one of a record handed out): those an
// update writes.
fdo::Row ChangedOnly(const fdo::Row& values, const std::vector<bool>& changed, bool shared) {
    // With three columns of which only the second was set, the result holds that one and two
    // undefined values. For a shared record, the first and third are copied too if they are
    // defined.
    fdo::Row out(values.Def());
    for (int i = 0; i < out.Def()->ColumnCount(); ++i) {
        if (changed[static_cast<size_t>(i)] || (shared && values.Get(i).IsValid()))
            out[i].CopyFrom(values.Get(i));
        else
            out[i].Invalidate();
    }
    return out;
}
} // namespace

std::int64_t DatabaseObject::update(FdoFilter* filter) {
    if (!m_table)
        return -1;
    // Runs before ChangedOnly takes its copy, so that columns it may set are part of the update.
    prepareWrite();
    const std::int64_t n =
        m_table->Update(ChangedOnly(*m_values, m_changed, m_recordShared), filter);
    // After a failure the flags stay, so a repeated call writes the same values again.
    if (n >= 0)
        m_changed.assign(m_changed.size(), false);
    return n;
}

std::int64_t DatabaseObject::update(std::int64_t id) {
    if (!m_table)
        return -1;
    prepareWrite();
    const bool ok = m_table->Update(ChangedOnly(*m_values, m_changed, m_recordShared), id);
    if (ok)
        m_changed.assign(m_changed.size(), false);
    return ok ? 1 : 0;
}

// Returns the number of rows removed, or -1 if there is no table, no delete command or the
// provider throws.
std::int64_t DatabaseObject::remove(FdoFilter* filter) {
    if (!m_table)
        return -1;
    // The provider's own count, so that a filter it refuses reads as -1 (not as no row).
    try {
        FdoPtr<FdoICommand> command = m_connection->CreateCommand(FdoCommandType_Delete);
        auto* remover = dynamic_cast<FdoIDelete*>(command.p);
        if (!remover)
            return -1;
        remover->SetFeatureClassName(m_def->Name());
        remover->SetFilter(filter);
        return remover->Execute();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        SVDATA_LOG_ERROR("rows of " << className()
                                    << " cannot be removed: " << e->GetExceptionMessage());
        return -1;
    }
}

// Unlike the filter overload this reports a missing table as 0, the same as a failed delete.
std::int64_t DatabaseObject::remove(std::int64_t id) {
    return m_table && m_table->Delete(id) ? 1 : 0;
}

// The triggers are declared before BeginWrite so that the provider knows them when the batch
// begins. Each call needs a matching endBulk, which commits the rows.
void DatabaseObject::beginBulk() {
    if (!m_table)
        return;
    declareBatchTriggers();
    m_table->BeginWrite();
}

void DatabaseObject::declareBatchTriggers() {
    // A provider that can leave the journal's and the stamp's insert triggers out of a batch
    // is told how to make up for them; the declaration is kept per connection, so declaring
    // again at every batch costs little and covers connections opened since.
    auto* pausable = dynamic_cast<FdoIPausableTriggers*>(m_connection);
    if (!pausable)
        return;
    // Tells BatchTriggers whether the class has the modified column, and with it whether a stamp
    // trigger is to be counted.
    const bool stamped = m_def->IndexOf(Journal::ModifiedColumn) >= 0;
    try {
        // The stored and catch-up texts are UTF-8 while the interface takes wide strings; the
        // converted temporaries live until the call returns. If declaring throws, the batch still
        // runs, with its triggers in place.
        for (const Journal::BatchTrigger& trigger : Journal::BatchTriggers(m_def->Name(), stamped))
            pausable->DeclarePausableTrigger(m_def->Name(), trigger.name.c_str(),
                                             fdo::FromUtf8(trigger.stored.c_str()).c_str(),
                                             fdo::FromUtf8(trigger.catchUp.c_str()).c_str());
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        SVDATA_LOG_WARN("the insert triggers of "
                        << className() << " stay in every batch: " << e->GetExceptionMessage());
    }
}

void DatabaseObject::endBulk() {
    if (m_table)
        m_table->CommitWrite();
}

bool DatabaseObject::hasProperty(const wchar_t* name) const {
    return m_table && name && m_table->Def()->IndexOf(name) >= 0;
}

// Flags the column as changed before the caller has set anything, so use it only for writing and
// value() for reading. An unknown name is logged and gives null, which the setters skip.
fdo::Value* DatabaseObject::slot(const wchar_t* name) {
    const int i = m_table && name ? m_table->Def()->IndexOf(name) : -1;
    if (i < 0) {
        SVDATA_LOG_WARN("class " << className() << " has no property " << (name ? name : L""));
        return nullptr;
    }
    m_changed[static_cast<size_t>(i)] = true;
    return &(*m_values)[i];
}

const fdo::Value* DatabaseObject::value(const wchar_t* name) const {
    const int i = m_table && name ? m_table->Def()->IndexOf(name) : -1;
    return i < 0 ? nullptr : &m_values->Get(i);
}

// An unknown property, an undefined value and a real null all count as null; hasProperty tells the
// first case apart.
bool DatabaseObject::isNull(const wchar_t* name) const {
    const fdo::Value* v = value(name);
    return !v || !v->IsValid() || v->IsNull();
}

// Unlike an undefined value, this null is flagged as changed, so the next update writes it.
void DatabaseObject::setNull(const wchar_t* name) {
    if (fdo::Value* v = slot(name))
        v->Reset();
}

std::wstring DatabaseObject::getStringValue(const wchar_t* name) const {
    if (isNull(name))
        return std::wstring();
    const fdo::Value* v = value(name);
    // The types that getBlobValue returns have no text form and read as empty.
    if (v->Type() == 6 || v->Type() == 14)
        return std::wstring();
    switch (v->Type()) {
    case 2:
        return v->AsBool() ? L"true" : L"false";
    case 3:
        return std::to_wstring(v->AsInt());
    case 4: {
        // Always a decimal point: a Qt program takes LC_NUMERIC from its environment, and
        // these texts are read back and compared as data.
        char text[40];
        // Writes up to 16 significant digits, so 0.1 reads "0.1" and not a long tail of digits.
        // The longest result, with sign, point and an exponent such as e-308, has 23 characters
        // and fits the buffer. No terminating zero is written, so the string is built from the
        // range up to end.
        const auto end =
            std::to_chars(text, text + sizeof text, v->AsReal(), std::chars_format::general, 16)
                .ptr;
        return std::wstring(text, end);
    }
    default: {
        const wchar_t* text = v->AsString();
        return text ? text : L"";
    }
    }
}

// Returns 0 for null as well; ask isNull where a stored 0 matters. The int, double and bool
// getters follow the same pattern.
std::int64_t DatabaseObject::getInt64Value(const wchar_t* name) const {
    return isNull(name) ? 0 : value(name)->AsInt();
}

// Narrows the 64-bit number, so use it only for columns whose values fit an int.
int DatabaseObject::getInt32Value(const wchar_t* name) const {
    return static_cast<int>(getInt64Value(name));
}

double DatabaseObject::getDoubleValue(const wchar_t* name) const {
    return isNull(name) ? 0.0 : value(name)->AsReal();
}

bool DatabaseObject::getBoolValue(const wchar_t* name) const {
    return isNull(name) ? false : value(name)->AsBool();
}

// Dates pass through the buffer as text, written by the matching setValue with DateTimeToText and
// parsed back here.
FdoDateTime DatabaseObject::getDateTimeValue(const wchar_t* name) const {
    FdoDateTime out;
    if (!isNull(name))
        fdo::TextToDateTime(getStringValue(name).c_str(), out);
    return out;
}

// Returns a copy, which stays valid when the next row replaces the buffer.
std::vector<unsigned char> DatabaseObject::getBlobValue(const wchar_t* name) const {
    if (isNull(name))
        return {};
    const fdo::Value* v = value(name);
    if (v->Type() != 6 && v->Type() != 14)
        return {};
    return std::vector<unsigned char>(v->AsBlob(), v->AsBlob() + v->BlobLen());
}

void DatabaseObject::setValue(const wchar_t* name, const std::wstring& text) {
    if (fdo::Value* v = slot(name))
        v->Reset(text.c_str(), true);
}

// A null pointer stores null, whereas the std::wstring overload hands on even an empty string as
// text.
void DatabaseObject::setValue(const wchar_t* name, const wchar_t* text) {
    if (fdo::Value* v = slot(name)) {
        if (text)
            v->Reset(text, true);
        else
            v->Reset();
    }
}

void DatabaseObject::setValue(const wchar_t* name, std::int64_t number) {
    if (fdo::Value* v = slot(name))
        v->Reset(number);
}

// Without this overload a call with a plain int would be ambiguous between the 64-bit, double and
// bool ones.
void DatabaseObject::setValue(const wchar_t* name, int number) {
    setValue(name, static_cast<std::int64_t>(number));
}

void DatabaseObject::setValue(const wchar_t* name, double number) {
    if (fdo::Value* v = slot(name))
        v->Reset(number);
}

void DatabaseObject::setValue(const wchar_t* name, bool flag) {
    if (fdo::Value* v = slot(name))
        v->Reset(flag);
}

void DatabaseObject::setValue(const wchar_t* name, const FdoDateTime& when) {
    wchar_t text[64];
    // A date that cannot be put into text is stored as null, replacing the earlier value.
    if (!fdo::DateTimeToText(when, text)) {
        setNull(name);
        return;
    }
    setValue(name, static_cast<const wchar_t*>(text));
}

void DatabaseObject::setValue(const wchar_t* name, const unsigned char* data, int length) {
    if (fdo::Value* v = slot(name)) {
        // Null data or a negative length stores null; a length of 0 with a valid pointer is passed
        // on as a blob without bytes.
        if (data && length >= 0)
            v->Reset(data, length, true);
        else
            v->Reset();
    }
}

std::vector<unsigned char> DatabaseObject::getGeometry() const {
    return getBlobValue(_Geometry);
}

void DatabaseObject::setGeometry(const unsigned char* fgf, int length) {
    setValue(_Geometry, fgf, length);
}

void DatabaseObject::setGeometry(const std::vector<unsigned char>& fgf) {
    setValue(_Geometry, fgf.data(), static_cast<int>(fgf.size()));
}

// Works on the geometry in the buffer, including one just set and not yet written, and runs no
// query. A point at (10, 20) has the box 10, 20, 10, 20, which passes the test below because equal
// bounds are allowed.
BBox<2, double> DatabaseObject::getExtentOfGeometry() const {
    BBox<2, double> out;
    const std::vector<unsigned char> g = getGeometry();
    if (g.empty())
        return out;
    double box[4];
    fdo::FgfBoundingBox(g.data(), static_cast<int>(g.size()), box);
    if (box[0] <= box[2] && box[1] <= box[3])
        out = BBox<2, double>(Vec2d(box[0], box[1]), Vec2d(box[2], box[3]));
    return out;
}

} // namespace orv
