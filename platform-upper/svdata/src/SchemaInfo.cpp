/*
 * Reads a tab-separated UTF-8 template into classes and their columns, and answers display
 * questions about them by name. Load() takes a file whole and hands its text to Parse(), which
 * collects classes and column groups in locals and fills m_classes and m_attributes only after
 * every line has passed, so a failed parse leaves the earlier schema in place. The getters look up
 * a bare name, or a class and attribute pair, in those two members and give an empty string, false
 * or 0 for an unknown name.
 */
#include "svdata/SchemaInfo.h"

#include "Sql.h"

#include <fstream>
#include <sstream>

namespace orv {

namespace detail {
extern const char kDefaultTemplate[];
}

const wchar_t* const SchemaInfo::DefaultSchemaFileName = L"CitySchema.svschema";
const wchar_t* const SchemaInfo::SchemaExt = L"svschema";

// The text is a static array: the pointer holds for the whole run and the caller must not free it.
const char* SchemaInfo::DefaultTemplateText() {
    return detail::kDefaultTemplate;
}

namespace {

// Empty fields are kept, so two tabs in a row give an empty field between them. An empty line
// still gives one field, which is why Parse() can read f[0] without a size check.
std::vector<std::wstring> SplitTabs(const std::wstring& line) {
    std::vector<std::wstring> out;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find(L'\t', start);
        // With no tab left the count is npos, and substr() takes the rest of the line.
        out.push_back(line.substr(start, tab == std::wstring::npos ? tab : tab - start));
        if (tab == std::wstring::npos)
            break;
        start = tab + 1;
    }
    return out;
}

// The match is exact, case included; `type` is left alone when the text is unknown.
bool ParseType(const std::wstring& text, fdo::ColumnDef::DataType& type) {
    static const struct {
        const wchar_t* name;
        fdo::ColumnDef::DataType type;
    } types[] = {{L"string", fdo::ColumnDef::String}, {L"int32", fdo::ColumnDef::Int32},
                 {L"int64", fdo::ColumnDef::Int64},   {L"double", fdo::ColumnDef::Double},
                 {L"bool", fdo::ColumnDef::Boolean},  {L"datetime", fdo::ColumnDef::DateTime},
                 {L"blob", fdo::ColumnDef::BLOB}};
    for (const auto& t : types) {
        if (text == t.name) {
            type = t.type;
            return true;
        }
    }
    return false;
}

// Turns kinds joined by | into a bit set: point|curve gives the Point and Curve bits together.
// Only "none" on its own succeeds with 0; an empty text has no parts and fails at the final test.
bool ParseGeometry(const std::wstring& text, int& bits) {
    bits = 0;
    if (text == L"none")
        return true;
    std::wstringstream in(text);
    std::wstring part;
    while (std::getline(in, part, L'|')) {
        if (part == L"point")
            bits |= fdo::ColumnDef::Point;
        else if (part == L"curve")
            bits |= fdo::ColumnDef::Curve;
        else if (part == L"surface")
            bits |= fdo::ColumnDef::Surface;
        else if (part == L"solid")
            bits |= fdo::ColumnDef::Solid;
        else
            return false;
    }
    return bits != 0;
}

// Reads key=value fields from index `from` to the end of the line. A field without =, such as the
// empty one after a trailing tab, or an unknown key fails the line. A repeated key keeps its last
// value.
bool ParseDisplay(const std::vector<std::wstring>& fields, size_t from, SchemaDisplay& d) {
    for (size_t i = from; i < fields.size(); ++i) {
        const size_t eq = fields[i].find(L'=');
        if (eq == std::wstring::npos)
            return false;
        // The split is at the first =, so a value may hold more of them: tooltip=a=b gives the
        // value a=b.
        const std::wstring key = fields[i].substr(0, eq);
        const std::wstring value = fields[i].substr(eq + 1);
        if (key == L"display")
            d.displayName = value;
        else if (key == L"category")
            d.category = value;
        else if (key == L"icon")
            d.icon = value;
        else if (key == L"tooltip")
            d.toolTip = value;
        else if (key == L"unit")
            d.unitOfLength = value == L"length";
        else if (key == L"priority")
            d.priority = std::wcstoll(value.c_str(), nullptr, 10);
        else
            return false;
    }
    return true;
}

} // namespace

