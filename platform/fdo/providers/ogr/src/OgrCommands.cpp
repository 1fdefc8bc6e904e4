// The commands of the OGR providers. Selects read the matching features into
// memory, so a reader never holds an OGR layer's cursor: two readers of one
// class, or a write while reading, cannot disturb each other. A plain select
// reads them on a thread of its own while the caller takes the first ones; the
// connection lets it finish before the dataset is used again.
#include "OgrCommands.h"
#include "OgrFilter.h"
#include "OgrReadAhead.h"
#include "OgrReaders.h"

#include "AggregateCalls.h"
#include "ProviderCommands.h"

#include "Fdo/FdoCondition.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace ogr_provider {

namespace {

template <class I> using ClassCommand = provider_support::ClassCommand<I, Connection>;
template <class I> using FilterCommand = provider_support::FilterCommand<I, Connection>;
using provider_support::AggregateCall;
using provider_support::ReadAggregateCalls;
using provider_support::RefuseAggregate;
using provider_support::ValuesCommand;

struct FeatureGuard {
    OGRFeatureH f = nullptr;
    ~FeatureGuard() {
        if (f)
            OGR_F_Destroy(f);
    }
};

// Leaves the shared layer without filters whatever happens while reading, unless a read-ahead
// took the layer over.
struct LayerFilterGuard {
    OGRLayerH layer;
    ~LayerFilterGuard() {
        if (!layer)
            return;
        OGR_L_SetAttributeFilter(layer, nullptr);
        OGR_L_SetSpatialFilter(layer, nullptr);
    }
};

// Gives the layer its fields back whatever happens while reading.
struct IgnoredFieldsGuard {
    OGRLayerH layer = nullptr;
    ~IgnoredFieldsGuard() {
        if (layer)
            OGR_L_SetIgnoredFields(layer, nullptr);
    }
};

// Lets a driver that can skip fields (a shapefile's geometry above all) leave out those the read
// does not want, except those OGR itself looks at: the fields the attribute filter names (as
// `BuildSelection` writes them, double-quoted) and the geometry of a box.
void IgnoreUnwanted(OGRLayerH layer, const ClassInfo& info, const Selection& sel,
                    const std::vector<bool>& wanted, IgnoredFieldsGuard& guard) {
    if (!OGR_L_TestCapability(layer, OLCIgnoreFields))
        return;
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
    auto filtered = [&](const std::string& name) {
        return sel.attributeFilter.find('"' + name + '"') != std::string::npos;
    };
    std::vector<int> ordinates; // fields a wanted point is made of
    for (size_t i = 0; i < info.columns.size(); ++i)
        if (wanted[i] && info.columns[i].FromOrdinates())
            ordinates.insert(ordinates.end(), std::begin(info.columns[i].ordinateFields),
                             std::end(info.columns[i].ordinateFields));
    std::vector<std::string> names;
    for (size_t i = 0; i < info.columns.size(); ++i) {
        const ColumnInfo& c = info.columns[i];
        if (wanted[i] || c.identity || c.field < 0 || c.FromOrdinates())
            continue;
        if (c.geometry) {
            if (sel.hasBox)
                continue;
            OGRGeomFieldDefnH g = OGR_FD_GetGeomFieldDefn(defn, c.field);
            const char* name = g ? OGR_GFld_GetNameRef(g) : nullptr;
            if (name && *name)
                names.emplace_back(name);
            else if (c.field == 0)
                names.emplace_back("OGR_GEOMETRY");
        } else if (std::find(ordinates.begin(), ordinates.end(), c.field) == ordinates.end()) {
            OGRFieldDefnH f = OGR_FD_GetFieldDefn(defn, c.field);
            const char* name = f ? OGR_Fld_GetNameRef(f) : nullptr;
            if (name && !filtered(name) && !filtered(ToUtf8(c.name)))
                names.emplace_back(name);
        }
    }
    if (names.empty())
        return;
    std::vector<const char*> list;
    for (const std::string& name : names)
        list.push_back(name.c_str());
    list.push_back(nullptr);
    if (OGR_L_SetIgnoredFields(layer, list.data()) == OGRERR_NONE)
        guard.layer = layer;
    else
        OGR_L_SetIgnoredFields(layer, nullptr);
}

// The feature id of an "identity = integer" filter, the one lookup OGR
// answers without a scan.
bool IdentityLookup(const ClassInfo& info, FdoFilter* filter, GIntBig& fid) {
    auto* c = dynamic_cast<FdoComparisonCondition*>(filter);
    if (!c || c->GetOperation() != FdoComparisonOperations_EqualTo || info.identity < 0)
        return false;
    FdoPtr<FdoExpression> l = c->GetLeftExpression(), r = c->GetRightExpression();
    auto* id = dynamic_cast<FdoIdentifier*>(l.Get());
    if (!id || dynamic_cast<FdoComputedIdentifier*>(id) ||
        info.Find(id->GetText()) != info.identity)
        return false;
    Cell v;
    if (!LiteralToCell(r, v) || v.kind != Cell::Int)
        return false;
    fid = v.i;
    return true;
}

// The rows of a class a filter selects, in the source's order. With `wanted`, only those
// columns are read (others stay null) unless part of the filter is evaluated here. With
// `ahead`, a read that OGR filters alone is left to a read-ahead, returned there, and the rows
// come from it instead.
std::vector<Row> Matching(Connection* c, const ClassInfo& info, FdoFilter* filter,
                          const std::vector<bool>* wanted = nullptr,
                          std::shared_ptr<ReadAhead>* ahead = nullptr,
                          const std::shared_ptr<const ClassInfo>& shared = nullptr) {
    OGRLayerH layer = c->Layer(info);
    Connection::HttpScope http(*c);
    std::vector<Row> rows;
    GIntBig fid;
    if (IdentityLookup(info, filter, fid)) {
        GdalErrors errors;
        FeatureGuard f{OGR_L_GetFeature(layer, fid)};
        if (f.f)
            rows.push_back(ReadRow(info, f.f, wanted));
        return rows;
    }
    Selection sel = BuildSelection(info, filter, c->FilterDialect(info));
    if (sel.none)
        return rows;
    LayerFilterGuard guard{layer};
    {
        GdalErrors errors;
        if (!sel.attributeFilter.empty() &&
            OGR_L_SetAttributeFilter(layer, sel.attributeFilter.c_str()) != OGRERR_NONE) {
            // OGR refused the condition (e.g. a type it does not compare):
            // the whole filter is evaluated here instead.
            OGR_L_SetAttributeFilter(layer, nullptr);
            bool hasBox = sel.hasBox;
            Selection box = sel;
            sel = InMemory(filter);
            sel.hasBox = hasBox;
            sel.minX = box.minX;
            sel.minY = box.minY;
            sel.maxX = box.maxX;
            sel.maxY = box.maxY;
        }
    }
    // A geometry made from ordinate columns is no OGR geometry field: its
    // spatial conditions are evaluated in memory only.
    if (sel.hasBox && info.geometry >= 0 &&
        !info.columns[static_cast<size_t>(info.geometry)].FromOrdinates())
        OGR_L_SetSpatialFilterRectEx(layer, info.columns[static_cast<size_t>(info.geometry)].field,
                                     sel.minX, sel.minY, sel.maxX, sel.maxY);
    const std::vector<bool>* read = sel.residual.empty() ? wanted : nullptr;
    IgnoredFieldsGuard ignored;
    if (read) {
        // Skipping is only a saving: a driver's complaint about it fails no read.
        GdalErrors quiet;
        IgnoreUnwanted(layer, info, sel, *read, ignored);
    }
    OGR_L_ResetReading(layer);
    if (ahead && shared && sel.residual.empty()) {
        // Nothing of the filter is evaluated here: the thread needs no FDO object.
        auto columns = read ? std::make_unique<std::vector<bool>>(*read) : nullptr;
        try {
            *ahead = std::make_shared<ReadAhead>(
                layer, shared, std::move(columns), ignored.layer != nullptr, c->UserPassword(),
                L"Reading the feature class '" + info.name + L"' failed", c->Secrets());
        } catch (const std::system_error&) {
            ahead->reset(); // no thread to be had: the rows are read here
        }
        if (*ahead) {
            c->ReadingAhead(*ahead);
            guard.layer = nullptr;
            ignored.layer = nullptr;
            return rows;
        }
    }
    GdalErrors errors;
    for (;;) {
        FeatureGuard f{OGR_L_GetNextFeature(layer)};
        if (!f.f)
            break;
        Row row = ReadRow(info, f.f, read);
        if (Meets(info, sel, row))
            rows.push_back(std::move(row));
    }
    if (!errors.Last().empty())
        c->Fail(L"Reading the feature class '" + info.name + L"' failed", errors);
    return rows;
}

// --- select -------------------------------------------------------------------

class SelectCommand : public provider_support::SelectCommandBase<Connection> {
public:
    using SelectCommandBase::SelectCommandBase;

