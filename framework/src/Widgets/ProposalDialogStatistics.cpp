/*
 * Builds the statistics tree and fills it with what a proposal adds and removes. SetupClassNames
 * gives each table of a known type a class node with five fixed rows and notes it in m_classNodes.
 * ComputeStats zeroes the figures, commits pending edits, runs a StatComputer and hands its result
 * to the Update methods; those for buildings, roads, railways and pipelines list single features
 * below Details through FillDetails. RefillDetailsNode notes the Details nodes in use in
 * m_refilled, and ComputeStats empties the others at the end. Rows are reached by their ClassRow
 * position, so their number and order must hold.
 */
#include "svframework/Widgets/ProposalDialog.h"

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include "Fdo/FdoCaught.h"
#include "featuredb/DatabaseDef.h"
#include "featuredb/TableDef.h"
#include "svcore/coordsys/UnitConverter.h"
#include "svcore/runtime/Log.h"
#include "svdata/Database.h"
#include "svdata/SchemaInfo.h"
#include "svframework/OrvApplication.h"
#include "svframework/Widgets/ProposalCallback.h"
#include "svversions/DbVersions.h"
#include "ui_ProposalDialog.h"

namespace orv {

namespace {

// A class with this many added features or more lists none of them: building the nodes would
// take longer than anyone would wait for.
constexpr std::size_t kTooManyDetails = 150000;

// The rows below every class node, in order.
enum ClassRow { RowAdded = 0, RowRemoved, RowAddedLength, RowAddedArea, RowDetails, RowCount };

// The group nodes of the form and the class type each stands for.
struct StatGroup {
    int classType;
    // The untranslated text; the macro in the table below only marks it, and GetClassTypeNode
    // translates it for the comparison.
    const char* text;
};
const StatGroup kGroups[] = {
    {205, QT_TRANSLATE_NOOP("ProposalDialog", "Roads")},
    {207, QT_TRANSLATE_NOOP("ProposalDialog", "Barriers")},
    {206, QT_TRANSLATE_NOOP("ProposalDialog", "Railways")},
    {204, QT_TRANSLATE_NOOP("ProposalDialog", "City Furniture")},
    {201, QT_TRANSLATE_NOOP("ProposalDialog", "Water")},
    {203, QT_TRANSLATE_NOOP("ProposalDialog", "Trees")},
    {208, QT_TRANSLATE_NOOP("ProposalDialog", "Buildings")},
    {202, QT_TRANSLATE_NOOP("ProposalDialog", "Coverages")},
    {209, QT_TRANSLATE_NOOP("ProposalDialog", "Pipelines")},
    {210, QT_TRANSLATE_NOOP("ProposalDialog", "Pipe Connectors")},
};

// The order in which the groups get their class nodes.
const int kSetupOrder[] = {205, 206, 204, 201, 203, 208, 202, 209, 210, 207};

// Rows a type does not use are hidden, not left out, so the ClassRow positions are the same below
// every class node.
struct RowsShown {
    bool length;
    bool area;
    bool details;
};

// Types 204, 207 and 210 take the default and show just the two counts; 201 to 203 add the area
// but no list of features.
RowsShown ShownRows(int classType) {
    switch (classType) {
    case 205:
        return {true, true, true};
    case 206:
    case 209:
        return {true, false, true};
    case 208:
        return {false, true, true};
    case 201:
    case 202:
    case 203:
        return {false, true, false};
    default:
        return {false, false, false};
    }
}

// The application's length unit: the factor from metres, its translated abbreviation and the
// translated patterns (looked up once for many values).
struct LengthUnit {
    double perMetre = 1.0;
    QString abbreviation;
    QString lengthPattern;
    QString areaPattern;
};

// Falls back to metres without an application object. Converting 1 metre gives the factor, so a
// length needs one multiplication rather than a converter call.
LengthUnit CurrentLengthUnit() {
    OrvApplication* app = OrvApplication::Instance();
    const Unit unit = app ? app->GetLengthUnit() : Meters;
    LengthUnit result;
    result.perMetre = UnitConverter::MetersToUnit(unit, 1.0);
    const char* abbreviation = UnitConverter::UnitToEnglishAbbr(unit);
    if (abbreviation)
        result.abbreviation = QCoreApplication::translate("orv::UnitConverter", abbreviation);
    result.lengthPattern = ProposalDialog::tr("%1 %2");
    result.areaPattern = ProposalDialog::tr("%1 sq. %2");
    return result;
}

// Rounded to whole units: 100 metres at 3.28084 feet per metre is 328.084 and shows as 328.
QString LengthText(const LengthUnit& unit, double metres) {
    return unit.lengthPattern.arg(QString::number(metres * unit.perMetre, 'f', 0),
                                  unit.abbreviation);
}

// The factor counts twice: 100 square metres at 3.28084 feet per metre is about 1076.39 and shows
// as 1076.
QString AreaText(const LengthUnit& unit, double squareMetres) {
    return unit.areaPattern.arg(
        QString::number(squareMetres * unit.perMetre * unit.perMetre, 'f', 0), unit.abbreviation);
}

} // namespace

// The statistics tree.

QTreeWidgetItem* ProposalDialog::GetClassTypeNode(int classType) const {
    const char* text = nullptr;
    for (const StatGroup& group : kGroups)
        if (group.classType == classType)
            text = group.text;
    // An unlisted type gives null, which SetupClassNames takes as nothing to build.
    if (!text)
        return nullptr;
    // The form names the groups in its own translation context.
    const QString shown = QCoreApplication::translate("ProposalDialog", text);
    QTreeWidget* tree = m_form->treeWidget;
    // Groups are found by their shown text, so a text in kGroups has to match the form's in the
    // running language.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == shown)
            return tree->topLevelItem(i);
    return nullptr;
}

void ProposalDialog::SetupClassNames() {
    // The nodes of a previously bound model go: a group lists the tables of this model only.
    m_classNodes.clear();
    QTreeWidget* tree = m_form->treeWidget;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* group = tree->topLevelItem(i);
        // takeChildren detaches the rows before they are deleted, and a deleted item takes its own
        // subtree with it. m_classNodes was cleared first, so it holds no pointer to a deleted
        // node.
        qDeleteAll(group->takeChildren());
        // A group that served as the class node of a single table carries that table's name here.
        group->setData(0, Qt::UserRole, QVariant());
        group->setText(1, QString());
    }
    // Refresh relies on this for an unbound panel: the groups stay, bare.
    if (!m_database)
        return;
    for (int type : kSetupOrder)
        SetupClassNames(type);
}

