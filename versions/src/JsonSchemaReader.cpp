/*
 * Rebuilds a database definition from the JSON schema file, straight from the parser's events. A
 * stack of states tells the root, a class and a property apart, and ProcessKey keeps the key for
 * the value that follows. Data moves upwards as objects close: a property becomes an entry of
 * m_columns, a class makes a table of these, and the root hands the tables to the target. A bad
 * name or type sets m_refused without stopping the parse, so ReadSchema checks it at the end.
 */
#include "svversions/JsonSchema.h"

#include "svversions/ExplodedExport.h"
#include "svversions/JsonParser.h"

#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"

#include "featuredb/CoordSys.h"
#include "featuredb/DatabaseDef.h"

#include <cstdlib>

namespace orv {

namespace {
enum State {
    kRoot = 0,
    kClass = 1,
    kProperty = 2,
    kClasses = 5,
    kProperties = 6,
    kUnexpected = -1,
};

// Gives -1 when no column has the name, and the last index when several do. A class without an id
// asks for the empty name, which no accepted column has.
int LastIndexOf(const std::vector<fdo::ColumnDef>& columns, const std::wstring& name) {
    int found = -1;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (name == columns[i].Name())
            found = static_cast<int>(i);
    return found;
}
} // namespace

SchemaDeserializer::SchemaDeserializer(fdo::DatabaseDef& target) : m_target(target) {}

void SchemaDeserializer::BeginObject() {
    if (m_states.empty()) {
        m_states.push_back(kRoot);
    } else if (m_states.back() == kClasses) {
        m_states.push_back(kClass);
    } else if (m_states.back() == kProperties) {
        m_states.push_back(kProperty);
        // These are cleared here as well as in EndObject, because ProcessString stores the srs
        // keys whatever object they stand in.
        m_propName.clear();
        m_srsName.clear();
        m_srsCode.clear();
        m_srsWkt.clear();
        m_dataType = 0;
    } else {
        std::fputs("Unexpected Begin Object.\n", stderr);
        // Its end must not close the object around it.
        m_states.push_back(kUnexpected);
    }
}

// The key is not looked at: an array directly in the root is taken as the classes, and one
// directly in a class as its properties. Under kUnexpected, nested arrays and objects become
// kUnexpected too, so nothing in them is taken for a class or property.
void SchemaDeserializer::BeginArray() {
    if (!m_states.empty() && m_states.back() == kRoot)
        m_states.push_back(kClasses);
    else if (!m_states.empty() && m_states.back() == kClass)
        m_states.push_back(kProperties);
    else
        m_states.push_back(kUnexpected);
}

void SchemaDeserializer::EndArray() {
    if (!m_states.empty())
        m_states.pop_back();
}

void SchemaDeserializer::ProcessKey(const char* text, std::size_t length) {
    m_key.assign(text, length);
}

void SchemaDeserializer::ProcessInteger(std::int64_t value) {
    if (!m_states.empty() && m_states.back() == kProperty && m_key == "type") {
        // The file came from another copy: a type this system does not know is refused, never
        // taken as a data type.
        if (value == fdo::ColumnDef::Geometry ||
            (value >= fdo::ColumnDef::Boolean && value <= fdo::ColumnDef::CLOB)) {
            // The range was tested on the 64-bit value, so a huge number cannot wrap round to a
            // known type in this cast.
            m_dataType = static_cast<int>(value);
        } else {
            ORV_LOG_ERROR("Schema column type refused: " << value);
            m_refused = true;
        }
        m_key.clear();
    }
}

void SchemaDeserializer::ProcessString(const char* text, std::size_t length) {
    std::wstring value = A2W_SLOW(std::string(text, length));
    const int top = m_states.empty() ? kUnexpected : m_states.back();
    if (m_key == "name") {
        // Root, class and property all have a "name", so the state decides whose it is.
        if (top == kRoot)
            m_dbName = value;
        else if (top == kClass)
            m_className = value;
        else if (top == kProperty)
            m_propName = value;
    } else if (m_key == "id") {
        m_classId = value;
    } else if (m_key == "primary_geometry") {
        m_classGeometry = value;
    } else if (m_key == "srs_name") {
        m_srsName = value;
    } else if (m_key == "srs_code") {
        m_srsCode = value;
    } else if (m_key == "srs_wkt") {
        m_srsWkt = value;
    } else if (m_key == "description") {
        m_classDescription = value;
    }
    // A key serves one string, so further strings in an array are not stored under it.
    m_key.clear();
}

void SchemaDeserializer::EndObject() {
    if (m_states.empty())
        return;
    const int popped = m_states.back();
    m_states.pop_back();
    if (popped == kProperty) {
        if (m_propName.empty() || HasControlCharacter(m_propName.c_str())) {
            ORV_LOG_ERROR("Schema column name refused: '" << W2A_SLOW(m_propName) << "'");
            m_refused = true;
        }
        // Each column gets a CoordSys; without srs keys its three strings are empty.
        fdo::CoordSys srs(m_srsName.c_str(), m_srsCode.c_str(), m_srsWkt.c_str());
        fdo::Value undefined;
        undefined.Invalidate();
        fdo::ColumnDef column;
        column.Initialize(m_propName.c_str(), static_cast<fdo::ColumnDef::DataType>(m_dataType), 0,
                          undefined, &srs);
        m_columns.push_back(column);
        m_propName.clear();
        m_srsName.clear();
        m_srsCode.clear();
        m_srsWkt.clear();
        m_dataType = 0;
    } else if (popped == kClass) {
        if (!IsValidTableFolderName(m_className.c_str())) {
            ORV_LOG_ERROR("Schema class name cannot name a folder of the repository: '"
                          << W2A_SLOW(m_className) << "'");
            m_refused = true;
        }
        // The indexes are looked up only now, because the file gives "id" and "primary_geometry"
        // before the "properties" they refer to.
        const int idIndex = LastIndexOf(m_columns, m_classId);
        const int geomIndex = LastIndexOf(m_columns, m_classGeometry);
        // The description carries the table's tag as decimal text: "12" gives 12, and an empty
        // text gives 0, which is how WriteSchema stores a zero tag.
        const int tag = static_cast<int>(std::wcstol(m_classDescription.c_str(), nullptr, 10));
        fdo::TableDef table;
        table.Initialize(L"Default", m_className.c_str(), m_columns.data(),
                         static_cast<int>(m_columns.size()), idIndex, geomIndex, tag);
        m_tables.push_back(table);
        // The next class must start empty. The writer leaves out "primary_geometry" for a table
        // without geometry, and a name kept from the class before could then match one of its
        // columns.
        m_className.clear();
        m_classDescription.clear();
        m_classId.clear();
        m_classGeometry.clear();
        m_columns.clear();
    } else if (popped == kRoot) {
        // The number of classes is known only when the root closes, so they wait in m_tables until
        // they can go over as one array.
        fdo::TableDef* tables = new fdo::TableDef[m_tables.size()];
        for (std::size_t i = 0; i < m_tables.size(); ++i)
            tables[i] = m_tables[i];
        m_target.Initialize(m_dbName.c_str(), tables, static_cast<int>(m_tables.size()));
        m_tables.clear();
    }
}

// Returns false for a null file, a syntax error or a refused name or type. Closing the root fills
// the target before refusals are checked, so the caller must go by the result and not by what the
// target holds.
bool ReadSchema(fdo::DatabaseDef& target, std::FILE* file) {
    if (!file)
        return false;
    SchemaDeserializer reader(target);
    if (ParseJsonFile(file, &reader) != 0 || reader.Refused()) {
        ORV_LOG_ERROR("Schema parsing failed. Aborting.");
        return false;
    }
    return true;
}

} // namespace orv
