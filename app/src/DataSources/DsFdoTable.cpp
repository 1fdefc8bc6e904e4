/*
 * Builds a property tree for mapping the attributes that the target classes of all selected
 * configurations share. A refresh looks up each target table in the active city's schema,
 * intersects their columns and stops there if the result equals the remembered list. Otherwise it
 * sorts the attributes by priority and hangs them under category groups. The attribute properties
 * come from the shared mapping manager, while the groups belong to a manager of this page.
 */
#include "DataSources/DsFdoTable.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include <QCoreApplication>
#include <QVBoxLayout>

#include "featuredb/ColumnDef.h"
#include "featuredb/DatabaseDef.h"
#include "featuredb/TableDef.h"
#include "propertybrowser/QtGroupPropertyManager.h"
#include "propertybrowser/QtTreePropertyBrowser.h"
#include "svcore/fdo/FdoFilterBuilders.h"
#include "svcoreapi/Import/FdoDataImportConfig.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/SchemaInfo.h"
#include "svdata/Terrain.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/Widgets/DataMapping/MappingManager.h"

namespace orv {

namespace {

// Attributes the import itself fills, never mapped from the source.
bool Skipped(const wchar_t* name) {
    // The copy into a std::wstring makes the comparison below one of contents; comparing two
    // wchar_t pointers would test addresses.
    const std::wstring n = name;
    for (const wchar_t* skipped :
         {DatabaseObject::_ID, TerrainSurface::_NumberOfTriangles, CityObject::_DataSourceID,
          CityFeature::_ModelUri, CityObject::_Link, CityObject::_ToolTip})
        if (n == skipped)
            return true;
    return false;
}

} // namespace

DsFdoTable::DsFdoTable(MappingManager* manager, QtAbstractEditorFactory<MappingManager>* factory,
                       QWidget* parent)
    : DsFdoWidget(manager, factory, parent), m_browser(new QtTreePropertyBrowser(this)),
      m_groups(new QtGroupPropertyManager(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_browser);
    m_browser->setPropertiesWithoutValueMarked(true);
    m_browser->setRootIsDecorated(false);
    m_browser->setResizeMode(QtTreePropertyBrowser::Interactive);
    m_browser->setFactoryForManager(m_manager, m_factory);
}

DsFdoTable::~DsFdoTable() {
    // The browser goes before the group manager, whose properties it shows.
    m_browser->clear();
}

QString DsFdoTable::title() const {
    return QCoreApplication::translate("DsFdoTable", "Table");
}

int DsFdoTable::order() const {
    return 10;
}

bool DsFdoTable::acceptsConfiguration(const api::FdoDataImportConfig& config) const {
    return !config.isContourData();
}

void DsFdoTable::updatePage() {
    setEnabled(!m_hasStoredScript);
    const std::shared_ptr<Database>& db = ModelCity::GetActiveCityDb();
    std::vector<const fdo::TableDef*> tables;
    for (api::FdoDataImportConfig* config : fdoConfigs()) {
        const fdo::TableDef* table = db ? db->Schema()[config->targetClassName.c_str()] : nullptr;
        // One target class that is not in the schema, or no active database, empties the whole
        // list, so the page shows no attributes rather than those of the remaining classes.
        if (!table) {
            tables.clear();
            break;
        }
        tables.push_back(table);
    }
    std::vector<const fdo::ColumnDef*> columns;
    if (!tables.empty())
        FdoPropertyIntersection(columns, tables);
    // The lists are compared as column pointers in order. Returning here keeps the tree as the
    // user left it; the enabled state was already refreshed above.
    if (columns == m_columns)
        return;
    m_columns = columns;
    // The browser lets go of the groups before their manager destroys them. The attribute
    // properties belong to m_manager and survive for reuse.
    m_browser->clear();
    m_groups->clear();
    if (!m_manager || !db)
        return;

    struct Entry {
        QtProperty* property;
        std::wstring category;
        std::int64_t priority;
        std::size_t position;
    };
    const SchemaInfo& info = db->GetSchemaInfo();
    std::vector<Entry> entries;
    for (const fdo::ColumnDef* column : m_columns) {
        if (column->Type() == fdo::ColumnDef::Geometry || Skipped(column->Name()))
            continue;
        // The position is the number of entries so far, so left-out columns do not count and each
        // position is unique.
        entries.push_back({m_manager->getProperty(column->Name()), info.category(column->Name()),
                           info.priority(column->Name()), entries.size()});
    }
    // Among equal priorities the later column comes first.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // Attributes A, B and C with priorities 10, 5 and 10 end up as B, C, A. Unique positions
        // leave no ties, so the unstable std::sort still gives a fixed order.
        if (a.priority != b.priority)
            return a.priority < b.priority;
        return a.position > b.position;
    });
    std::map<std::wstring, QtProperty*> groups;
    for (const Entry& entry : entries) {
        // The reference points into the map and is null at the first attribute of a category,
        // which then creates the group. Groups therefore appear in the order of the sorted
        // attributes, not in the map's alphabetical order.
        QtProperty*& group = groups[entry.category];
        if (!group) {
            group = m_groups->addProperty(QString::fromStdWString(entry.category));
            m_browser->addProperty(group);
        }
        group->addSubProperty(entry.property);
    }
}

} // namespace orv