void ProposalDialog::SetupClassNames(int classType) {
    QTreeWidgetItem* group = GetClassTypeNode(classType);
    if (!group || !m_database)
        return;
    const fdo::DatabaseDef& schema = m_database->Schema();
    // The count decides the shape of the group. Two road tables get a node each below Roads, with
    // five rows apiece; a single road table uses the Roads node itself, so its rows lie one level
    // higher.
    int count = 0;
    for (int i = 0; i < schema.Count(); ++i)
        if (schema[i].Tag() == classType)
            ++count;
    const RowsShown shown = ShownRows(classType);
    for (int i = 0; i < schema.Count(); ++i) {
        if (schema[i].Tag() != classType)
            continue;
        const std::wstring name = schema[i].Name();
        QTreeWidgetItem* node = group;
        if (count >= 2) {
            node = new QTreeWidgetItem(group);
            node->setText(0,
                          QString::fromStdWString(m_database->GetSchemaInfo().displayName(name)));
        }
        m_classNodes[name] = node;
        node->setData(0, Qt::UserRole, QString::fromStdWString(name));
        if (node->childCount() == 0) {
            // The texts follow the order of ClassRow; the children are found by that position
            // later.
            const QString texts[RowCount] = {tr("Added"), tr("Removed"), tr("Added Length"),
                                             tr("Added Area (est.)"), tr("Details")};
            for (const QString& text : texts)
                new QTreeWidgetItem(node, QStringList{text});
            node->child(RowAddedLength)->setHidden(!shown.length);
            node->child(RowAddedArea)->setHidden(!shown.area);
            node->child(RowDetails)->setHidden(!shown.details);
        }
    }
}

QTreeWidgetItem* ProposalDialog::GetClassNode(const wchar_t* className) const {
    // Null for a table without a node, for instance one whose tag belongs to no group.
    const auto found = m_classNodes.find(className ? className : L"");
    return found == m_classNodes.end() ? nullptr : found->second;
}

QTreeWidgetItem* ProposalDialog::FindFeature(const wchar_t* className, qint64 featureId) const {
    QTreeWidgetItem* node = GetClassNode(className);
    if (!node || node->childCount() < RowCount)
        return nullptr;
    QTreeWidgetItem* details = node->child(RowDetails);
    const QString id = QString::number(featureId);
    // Ids are compared as text, the form in which FillDetails writes them: 42 looks for the row
    // "42". Nothing is found in a list left out as too long.
    for (int i = 0; i < details->childCount(); ++i)
        if (details->child(i)->text(0) == id)
            return details->child(i);
    return nullptr;
}

