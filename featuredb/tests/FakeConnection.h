/*
 * Simulates an FDO data source in memory, so that table code can be run and its requests inspected
 * afterwards. A connection owns one Store and creates commands that work on it by reference; a
 * command finds rows through the store's filter check, then changes them or returns a reader over
 * their indexes. Values are converted from FDO objects on the way in and turned back into the
 * requested types by the reader. The connection must outlive its commands and readers, since they
 * hold plain references to the store. A derived connection answers schema questions and replaces
 * select with one that describes classes.
 */
#pragma once

// An FDO connection over one class whose rows live in memory, for the table
// tests. It has no aggregates and no extended select (so the table's scan
// fallbacks run), evaluates filters with the layer's own evaluator, and
// records what it was sent.

#include "featuredb/DateTimeText.h"
#include "featuredb/ExprEval.h"
#include "featuredb/Row.h"
#include "featuredb/TableDef.h"
#include "featuredb/Value.h"

#include "Fdo/Fdo.h"
#include "Fdo/FdoIConnection.h"

#include "svtest/FakeFdo.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fake {

// State shared by the commands and readers of one connection. Tests fill the rows, read the logs
// and set the failure point directly.
struct Store {
    explicit Store(const fdo::TableDef& def) : def(def) {}
    fdo::TableDef def;
    std::vector<std::unique_ptr<fdo::Row>> rows;
    // Id for the next row inserted without one. A row that brings its own id leaves this counter
    // as it is.
    std::int64_t nextId = 1;
    // Per insert: the value sent for every property (null included).
    std::vector<std::map<std::wstring, fdo::Value>> inserts;
    // Filter texts of the selects executed ("" without filter).
    std::vector<std::wstring> selectFilters;
    // Property lists of the selects executed.
    std::vector<std::vector<std::wstring>> selectProperties;
    // Class names set as text on commands of whatever kind, in call order; the overload that takes
    // an identifier adds nothing here.
    std::vector<std::wstring> classNames;
    // Readers fail when asked for this row (counted from 0); -1: never.
    long readFailsAt = -1;

    // Callers treat a negative result as an unknown column.
    int Column(FdoString* name) const { return def.IndexOf(name); }

    // No filter accepts every row. Otherwise an evaluator is built afresh for each row, so nothing
    // carries over from one row to the next.
    bool Matches(FdoFilter* filter, const fdo::Row& row) const {
        if (!filter)
            return true;
        fdo::ExprEval eval(filter, &def, nullptr);
        return eval.Eval(&row, nullptr);
    }
};

// Converts what a command was sent into the form rows store. Geometry is tested first because it
// is not an FdoDataValue and would otherwise end up as null. The smaller integers widen to int and
// Single to double, so the reader has fewer stored kinds to convert back from.
inline fdo::Value ToValue(FdoValueExpression* expression) {
    if (auto* geometry = dynamic_cast<FdoGeometryValue*>(expression)) {
        FdoPtr<FdoByteArray> bytes = geometry->GetGeometry();
        return bytes ? fdo::Value(bytes->GetData(), bytes->GetCount()) : fdo::Value(nullptr, 0);
    }
    auto* data = dynamic_cast<FdoDataValue*>(expression);
    fdo::Value result;
    // The cast also gives null for a missing expression or one that is not a literal, such as a
    // function, so these are stored as null too.
    if (!data || data->IsNull()) {
        result.Reset();
        return result;
    }
    switch (data->GetDataType()) {
    case FdoDataType_Boolean:
        return fdo::Value(static_cast<FdoBooleanValue*>(data)->GetBoolean());
    case FdoDataType_Byte:
        return fdo::Value(static_cast<int>(static_cast<FdoByteValue*>(data)->GetByte()));
    case FdoDataType_Int16:
        return fdo::Value(static_cast<int>(static_cast<FdoInt16Value*>(data)->GetInt16()));
    case FdoDataType_Int32:
        return fdo::Value(static_cast<int>(static_cast<FdoInt32Value*>(data)->GetInt32()));
    case FdoDataType_Int64:
        return fdo::Value(static_cast<std::int64_t>(static_cast<FdoInt64Value*>(data)->GetInt64()));
    case FdoDataType_Double:
        return fdo::Value(static_cast<FdoDoubleValue*>(data)->GetDouble());
    case FdoDataType_Decimal:
        return fdo::Value(static_cast<FdoDecimalValue*>(data)->GetDecimal());
    case FdoDataType_Single:
        return fdo::Value(static_cast<double>(static_cast<FdoSingleValue*>(data)->GetSingle()));
    case FdoDataType_String:
        return fdo::Value(static_cast<FdoStringValue*>(data)->GetString());
    // Dates are stored as text, which the reader parses again in DateTime(). One that cannot be
    // written as text becomes null.
    case FdoDataType_DateTime: {
        wchar_t text[64];
        if (fdo::DateTimeToText(static_cast<FdoDateTimeValue*>(data)->GetDateTime(), text))
            return fdo::Value(text);
        result.Reset();
        return result;
    }
    // The types left over are the LOBs, BLOB and CLOB, which share a base class that gives their
    // bytes.
    default: {
        FdoPtr<FdoByteArray> bytes = static_cast<FdoLOBValue*>(data)->GetData();
        return fdo::Value(bytes->GetData(), bytes->GetCount());
    }
    }
}

