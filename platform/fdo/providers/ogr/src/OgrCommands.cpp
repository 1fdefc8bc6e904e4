// The commands of the OGR providers. Selects read the matching features into
// memory, so a reader never holds an OGR layer's cursor: two readers of one
// class, or a write while reading, cannot disturb each other.
#include "OgrCommands.h"
#include "OgrFilter.h"
#include "OgrReaders.h"

#include "Fdo/FdoCondition.h"

#include <algorithm>
#include <map>

namespace ogr_provider {

namespace {

template <class I> class Command : public I {
public:
    explicit Command(Connection* c) : m_connection(FdoSafeAddRef(c)) {}
    FdoIConnection* GetConnection() override { return FdoSafeAddRef(m_connection); }

protected:
    ~Command() override { FDO_SAFE_RELEASE(m_connection); }
    Connection* m_connection;
};

template <class I> class ClassCommand : public Command<I> {
public:
    using Command<I>::Command;
    FdoIdentifier* GetFeatureClassName() override { return FdoSafeAddRef(m_class.Get()); }
    void SetFeatureClassName(FdoIdentifier* value) override { m_class = FdoSafeAddRef(value); }
    void SetFeatureClassName(FdoString* value) override {
        m_class = value ? FdoIdentifier::Create(value) : nullptr;
    }

protected:
    std::shared_ptr<const ClassInfo> Class() {
        return FindClass(this->m_connection->GetCatalog(), m_class);
    }
    FdoPtr<FdoIdentifier> m_class;
};

template <class I> class FilterCommand : public ClassCommand<I> {
public:
    using ClassCommand<I>::ClassCommand;
    FdoFilter* GetFilter() override { return FdoSafeAddRef(m_filter.Get()); }
    void SetFilter(FdoFilter* value) override { m_filter = FdoSafeAddRef(value); }
    void SetFilter(FdoString* value) override {
        m_filter = value && *value ? FdoFilter::Parse(value) : nullptr;
    }

protected:
    FdoPtr<FdoFilter> m_filter;
};

struct FeatureGuard {
    OGRFeatureH f = nullptr;
    ~FeatureGuard() {
        if (f)
            OGR_F_Destroy(f);
    }
};

// Leaves the shared layer without filters whatever happens while reading.
struct LayerFilterGuard {
    OGRLayerH layer;
    ~LayerFilterGuard() {
        OGR_L_SetAttributeFilter(layer, nullptr);
        OGR_L_SetSpatialFilter(layer, nullptr);
    }
};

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

// The rows of a class a filter selects, in the source's order.
std::vector<Row> Matching(Connection* c, const ClassInfo& info, FdoFilter* filter) {
    OGRLayerH layer = c->Layer(info);
    Connection::HttpScope http(*c);
    std::vector<Row> rows;
    GIntBig fid;
    if (IdentityLookup(info, filter, fid)) {
        GdalErrors errors;
        FeatureGuard f{OGR_L_GetFeature(layer, fid)};
        if (f.f)
            rows.push_back(ReadRow(info, f.f));
        return rows;
    }
    Selection sel = BuildSelection(info, filter, c->PushesFilters());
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
    GdalErrors errors;
    OGR_L_ResetReading(layer);
    for (;;) {
        FeatureGuard f{OGR_L_GetNextFeature(layer)};
        if (!f.f)
            break;
        Row row = ReadRow(info, f.f);
        if (Meets(info, sel, row))
            rows.push_back(std::move(row));
    }
    if (!errors.Last().empty())
        c->Fail(L"Reading the feature class '" + info.name + L"' failed", errors);
    return rows;
}

// --- select -------------------------------------------------------------------

class SelectCommand : public FilterCommand<FdoIExtendedSelect> {
public:
    explicit SelectCommand(Connection* c) : FilterCommand(c) {
        m_properties = FdoIdentifierCollection::Create();
        m_ordering = FdoIdentifierCollection::Create();
    }
    FdoIdentifierCollection* GetPropertyNames() override { return m_properties.AddRefPtr(); }
    FdoIdentifierCollection* GetOrdering() override { return m_ordering.AddRefPtr(); }
    void SetOrderingOption(FdoOrderingOption option) override { m_option = option; }
    FdoOrderingOption GetOrderingOption() override { return m_option; }
    void SetOrderingOption(FdoString* name, FdoOrderingOption option) override {
        if (name)
            m_options[name] = option;
    }
    FdoOrderingOption GetOrderingOption(FdoString* name) override {
        auto it = name ? m_options.find(name) : m_options.end();
        return it == m_options.end() ? m_option : it->second;
    }
    void ClearOrderingOptions() override { m_options.clear(); }