// Empties the Details node but keeps the node itself, which must stay at its position among the
// class rows.
QTreeWidgetItem* ProposalDialog::ReplaceDetailsNode(QTreeWidgetItem* classNode) {
    if (!classNode || classNode->childCount() < RowCount)
        return nullptr;
    QTreeWidgetItem* details = classNode->child(RowDetails);
    qDeleteAll(details->takeChildren());
    return details;
}

QString ProposalDialog::FormatLength(double metres) const {
    return LengthText(CurrentLengthUnit(), metres);
}

QString ProposalDialog::FormatArea(double squareMetres) const {
    return AreaText(CurrentLengthUnit(), squareMetres);
}

QTreeWidgetItem* ProposalDialog::RefillDetailsNode(const std::wstring& className) {
    QTreeWidgetItem* classNode = GetClassNode(className.c_str());
    if (!classNode || classNode->childCount() < RowCount)
        return nullptr;
    QTreeWidgetItem* details = classNode->child(RowDetails);
    // The mark spares the node when ComputeStats empties unused lists. Its present rows are left
    // for FillDetails to reuse.
    m_refilled.insert(details);
    return details;
}

void ProposalDialog::ComputeStats() {
    const LengthUnit unit = CurrentLengthUnit();
    for (const auto& entry : m_classNodes) {
        QTreeWidgetItem* node = entry.second;
        if (node->childCount() < RowCount)
            continue;
        // UpdateGeneralStats writes just the classes it finds in the result, so the figures of the
        // last run are cleared first.
        node->child(RowAdded)->setText(1, QStringLiteral("0"));
        node->child(RowRemoved)->setText(1, QStringLiteral("0"));
        node->child(RowAddedLength)->setText(1, LengthText(unit, 0.0));
        node->child(RowAddedArea)->setText(1, AreaText(unit, 0.0));
        // UpdateGeneralStats opens the nodes with figures again.
        node->setExpanded(false);
    }
    // The detail rows stay until the new figures are known: a proposal that still adds the
    // same features refills them in place instead of rebuilding a tree of many thousands.
    m_refilled.clear();
    if (DbVersions* versions = Versions()) {
        try {
            // The figures come from the commits: without this one they would leave the edits
            // since the last out as if there were none.
            if (versions->CommitChanges(false, L"Commit before computing stats")) {
                m_statsCommitFailureShown = false;
                StatComputer stats(versions, m_transform.get());
                stats.Run();
                UpdateBuildingStats(&stats);
                UpdateRoadStats(&stats);
                UpdateRailwayStats(&stats);
                UpdatePipelineStats(&stats);
                UpdateGeneralStats(&stats);
            } else if (!m_statsCommitFailureShown) {
                // One warning per run of failures: with three failures in a row the second and
                // third stay quiet, and a commit that succeeds arms the warning again.
                m_statsCommitFailureShown = true;
                ShowWarning(tr("The changes could not be committed, so the statistics of the "
                               "proposal are not shown. See the log for details."));
            }
        } catch (FdoException* e) {
            const FdoCaught caught(e);
            ORV_LOG_WARN(caught.Message());
        }
    }
    // This also runs after a failed commit or an exception, so lists of the last run that were not
    // refilled disappear with the zeroed figures.
    for (const auto& entry : m_classNodes) {
        QTreeWidgetItem* node = entry.second;
        if (node->childCount() >= RowCount && !m_refilled.count(node->child(RowDetails)))
            ReplaceDetailsNode(node);
    }
    // The set holds plain pointers to tree items, so it is not kept beyond this run.
    m_refilled.clear();
}

void ProposalDialog::UpdateGeneralStats(const StatComputer* stats) {
    if (!stats)
        return;
    const LengthUnit unit = CurrentLengthUnit();
    for (const auto& entry : stats->classStats) {
        QTreeWidgetItem* node = GetClassNode(entry.first.c_str());
        if (!node || node->childCount() < RowCount)
            continue;
        const StatComputer::ClassStats& s = entry.second;
        node->child(RowAdded)->setText(1, QString::number(s.added));
        node->child(RowRemoved)->setText(1, QString::number(s.removed));
        node->child(RowAddedLength)->setText(1, LengthText(unit, s.addedLength));
        node->child(RowAddedArea)->setText(1, AreaText(unit, s.addedArea));
        node->setExpanded(s.added > 0 || s.removed > 0 || s.addedLength != 0.0 ||
                          s.addedArea != 0.0);
    }
}