// Walks a fixed list of row indexes and exposes the chosen table columns by position or name. Rows
// are not copied: values come from the store at the time of the call, so rows must not be erased
// while a reader is in use. As usual in FDO, ReadNext() has to succeed before a value is read.
class FeatureReader : public FdoIFeatureReader {
public:
    FeatureReader(Store& store, std::vector<size_t> rows, std::vector<int> columns)
        : m_store(store), m_rows(std::move(rows)), m_columns(std::move(columns)) {}

    bool GetBoolean(FdoString* n) override { return At(n).AsBool(); }
    FdoByte GetByte(FdoString* n) override { return static_cast<FdoByte>(At(n).AsInt()); }
    FdoDateTime GetDateTime(FdoString* n) override { return DateTime(At(n)); }
    double GetDouble(FdoString* n) override { return At(n).AsReal(); }
    FdoInt16 GetInt16(FdoString* n) override { return static_cast<FdoInt16>(At(n).AsInt()); }
    FdoInt32 GetInt32(FdoString* n) override { return static_cast<FdoInt32>(At(n).AsInt()); }
    FdoInt64 GetInt64(FdoString* n) override { return At(n).AsInt(); }
    float GetSingle(FdoString* n) override { return static_cast<float>(At(n).AsReal()); }
    FdoString* GetString(FdoString* n) override { return At(n).AsString(); }
    FdoLOBValue* GetLOB(FdoString* n) override { return Lob(At(n)); }
    FdoByteArray* GetGeometry(FdoString* n) override {
        return FdoByteArray::Create(At(n).AsBlob(), At(n).BlobLen());
    }
    bool IsNull(FdoString* n) override { return At(n).IsNull(); }

    bool GetBoolean(FdoInt32 i) override { return At(i).AsBool(); }
    FdoByte GetByte(FdoInt32 i) override { return static_cast<FdoByte>(At(i).AsInt()); }
    FdoDateTime GetDateTime(FdoInt32 i) override { return DateTime(At(i)); }
    double GetDouble(FdoInt32 i) override { return At(i).AsReal(); }
    FdoInt16 GetInt16(FdoInt32 i) override { return static_cast<FdoInt16>(At(i).AsInt()); }
    FdoInt32 GetInt32(FdoInt32 i) override { return static_cast<FdoInt32>(At(i).AsInt()); }
    FdoInt64 GetInt64(FdoInt32 i) override { return At(i).AsInt(); }
    float GetSingle(FdoInt32 i) override { return static_cast<float>(At(i).AsReal()); }
    FdoString* GetString(FdoInt32 i) override { return At(i).AsString(); }
    FdoLOBValue* GetLOB(FdoInt32 i) override { return Lob(At(i)); }
    FdoByteArray* GetGeometry(FdoInt32 i) override {
        return FdoByteArray::Create(At(i).AsBlob(), At(i).BlobLen());
    }
    bool IsNull(FdoInt32 i) override { return At(i).IsNull(); }

