/*
 * Presents one database row to Qt Script as an object whose properties are the row's visible
 * columns. The engine asks queryProperty first, which turns a name into a column index and hands
 * it back as the id; property and setProperty then check that id against the name and go on to
 * Read or Write. Those two convert between fdo::Value and script values by the column's type. The
 * script object carries the FdoRow pointer in its data, which is how a row passed back from a
 * script is found again. A row built from a const pointer is read-only, while one built from a
 * mutable pointer takes writes and has an Invalidate function.
 */
#include "svscript/FdoRow.h"

#include <cstdint>
#include <memory>
#include <string>

#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QRegularExpression>
#include <QScriptClassPropertyIterator>
#include <QScriptContext>
#include <QVariant>

#include "Fdo/FdoDateTime.h"
#include "Fdo/FdoGeometry.h"
#include "featuredb/ColumnDef.h"
#include "featuredb/TableDef.h"
#include "featuredb/Value.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/DateTime.h"
#include "svscript/FdoGeometry.h"
#include "svscript/Int64.h"
#include "svscript/ScriptConversions.h"

namespace velm {
namespace js {

namespace {

const QString kInvalidate = QStringLiteral("Invalidate");

// Walks the visible columns forward only, in definition order.
class JsFdoRow_PropertyIterator : public QScriptClassPropertyIterator {
public:
    // The definition may be null, for a row that has none; the iteration is then empty.
    JsFdoRow_PropertyIterator(const QScriptValue& object, const fdo::TableDef* def)
        : QScriptClassPropertyIterator(object), m_def(def) {}

    // Both hasNext and next search from m_index, and hasNext does not move it, so asking
    // repeatedly skips no column.
    bool hasNext() const override { return NextVisible() >= 0; }
    void next() override {
        const int found = NextVisible();
        if (found >= 0)
            m_index = found;
    }
    bool hasPrevious() const override { return false; }
    void previous() override {}
    // -1 stands before the first column, so the next search starts at column 0.
    void toFront() override { m_index = -1; }
    void toBack() override {}
    QScriptString name() const override {
        QScriptEngine* engine = object().engine();
        if (!m_def || m_index < 0 || !engine)
            return QScriptString();
        return engine->toStringHandle(QString::fromWCharArray((*m_def)[m_index].Name()));
    }

private:
    // Finds the first visible column after m_index, or -1 when none is left. With columns Int64,
    // BLOB, String and m_index at 0, the BLOB is passed over and the result is 2.
    int NextVisible() const {
        if (!m_def)
            return -1;
        for (int i = m_index + 1; i < m_def->ColumnCount(); ++i)
            if (FdoRow::IsVisible(*m_def, i))
                return i;
        return -1;
    }