    FdoIFeatureReader* Execute() override {
        std::shared_ptr<const ClassInfo> info = Class();
        std::vector<int> picked = PickedColumns(*info);
        std::vector<std::pair<int, bool>> order = OrderColumns(*info); // column, descending
        // A select of a few columns (a count, the ids) does not make every geometry.
        std::vector<bool> wanted(info->columns.size(), false);
        for (int column : picked)
            wanted[static_cast<size_t>(column)] = true;
        for (const auto& o : order)
            wanted[static_cast<size_t>(o.first)] = true;
        std::shared_ptr<ReadAhead> ahead;
        std::vector<Row> rows = Matching(m_connection, *info, m_filter, &wanted,
                                         order.empty() ? &ahead : nullptr, info);
        FdoPtr<FdoClassDefinition> def = MakeClassDefinition(*info, &picked);
        if (ahead)
            return new FeatureReader(std::make_unique<ReadAheadSource>(std::move(ahead)),
                                     ReaderColumns(*info, picked), def, ValueTyping::Declared);
        if (!order.empty())
            std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
                for (const auto& o : order) {
                    int k = CompareForOrder(a[static_cast<size_t>(o.first)],
                                            b[static_cast<size_t>(o.first)]);
                    if (k != 0)
                        return o.second ? k > 0 : k < 0;
                }
                return false;
            });
        return new FeatureReader(std::make_unique<MemorySource>(std::move(rows)),
                                 ReaderColumns(*info, picked), def, ValueTyping::Declared);
    }