    // Gives the position in the selected list, not in the table. With m_columns {2, 0}, the name
    // of table column 0 gives 1. A column of the table that was not selected throws.
    FdoInt32 GetPropertyIndex(FdoString* name) override {
        for (size_t k = 0; k < m_columns.size(); ++k)
            if (m_columns[k] == m_store.Column(name))
                return static_cast<FdoInt32>(k);
        throw FdoCommandException::Create((std::wstring(L"no property ") + name).c_str());
    }
    // The failure test comes before the end test. With readFailsAt = 2, two calls succeed and the
    // third throws, even if there are only two rows. As m_pos is at least 0 after the increment,
    // -1 never matches.
    bool ReadNext() override {
        if (++m_pos == m_store.readFailsAt)
            throw FdoCommandException::Create(L"the source went away");
        return m_pos < static_cast<long>(m_rows.size());
    }
    // Moves past the last row, so that later value reads throw in At().
    void Close() override { m_pos = static_cast<long>(m_rows.size()); }
    FdoClassDefinition* GetClassDefinition() override { return nullptr; }
    const FdoByte* GetGeometry(FdoString* n, FdoInt32* count) override {
        *count = At(n).BlobLen();
        return At(n).AsBlob();
    }
    const FdoByte* GetGeometry(FdoInt32 i, FdoInt32* count) override {
        *count = At(i).BlobLen();
        return At(i).AsBlob();
    }

private:
    // Every getter ends up here, so this is the one check on row and column. It throws before the
    // first ReadNext(), after the last row and after Close(). Two lookups follow: m_pos picks an
    // entry of m_rows, which is the index in the store, and index picks the table column.
    const fdo::Value& At(FdoInt32 index) {
        if (m_pos < 0 || m_pos >= static_cast<long>(m_rows.size()) || index < 0 ||
            index >= static_cast<FdoInt32>(m_columns.size()))
            throw FdoCommandException::Create(L"no such property or row");
        return (
            *m_store
                 .rows[m_rows[static_cast<size_t>(m_pos)]])[m_columns[static_cast<size_t>(index)]];
    }
    const fdo::Value& At(FdoString* name) { return At(GetPropertyIndex(name)); }
    static FdoDateTime DateTime(const fdo::Value& v) {
        FdoDateTime result;
        fdo::TextToDateTime(v.AsString(), result);
        return result;
    }
    // The local pointer drops its reference on return while the LOB value keeps its own; the
    // caller owns the LOB value.
    static FdoLOBValue* Lob(const fdo::Value& v) {
        FdoPtr<FdoByteArray> bytes = FdoByteArray::Create(v.AsBlob(), v.BlobLen());
        return FdoBLOBValue::Create(bytes);
    }

    Store& m_store;
    std::vector<size_t> m_rows;
    std::vector<int> m_columns;
    long m_pos = -1;
};

// The parts every command shares.
template <class Base> class Command : public Base {
public:
    // Base is the FDO command interface to implement; the derived classes add Execute() and their
    // own properties.
    explicit Command(Store& store) : m_store(store) {}
    FdoIConnection* GetConnection() override { return nullptr; }
    // FDO getters return a reference that the caller releases, hence the AddRef. The setter below
    // needs one too, because FdoPtr takes over a raw pointer without adding a reference.
    FdoIdentifier* GetFeatureClassName() override { return FdoSafeAddRef(m_class.Get()); }
    void SetFeatureClassName(FdoIdentifier* value) override { m_class = FdoSafeAddRef(value); }
    void SetFeatureClassName(FdoString* value) override {
        m_class = FdoIdentifier::Create(value);
        m_store.classNames.push_back(value);
    }

protected:
    // Returns store indexes in ascending order, which Delete relies on. The list is complete
    // before the caller changes anything, so an update cannot affect which rows it matches.
    std::vector<size_t> Matching(FdoFilter* filter) {
        std::vector<size_t> result;
        for (size_t i = 0; i < m_store.rows.size(); ++i)
            if (m_store.Matches(filter, *m_store.rows[i]))
                result.push_back(i);
        return result;
    }
    // Overwrites only the columns named in values and leaves the others alone, which is what gives
    // Update its partial change. Names the table does not have are skipped without an error, and
    // if a name occurs twice the later value wins.
    void Assign(fdo::Row& row, FdoPropertyValueCollection* values) {
        for (FdoInt32 i = 0; i < values->GetCount(); ++i) {
            FdoPtr<FdoPropertyValue> pv = values->GetItem(i);
            FdoPtr<FdoIdentifier> name = pv->GetName();
            FdoPtr<FdoValueExpression> value = pv->GetValue();
            const int column = m_store.Column(name->GetName());
            if (column >= 0)
                row[column] = ToValue(value);
        }
    }

    Store& m_store;
    FdoPtr<FdoIdentifier> m_class;
};

// Adds a filter that may be given as an object or as text. Without one the command applies to all
// rows, so a Delete then empties the store.
template <class Base> class FilteredCommand : public Command<Base> {
public:
    using Command<Base>::Command;
    FdoFilter* GetFilter() override { return FdoSafeAddRef(m_filter.Get()); }
    void SetFilter(FdoFilter* value) override { m_filter = FdoSafeAddRef(value); }
    // Null and empty text both clear the filter instead of being parsed.
    void SetFilter(FdoString* value) override {
        m_filter = value && *value ? FdoFilter::Parse(value) : nullptr;
    }

protected:
    FdoPtr<FdoFilter> m_filter;
};

