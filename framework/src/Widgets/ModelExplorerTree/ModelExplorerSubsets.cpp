// The explorer model's subsets, extra highlight colours and selections.

#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include <QDateTime>
#include <QMessageBox>
#include <QPushButton>

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/Database.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"
#include "featuredb/TableDef.h"
#include "svcore/images/Color4B.h"
#include "svcore/runtime/DataArray.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcore/text/StringUtils.h"
#include "svcoreapi/Theming/HighlightingManager.h"
#include "svcoreapi/Theming/ThemingItem.h"
#include "svcoreapi/Theming/Themings.h"
#include "svdata/Database.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/OrvView.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/Utils/ColorConversion.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerItems.h"
#include "svframework/Widgets/Theming/ThemingModel.h"

namespace orv {

namespace mx_subsets {

OrvView* ActiveView() {
    OrvApplication* app = OrvApplication::Instance();
    return app ? app->ActiveDocumentView() : nullptr;
}

OrvDocument* ActiveDocument() {
    OrvApplication* app = OrvApplication::Instance();
    return app ? app->ActiveDocument() : nullptr;
}

QString PathOf(const QStandardItem* item) {
    return item && item->type() == MxSubsetKind
               ? static_cast<const SubTypeItem*>(item)->fdoExpressionPath()
               : QString();
}

// Counts parents: a category gives 0, a feature type 1, a subset directly below it 2.
int Depth(const QModelIndex& row) {
    int depth = 0;
    for (QModelIndex up = row.parent(); up.isValid(); up = up.parent())
        ++depth;
    return depth;
}

// The test is strict: a row is not its own ancestor, which is why removeSubset also compares the
// row with the target.
bool IsAncestor(const QModelIndex& ancestor, const QModelIndex& row) {
    for (QModelIndex up = row.parent(); up.isValid(); up = up.parent())
        if (up == ancestor)
            return true;
    return false;
}

// The rows by increasing depth (a category stands for its feature types); within one depth,
// the row added last comes first.
std::vector<QModelIndex> ProcessingOrder(const QStandardItemModel& model,
                                         const QList<QModelIndex>& rows) {
    // The map walks its keys in ascending order, so no separate sort by depth is needed. Rows
    // given as A (depth 1), B and C (depth 2) form the groups 1: A and 2: B, C, and the reversed
    // copy yields A, C, B.
    std::map<int, std::vector<QModelIndex>> groups;
    for (const QModelIndex& row : rows) {
        if (!row.isValid())
            continue;
        if (model.data(row, MxKindRole).toInt() == MxCategoryKind) {
            for (int r = 0; r < model.rowCount(row); ++r)
                groups[1].push_back(model.index(r, 0, row));
        } else {
            groups[Depth(row)].push_back(row);
        }
    }
    std::vector<QModelIndex> order;
    for (const auto& group : groups)
        order.insert(order.end(), group.second.rbegin(), group.second.rend());
    return order;
}

// The item and its descendants whose highlight flag is set, parents before their children.
void CollectHighlighted(const QStandardItem* item, std::vector<const QStandardItem*>& out) {
    // The result includes the item itself when it is lit, so a caller that wants the others must
    // skip it.
    if (!item)
        return;
    if (item->data(MxHighlightRole).toBool())
        out.push_back(item);
    for (int r = 0; r < item->rowCount(); ++r)
        CollectHighlighted(item->child(r, 0), out);
}

// The flag lives on the row's column 0 item while the check box is a separate cell of the same
// row, so both have to be changed together.
void SetHighlightCell(QStandardItemModel& model, const QModelIndex& row, bool on) {
    QStandardItem* cell = model.itemFromIndex(row.sibling(row.row(), MxHighlightColumn));
    // Only check boxes: a plain cell given a check state would start showing one.
    if (cell && (cell->flags() & Qt::ItemIsUserCheckable))
        cell->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// A parsed filter, or null with one WARN line naming what did not parse.
FdoFilter* ParseFilter(const QString& text, const char* what) {
    // The caller owns the result and holds it in an FdoPtr, which releases it. FDO throws its
    // exceptions as pointers, hence the catch by pointer.
    try {
        return FdoFilter::Parse(text.toStdWString().c_str());
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        ORV_LOG_WARN("The " << what << " \"" << text.toStdString()
                            << "\" does not parse: " << caught.Message());
        return nullptr;
    }
}

// The ids of the class's rows that match the filter, reading only the id column.
std::vector<std::int64_t> MatchingIds(Database& db, const std::wstring& className,
                                      FdoFilter* filter) {
    // The list can be short: a missing table gives an empty one, and a read that breaks off leaves
    // the ids gathered so far. Callers cannot tell this from a filter that matches few rows.
    std::vector<std::int64_t> ids;
    fdo::Database* pooled = db.GetPooledConnection();
    fdo::Table* table = pooled ? (*pooled)[className.c_str()] : nullptr;
    if (!table || !table->Def())
        return ids;
    // The table belongs to a pooled connection and outlives this call, so the open query and the
    // narrowed field list have to be undone, also when Query or Next throws.
    struct QueryGuard {
        fdo::Table* table;
        ~QueryGuard() {
            table->EndQuery();
            table->SetDesiredFields(static_cast<const int*>(nullptr), 0);
        }
    };
    try {
        const int idColumn = table->Def()->IndexOfID();
        if (idColumn >= 0)
            table->SetDesiredFields(&idColumn, 1);
        const QueryGuard guard{table};
        table->Query(filter, nullptr, true);
        while (const fdo::Row* row = table->Next())
            ids.push_back(row->ID());
        if (table->QueryFailed())
            ORV_LOG_WARN(L"The features of " << className << L" could not all be read");
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        ORV_LOG_WARN(L"The features of " << className << L" could not be read: "
                                         << caught.Message());
    }
    return ids;
}

} // namespace mx_subsets

using namespace mx_subsets;

// A stored name decides alone and must match exactly. Without one, the tag is searched:
// addProposalItems builds it as name plus seconds, so "Plan A" at second 1000 gives "Plan A1000",
// which contains the name but does not equal it. An item with neither belongs to no proposal.
bool MxIsOfProposal(const QString& proposalName, const QString& tag, const QString& proposal) {
    if (!proposalName.isEmpty())
        return proposalName == proposal;
    return !tag.isEmpty() && tag.contains(proposal, Qt::CaseInsensitive);
}

bool MxIsOfProposal(const QStandardItem& item, const QString& proposal) {
    return item.type() == MxSubsetKind &&
           MxIsOfProposal(item.data(MxProposalNameRole).toString(),
                          item.data(MxProposalRole).toString(), proposal);
}

// The parent may be a feature type or another subset. In other cases, or without a city, created
// is left as it was, so callers must test it before use.
void ModelExplorerModel::newSubset(QModelIndex& created, const QModelIndex& parent,
                                   const QString& fdoFilter) {
    const std::shared_ptr<ModelCity> city = m_city.lock();
    auto* owner = dynamic_cast<AModelExplorerItem*>(itemFromIndex(parent));
    if (!city || !owner || (owner->type() != MxFeatureTypeKind && owner->type() != MxSubsetKind))
        return;
    std::vector<std::wstring> siblings;
    qulonglong largest = 0;
    for (int r = 0; r < owner->rowCount(); ++r) {
        const QStandardItem* child = owner->child(r, 0);
        if (!child)
            continue;
        siblings.push_back(child->text().toStdWString());
        // The new id is chosen from the siblings alone, so subsets under different parents can
        // share one. A child without an id reads as 0: ids 1, 4 and none give a largest of 4, and
        // the new subset gets 5.
        largest = std::max(largest, child->data(MxSubsetIdRole).toULongLong());
    }
    std::wstring name = tr("Subset").toStdWString();
    StringUtils::IsNameUnique(IDataArray<const std::wstring>(siblings), name);

    auto* subset = new SubTypeItem(QString::fromStdWString(name), fdoFilter, owner->iconPath());
    // These roles are set before the row goes in, because appendRow notifies views at once and
    // ModelExplorerTreeView::rowsInserted then reads the row and may open its editor.
    subset->setData(owner->data(MxClassNameRole), MxClassNameRole);
    subset->setData(owner->data(MxColorRole), MxColorRole);
    subset->setData(QVariant::fromValue<qulonglong>(largest + 1), MxSubsetIdRole);
    QList<QStandardItem*> row;
    subset->createRow(row);
    owner->appendRow(row);
    saveFile();
    sort(0, Qt::AscendingOrder);
    // Taken after the sort, which can move the new row.
    created = indexFromItem(subset);
}

void ModelExplorerModel::editSubset(const QModelIndex& subset, const QString& fdoFilter) {
    const std::shared_ptr<ModelCity> city = m_city.lock();
    QStandardItem* item = itemFromIndex(subset);
    if (!city || !item || item->type() != MxSubsetKind)
        return;
    // A lit subset is switched off while it still has its old expression, since removeHighlighting
    // runs that filter to find the ids to clear. With the new expression in place, features that
    // match just the old one would stay coloured.
    const bool highlighted = item->data(MxHighlightRole).toBool();
    if (highlighted)
        removeHighlighting({subset});
    static_cast<SubTypeItem*>(item)->setFdoExpression(fdoFilter);
    saveFile();
    if (highlighted)
        doHighlighting({subset});
}

// The copy becomes a sibling of the original. What it carries over is decided by the item's
// clone(); here just its text is replaced.
void ModelExplorerModel::copySubset(const QModelIndex& subset) {
    const std::shared_ptr<ModelCity> city = m_city.lock();
    QStandardItem* item = itemFromIndex(subset);
    QStandardItem* owner = item ? item->parent() : nullptr;
    if (!city || !owner || item->type() != MxSubsetKind)
        return;
    auto* copy = static_cast<SubTypeItem*>(item->clone());
    std::vector<std::wstring> siblings;
    for (int r = 0; r < owner->rowCount(); ++r)
        if (const QStandardItem* child = owner->child(r, 0))
            siblings.push_back(child->text().toStdWString());
    std::wstring name = tr("%1 - Copy").arg(item->text()).toStdWString();
    StringUtils::IsNameUnique(IDataArray<const std::wstring>(siblings), name);
    copy->setText(QString::fromStdWString(name));
    QList<QStandardItem*> row;
    copy->createRow(row);
    owner->appendRow(row);
    saveFile();
}

// Rows must be indexes of this model, not of a proxy; entries that are not subsets are ignored.
// The order matters: the user is asked first, so Cancel leaves everything as it was, then
// highlights go while their items still exist, and the rows and the file come last.
void ModelExplorerModel::removeSubset(const QList<QModelIndex>& subsets) {
    const std::shared_ptr<ModelCity> city = m_city.lock();
    if (!city)
        return;
    // Each removal shifts the rows below it. Persistent indexes follow their rows through that,
    // which plain ones do not.
    QList<QPersistentModelIndex> targets;
    for (const QModelIndex& row : subsets)
        if (row.isValid() && data(row, MxKindRole).toInt() == MxSubsetKind)
            targets << QPersistentModelIndex(row);

    // The themes limited to a removed subset or to one below it.
    QStringList themes;
    OrvView* view = ActiveView();
    const std::shared_ptr<Themings> themings = view ? view->getThemings() : nullptr;
    const std::shared_ptr<Database>& db = city->Db();
    if (themings && db) {
        std::vector<Themings::Theme> list;
        EnumerateIntoPushBackContainer<Themings::Theme, std::vector<Themings::Theme>> sink(&list);
        themings->getThemes(sink);
        for (const Themings::Theme& theme : list) {
            if (!theme || !theme->isSubsetTheme())
                continue;
            const wchar_t* className = db->GetDBClassName(theme->classID());
            if (!className)
                continue;
            const QString themeClass = QString::fromWCharArray(className);
            const QString themePath = QString::fromStdWString(theme->subsetPath());
            const QString themeName = QString::fromStdWString(theme->name());
            for (const QPersistentModelIndex& target : targets) {
                if (data(target, MxClassNameRole).toString() != themeClass)
                    continue;
                const QString path =
                    static_cast<const SubTypeItem*>(itemFromIndex(target))->subsetPath();
                // The added slash keeps the match to whole path parts: a target "Main" catches
                // themes of "Main" and "Main/Wide" but not of "Mainline". The contains test lists
                // a theme once when a subset and its parent are both being removed.
                if ((themePath == path || themePath.startsWith(path + QLatin1Char('/'))) &&
                    !themes.contains(themeName))
                    themes << themeName;
            }
        }
    }

    if (!themes.isEmpty()) {
        OrvApplication* app = OrvApplication::Instance();
        QMessageBox box(QMessageBox::Warning, tr("Remove Subset(s)"),
                        tr("Themes exist for the subset(s) you are removing. What would you like "
                           "to remove?") +
                            QString(21, QLatin1Char(' ')) +
                            tr("<br><br><i>%1</i>").arg(themes.join(QStringLiteral("<br>"))),
                        QMessageBox::NoButton, app ? app->MainWindow() : nullptr);
        QPushButton* all = box.addButton(tr("All"), QMessageBox::AcceptRole);
        QPushButton* only = box.addButton(tr("Subset(s) Only"), QMessageBox::NoRole);
        QPushButton* cancel = box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(only);
        // The box lives on the stack and clickedButton is read straight after, so dialog must not
        // return before the box is closed. The widget travels as void*, so it is cast to QWidget*
        // first and has to be cast back to that same type.
        UiPrompt::Dialog request;
        request.widget = static_cast<void*>(static_cast<QWidget*>(&box));
        request.className = "QMessageBox";
        UiPrompt::Current()->dialog(request);
        const QAbstractButton* clicked = box.clickedButton();
        if (clicked == cancel)
            return;
        if (clicked == all) {
            OrvDocument* document = ActiveDocument();
            const std::shared_ptr<QAbstractItemModel> model =
                document ? document->GetThemingModel() : nullptr;
            if (auto* themesModel = dynamic_cast<ThemingModel*>(model.get()))
                for (const QString& name : themes)
                    themesModel->removeTheme(name);
        }
    }

    // Highlights of rows that go, those below a removed subset included, go with them; left on,
    // they would stay coloured with no row to switch them off.
    QList<QModelIndex> lit;
    // The rows go into a separate list because removeHighlighting takes them out of
    // m_highlightedItems, which this loop is walking.
    for (const QPersistentModelIndex& row : m_highlightedItems)
        for (const QPersistentModelIndex& target : targets)
            if (row == target || IsAncestor(target, row)) {
                if (!lit.contains(row))
                    lit << row;
                break;
            }
    if (!lit.isEmpty())
        removeHighlighting(lit);

    // A row whose ancestor went before it is no longer valid.
    for (const QPersistentModelIndex& target : targets)
        if (target.isValid())
            removeRow(target.row(), target.parent());
    saveFile();
}

// The map goes from class name to filter text. A class shown under several categories gets a
// subset in each of them, and a key without a feature type adds nothing. The subsets of one call
// share one tag, as it is built before the loops.
void ModelExplorerModel::addProposalItems(const QString& proposalName,
                                          const QMap<QString, QString>& filters) {
    const QString tag = proposalName + QString::number(QDateTime::currentSecsSinceEpoch());
    const QString name =
        QLatin1Char('"') + proposalName + QLatin1Char('"') + tr(" proposal filter");
    for (auto entry = filters.constBegin(); entry != filters.constEnd(); ++entry) {
        for (int c = 0; c < rowCount(); ++c) {
            QStandardItem* category = item(c, 0);
            for (int f = 0; category && f < category->rowCount(); ++f) {
                QStandardItem* feature = category->child(f, 0);
                if (!feature || feature->data(MxClassNameRole).toString() != entry.key())
                    continue;
                auto* subset = new SubTypeItem(name, entry.value(), QString());
                subset->setData(entry.key(), MxClassNameRole);
                // Both roles must be set before insertRow, because
                // ModelExplorerTreeView::rowsInserted checks MxProposalRole to keep from opening
                // an editor on such a row.
                subset->setData(tag, MxProposalRole);
                subset->setData(proposalName, MxProposalNameRole);
                QList<QStandardItem*> row;
                subset->createRow(row);
                feature->insertRow(0, row);
            }
        }
    }
}

// Looks directly below the feature types, where addProposalItems puts its subsets. The indexes are
// collected first and removed in one call, so the walk does not run over shifting rows and the
// user is asked about themes at most once.
void ModelExplorerModel::removeProposalItems(const QString& proposalName) {
    QList<QModelIndex> subsets;
    for (int c = 0; c < rowCount(); ++c) {
        const QStandardItem* category = item(c, 0);
        for (int f = 0; category && f < category->rowCount(); ++f) {
            const QStandardItem* feature = category->child(f, 0);
            for (int s = 0; feature && s < feature->rowCount(); ++s) {
                const QStandardItem* subset = feature->child(s, 0);
                if (subset && !subset->data(MxProposalRole).toString().isEmpty() &&
                    MxIsOfProposal(*subset, proposalName))
                    subsets << subset->index();
            }
        }
    }
    if (!subsets.isEmpty())
        removeSubset(subsets);
}

// Changes the view's colours and not the tree; flags and check boxes are the callers' concern. A
// feature type is handled as a whole class without a query. Other kinds need a filter, which is
// run to get the ids, and an empty one does nothing. Removal queries again, so it must get the
// filter text that covers the features to clear.
void ModelExplorerModel::applyMxHighlight(const QString& className, const QString& filter, bool add,
                                          int kind, const QColor& colour) const {
    const std::shared_ptr<Database>& db = ModelCity::GetActiveCityDb();
    OrvView* view = ActiveView();
    const std::shared_ptr<api::HighlightingManager> manager =
        view ? view->getHighlightingManager() : nullptr;
    if (!db || !manager || className.isEmpty())
        return;
    // An unknown class (-1, 0xFFFF) would address every class.
    const std::int16_t classId = db->GetClassID(className.toStdWString());
    if (classId < 0)
        return;
    Color4B color;
    ColorConversion::QColor2Color4B(colour, color);
    if (kind == MxFeatureTypeKind) {
        if (add)
            manager->addMxHighlighting(classId, color);
        else
            manager->removeMxHighlighting(classId);
        return;
    }
    if (filter.isEmpty())
        return;
    FdoPtr<FdoFilter> parsed(ParseFilter(filter, "subset filter"));
    if (!parsed)
        return;
    const std::vector<std::int64_t> ids = MatchingIds(*db, className.toStdWString(), parsed.p);
    if (add)
        manager->addMxHighlighting(classId, ids, color);
    else
        manager->removeMxHighlighting(classId, ids);
}

// Works in two passes: the flags of the listed rows are set first, so that the second pass, which
// subtracts lit subsets below a subset, sees the complete state whatever the order of the rows.
void ModelExplorerModel::doHighlighting(const QList<QModelIndex>& rows) {
    for (const QModelIndex& row : rows) {
        QStandardItem* item = itemFromIndex(row);
        // A row already listed skips the flag work but is still painted below; updateHighlighting
        // and setHighlightingColor depend on that.
        if (!item || m_highlightedItems.contains(QPersistentModelIndex(row)))
            continue;
        if (!item->data(MxHighlightRole).toBool()) {
            item->setData(true, MxHighlightRole);
            SetHighlightCell(*this, row, true);
        }
        m_highlightedItems << QPersistentModelIndex(row);
    }
    for (const QModelIndex& row : ProcessingOrder(*this, rows)) {
        const QStandardItem* item = itemFromIndex(row);
        if (!item)
            continue;
        QString filter;
        if (item->type() == MxSubsetKind) {
            const QString own = PathOf(item);
            std::vector<const QStandardItem*> lit;
            CollectHighlighted(item, lit);
            // Lit subsets below this one keep their own colour, so their filters are cut out. With
            // own "A > 1" and "B = 2" and "C = 3" lit below it, cut grows from "(B = 2)" to "(B =
            // 2) OR (C = 3)", and the result is "(A > 1) AND NOT ((B = 2) OR (C = 3))".
            QString cut;
            for (const QStandardItem* other : lit) {
                if (other == item)
                    continue;
                // The two-argument arg replaces both markers in one pass. Chained calls would also
                // substitute inside inserted text and damage a filter such as LIKE '%2'.
                cut = cut.isEmpty() ? QStringLiteral("(%1)").arg(PathOf(other))
                                    : QStringLiteral("%1 OR (%2)").arg(cut, PathOf(other));
            }
            if (cut.isEmpty())
                filter = own;
            else if (own.isEmpty())
                filter = QStringLiteral("NOT (%1)").arg(cut);
            else
                filter = QStringLiteral("(%1) AND NOT (%2)").arg(own, cut);
        }
        // A row still without a flag after the first pass came in through its category, so it
        // takes the colour of that lit parent. A feature type with its own flag keeps its own
        // colour.
        QColor colour = item->data(MxColorRole).value<QColor>();
        const QStandardItem* parent = item->parent();
        if (!item->data(MxHighlightRole).toBool() && parent &&
            parent->data(MxHighlightRole).toBool())
            colour = parent->data(MxColorRole).value<QColor>();
        applyMxHighlight(item->data(MxClassNameRole).toString(), filter, true, item->type(),
                         colour);
    }
}

// The flags of the listed rows are cleared before anything is repainted, so that none of them
// counts as lit when the second loop restores what remains.
void ModelExplorerModel::removeHighlighting(const QList<QModelIndex>& rows) {
    for (const QModelIndex& row : rows) {
        QStandardItem* item = itemFromIndex(row);
        if (!item)
            continue;
        item->setData(false, MxHighlightRole);
        SetHighlightCell(*this, row, false);
        m_highlightedItems.removeAll(QPersistentModelIndex(row));
    }
    for (const QModelIndex& row : ProcessingOrder(*this, rows)) {
        const QStandardItem* item = itemFromIndex(row);
        if (!item)
            continue;
        const QString own = PathOf(item);
        // This also takes the colour off features that match another lit row; the rest of the loop
        // puts those back.
        applyMxHighlight(item->data(MxClassNameRole).toString(), own, false, item->type(),
                         QColor());
        // Climbing to the category lets the search find lit parents and siblings as well as
        // subsets below the item.
        const QStandardItem* top = item;
        while (top->parent())
            top = top->parent();
        std::vector<const QStandardItem*> lit;
        CollectHighlighted(top, lit);
        for (const QStandardItem* other : lit) {
            if (other == item)
                continue;
            const QString path = PathOf(other);
            QString filter;
            // The repaint is limited to the overlap: switching off "A > 1" while "B = 2" stays lit
            // gives "(A > 1) AND (B = 2)". An empty side restricts nothing, so the other stands
            // alone. For a feature type the filter is ignored, since applyMxHighlight colours its
            // class as a whole.
            if (own.isEmpty())
                filter = path;
            else if (path.isEmpty())
                filter = own;
            else
                filter = QStringLiteral("(%1) AND (%2)").arg(own, path);
            applyMxHighlight(other->data(MxClassNameRole).toString(), filter, true, other->type(),
                             other->data(MxColorRole).value<QColor>());
        }
    }
}

// Repaints the active view from m_highlightedItems, the record of lit rows. An entry whose row has
// gone is an invalid index, which doHighlighting skips. The entries are copied because
// doHighlighting takes plain indexes and may append to the member.
void ModelExplorerModel::updateHighlighting() {
    if (m_highlightedItems.isEmpty())
        return;
    OrvView* view = ActiveView();
    if (const std::shared_ptr<api::HighlightingManager> manager =
            view ? view->getHighlightingManager() : nullptr)
        manager->clearMxHighlighting();
    QList<QModelIndex> rows;
    for (const QPersistentModelIndex& row : m_highlightedItems)
        rows << row;
    doHighlighting(rows);
}

// The colour is stored for unlit rows too and shows once they are highlighted. Lit rows are
// repainted at once, without being switched off first.
void ModelExplorerModel::setHighlightingColor(const QList<QModelIndex>& rows,
                                              const QColor& colour) {
    if (m_city.expired())
        return;
    QList<QModelIndex> lit;
    for (const QModelIndex& row : rows) {
        QStandardItem* item = itemFromIndex(row);
        if (!item)
            continue;
        item->setData(colour, MxColorRole);
        if (item->data(MxHighlightRole).toBool())
            lit << row;
    }
    if (!lit.isEmpty())
        doHighlighting(lit);
    saveFile();
}

// Replaces the document's selection with the features of the given rows. Everything that can fail
// early is checked before the clear, so the old selection survives it; an empty list of rows,
// however, does clear it.
void ModelExplorerModel::select(const QList<QModelIndex>& rows, const QString& attributeFilter) {
    const std::shared_ptr<ModelCity> city = m_city.lock();
    const std::shared_ptr<Database> db = city ? city->Db() : nullptr;
    OrvDocument* document = ActiveDocument();
    const std::shared_ptr<SelectionSet> selection =
        document ? document->GetSelectionSet() : nullptr;
    if (!db || !selection)
        return;
    FdoPtr<FdoFilter> attributes;
    if (!attributeFilter.isEmpty()) {
        attributes = ParseFilter(attributeFilter, "attribute filter");
        // A filter that does not parse leaves the selection as it was.
        if (!attributes)
            return;
    }
    const auto classOf = [&db](const QStandardItem* item) {
        return db->GetClassID(item->data(MxClassNameRole).toString().toStdWString());
    };

    // Whole classes are collected in a pass of their own, so that a subset of such a class, which
    // would add nothing, is dropped wherever it stands in rows. The set holds a class once when
    // both its category and its feature type are listed.
    std::set<std::int16_t> wholeClasses;
    for (const QModelIndex& row : rows) {
        const QStandardItem* item = itemFromIndex(row);
        if (!item || item->type() == MxSubsetKind)
            continue;
        std::vector<const QStandardItem*> members;
        if (item->type() == MxCategoryKind) {
            for (int r = 0; r < item->rowCount(); ++r)
                if (const QStandardItem* child = item->child(r, 0))
                    members.push_back(child);
        } else {
            members.push_back(item);
        }
        for (const QStandardItem* member : members) {
            const std::int16_t id = classOf(member);
            if (id >= 0 && selection->isSelectableClassID(id))
                wholeClasses.insert(id);
        }
    }
    std::map<std::int16_t, std::vector<const SubTypeItem*>> subsetsOf;
    for (const QModelIndex& row : rows) {
        const QStandardItem* item = itemFromIndex(row);
        if (!item || item->type() != MxSubsetKind)
            continue;
        const std::int16_t id = classOf(item);
        // An unknown class would address every class.
        if (id >= 0 && !wholeClasses.count(id))
            subsetsOf[id].push_back(static_cast<const SubTypeItem*>(item));
    }

    // The value -1 addresses every class, so this empties the selection and the calls below add to
    // nothing.
    selection->clear(-1);
    for (std::int16_t id : wholeClasses) {
        if (attributes)
            selection->combineFilter(SelectionSet::OperationType::Add, attributes.p, id);
        else
            selection->addAllFeatures(id);
    }
    for (const auto& entry : subsetsOf) {
        FdoPtr<FdoFilter> joined;
        // The subsets of one class are joined into a single filter: f1 and f2 with an attribute
        // filter a select by (f1 OR f2) AND a. A subset that does not parse is left out, and a
        // class with none left is skipped.
        for (const SubTypeItem* subset : entry.second) {
            FdoPtr<FdoFilter> own(ParseFilter(subset->fdoExpressionPath(), "subset filter"));
            if (!own)
                continue;
            // own releases its filter at the end of the iteration, so the first one needs an extra
            // reference to live on in joined. Combine already returns a reference that the FdoPtr
            // takes over.
            joined = joined ? FdoFilter::Combine(joined.p, FdoBinaryLogicalOperations_Or, own.p)
                            : FdoSafeAddRef(own.p);
        }
        if (!joined)
            continue;
        if (attributes)
            joined = FdoFilter::Combine(joined.p, FdoBinaryLogicalOperations_And, attributes.p);
        selection->combineFilter(SelectionSet::OperationType::Add, joined.p, entry.first);
    }
}

void ModelExplorerModel::startAttributeFilter(const QList<QModelIndex>& rows,
                                              const QString& attributeFilter) {
    select(rows, attributeFilter);
}

} // namespace orv