protected:
    ~SelectCommand() override = default;

private:
    // Nulls first, then numbers, texts, dates and bytes, each in its own order.
    static int CompareForOrder(const Cell& a, const Cell& b) {
        auto rank = [](const Cell& c) {
            return c.kind == Cell::Null                          ? 0
                   : c.kind == Cell::Int || c.kind == Cell::Real ? 1
                   : c.kind == Cell::Text                        ? 2
                   : c.kind == Cell::Date                        ? 3
                                                                 : 4;
        };
        int ra = rank(a), rb = rank(b);
        if (ra != rb)
            return ra < rb ? -1 : 1;
        switch (ra) {
        case 1: {
            if (a.kind == Cell::Int && b.kind == Cell::Int)
                return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
            double x = a.kind == Cell::Int ? static_cast<double>(a.i) : a.d;
            double y = b.kind == Cell::Int ? static_cast<double>(b.i) : b.d;
            return x < y ? -1 : x > y ? 1 : 0;
        }
        case 2:
        case 4:
            return a.bytes < b.bytes ? -1 : a.bytes > b.bytes ? 1 : 0;
        case 3: {
            auto key = [](const FdoDateTime& d) {
                return std::make_tuple(d.year, d.month, d.day, d.hour, d.minute, d.seconds);
            };
            return key(a.dt) < key(b.dt) ? -1 : key(b.dt) < key(a.dt) ? 1 : 0;
        }
        default:
            return 0;
        }
    }
};

// --- counts ----------------------------------------------------------------------

// Counts only: Count() and Count(property) of the features a filter selects. Without a filter a
// driver that keeps its count (a shapefile's header) answers without reading a feature; every
// other count reads the features through the select's own path, with no column it need not.
class CountCommand : public provider_support::BaseSelectCommand<FdoISelectAggregates, Connection> {
public:
    using BaseSelectCommand::BaseSelectCommand;
    void SetDistinct(bool value) override { m_distinct = value; }
    bool GetDistinct() override { return m_distinct; }