// Appends one row and logs what was sent for it. The table definition must have an id column.
class Insert : public Command<FdoIInsert> {
public:
    explicit Insert(Store& store)
        : Command(store), m_values(FdoPropertyValueCollection::Create()) {}
    // Hands out the command's own collection, so the caller fills it in place before Execute().
    FdoPropertyValueCollection* GetPropertyValues() override { return m_values.AddRefPtr(); }
    FdoIFeatureReader* Execute() override {
        auto row = std::make_unique<fdo::Row>(&m_store.def);
        // Columns the caller does not send have to read as null, both in the row and in the log.
        for (int i = 0; i < m_store.def.ColumnCount(); ++i)
            (*row)[i].Reset();
        Assign(*row, m_values);
        std::map<std::wstring, fdo::Value> sent;
        for (int i = 0; i < m_store.def.ColumnCount(); ++i)
            sent[m_store.def[i].Name()] = (*row)[i];
        // Logged before an id is assigned, so a test can see whether the caller sent one: a
        // generated id shows up as null here.
        m_store.inserts.push_back(sent);
        const int id = m_store.def.IndexOfID();
        if ((*row)[id].IsNull())
            (*row)[id] = fdo::Value(m_store.nextId++);
        m_store.rows.push_back(std::move(row));
        // The reader covers just the new row and its id column, so after ReadNext() the id is at
        // index 0.
        return new FeatureReader(m_store, {m_store.rows.size() - 1}, {id});
    }

private:
    FdoPtr<FdoPropertyValueCollection> m_values;
};

class Update : public FilteredCommand<FdoIUpdate> {
public:
    explicit Update(Store& store)
        : FilteredCommand(store), m_values(FdoPropertyValueCollection::Create()) {}
    FdoPropertyValueCollection* GetPropertyValues() override { return m_values.AddRefPtr(); }
    // Returns the number of rows matched, whether or not their values actually changed.
    FdoInt32 Execute() override {
        const std::vector<size_t> rows = Matching(m_filter);
        for (size_t i : rows)
            Assign(*m_store.rows[i], m_values);
        return static_cast<FdoInt32>(rows.size());
    }

private:
    FdoPtr<FdoPropertyValueCollection> m_values;
};

class Delete : public FilteredCommand<FdoIDelete> {
public:
    using FilteredCommand::FilteredCommand;
    FdoInt32 Execute() override {
        const std::vector<size_t> rows = Matching(m_filter);
        // Erases from the highest index down, so that the indexes still to come stay valid. For
        // rows {1, 3}, erasing 1 first would move row 3 to index 2, and index 3 would then mean a
        // different row or none.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            m_store.rows.erase(m_store.rows.begin() + static_cast<long>(*it));
        return static_cast<FdoInt32>(rows.size());
    }
};

// Logs its filter and property list, then opens a reader on the matching rows. The ordering can be
// set but is not applied: rows come in store order.
class Select : public FilteredCommand<FdoISelect> {
public:
    explicit Select(Store& store)
        : FilteredCommand(store), m_names(FdoIdentifierCollection::Create()),
          m_ordering(FdoIdentifierCollection::Create()) {}
    FdoIdentifierCollection* GetPropertyNames() override { return m_names.AddRefPtr(); }
    FdoIdentifierCollection* GetOrdering() override { return m_ordering.AddRefPtr(); }
    void SetOrderingOption(FdoOrderingOption) override {}
    FdoOrderingOption GetOrderingOption() override { return FdoOrderingOption_Ascending; }
    FdoIFeatureReader* Execute() override {
        m_store.selectFilters.push_back(m_filter ? m_filter->ToString() : L"");
        std::vector<int> columns;
        std::vector<std::wstring> names;
        for (FdoInt32 i = 0; i < m_names->GetCount(); ++i) {
            FdoPtr<FdoIdentifier> name = m_names->GetItem(i);
            columns.push_back(m_store.Column(name->GetName()));
            names.push_back(name->GetName());
        }
        // An empty property list selects every column in table order. The log still gets the empty
        // list, which lets a test tell this case from one where all columns were named.
        if (columns.empty())
            for (int i = 0; i < m_store.def.ColumnCount(); ++i)
                columns.push_back(i);
        m_store.selectProperties.push_back(names);
        // Matching happens now, not while reading, so rows inserted later do not appear in this
        // reader.
        return new FeatureReader(m_store, Matching(m_filter), columns);
    }

private:
    FdoPtr<FdoIdentifierCollection> m_names;
    FdoPtr<FdoIdentifierCollection> m_ordering;
};

