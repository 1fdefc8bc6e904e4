/*
 * Parses the XML configuration document into class mappings and spatial contexts, then rewrites a
 * catalog of tables into the classes those mappings declare. Parsing checks the document alone:
 * required attributes, naming and duplicates. Whether tables and columns exist is checked when the
 * result is applied, because only then is the catalog at hand. The readers borrow nodes from one
 * tree that lives as long as the parse, and copy what they keep into wide strings.
 */
#include "OgrConfiguration.h"

#include <cpl_minixml.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace ogr_provider {

namespace {

[[noreturn]] void Invalid(const std::wstring& what) {
    ThrowConnection(L"The configuration document is invalid: " + what);
}

// Owns the parsed tree, so it is freed also when a reader throws halfway through the document.
struct XmlTree {
    CPLXMLNode* root = nullptr;
    XmlTree() = default;
    XmlTree(const XmlTree&) = delete;
    XmlTree& operator=(const XmlTree&) = delete;
    ~XmlTree() {
        if (root)
            CPLDestroyXMLNode(root);
    }
};

// Names are compared without their namespace prefix: documents may bind
// FDO's namespaces to prefixes of their own choosing.
const char* LocalName(const char* name) {
    // The last colon counts: "a:element" gives "element", and a name without a colon comes back
    // whole. Null becomes the empty text, so the result can go straight into strcmp.
    const char* colon = name ? std::strrchr(name, ':') : nullptr;
    return colon ? colon + 1 : name ? name : "";
}

bool IsElement(const CPLXMLNode* n, const char* local) {
    return n->eType == CXT_Element && std::strcmp(LocalName(n->pszValue), local) == 0;
}

// Direct children only, in document order. The pointers belong to the tree and are valid only
// while it lives.
std::vector<const CPLXMLNode*> Children(const CPLXMLNode* n, const char* local) {
    std::vector<const CPLXMLNode*> out;
    for (const CPLXMLNode* c = n->psChild; c; c = c->psNext)
        if (IsElement(c, local))
            out.push_back(c);
    return out;
}

// The first match wins; further elements of the same name are ignored.
const CPLXMLNode* Child(const CPLXMLNode* n, const char* local) {
    for (const CPLXMLNode* c = n->psChild; c; c = c->psNext)
        if (IsElement(c, local))
            return c;
    return nullptr;
}

// An attribute's value, or null when the element has none of that name.
const char* Attribute(const CPLXMLNode* n, const char* local) {
    // An attribute without a value gives the empty text, so null keeps meaning that it is missing.
    // Required refuses both.
    for (const CPLXMLNode* c = n->psChild; c; c = c->psNext)
        if (c->eType == CXT_Attribute && std::strcmp(LocalName(c->pszValue), local) == 0)
            return c->psChild && c->psChild->pszValue ? c->psChild->pszValue : "";
    return nullptr;
}

// Joins the text nodes directly under the element. A null node gives the empty text, so callers
// may pass the result of Child unchecked.
std::wstring Text(const CPLXMLNode* n) {
    std::string text;
    if (n)
        for (const CPLXMLNode* c = n->psChild; c; c = c->psNext)
            if (c->eType == CXT_Text && c->pszValue)
                text += c->pszValue;
    return FromUtf8(text.c_str());
}

// A required, non-empty attribute.
std::wstring Required(const CPLXMLNode* n, const char* local, const std::wstring& where) {
    const char* v = Attribute(n, local);
    if (!v || !*v)
        Invalid(where + L" has no " + FromUtf8(local) + L" attribute.");
    return FromUtf8(v);
}

std::wstring Optional(const CPLXMLNode* n, const char* local) {
    const char* v = Attribute(n, local);
    return v ? FromUtf8(v) : std::wstring();
}

// The one element of the document; anything but a declaration, comments
// and that element around it means the text is not an XML document.
const CPLXMLNode* RootElement(const CPLXMLNode* first) {
    const CPLXMLNode* root = nullptr;
    for (const CPLXMLNode* n = first; n; n = n->psNext) {
        // The parser returns the top level as a sibling list and stores the XML declaration as an
        // element whose name starts with '?', hence the test on the first character.
        if (n->eType == CXT_Comment || (n->eType == CXT_Element && n->pszValue[0] == '?'))
            continue;
        if (n->eType != CXT_Element || root)
            ThrowConnection(L"The configuration document is not well-formed XML: it must hold "
                            L"exactly one root element.");
        root = n;
    }
    if (!root)
        ThrowConnection(L"The configuration document is not well-formed XML: it holds no element.");
    return root;
}

// The spatial context the feature schema gives a geometric property
// ("srsName" on its element), searched a few levels deep only.
const char* SrsNameIn(const CPLXMLNode* n, const std::string& property, int depth) {
    // Bounds the recursion however deeply the document nests. The search starts at depth 0, so
    // nine levels below the class are looked at.
    if (depth > 8)
        return nullptr;
    for (const CPLXMLNode* c = n->psChild; c; c = c->psNext) {
        if (c->eType != CXT_Element)
            continue;
        const char* name = Attribute(c, "name");
        if (IsElement(c, "element") && name && property == name)
            return Attribute(c, "srsName");
        if (const char* found = SrsNameIn(c, property, depth + 1))
            return found;
    }
    return nullptr;
}

std::wstring SpatialContextOf(const CPLXMLNode* root, const std::wstring& className,
                              const std::wstring& property) {
    // Class "Road" is described by the complexType "RoadType". The name is converted once to
    // UTF-8, the encoding of the tree, and compared there.
    const std::string type = ToUtf8(className + L"Type");
    for (const CPLXMLNode* schema : Children(root, "schema"))
        for (const CPLXMLNode* cls : Children(schema, "complexType")) {
            const char* name = Attribute(cls, "name");
            if (!name || type != name)
                continue;
            const char* srs = SrsNameIn(cls, ToUtf8(property), 0);
            // A matching type that gives no srsName does not end the search; "Default" is the
            // answer only after all schemas have been tried.
            if (srs && *srs)
                return FromUtf8(srs);
        }
    return L"Default";
}

// Only the id is required. Description, coordinate system and WKT stay empty when their elements
// are absent.
SpatialContextInfo ReadContext(const CPLXMLNode* crs) {
    SpatialContextInfo sc;
    sc.name = Required(crs, "id", L"a spatial context (DerivedCRS)");
    sc.description = Text(Child(crs, "remarks"));
    const CPLXMLNode* base = Child(crs, "baseCRS");
    const CPLXMLNode* wktCrs = base ? Child(base, "WKTCRS") : nullptr;
    if (wktCrs) {
        sc.coordSys = Text(Child(wktCrs, "srsName"));
        sc.wkt = Text(Child(wktCrs, "WKT"));
    }
    // Written as the context's own name when it has no coordinate system.
    if (sc.coordSys == sc.name && sc.wkt.empty())
        sc.coordSys.clear();
    return sc;
}

// Builds one class mapping from the document alone. Every property name lands in exactly one of
// columns, geometries or points; MakeClass later matches them against the real table.
MappedClass ReadClass(const CPLXMLNode* root, const CPLXMLNode* type) {
    MappedClass mc;
    std::wstring typeName = Required(type, "name", L"a class mapping (complexType)");
    // The length test refuses a bare "Type", which would leave an empty class name, and keeps
    // size() - 4 from wrapping around on shorter names. "RoadType" passes and gives "Road".
    if (typeName.size() <= 4 || typeName.compare(typeName.size() - 4, 4, L"Type") != 0)
        Invalid(L"the class mapping '" + typeName + L"' is not named '<class>Type'.");
    mc.name = typeName.substr(0, typeName.size() - 4);
    const std::wstring where = L"the mapping of class '" + mc.name + L"'";
    // Without a Table element the class reads the table of its own name.
    mc.table = mc.name;
    if (const CPLXMLNode* table = Child(type, "Table"))
        mc.table = Required(table, "name", where + L": its Table");

    // Shared by both loops below, so a plain property and a geometric one cannot have the same
    // name either.
    std::set<std::wstring> names;
    auto unique = [&](const std::wstring& property) {
        if (!names.insert(property).second)
            Invalid(L"the mapping of class '" + mc.name + L"' names property '" + property +
                    L"' twice.");
    };
    for (const CPLXMLNode* e : Children(type, "element")) {
        std::wstring property = Required(e, "name", where + L": a property (element)");
        unique(property);
        // A Column element may only repeat the property's name, so an entry of mc.columns is both
        // the property and its column.
        std::wstring column = property;
        if (const CPLXMLNode* c = Child(e, "Column"))
            column = Required(c, "name", where + L": the Column of property '" + property + L"'");
        // Properties are read from the column of their own name.
        if (column != property)
            Invalid(L"property '" + property + L"' of class '" + mc.name +
                    L"' is mapped to column '" + column +
                    L"'; this provider reads each property from the column of its own name.");
        mc.columns.push_back(column);
    }
    for (const CPLXMLNode* g : Children(type, "GeometricProperty")) {
        std::wstring property = Required(g, "name", where + L": a GeometricProperty");
        unique(property);
        const std::wstring content = Optional(g, "geometricContentType");
        const std::wstring gWhere = where + L": the GeometricProperty '" + property + L"'";
        // Geometry the table stores itself: the property name must also be the name of a geometry
        // column, which MakeClass checks.
        if (content.empty() || content == L"default") {
            mc.geometries.push_back(property);
            continue;
        }
        if (content != L"ordinateColumns")
            Invalid(L"the GeometricProperty '" + property + L"' of class '" + mc.name +
                    L"' has the geometricContentType '" + content +
                    L"'; only 'ordinateColumns' and 'default' are known.");
        // X and Y are required. A missing or empty zColumnName leaves z empty, which makes the
        // point 2D.
        OrdinateGeometry p;
        p.name = property;
        p.x = Required(g, "xColumnName", gWhere);
        p.y = Required(g, "yColumnName", gWhere);
        p.z = Optional(g, "zColumnName");
        // Searched from the root, because the schema elements are children of the root and not of
        // the mapping.
        p.spatialContext = SpatialContextOf(root, mc.name, property);
        mc.points.push_back(p);
    }
    return mc;
}

bool IsNumber(FdoDataType t) {
    switch (t) {
    case FdoDataType_Decimal:
    case FdoDataType_Double:
    case FdoDataType_Int16:
    case FdoDataType_Int32:
    case FdoDataType_Int64:
    case FdoDataType_Single:
        return true;
    default:
        return false;
    }
}

bool Contains(const std::vector<std::wstring>& names, const std::wstring& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The OGR field of an ordinate column.
int OrdinateField(const ClassInfo& table, const std::wstring& column, const MappedClass& mc,
                  const OrdinateGeometry& p) {
    const std::wstring what =
        L"The point geometry '" + p.name + L"' of class '" + mc.name + L"' reads column '" + column;
    // Find gives a position in table.columns, or a negative number when there is no such column.
    int i = table.Find(column);
    if (i < 0)
        ThrowConnection(what + L"', which table '" + table.name + L"' does not have.");
    const ColumnInfo& c = table.columns[static_cast<size_t>(i)];
    // An identity or geometry column, or one without an OGR field, is refused whatever its type.
    if (c.identity || c.geometry || c.field < 0 || !IsNumber(c.type))
        ThrowConnection(what + L"', which does not hold numbers.");
    // The OGR field index, not the position i; the two need not be equal.
    return c.field;
}

// The name of a context the geometry refers to, added to the source's list
// when the source does not have it.
std::wstring UseContext(const std::wstring& name, const std::vector<SpatialContextInfo>& declared,
                        std::vector<SpatialContextInfo>& contexts) {
    // A context the source already has wins over one the document declares under the same name.
    // This also keeps geometries that share a context from adding it twice.
    for (const SpatialContextInfo& c : contexts)
        if (c.name == name)
            return name;
    SpatialContextInfo sc;
    // Stands when the document does not declare the name either, so the geometry never refers to a
    // context missing from the list.
    sc.name = sc.description = name;
    for (const SpatialContextInfo& c : declared)
        if (c.name == name)
            sc = c;
    contexts.push_back(sc);
    return name;
}

// Builds the class for one mapping and leaves the table as it is. It first checks the mapped
// names, then makes a column of each ordinate geometry, and last copies the table's columns and
// appends the points. Contexts the points need are added to `contexts`.
std::shared_ptr<const ClassInfo> MakeClass(const MappedClass& mc, const ClassInfo& table,
                                           const Configuration& configuration,
                                           std::vector<SpatialContextInfo>& contexts) {
    for (const std::wstring& column : mc.columns)
        if (table.Find(column) < 0)
            ThrowConnection(L"The configuration maps property '" + column + L"' of class '" +
                            mc.name + L"' to a column that table '" + table.name +
                            L"' does not have.");
    for (const std::wstring& g : mc.geometries) {
        int i = table.Find(g);
        if (i < 0 || !table.columns[static_cast<size_t>(i)].geometry)
            ThrowConnection(L"The configuration gives class '" + mc.name +
                            L"' the geometric property '" + g + L"', which table '" + table.name +
                            L"' does not hold as geometry.");
    }
    std::set<std::wstring> ordinates;
    std::vector<ColumnInfo> points;
    for (const OrdinateGeometry& p : mc.points) {
        ColumnInfo c;
        c.name = p.name;
        c.geometry = true;
        c.geometryTypes = FdoGeometricType_Point;
        c.hasZ = !p.z.empty();
        const std::wstring* names[] = {&p.x, &p.y, &p.z};
        // k runs over x, y and z; a 2D point stops after two, so the third ordinate field keeps
        // its initial value.
        for (int k = 0; k < (c.hasZ ? 3 : 2); ++k) {
            c.ordinateFields[k] = OrdinateField(table, *names[k], mc, p);
            ordinates.insert(*names[k]);
        }
        c.spatialContext = UseContext(p.spatialContext, configuration.contexts, contexts);
        points.push_back(c);
    }

    auto info = std::make_shared<ClassInfo>();
    info->name = mc.name;
    info->layerName = table.layerName;
    // Kept by name, because positions shift when ordinate columns are left out.
    std::wstring mainGeometry =
        table.geometry >= 0 ? table.columns[static_cast<size_t>(table.geometry)].name : L"";
    // Columns the mapping does not mention are kept too. With columns ID, X, Y, NAME and a point
    // Geom over X and Y, the class gets ID, NAME, Geom, and NAME moves from position 3 to 1.
    for (const ColumnInfo& c : table.columns) {
        // Ordinate columns live on as the geometry, unless the mapping also
        // names them as properties of their own.
        if (!c.identity && !c.geometry && ordinates.count(c.name) && !Contains(mc.columns, c.name))
            continue;
        info->columns.push_back(c);
    }
    for (const ColumnInfo& c : points) {
        // Checked against the new list, so a point may take the name of an ordinate column that
        // was just left out.
        if (info->Find(c.name) >= 0)
            ThrowConnection(L"The point geometry '" + c.name + L"' of class '" + mc.name +
                            L"' has the name of a column of table '" + table.name + L"'.");
        info->columns.push_back(c);
    }
    // The table's own geometry stays the main one; the first point takes that role only when there
    // is none.
    if (mainGeometry.empty() && !points.empty())
        mainGeometry = points.front().name;
    // Looked up again by name, since the table's index need not fit the new column list.
    info->identity = table.identity >= 0
                         ? info->Find(table.columns[static_cast<size_t>(table.identity)].name)
                         : -1;
    info->geometry = mainGeometry.empty() ? -1 : info->Find(mainGeometry);
    return info;
}

} // namespace

Configuration ParseConfiguration(const std::vector<FdoByte>& document) {
    Configuration configuration;
    // No document means no classes and no contexts, which ApplyConfiguration takes as nothing to
    // do.
    if (document.empty())
        return configuration;
    // The parser below takes a C string and would stop at a NUL, silently dropping the rest of the
    // document.
    if (std::memchr(document.data(), 0, document.size()))
        ThrowConnection(L"The configuration document is not well-formed XML: it holds a NUL "
                        L"character.");
    std::string text(document.begin(), document.end());
    XmlTree tree;
    {
        // GDAL errors are captured for the parse alone. The exception text is built inside this
        // block, while the captured message still exists.
        GdalErrors errors;
        tree.root = CPLParseXMLString(text.c_str());
        if (!tree.root)
            ThrowConnection(L"The configuration document is not well-formed XML" +
                            (errors.Last().empty() ? std::wstring(L".")
                                                   : L": " + FromUtf8(errors.Last().c_str())));
    }
    const CPLXMLNode* root = RootElement(tree.root);

    for (const CPLXMLNode* crs : Children(root, "DerivedCRS"))
        configuration.contexts.push_back(ReadContext(crs));

    // Mappings may sit under the root or be the root itself.
    std::vector<const CPLXMLNode*> mappings = Children(root, "SchemaMapping");
    if (IsElement(root, "SchemaMapping"))
        mappings.push_back(root);
    for (const CPLXMLNode* mapping : mappings) {
        // Required before the provider is compared, so a mapping that names no provider is refused
        // rather than skipped.
        const std::wstring provider = Required(mapping, "provider", L"a SchemaMapping");
        // A prefix test: whatever follows "OSGeo.ODBC" in the provider name is accepted.
        if (provider.rfind(L"OSGeo.ODBC", 0) != 0)
            continue;
        for (const CPLXMLNode* type : Children(mapping, "complexType")) {
            MappedClass mc = ReadClass(root, type);
            // The list spans all mappings read so far, so a class repeated in a second
            // SchemaMapping is caught as well.
            for (const MappedClass& other : configuration.classes)
                if (other.name == mc.name)
                    Invalid(L"class '" + mc.name + L"' is mapped twice.");
            configuration.classes.push_back(mc);
        }
    }
    return configuration;
}

// Replaces catalog.classes only after every check has passed; contexts are added along the way. A
// configuration without classes changes nothing, even if it declares contexts.
void ApplyConfiguration(const Configuration& configuration, Catalog& catalog) {
    if (configuration.classes.empty())
        return;
    // Needed because the loop below goes by the source's tables and would pass over a mapping
    // whose table does not exist.
    for (const MappedClass& mc : configuration.classes) {
        bool found = false;
        for (const auto& table : catalog.classes)
            found = found || table->name == mc.table;
        if (!found)
            ThrowConnection(L"The configuration maps class '" + mc.name + L"' to table '" +
                            mc.table + L"', which the data source does not have.");
    }
    std::vector<std::shared_ptr<const ClassInfo>> classes;
    // Keeps the order of the source's tables. A table named by two mappings yields two classes in
    // its place, and an unmapped table stays as it is.
    for (const auto& table : catalog.classes) {
        bool mapped = false;
        for (const MappedClass& mc : configuration.classes)
            if (mc.table == table->name) {
                classes.push_back(MakeClass(mc, *table, configuration, catalog.contexts));
                mapped = true;
            }
        if (!mapped)
            classes.push_back(table);
    }
    // Parsing has already refused two mappings of one name. This catches a clash with an unmapped
    // table, such as class "Roads" read from table "T1" while the source also has a table "Roads".
    for (size_t i = 0; i < classes.size(); ++i)
        for (size_t j = i + 1; j < classes.size(); ++j)
            if (classes[i]->name == classes[j]->name)
                ThrowConnection(L"The configuration declares class '" + classes[i]->name +
                                L"', which is also the name of another class or table of the "
                                L"data source.");
    catalog.classes = std::move(classes);
}

} // namespace ogr_provider