    const fdo::TableDef* m_def;
    int m_index = -1;
};

// "yyyy-MM-dd", optionally followed by a time "HH:mm", "HH:mm:ss" or with fractions of a second,
// after a blank or a "T", optionally ending in "Z".
bool IsDateText(const QString& text) {
    const QRegularExpression shape(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}([ T]\\d{2}:\\d{2}(:\\d{2}(\\.\\d+)?)?Z?)?$"));
    return shape.match(text).hasMatch();
}

// Succeeds only when the whole text is a decimal int: "12" gives 12, "12a" fails. On failure *out
// keeps its old value.
bool ReadsWhole(const QString& name, int* out) {
    bool ok = false;
    const int n = name.toInt(&ok, 10);
    if (!ok)
        return false;
    *out = n;
    return true;
}

} // namespace

FdoRow::FdoRow(QScriptEngine* engine, const fdo::Row* row, Positioned positioned)
    : QScriptClass(engine), m_row(row), m_readOnly(true), m_positioned(std::move(positioned)) {
    // The data variant holds a bare pointer back to this row, which FromScriptValue reads. It does
    // not keep the row alive, so the destructor has to clear it.
    m_object = engine->newObject(this, engine->newVariant(QVariant::fromValue(this)));
}

// No positioned callback is set here, so Read does not hold back values of a writable row.
FdoRow::FdoRow(QScriptEngine* engine, fdo::Row* row)
    : QScriptClass(engine), m_row(row), m_readOnly(false) {
    m_object = engine->newObject(this, engine->newVariant(QVariant::fromValue(this)));
    // A function on the object itself, kept out of for-in loops so that a script walking the
    // columns does not meet it.
    m_object.setProperty(kInvalidate, engine->newFunction(&FdoRow::Invalidate, 0),
                         QScriptValue::SkipInEnumeration);
}

FdoRow::~FdoRow() {
    // A script may still hold the object: it becomes a plain object that no longer leads here.
    m_object.setScriptClass(nullptr);
    // With the data gone, FromScriptValue yields null for this object instead of a pointer to a
    // destroyed row.
    m_object.setData(QScriptValue());
}

// Points a read-only row at another native row while the script object stays the same. A writable
// row ignores the call and keeps the row it was built with.
void FdoRow::setRow(const fdo::Row* row) {
    if (m_readOnly)
        m_row = row;
}

// Large objects and columns without a type are hidden from scripts, while geometry is visible. An
// index out of range is simply not visible, so ColumnOf can pass in whatever number it parsed.
bool FdoRow::IsVisible(const fdo::TableDef& def, int column) {
    if (column < 0 || column >= def.ColumnCount())
        return false;
    const fdo::ColumnDef::DataType type = def[column].Type();
    return type != fdo::ColumnDef::BLOB && type != fdo::ColumnDef::CLOB &&
           type != fdo::ColumnDef::Unset;
}

// Hands out the object made in the constructor, not a new wrapper, so a script gets the same
// object for the same FdoRow each time.
QScriptValue FdoRow::ToScriptValue(QScriptEngine*, FdoRow* const& row) {
    if (!row)
        return QScriptValue(QScriptValue::NullValue);
    return row->m_object;
}

// Leaves out null for a value that does not carry a row in its data, so callers need only test the
// pointer.
void FdoRow::FromScriptValue(const QScriptValue& value, FdoRow*& out) {
    out = nullptr;
    const QScriptValue data = value.data();
    if (data.isVariant()) {
        const QVariant variant = data.toVariant();
        if (variant.canConvert<FdoRow*>())
            out = variant.value<FdoRow*>();
    }
}

void FdoRow::AddClass(QScriptEngine* engine) {
    // The meta type is registered once per process through the static; the conversion functions
    // below must be registered for each engine.
    static const int id = qRegisterMetaType<FdoRow*>("FdoRow*");
    (void)id;
    qScriptRegisterMetaType<FdoRow*>(engine, &FdoRow::ToScriptValue, &FdoRow::FromScriptValue);
}

// Resolves a property name to a visible column, or -1. The column name is tried first and a
// decimal index second, so row["2"] means a column called "2" if there is one, and otherwise the
// third column. Hidden columns give -1 by either route.
int FdoRow::ColumnOf(const QString& name) const {
    const fdo::TableDef* def = m_row ? m_row->Def() : nullptr;
    if (!def)
        return -1;
    const std::wstring wide = name.toStdWString();
    int index = def->IndexOf(wide.c_str());
    if (index < 0 && !ReadsWhole(name, &index))
        return -1;
    return IsVisible(*def, index) ? index : -1;
}

QScriptClass::QueryFlags FdoRow::queryProperty(const QScriptValue&, const QScriptString& name,
                                               QueryFlags flags, uint* id) {
    const int column = ColumnOf(name.toString());
    // No flags means the name is not ours: the engine treats it as an ordinary property, which is
    // how Invalidate is reached.
    if (column < 0)
        return QueryFlags();
    *id = static_cast<uint>(column);
    // Writes to a read-only row are claimed too, and dropped: left to the engine they would make
    // a plain property that hides the column's value from then on.
    return flags & (HandlesReadAccess | HandlesWriteAccess);
}

QScriptValue FdoRow::property(const QScriptValue&, const QScriptString& name, uint id) {
    const int column = static_cast<int>(id);
    // The name is resolved again, so an id that no longer fits the row's current definition raises
    // a script error instead of reading another column.
    if (ColumnOf(name.toString()) != column) {
        if (QScriptContext* context = engine()->currentContext())
            context->throwError(QStringLiteral("no such property: ") + name.toString());
        return QScriptValue();
    }
    return Read(column);
}

void FdoRow::setProperty(QScriptValue&, const QScriptString& name, uint id,
                         const QScriptValue& value) {
    const int column = static_cast<int>(id);
    QScriptContext* context = engine()->currentContext();
    if (ColumnOf(name.toString()) != column) {
        if (context)
            context->throwError(QStringLiteral("no such property: ") + name.toString());
        return;
    }
    if (m_readOnly)
        return;
    Write(column, value);
}

// No flag here hides a column from enumeration, so columns show up in for-in loops, and a script
// cannot delete them.
QScriptValue::PropertyFlags FdoRow::propertyFlags(const QScriptValue&, const QScriptString&, uint) {
    QScriptValue::PropertyFlags flags = QScriptValue::Undeletable;
    if (m_readOnly)
        flags |= QScriptValue::ReadOnly;
    return flags;
}

QScriptClassPropertyIterator* FdoRow::newIterator(const QScriptValue& object) {
    return new JsFdoRow_PropertyIterator(object, m_row ? m_row->Def() : nullptr);
}

// Qt Script uses this name for the default string form of the object, so a row is shown under its
// table's name.
QString FdoRow::name() const {
    const fdo::TableDef* def = m_row ? m_row->Def() : nullptr;
    return def ? QString::fromWCharArray(def->Name()) : QString();
}

// Converts a column's value for the script. Undefined means there is nothing to read, either
// because the cursor is on no row or because the value is not valid; script null means a stored
// null.
QScriptValue FdoRow::Read(int column) const {
    if (m_positioned && !m_positioned())
        return QScriptValue();
    const fdo::Value& value = m_row->Get(column);
    if (!value.IsValid())
        return QScriptValue();
    if (value.IsNull())
        return QScriptValue(QScriptValue::NullValue);
    QScriptEngine* e = engine();
    const int type = (*m_row->Def())[column].Type();
    switch (type) {
    case fdo::ColumnDef::Boolean:
        return QScriptValue(value.AsBool());
    case fdo::ColumnDef::Byte:
    case fdo::ColumnDef::Int16:
    case fdo::ColumnDef::Int32:
        // A script number is a double, which holds each 32-bit integer exactly.
        return QScriptValue(static_cast<double>(value.AsInt()));
    case fdo::ColumnDef::DateTime: {
        FdoDateTime date;
        const wchar_t* text = value.AsString();
        orv::DateTime::ParseISO8601(text ? text : L"", date);
        return e->toScriptValue(date);
    }
    case fdo::ColumnDef::Decimal:
    case fdo::ColumnDef::Double:
    case fdo::ColumnDef::Single:
        return QScriptValue(value.AsReal());
    case fdo::ColumnDef::Int64:
        // Wrapped in an Int64 object because a double is exact only up to 2^53; larger feature IDs
        // would be rounded.
        return e->toScriptValue(Int64(value.AsInt()));
    case fdo::ColumnDef::String: {
        const wchar_t* text = value.AsString();
        return QScriptValue(QString::fromWCharArray(text ? text : L""));
    }
    case fdo::ColumnDef::Geometry: {
        auto geometry = std::make_shared<orv::GeometryBuffer>(8, FdoDimensionality_Z, false);
        // A value without bytes skips the load and still yields a geometry object, not script
        // null.
        if (value.BlobLen() > 0)
            geometry->LoadFromAgf(value.AsBlob(), static_cast<unsigned>(value.BlobLen()));
        return e->toScriptValue(new FdoGeometry(std::move(geometry)));
    }
    default:
        ORV_LOG_ERROR("unknown data type detected: " << type);
        return QScriptValue();
    }
}

void FdoRow::Write(int column, const QScriptValue& script) {
    // Casting away const is sound here: setProperty returns early for read-only rows, so m_row
    // came from the constructor that takes a mutable row.
    fdo::Value& value = const_cast<fdo::Row*>(m_row)->operator[](column);
    // Tested before the type switch, so script null clears a column of whatever type.
    if (script.isNull()) {
        value.Reset();
        return;
    }
    const int type = (*m_row->Def())[column].Type();
    switch (type) {
    case fdo::ColumnDef::Boolean:
        value.Reset(script.toBool());
        return;
    case fdo::ColumnDef::Byte:
        // Keeps the low eight bits: 300 is stored as 44 and -1 as 255.
        value.Reset(static_cast<std::int64_t>(static_cast<std::uint8_t>(script.toUInt16())));
        return;
    case fdo::ColumnDef::DateTime: {
        std::wstring text;
        // A script Date gives its calendar day only: 6 May 2024, 14:30 is stored as "2024-05-06".
        // To keep the time of day, a script passes text.
        if (script.isDate()) {
            text = script.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd")).toStdWString();
        } else if (script.isString() && IsDateText(script.toString())) {
            // A date or date-time text is already what the column stores, time of day included
            // (the script conversion of dates knows calendar days only).
            text = script.toString().toStdWString();
        } else {
            FdoDateTime date;
            ScriptConversions::DateFromScript(script, date);
            text = orv::DateTime::ToISO8601(date, false);
        }
        value.Reset(text.c_str(), true);
        return;
    }
    case fdo::ColumnDef::Decimal:
    case fdo::ColumnDef::Double:
        value.Reset(script.toNumber());
        return;
    case fdo::ColumnDef::Int16:
        // Keeps the low sixteen bits as a signed number: 40000 is stored as -25536.
        value.Reset(static_cast<std::int64_t>(static_cast<std::int16_t>(script.toInt32())));
        return;
    case fdo::ColumnDef::Int32:
        value.Reset(static_cast<std::int64_t>(script.toInt32()));
        return;
    case fdo::ColumnDef::Int64: {
        Int64 number;
        ScriptConversions::Int64FromScript(script, number);
        value.Reset(static_cast<std::int64_t>(number.value()));
        return;
    }
    case fdo::ColumnDef::Single:
        // Rounded to float first, so the row holds what a single-precision column can keep: 0.1
        // becomes about 0.1000000015.
        value.Reset(static_cast<double>(static_cast<float>(script.toNumber())));
        return;
    case fdo::ColumnDef::String: {
        const std::wstring text = script.toString().toStdWString();
        value.Reset(text.c_str(), true);
        return;
    }
    case fdo::ColumnDef::Geometry: {
        FdoGeometry* geometry = qscriptvalue_cast<FdoGeometry*>(script);
        // Anything that is not an FdoGeometry resets the column, just as script null does.
        if (!geometry) {
            value.Reset();
            return;
        }
        // The buffer's own stream type: the geometry layer writes FGF only into it.
        RS_BufferOutputStream fgf(128);
        geometry->geometryBuffer()->ToAgf(fgf);
        value.Reset(fgf.data(), static_cast<int>(fgf.length()), true);
        return;
    }
    default:
        ORV_LOG_ERROR("unknown data type detected: " << type);
        return;
    }
}

// Runs with the script object as "this" and finds the row through its data. Called on another
// object or on a read-only row, it does nothing.
QScriptValue FdoRow::Invalidate(QScriptContext* context, QScriptEngine*) {
    FdoRow* row = nullptr;
    FromScriptValue(context->thisObject(), row);
    if (row && !row->m_readOnly)
        const_cast<fdo::Row*>(row->m_row)->Invalidate();
    return QScriptValue();
}

} // namespace js
} // namespace velm