class Connection : public svtest::FakeConnectionBase {
public:
    explicit Connection(const fdo::TableDef& def) : store(def) { connectionString = L"memory"; }
    FdoICommandCapabilities* GetCommandCapabilities() override {
        return new svtest::FakeCapabilities({FdoCommandType_Select, FdoCommandType_Insert,
                                             FdoCommandType_Delete, FdoCommandType_Update});
    }
    FdoIConnectionInfo* GetConnectionInfo() override { return nullptr; }
    // The caller owns the new command. Types outside the four listed in the capabilities throw, as
    // a provider would do for a command it lacks.
    FdoICommand* CreateCommand(FdoInt32 type) override {
        switch (type) {
        case FdoCommandType_Select:
            return new Select(store);
        case FdoCommandType_Insert:
            return new Insert(store);
        case FdoCommandType_Delete:
            return new Delete(store);
        case FdoCommandType_Update:
            return new Update(store);
        default:
            throw FdoCommandException::Create(L"The command is not supported.");
        }
    }

    Store store;
};

// A connection that only describes: its schemas, spatial contexts and, for
// the classes listed as broken, a select that fails.
class SchemaConnection : public Connection {
public:
    // The base gets an empty table definition, because the answers come from schemas and contexts,
    // which the test fills in after construction. The member connectionString needs this-> as the
    // parameter hides it.
    SchemaConnection(const wchar_t* provider, const wchar_t* connectionString)
        : Connection(fdo::TableDef()), provider(provider),
          schemas(FdoFeatureSchemaCollection::Create()) {
        this->connectionString = connectionString;
    }

    FdoIConnectionInfo* GetConnectionInfo() override {
        return new svtest::FakeConnectionInfo(provider, provider, L"1");
    }
    // Only these three types differ; insert, update and delete still go to the base and its store.
    FdoICommand* CreateCommand(FdoInt32 type) override {
        switch (type) {
        case FdoCommandType_DescribeSchema:
            return new svtest::FakeDescribeSchema(this, schemas);
        case FdoCommandType_GetSpatialContexts:
            return new svtest::FakeGetSpatialContexts(this, contexts);
        case FdoCommandType_Select:
            return new ClassSelect(*this);
        default:
            return Connection::CreateCommand(type);
        }
    }

    std::wstring provider;
    FdoPtr<FdoFeatureSchemaCollection> schemas;
    std::vector<svtest::FakeSpatialContext> contexts;
    // Class names without their schema, so an entry affects classes of that name in every schema.
    std::vector<std::wstring> broken;

private:
    // A reader of no rows that describes the class it was opened on.
    class ClassReader : public FeatureReader {
    public:
        // With no rows and no columns, the first ReadNext() returns false, unless the store's
        // readFailsAt is 0. The class definition is the useful part.
        ClassReader(Store& store, FdoClassDefinition* classDef)
            : FeatureReader(store, {}, {}), m_class(FdoSafeAddRef(classDef)) {}
        FdoClassDefinition* GetClassDefinition() override { return m_class.AddRefPtr(); }

    private:
        FdoPtr<FdoClassDefinition> m_class;
    };

    // Looks the class up in the owner's schemas instead of reading the store's rows. Filter and
    // property names are ignored, and nothing is added to the select logs.
    class ClassSelect : public Select {
    public:
        explicit ClassSelect(SchemaConnection& owner) : Select(owner.store), m_owner(owner) {}
        // The class name must be set beforehand and be qualified: "Main:Roads" finds class Roads
        // in schema Main, while plain "Roads" ends in "no such class".
        FdoIFeatureReader* Execute() override {
            FdoPtr<FdoIdentifier> name = GetFeatureClassName();
            const std::wstring text = name->GetText();
            for (FdoInt32 s = 0; s < m_owner.schemas->GetCount(); ++s) {
                FdoPtr<FdoFeatureSchema> schema = m_owner.schemas->GetItem(s);
                FdoPtr<FdoClassCollection> classes = schema->GetClasses();
                for (FdoInt32 c = 0; c < classes->GetCount(); ++c) {
                    FdoPtr<FdoClassDefinition> classDef = classes->GetItem(c);
                    if (text != std::wstring(schema->GetName()) + L":" + classDef->GetName())
                        continue;
                    // Tested only once the class is found, so a broken class is described by the
                    // schema yet fails on select, with a different message from an unknown one.
                    for (const std::wstring& b : m_owner.broken)
                        if (b == classDef->GetName())
                            throw FdoCommandException::Create(L"no such table");
                    return new ClassReader(m_owner.store, classDef);
                }
            }
            throw FdoCommandException::Create(L"no such class");
        }

    private:
        SchemaConnection& m_owner;
    };
};

} // namespace fake