    FdoIFeatureReader* Execute() override {
        std::shared_ptr<const ClassInfo> info = Class();
        std::vector<int> picked;
        for (FdoInt32 i = 0; i < m_properties->GetCount(); ++i) {
            FdoPtr<FdoIdentifier> id = m_properties->GetItem(i);
            if (dynamic_cast<FdoComputedIdentifier*>(id.Get()))
                ThrowCommand(L"Computed properties are not supported by this provider's select.");
            picked.push_back(ColumnOf(*info, id));
        }
        if (picked.empty())
            for (size_t i = 0; i < info->columns.size(); ++i)
                picked.push_back(static_cast<int>(i));
        std::vector<std::pair<int, bool>> order; // column, descending
        for (FdoInt32 i = 0; i < m_ordering->GetCount(); ++i) {
            FdoPtr<FdoIdentifier> id = m_ordering->GetItem(i);
            int col = ColumnOf(*info, id);
            if (info->columns[static_cast<size_t>(col)].geometry)
                ThrowCommand(L"Features cannot be ordered by the geometry '" +
                             info->columns[static_cast<size_t>(col)].name + L"'.");
            order.emplace_back(col,
                               GetOrderingOption(id->GetText()) == FdoOrderingOption_Descending);
        }
        std::vector<Row> rows = Matching(m_connection, *info, m_filter);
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
        std::vector<ReaderColumn> columns;
        for (int i : picked) {
            const ColumnInfo& c = info->columns[static_cast<size_t>(i)];
            columns.push_back({c.name, c.geometry, c.type, i});
        }
        FdoPtr<FdoClassDefinition> def = MakeClassDefinition(*info, &picked);
        return new FeatureReader(std::move(rows), std::move(columns), def);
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
            return a.s < b.s ? -1 : a.s > b.s ? 1 : 0;
        case 3: {
            auto key = [](const FdoDateTime& d) {
                return std::make_tuple(d.year, d.month, d.day, d.hour, d.minute, d.seconds);
            };
            return key(a.dt) < key(b.dt) ? -1 : key(b.dt) < key(a.dt) ? 1 : 0;
        }
        case 4:
            return a.b < b.b ? -1 : b.b < a.b ? 1 : 0;
        default:
            return 0;
        }
    }

    FdoPtr<FdoIdentifierCollection> m_properties, m_ordering;
    FdoOrderingOption m_option = FdoOrderingOption_Ascending;
    std::map<std::wstring, FdoOrderingOption> m_options;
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

class InsertCommand : public ClassCommand<FdoIInsert> {
public:
    explicit InsertCommand(Connection* c) : ClassCommand(c) {
        m_values = FdoPropertyValueCollection::Create();
    }
    FdoPropertyValueCollection* GetPropertyValues() override { return m_values.AddRefPtr(); }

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
        const ColumnInfo& id = info->columns[static_cast<size_t>(info->identity)];
        std::vector<ReaderColumn> columns{{id.name, false, id.type, info->identity}};
        FdoPtr<FdoClassDefinition> def = MakeClassDefinition(*info, &picked);
        return new FeatureReader({row}, std::move(columns), def);
    }

protected:
    ~InsertCommand() override = default;

private:
    FdoPtr<FdoPropertyValueCollection> m_values;
};

class UpdateCommand : public FilterCommand<FdoIUpdate> {
public:
    explicit UpdateCommand(Connection* c) : FilterCommand(c) {
        m_values = FdoPropertyValueCollection::Create();
    }
    FdoPropertyValueCollection* GetPropertyValues() override { return m_values.AddRefPtr(); }

