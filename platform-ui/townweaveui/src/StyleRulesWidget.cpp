/*
 * Lists the styles set by hand on the features of the active document, grouped by feature class,
 * with the number of features using each. refresh() scans the database and stores class id and
 * reference on each style row; double-clicking such a row feeds these back into selectFeatures(),
 * which selects the matching features. The rows are a snapshot of the last refresh, which runs on
 * construction and when a document is activated. Styles that no catalogue knows are shown in red.
 */
#include "townweaveui/StyleRulesWidget.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <QBrush>
#include <QColor>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Fdo/FdoCondition.h"
#include "Fdo/FdoDataValue.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/DatabaseDef.h"
#include "svcoreapi/Data/FeatureSet.h"
#include "svcoreapi/Data/SelectionSet.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/Stylization/StyleModel.h"
#include "svframework/Tools/SelectionSet.h"
#include "townweaveui/CatalogueTypeTable.h"

namespace orv {

namespace {

OrvDocument* ActiveDocument() {
    OrvApplication* application = OrvApplication::Instance();
    return application ? application->ActiveDocument() : nullptr;
}

// A null document or city simply gives a null database, so callers have one thing to test. The
// returned pointer shares ownership and keeps the database alive while it is read.
std::shared_ptr<Database> DatabaseOf(OrvDocument* document) {
    const std::shared_ptr<ModelCity> city = document ? document->City() : nullptr;
    return city ? city->Db() : nullptr;
}

} // namespace

StyleRulesWidget::StyleRulesWidget(QWidget* parent)
    : QWidget(parent), m_tree(new QTreeWidget(this)) {
    setObjectName(QStringLiteral("StyleRulesWidget"));
    setWindowTitle(tr("Style Rules"));
    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({tr("Style"), tr("Features")});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
    // The lambda drops the column and the result, so a double-click in either column has the same
    // effect.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { selectFeatures(item); });
    if (OrvApplication* application = OrvApplication::Instance())
        connect(application, &OrvApplication::DocumentActivated, this, &StyleRulesWidget::refresh);
    refresh();
}

StyleRulesWidget::~StyleRulesWidget() = default;

void StyleRulesWidget::refresh() {
    // Cleared before the checks, so that without an open database the tree is empty rather than
    // showing the previous document.
    m_tree->clear();
    OrvDocument* document = ActiveDocument();
    const std::shared_ptr<Database> db = DatabaseOf(document);
    if (!db)
        return;
    // A database can only have come from a document, so document needs no test of its own here.
    const std::shared_ptr<StyleModel> styles = document->GetStyleModel();
    const fdo::DatabaseDef& schema = db->Schema();
    for (int index = 0; index < schema.Count(); ++index) {
        // The position of a class in the schema serves as its class id.
        const auto classId = static_cast<std::int16_t>(index);
        const std::vector<CatalogueTypeTable::CatalogueType> types =
            CatalogueTypeTable::TypesOfClassType(db->GetClassType(classId));
        // Classes that no catalogue type serves are left out, as are those below without the
        // manual style property.
        if (types.empty())
            continue;
        CityFeature features(db, classId);
        if (!features.isValid() || !features.hasProperty(CityFeature::_ManualStyle))
            continue;
        // Counted by reading the class's features once from start to end. The map sorts the
        // references, which fixes the order of the rows.
        std::map<std::wstring, std::int64_t> counts;
        if (features.querySequential()) {
            while (features.readNext())
                if (!features.isNull(CityFeature::_ManualStyle))
                    ++counts[features.getStringValue(CityFeature::_ManualStyle)];
            features.endQuery();
        }
        // An empty string means no manual style, just like null, so it isn't listed; a class left
        // with no counts gets no row.
        counts.erase(std::wstring());
        if (counts.empty())
            continue;
        auto* classItem = new QTreeWidgetItem(m_tree);
        classItem->setText(0, QString::fromWCharArray(features.className()));
        for (const auto& entry : counts) {
            const QString reference = QString::fromStdWString(entry.first);
            // A class can be served by several catalogue types, and finding the reference in one
            // of them is enough. Without a style model each reference counts as unknown.
            bool known = false;
            for (auto type : types)
                known = known || (styles && styles->styleExists(type, reference));
            auto* item = new QTreeWidgetItem(classItem);
            item->setText(0, reference);
            item->setText(1, QString::number(entry.second));
            // These roles are what selectFeatures() reads back. Class rows don't carry them, and
            // that is how it tells the two kinds of row apart.
            item->setData(0, kClassIdRole, static_cast<int>(classId));
            item->setData(0, kReferenceRole, reference);
            item->setData(0, kUnresolvedRole, !known);
            if (!known) {
                item->setForeground(0, QBrush(QColor(200, 0, 0)));
                item->setToolTip(0,
                                 tr("No style catalogue holds the style \"%1\".").arg(reference));
            }
        }
    }
    m_tree->expandAll();
}

// Replaces the selection with the features of the row's class that carry the row's style. Returns
// false for a class row or when there is no selection to work on; true doesn't mean that a feature
// was found.
bool StyleRulesWidget::selectFeatures(QTreeWidgetItem* item) {
    if (!item || !item->data(0, kReferenceRole).isValid())
        return false;
    OrvDocument* document = ActiveDocument();
    const std::shared_ptr<SelectionSet> selection =
        document ? document->GetSelectionSet() : nullptr;
    if (!selection || !selection->GetSelectionSet())
        return false;
    const auto classId = static_cast<std::int16_t>(item->data(0, kClassIdRole).toInt());
    const std::wstring reference = item->data(0, kReferenceRole).toString().toStdWString();
    // The reference goes in as a value, never as filter text.
    FdoPtr<FdoIdentifier> column(FdoIdentifier::Create(CityFeature::_ManualStyle));
    FdoPtr<FdoStringValue> value(FdoStringValue::Create(reference.c_str()));
    FdoPtr<FdoFilter> filter(
        FdoComparisonCondition::Create(column, FdoComparisonOperations_EqualTo, value));
    api::SelectionSet& selected = *selection->GetSelectionSet();
    // The old selection has to go first, because the filter is combined by adding. The filter is
    // limited to one class, so features of other classes with the same reference stay unselected.
    selected.clear(-1);
    selected.combineFilter(api::FeatureSet::Add, filter, classId);
    return true;
}

} // namespace orv