    FdoIDataReader* Execute() override {
        if (m_distinct)
            ThrowCommand(L"Distinct aggregates are not supported by this provider.");
        std::shared_ptr<const ClassInfo> info = Class();
        struct Count {
            std::wstring name;
            int column; // -1: every feature
        };
        std::vector<Count> counts;
        std::vector<bool> wanted(info->columns.size(), false);
        // The refusal tells what it does compute.
        const wchar_t* refusalEnd = L"; it counts only.";
        for (const AggregateCall& call :
             ReadAggregateCalls(*info, m_properties.Get(), refusalEnd)) {
            if (call.function != L"count")
                RefuseAggregate(call, refusalEnd);
            int column = call.column;
            // The identity is never null: its count is that of the features.
            if (column == info->identity)
                column = -1;
            else if (column >= 0)
                wanted[static_cast<size_t>(column)] = true;
            counts.push_back({call.alias, column});
        }
        if (counts.empty())
            ThrowCommand(L"No aggregate function was named.");
        GIntBig all = -1;
        const bool everyFeature = std::find(wanted.begin(), wanted.end(), true) == wanted.end();
        if (!m_filter && everyFeature) {
            OGRLayerH layer = m_connection->Layer(*info);
            Connection::HttpScope http(*m_connection);
            GdalErrors errors;
            if (OGR_L_TestCapability(layer, OLCFastFeatureCount))
                all = OGR_L_GetFeatureCount(layer, FALSE);
        }
        Row out(counts.size());
        std::vector<Row> rows;
        if (all < 0) {
            rows = Matching(m_connection, *info, m_filter, &wanted);
            all = static_cast<GIntBig>(rows.size());
        }
        std::vector<ReaderColumn> columns;
        for (size_t i = 0; i < counts.size(); ++i) {
            Cell& c = out[i];
            c.kind = Cell::Int;
            c.i = all;
            if (counts[i].column >= 0)
                c.i = std::count_if(rows.begin(), rows.end(), [&](const Row& row) {
                    return row[static_cast<size_t>(counts[i].column)].kind != Cell::Null;
                });
            columns.push_back({counts[i].name, false, FdoDataType_Int64, static_cast<int>(i)});
        }
        return new provider_support::DataReader(
            std::make_unique<MemorySource>(std::vector<Row>{std::move(out)}), std::move(columns),
            ValueTyping::Dynamic);
    }

protected:
    ~CountCommand() override = default;

private:
    bool m_distinct = false;
};

// --- writes ----------------------------------------------------------------------

void RequireCapability(OGRLayerH layer, const char* capability, const ClassInfo& info,
                       const wchar_t* what) {
    if (!OGR_L_TestCapability(layer, capability))
        ThrowCommand(L"The feature class '" + info.name + L"' does not allow " + what + L".");
}

// Writes the property values into a feature; the identity only when `withId`.
void Fill(const ClassInfo& info, FdoPropertyValueCollection* values, OGRFeatureH f, bool withId) {
    for (FdoInt32 i = 0; i < values->GetCount(); ++i) {
        FdoPtr<FdoPropertyValue> pv = values->GetItem(i);
        FdoPtr<FdoIdentifier> name = pv ? pv->GetName() : nullptr;
        if (!name)
            ThrowCommand(L"A property value has no name.");
        int col = ColumnOf(info, name);
        if (col == info.identity && !withId)
            continue;
        FdoPtr<FdoValueExpression> v = pv->GetValue();
        Cell cell;
        if (v && !LiteralToCell(v, cell))
            ThrowCommand(L"The value of property '" + info.columns[static_cast<size_t>(col)].name +
                         L"' is no literal value.");
        WriteCell(info, col, cell, f);
    }
}

void Sync(Connection* c, OGRLayerH layer) {
    // Shape files keep their headers in memory until synced; other
    // connections to the same files must see the change.
    if (c->GetKind() == Kind::Shp)
        OGR_L_SyncToDisk(layer);
}

class InsertCommand : public ValuesCommand<ClassCommand<FdoIInsert>> {
public:
    using ValuesCommand::ValuesCommand;