bool SchemaInfo::Parse(const std::string& utf8, std::wstring* error) {
    std::vector<SchemaClass> classes;
    std::map<std::wstring, std::vector<SchemaColumn>> groups;
    // Where column lines go: the group or class opened last. Groups live in a map, whose entries
    // stay put as it grows, but a class sits in a vector that may move, so this must be set again
    // after each new class.
    std::vector<SchemaColumn>* current = nullptr;
    std::wistringstream in(sql::FromUtf8(utf8.c_str(), static_cast<int>(utf8.size())));
    std::wstring line;
    int lineNo = 0;
    auto fail = [&](const wchar_t* why) {
        if (error)
            *error =
                lineNo > 0 ? L"line " + std::to_wstring(lineNo) + L": " + why : std::wstring(why);
        return false;
    };
    // Refuses a second column of the same name in the list being filled. It dereferences
    // `current`, so callers first make sure that it is set.
    auto addColumn = [&](const SchemaColumn& c) {
        for (const SchemaColumn& o : *current)
            if (o.name == c.name)
                return false;
        current->push_back(c);
        return true;
    };
    while (std::getline(in, line)) {
        // Counted before blank and # lines are skipped, so the number in an error matches the
        // file, starting at 1.
        ++lineNo;
        // Load() reads in binary mode, so a file with CRLF line ends still has the \r here; left
        // in, it would become part of the last field.
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        if (line.empty() || line[0] == L'#')
            continue;
        const std::vector<std::wstring> f = SplitTabs(line);
        if (f[0] == L"group" && f.size() == 2) {
            if (!sql::IsAcceptableName(f[1]))
                return fail(L"bad group name");
            // A repeated group line reopens the same group, and the columns after it are added to
            // those already there.
            current = &groups[f[1]];
        } else if (f[0] == L"class" && f.size() >= 4) {
            SchemaClass c;
            c.name = f[1];
            if (!sql::IsAcceptableName(c.name))
                return fail(L"bad class name");
            for (const SchemaClass& o : classes)
                if (o.name == c.name)
                    return fail(L"class defined twice");
            wchar_t* end = nullptr;
            // The number must fill the field: 12 passes, 12x stops at x and fails. An empty field
            // also leaves `end` on the terminator, hence its separate test.
            c.type = static_cast<int>(std::wcstol(f[2].c_str(), &end, 10));
            if (f[2].empty() || *end)
                return fail(L"bad class type");
            if (!ParseGeometry(f[3], c.geometryTypes))
                return fail(L"bad geometry kinds");
            if (!ParseDisplay(f, 4, c.display))
                return fail(L"bad display field");
            classes.push_back(c);
            current = &classes.back().columns;
        } else if (f[0] == L"columns" && f.size() == 2) {
            // This also fails when a group was opened after the class, because `current` then
            // points into the group.
            if (classes.empty() || current != &classes.back().columns)
                return fail(L"columns outside a class");
            auto g = groups.find(f[1]);
            if (g == groups.end())
                return fail(L"unknown group");
            // The columns are copied, so any added to the group later do not reach this class.
            // They share one name check with the class's own columns.
            for (const SchemaColumn& c : g->second)
                if (!addColumn(c))
                    return fail(L"column defined twice");
        } else if (f[0] == L"column" && f.size() >= 3) {
            if (!current)
                return fail(L"column outside a class or group");
            SchemaColumn c;
            c.name = f[1];
            // Group columns pass this check too, so a class cannot get a reserved name by way of a
            // group.
            if (!sql::IsAcceptableName(c.name) || c.name == L"_ID" || c.name == L"_Geometry")
                return fail(L"bad column name");
            if (!ParseType(f[2], c.type))
                return fail(L"bad column type");
            if (!ParseDisplay(f, 3, c.display))
                return fail(L"bad display field");
            if (!addColumn(c))
                return fail(L"column defined twice");
        } else {
            return fail(L"unknown line");
        }
        // Keep the pointer valid while classes grow.
        if (!classes.empty() && f[0] == L"class")
            current = &classes.back().columns;
    }
    if (classes.empty()) {
        // This error belongs to the whole text, so the line prefix is switched off.
        lineNo = 0;
        return fail(L"no class");
    }
    // The first change to the object; every failure has returned above. Pointers given out earlier
    // by findClass() or find() end here.
    m_classes = std::move(classes);
    m_attributes.clear();
    // emplace keeps the first entry, so when two classes have a column Height, the bare name
    // answers with the display of the earlier class. Columns of a group that no class takes are
    // not entered.
    for (const SchemaClass& c : m_classes)
        for (const SchemaColumn& col : c.columns)
            m_attributes.emplace(col.name, col.display);
    return true;
}