    FdoInt32 Execute() override {
        std::shared_ptr<const ClassInfo> info = Class();
        OGRLayerH layer = m_connection->Layer(*info);
        RequireCapability(layer, OLCRandomWrite, *info, L"updates");
        std::vector<Row> rows = Matching(m_connection, *info, m_filter);
        FdoInt32 count = 0;
        for (const Row& row : rows) {
            GIntBig fid = row[static_cast<size_t>(info->identity)].i;
            FeatureGuard f{OGR_L_GetFeature(layer, fid)};
            if (!f.f)
                continue;
            Fill(*info, m_values, f.f, false);
            GdalErrors errors;
            if (OGR_L_SetFeature(layer, f.f) != OGRERR_NONE)
                m_connection->Fail(L"The feature " + std::to_wstring(fid) + L" of '" + info->name +
                                       L"' cannot be updated",
                                   errors);
            ++count;
        }
        if (count)
            Sync(m_connection, layer);
        return count;
    }

protected:
    ~UpdateCommand() override = default;

private:
    FdoPtr<FdoPropertyValueCollection> m_values;
};

class DeleteCommand : public FilterCommand<FdoIDelete> {
public:
    using FilterCommand::FilterCommand;

    FdoInt32 Execute() override {
        std::shared_ptr<const ClassInfo> info = Class();
        OGRLayerH layer = m_connection->Layer(*info);
        RequireCapability(layer, OLCDeleteFeature, *info, L"deletes");
        std::vector<Row> rows = Matching(m_connection, *info, m_filter);
        FdoInt32 count = 0;
        for (const Row& row : rows) {
            GIntBig fid = row[static_cast<size_t>(info->identity)].i;
            GdalErrors errors;
            OGRErr err = OGR_L_DeleteFeature(layer, fid);
            if (err == OGRERR_NON_EXISTING_FEATURE)
                continue;
            if (err != OGRERR_NONE)
                m_connection->Fail(L"The feature " + std::to_wstring(fid) + L" of '" + info->name +
                                       L"' cannot be deleted",
                                   errors);
            ++count;
        }
        if (count)
            Sync(m_connection, layer);
        return count;
    }

protected:
    ~DeleteCommand() override = default;
};

// --- schema and spatial contexts ----------------------------------------------------

class DescribeSchemaCommand : public Command<FdoIDescribeSchema> {
public:
    using Command::Command;
    FdoString* GetSchemaName() override { return m_schema.c_str(); }
    void SetSchemaName(FdoString* value) override { m_schema = value ? value : L""; }

    FdoFeatureSchemaCollection* Execute() override {
        if (!m_schema.empty() && m_schema != L"Default")
            ThrowCommand(L"The schema '" + m_schema + L"' does not exist.");
        const Catalog& catalog = m_connection->GetCatalog();
        FdoPtr<FdoFeatureSchemaCollection> schemas = FdoFeatureSchemaCollection::Create();
        FdoPtr<FdoFeatureSchema> schema = FdoFeatureSchema::Create(L"Default", L"");
        FdoPtr<FdoClassCollection> classes = schema->GetClasses();
        for (const auto& info : catalog.classes) {
            FdoPtr<FdoClassDefinition> def = MakeClassDefinition(*info, nullptr);
            classes->Add(def);
        }
        schema->AcceptChanges();
        schemas->Add(schema);
        return schemas.Detach();
    }

protected:
    ~DescribeSchemaCommand() override = default;

private:
    std::wstring m_schema;
};

class GetSpatialContextsCommand : public Command<FdoIGetSpatialContexts> {
public:
    using Command::Command;
    bool GetActiveOnly() override { return m_activeOnly; }
    void SetActiveOnly(bool value) override { m_activeOnly = value; }
    FdoISpatialContextReader* Execute() override {
        std::vector<SpatialContextInfo> contexts = m_connection->GetCatalog().contexts;
        if (m_activeOnly && contexts.size() > 1)
            contexts.resize(1);
        return new SpatialContextReader(std::move(contexts));
    }

protected:
    ~GetSpatialContextsCommand() override = default;

private:
    bool m_activeOnly = false;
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
    if (Writable(kind)) {
        types.push_back(FdoCommandType_Insert);
        types.push_back(FdoCommandType_Update);
        types.push_back(FdoCommandType_Delete);
    }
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
    case FdoCommandType_Insert:
        return new InsertCommand(connection);
    case FdoCommandType_Update:
        return new UpdateCommand(connection);
    case FdoCommandType_Delete:
        return new DeleteCommand(connection);
    case FdoCommandType_DescribeSchema:
        return new DescribeSchemaCommand(connection);
    case FdoCommandType_GetSpatialContexts:
        return new GetSpatialContextsCommand(connection);
    default:
        return nullptr;
    }
}

} // namespace ogr_provider