    FdoIFeatureReader* Execute() override {
        std::shared_ptr<const ClassInfo> info = Class();
        OGRLayerH layer = m_connection->Layer(*info);
        RequireCapability(layer, OLCSequentialWrite, *info, L"inserts");
        FeatureGuard f{OGR_F_Create(OGR_L_GetLayerDefn(layer))};
        Fill(*info, m_values, f.f, true);
        GdalErrors errors;
        if (OGR_L_CreateFeature(layer, f.f) != OGRERR_NONE)
            m_connection->Fail(L"The feature cannot be inserted into '" + info->name + L"'",
                               errors);
        Sync(m_connection, layer);
        std::vector<int> picked{info->identity};
        Row row(info->columns.size());
        row[static_cast<size_t>(info->identity)].kind = Cell::Int;
        row[static_cast<size_t>(info->identity)].i = OGR_F_GetFID(f.f);
        FdoPtr<FdoClassDefinition> def = MakeClassDefinition(*info, &picked);
        return new FeatureReader(std::make_unique<MemorySource>(std::vector<Row>{row}),
                                 ReaderColumns(*info, picked), def, ValueTyping::Declared);
    }

protected:
    ~InsertCommand() override = default;
};

// Changes every feature a filter selects through `change(layer, fid)`, which gives
// OGRERR_NON_EXISTING_FEATURE for a feature gone meanwhile (not counted); the number
// changed.
template <class Change>
FdoInt32 ChangeMatching(Connection* c, const ClassInfo& info, FdoFilter* filter,
                        const char* capability, const wchar_t* what, const wchar_t* done,
                        Change change) {
    OGRLayerH layer = c->Layer(info);
    RequireCapability(layer, capability, info, what);
    std::vector<Row> rows = Matching(c, info, filter);
    FdoInt32 count = 0;
    for (const Row& row : rows) {
        GIntBig fid = row[static_cast<size_t>(info.identity)].i;
        GdalErrors errors;
        OGRErr err = change(layer, fid);
        if (err == OGRERR_NON_EXISTING_FEATURE)
            continue;
        if (err != OGRERR_NONE)
            c->Fail(L"The feature " + std::to_wstring(fid) + L" of '" + info.name +
                        L"' cannot be " + done,
                    errors);
        ++count;
    }
    if (count)
        Sync(c, layer);
    return count;
}

class UpdateCommand : public ValuesCommand<FilterCommand<FdoIUpdate>> {
public:
    using ValuesCommand::ValuesCommand;

    FdoInt32 Execute() override {
        std::shared_ptr<const ClassInfo> info = Class();
        return ChangeMatching(m_connection, *info, m_filter, OLCRandomWrite, L"updates", L"updated",
                              [&](OGRLayerH layer, GIntBig fid) {
                                  FeatureGuard f{OGR_L_GetFeature(layer, fid)};
                                  if (!f.f)
                                      return OGRERR_NON_EXISTING_FEATURE;
                                  Fill(*info, m_values, f.f, false);
                                  return OGR_L_SetFeature(layer, f.f);
                              });
    }

protected:
    ~UpdateCommand() override = default;
};

class DeleteCommand : public FilterCommand<FdoIDelete> {
public:
    using FilterCommand::FilterCommand;

    FdoInt32 Execute() override {
        std::shared_ptr<const ClassInfo> info = Class();
        return ChangeMatching(m_connection, *info, m_filter, OLCDeleteFeature, L"deletes",
                              L"deleted", OGR_L_DeleteFeature);
    }

protected:
    ~DeleteCommand() override = default;
};

// --- schema and spatial contexts ----------------------------------------------------

class DescribeSchemaCommand : public provider_support::DescribeSchemaCommandBase<Connection> {
public:
    using DescribeSchemaCommandBase::DescribeSchemaCommandBase;

    // Every class of a source is in the one schema "Default".
    FdoFeatureSchemaCollection* Execute() override {
        if (!m_schema.empty() && m_schema != L"Default")
            ThrowCommand(L"The schema '" + m_schema + L"' does not exist.");
        return Schemas(
            m_connection->GetCatalog().classes,
            [](const ClassInfo&) { return std::wstring(L"Default"); }, L"");
    }

protected:
    ~DescribeSchemaCommand() override = default;
};

// --- data stores of a server ----------------------------------------------------------