bool SchemaInfo::Load(const std::wstring& path, std::wstring* error) {
    std::ifstream file(sql::ToUtf8(path), std::ios::binary);
    if (!file) {
        if (error)
            *error = L"cannot read " + path;
        return false;
    }
    // An empty file gives an empty string, which Parse() refuses with "no class".
    std::stringstream buffer;
    buffer << file.rdbuf();
    return Parse(buffer.str(), error);
}

const SchemaClass* SchemaInfo::findClass(const std::wstring& name) const {
    for (const SchemaClass& c : m_classes)
        if (c.name == name)
            return &c;
    return nullptr;
}

// Classes are searched first, so a class hides an attribute of the same name.
const SchemaDisplay* SchemaInfo::find(const std::wstring& name) const {
    if (const SchemaClass* c = findClass(name))
        return &c->display;
    auto it = m_attributes.find(name);
    return it == m_attributes.end() ? nullptr : &it->second;
}

std::wstring SchemaInfo::displayName(const std::wstring& name) const {
    const SchemaDisplay* d = find(name);
    return d ? d->displayName : std::wstring();
}
std::wstring SchemaInfo::category(const std::wstring& name) const {
    const SchemaDisplay* d = find(name);
    return d ? d->category : std::wstring();
}
std::wstring SchemaInfo::icon(const std::wstring& name) const {
    const SchemaDisplay* d = find(name);
    return d ? d->icon : std::wstring();
}
std::wstring SchemaInfo::toolTip(const std::wstring& name) const {
    const SchemaDisplay* d = find(name);
    return d ? d->toolTip : std::wstring();
}
// Looks among attributes only: unit=length on a class line has no effect here.
bool SchemaInfo::isUnitOfLength(const std::wstring& attribute) const {
    auto it = m_attributes.find(attribute);
    return it != m_attributes.end() && it->second.unitOfLength;
}
std::int64_t SchemaInfo::priority(const std::wstring& name) const {
    const SchemaDisplay* d = find(name);
    return d ? d->priority : 0;
}

// The class's own column wins; an unknown class, or one without that column, falls back to the
// shared entry. If A and B both have Height and A comes first, B with Height gives B's display,
// while an unknown class gives A's.
const SchemaDisplay* SchemaInfo::findAttribute(const std::wstring& className,
                                               const std::wstring& attribute) const {
    if (const SchemaClass* c = findClass(className))
        for (const SchemaColumn& column : c->columns)
            if (column.name == attribute)
                return &column.display;
    auto it = m_attributes.find(attribute);
    return it == m_attributes.end() ? nullptr : &it->second;
}

std::wstring SchemaInfo::displayName(const std::wstring& className,
                                     const std::wstring& attribute) const {
    const SchemaDisplay* d = findAttribute(className, attribute);
    return d ? d->displayName : std::wstring();
}
std::wstring SchemaInfo::category(const std::wstring& className,
                                  const std::wstring& attribute) const {
    const SchemaDisplay* d = findAttribute(className, attribute);
    return d ? d->category : std::wstring();
}
bool SchemaInfo::isUnitOfLength(const std::wstring& className,
                                const std::wstring& attribute) const {
    const SchemaDisplay* d = findAttribute(className, attribute);
    return d && d->unitOfLength;
}
// A result of 0 can mean an unknown attribute as well as a priority of 0.
std::int64_t SchemaInfo::priority(const std::wstring& className,
                                  const std::wstring& attribute) const {
    const SchemaDisplay* d = findAttribute(className, attribute);
    return d ? d->priority : 0;
}

} // namespace orv