namespace {

// At most two value rows per detail node.
struct DetailRow {
    // Points at a text of the calling Update method, which outlives FillDetails, so no label is
    // copied into the row.
    const QString* label = nullptr;
    QString value;
};

// The texts of values in one unit; many features share a value (equal plots, standard widths),
// and their nodes then share one text.
class ValueTexts {
public:
    // The value alone is the key, so one object serves one format and one unit; the Update methods
    // make new ones per call.
    explicit ValueTexts(QString (*format)(const LengthUnit&, double)) : m_format(format) {}
    QString operator()(const LengthUnit& unit, double value) {
        const auto found = m_texts.find(value);
        if (found != m_texts.end())
            return found->second;
        QString text = m_format(unit, value);
        // Past 4096 texts new values are still formatted but not kept, which bounds the memory
        // when nearly all values differ.
        if (m_texts.size() < 4096)
            m_texts.emplace(value, text);
        return text;
    }

private:
    QString (*m_format)(const LengthUnit&, double);
    std::unordered_map<double, QString> m_texts;
};

bool SetTextIfChanged(QTreeWidgetItem* item, int column, const QString& text) {
    if (item->text(column) == text)
        return false;
    item->setText(column, text);
    return true;
}

// Whether the tree's current or a selected item lies below `node`: those nodes go and come anew,
// as the tree's selection expects of rows that are replaced.
bool HoldsCurrentOrSelected(const QTreeWidgetItem* node) {
    const QTreeWidget* tree = node->treeWidget();
    if (!tree)
        return false;
    // Climbs from the item to the top. A "Length" row below feature "123" is found at the second
    // step, since the parent of "123" is node. The node itself does not count, and a null item
    // gives false.
    const auto below = [node](const QTreeWidgetItem* item) {
        for (; item; item = item->parent())
            if (item->parent() == node)
                return true;
        return false;
    };
    if (below(tree->currentItem()))
        return true;
    for (const QTreeWidgetItem* item : tree->selectedItems())
        if (below(item))
            return true;
    return false;
}

// The model index of an item, found through its ancestors' positions.
QModelIndex IndexOf(const QTreeWidget& tree, const QTreeWidgetItem* item) {
    // The recursion ends at a top-level item. Each level searches the siblings, so FillDetails
    // calls this at most once per list and reaches the rows by number.
    const QTreeWidgetItem* parent = item->parent();
    if (!parent)
        return tree.model()->index(tree.indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)), 0);
    return tree.model()->index(parent->indexOfChild(const_cast<QTreeWidgetItem*>(item)), 0,
                               IndexOf(tree, parent));
}

// One group's detail nodes: per added feature its id and the value rows the group shows. Rows
// already listed are refilled in place where they can be; the rest are made anew.
template <class MakeRows>
void FillDetails(const StatComputer::Details& details,
                 const std::function<QTreeWidgetItem*(const std::wstring&)>& refill,
                 MakeRows makeRows) {
    for (const auto& entry : details) {
        QTreeWidgetItem* node = refill(entry.first);
        if (!node)
            continue;
        const std::vector<StatComputer::FeatureDetail>& list = entry.second;
        // At 149999 features the list is still built; at 150000 it is replaced by a note.
        if (list.size() >= kTooManyDetails) {
            qDeleteAll(node->takeChildren());
            node->setDisabled(true);
            node->setText(1, ProposalDialog::tr("Too many items"));
            continue;
        }
        node->setDisabled(false);
        node->setText(1, QString());
        const int wanted = static_cast<int>(list.size());
        int kept = node->childCount();
        // Ten rows and twelve wanted: ten are refilled and two added. Ten rows and eight wanted:
        // the list is dropped and built anew.
        if (kept > wanted || (kept > 0 && HoldsCurrentOrSelected(node))) {
            qDeleteAll(node->takeChildren());
            kept = 0;
        }
        // Rows are addressed by position: asking an item for its own index searches its siblings.
        QTreeWidget* tree = node->treeWidget();
        QAbstractItemModel* model = tree ? tree->model() : nullptr;
        const QModelIndex parent = kept > 0 && model ? IndexOf(*tree, node) : QModelIndex();
        DetailRow rows[2];
        // An item tells the model of each new text by looking up its own index; the changed rows
        // are announced afterwards by position instead.
        std::vector<int> changed;
        // The blocker accepts a null model. While it is active, setText changes the items without
        // a dataChanged signal.
        QSignalBlocker quiet(model);
        for (int i = 0; i < kept; ++i) {
            QTreeWidgetItem* item = node->child(i);
            const int count = makeRows(list[i], rows);
            if (item->childCount() != count) {
                // The view must hear about removed rows, so the signals are let through first. The
                // positions noted so far go with the rows, and kept = 0 makes the loop at the end
                // build the whole list.
                quiet.unblock();
                changed.clear();
                qDeleteAll(node->takeChildren());
                kept = 0;
                break;
            }
            bool any = SetTextIfChanged(item, 0, QString::number(list[i].id));
            for (int r = 0; r < count; ++r) {
                QTreeWidgetItem* row = item->child(r);
                // SetTextIfChanged stands on the left of ||, so it still runs when any is already
                // true.
                any = SetTextIfChanged(row, 0, *rows[r].label) || any;
                any = SetTextIfChanged(row, 1, rows[r].value) || any;
            }
            if (any)
                changed.push_back(i);
            // A refilled row may now stand for another feature, so it is closed like a new one.
            if (parent.isValid()) {
                const QModelIndex index = model->index(i, 0, parent);
                if (tree->isExpanded(index))
                    tree->collapse(index);
            }
        }
        quiet.unblock();
        for (int i : parent.isValid() ? changed : std::vector<int>()) {
            const QModelIndex index = model->index(i, 0, parent);
            emit model->dataChanged(index, model->index(i, 1, parent));
            const int count = node->child(i)->childCount();
            // The value rows have their own parent index, so they need a second signal.
            if (count > 0)
                emit model->dataChanged(model->index(0, 0, index),
                                        model->index(count - 1, 1, index));
        }
        QList<QTreeWidgetItem*> items;
        items.reserve(wanted - kept);
        for (int i = kept; i < wanted; ++i) {
            // Made without a parent, so that addChildren inserts the whole batch at once and the
            // view is told one time instead of per row.
            auto* item = new QTreeWidgetItem(QStringList{QString::number(list[i].id)});
            const int count = makeRows(list[i], rows);
            for (int r = 0; r < count; ++r)
                new QTreeWidgetItem(item, QStringList{*rows[r].label, rows[r].value});
            items << item;
        }
        node->addChildren(items);
    }
}

} // namespace