// The names read at execution: the reader needs the server no longer.
class DataStoreReader : public FdoIDataStoreReader {
public:
    explicit DataStoreReader(std::vector<std::wstring> names) : m_names(std::move(names)) {}
    bool ReadNext() override {
        if (m_next >= m_names.size()) {
            m_current = kNone;
            return false;
        }
        m_current = m_next++;
        return true;
    }
    FdoString* GetName() override { return Current().c_str(); }
    // The server keeps no description of its databases.
    FdoString* GetDescription() override {
        Current();
        return L"";
    }
    void Close() override {
        m_names.clear();
        m_next = 0;
        m_current = kNone;
    }

protected:
    ~DataStoreReader() override = default;

private:
    static constexpr size_t kNone = static_cast<size_t>(-1);
    const std::wstring& Current() const {
        if (m_current == kNone)
            ThrowCommand(L"The data-store reader is not on a data store; call ReadNext first.");
        return m_names[m_current];
    }
    std::vector<std::wstring> m_names;
    size_t m_next = 0;
    size_t m_current = kNone;
};

// The databases the server shows the connection's user, in the server's order, unfiltered.
class ListDataStoresCommand : public provider_support::Command<FdoIListDataStores, Connection> {
public:
    using Command::Command;
    FdoIDataStoreReader* Execute() override {
        GDALDatasetH ds = m_connection->Dataset();
        GdalErrors errors;
        // PostgreSQL's templates are no data stores: they only seed new databases.
        const char* sql = m_connection->GetKind() == Kind::PostgreSql
                              ? "SELECT datname FROM pg_database WHERE datallowconn AND NOT "
                                "datistemplate ORDER BY datname"
                              : "SHOW DATABASES";
        OGRLayerH result = GDALDatasetExecuteSQL(ds, sql, nullptr, nullptr);
        if (!result)
            m_connection->Fail(L"The server's data stores cannot be listed", errors);
        struct ResultGuard {
            GDALDatasetH ds;
            OGRLayerH layer;
            ~ResultGuard() { GDALDatasetReleaseResultSet(ds, layer); }
        } guard{ds, result};
        std::vector<std::wstring> names;
        OGR_L_ResetReading(result);
        while (true) {
            FeatureGuard f{OGR_L_GetNextFeature(result)};
            if (!f.f)
                break;
            if (OGR_F_IsFieldSetAndNotNull(f.f, 0))
                names.push_back(FromUtf8(OGR_F_GetFieldAsString(f.f, 0)));
        }
        return new DataStoreReader(std::move(names));
    }

protected:
    ~ListDataStoresCommand() override = default;
};

bool Writable(Kind kind) {
    return kind == Kind::Shp || kind == Kind::PostgreSql || kind == Kind::MySql;
}

} // namespace

std::vector<FdoInt32> CommandTypes(Kind kind) {
    std::vector<FdoInt32> types{FdoCommandType_DescribeSchema, FdoCommandType_GetSpatialContexts};
    if (kind == Kind::Wms)
        return types;
    types.push_back(FdoCommandType_Select);
    types.push_back(FdoCommandType_ExtendedSelect);
    types.push_back(FdoCommandType_SelectAggregates);
    if (Writable(kind)) {
        types.push_back(FdoCommandType_Insert);
        types.push_back(FdoCommandType_Update);
        types.push_back(FdoCommandType_Delete);
    }
    if (kind == Kind::MySql || kind == Kind::PostgreSql)
        types.push_back(FdoCommandType_ListDataStores);
    std::sort(types.begin(), types.end());
    return types;
}

FdoICommand* MakeCommand(Connection* connection, FdoInt32 type) {
    std::vector<FdoInt32> types = CommandTypes(connection->GetKind());
    if (std::find(types.begin(), types.end(), type) == types.end())
        return nullptr;
    switch (type) {
    case FdoCommandType_Select:
    case FdoCommandType_ExtendedSelect:
        return new SelectCommand(connection);
    case FdoCommandType_SelectAggregates:
        return new CountCommand(connection);
    case FdoCommandType_Insert:
        return new InsertCommand(connection);
    case FdoCommandType_Update:
        return new UpdateCommand(connection);
    case FdoCommandType_Delete:
        return new DeleteCommand(connection);
    case FdoCommandType_DescribeSchema:
        return new DescribeSchemaCommand(connection);
    case FdoCommandType_GetSpatialContexts:
        return new provider_support::GetSpatialContextsCommand<Connection>(connection);
    case FdoCommandType_ListDataStores:
        return new ListDataStoresCommand(connection);
    default:
        return nullptr;
    }
}

} // namespace ogr_provider