// Plan area is in first and floor space in second, both in square metres before AreaText converts
// them.
void ProposalDialog::UpdateBuildingStats(const StatComputer* stats) {
    if (!stats)
        return;
    const LengthUnit unit = CurrentLengthUnit();
    const QString plan = tr("Plan Area");
    const QString floors = tr("Floor Space (est.)");
    ValueTexts areas(AreaText);
    FillDetails(
        stats->buildingDetails,
        [this](const std::wstring& name) { return RefillDetailsNode(name); },
        [&](const StatComputer::FeatureDetail& d, DetailRow* rows) {
            rows[0].label = &plan;
            rows[0].value = areas(unit, d.first);
            rows[1].label = &floors;
            rows[1].value = areas(unit, d.second);
            return 2;
        });
}

void ProposalDialog::UpdateRoadStats(const StatComputer* stats) {
    if (!stats)
        return;
    const LengthUnit unit = CurrentLengthUnit();
    const QString length = tr("Length");
    const QString area = tr("Area (est.)");
    ValueTexts lengths(LengthText);
    ValueTexts areas(AreaText);
    FillDetails(
        stats->roadDetails, [this](const std::wstring& name) { return RefillDetailsNode(name); },
        [&](const StatComputer::FeatureDetail& d, DetailRow* rows) {
            rows[0].label = &length;
            // In road details second is the length and first the area, so the row order is the
            // reverse of the fields.
            rows[0].value = lengths(unit, d.second);
            rows[1].label = &area;
            rows[1].value = areas(unit, d.first);
            return 2;
        });
}

void ProposalDialog::UpdateRailwayStats(const StatComputer* stats) {
    if (!stats)
        return;
    const LengthUnit unit = CurrentLengthUnit();
    const QString length = tr("Length");
    ValueTexts lengths(LengthText);
    FillDetails(
        stats->railwayDetails, [this](const std::wstring& name) { return RefillDetailsNode(name); },
        [&](const StatComputer::FeatureDetail& d, DetailRow* rows) {
            rows[0].label = &length;
            rows[0].value = lengths(unit, d.second);
            // One row: rows[1] is left alone, as FillDetails reads no further than the returned
            // count.
            return 1;
        });
}

void ProposalDialog::UpdatePipelineStats(const StatComputer* stats) {
    if (!stats)
        return;
    const LengthUnit unit = CurrentLengthUnit();
    const QString length = tr("Length");
    ValueTexts lengths(LengthText);
    FillDetails(
        stats->pipelineDetails,
        [this](const std::wstring& name) { return RefillDetailsNode(name); },
        [&](const StatComputer::FeatureDetail& d, DetailRow* rows) {
            rows[0].label = &length;
            // As for railways, second is the length; first is not shown.
            rows[0].value = lengths(unit, d.second);
            return 1;
        });
}

} // namespace orv
