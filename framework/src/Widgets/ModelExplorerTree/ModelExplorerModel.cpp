/*
 * Holds the explorer tree for one city and turns its switches into effects on the active view and
 * selection set. setModel loads the rows and then updateCity pushes their states out. After that,
 * a switch change enters through setData, is stored on the row's column 0 item, passed to the
 * matching change or highlighting method, and saved to a file in the city's data folder. Row state
 * is kept in column 0, and the other cells are answered from it. The city is held weakly, so edits
 * and saving stop once it is gone.
 */
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"

#include <string>
#include <vector>

#include <QApplication>
#include <QStandardItem>
#include <QWidget>

#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"
#include "OrvViewGraphics.h"
#include "svcore/runtime/DataArray.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcore/text/StringUtils.h"
#include "svdata/Database.h"
#include "svdata/Layer.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvView.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerItems.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerSerializerDeserializer.h"

namespace orv {

namespace {

// Columns with no switch of their own give -1, which callers must test before using the result as
// a role.
int MxRoleOfColumn(int column) {
    switch (column) {
    case MxVisibleColumn:
        return MxVisibleRole;
    case MxLODColumn:
        return MxLODRole;
    case MxSelectableColumn:
        return MxSelectableRole;
    case MxHighlightColumn:
        return MxHighlightRole;
    default:
        return -1;
    }
}

// The inverse of MxRoleOfColumn. A role that is no switch gives -1, so setData's test for a column
// above 0 lets ordinary roles through.
int MxColumnOfRole(int role) {
    switch (role) {
    case MxVisibleRole:
        return MxVisibleColumn;
    case MxLODRole:
        return MxLODColumn;
    case MxSelectableRole:
        return MxSelectableColumn;
    case MxHighlightRole:
        return MxHighlightColumn;
    default:
        return -1;
    }
}

VeskGraphicsContext* MxActiveGC() {
    OrvApplication* app = OrvApplication::Instance();
    OrvView* view = app ? app->ActiveDocumentView() : nullptr;
    return view ? view->GetGC() : nullptr;
}

std::shared_ptr<SelectionSet> MxActiveSelection() {
    OrvApplication* app = OrvApplication::Instance();
    OrvDocument* document = app ? app->ActiveDocument() : nullptr;
    return document ? document->GetSelectionSet() : nullptr;
}

// The fallback applies when there is no active document to ask.
QColor MxDefaultHighlightColor() {
    OrvApplication* app = OrvApplication::Instance();
    if (OrvDocument* document = app ? app->ActiveDocument() : nullptr)
        return document->HighlightingColor(OrvDocument::HighlightExplorer);
    return QColor(153, 51, 136, 255);
}

// The class id of a row's class; negative (all classes to the selection set) when unknown.
short MxClassIdOf(const Database& db, const QStandardItem* item) {
    return db.GetClassID(item->data(MxClassNameRole).toString().toStdWString());
}

// Whether a row's layer switches apply: a base-layer category, or a feature type without the
// base-layer flag.
bool MxHasOwnLayerState(int kind, bool base) {
    return (kind == MxCategoryKind && base) || (kind == MxFeatureTypeKind && !base);
}

// Follows an id path as subsetPath builds it, one level per call: for "/3/7" it finds the child
// with id 3 and then searches that child for "7". The first match on a level is final; no sibling
// is tried if the rest is not found below it. A missing step gives an invalid index.
QModelIndex MxFindSubset(const QAbstractItemModel& model, const QModelIndex& from,
                         const QString& path) {
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QModelIndex();
    bool ok = false;
    qulonglong wanted = parts.takeFirst().toULongLong(&ok);
    // A part that is no number is searched as 0, the id that a subset without one reports.
    if (!ok)
        wanted = 0;
    const QString rest = parts.join(QLatin1Char('/'));
    for (int r = 0; r < model.rowCount(from); ++r) {
        const QModelIndex child = model.index(r, 0, from);
        if (model.data(child, MxSubsetIdRole).toULongLong() == wanted)
            return rest.isEmpty() ? child : MxFindSubset(model, child, rest);
    }
    return QModelIndex();
}

} // namespace

ModelExplorerModel::ModelExplorerModel(const std::shared_ptr<ModelCity>& city, QObject* parent)
    : QStandardItemModel(0, 1, parent) {
    setColumnCount(MxColumnCount);
    setModel(city);
}

ModelExplorerModel::~ModelExplorerModel() = default;

// A null city leaves the present rows and city untouched. Otherwise the order matters: old row
// references go first, then the rows are loaded, and their states are pushed out before
// modelCreationFinished tells listeners that the tree is ready.
void ModelExplorerModel::setModel(std::shared_ptr<ModelCity> city) {
    if (!city)
        return;
    m_city = city;
    // The rows these name are about to be rebuilt.
    m_activeItems.clear();
    m_highlightedItems.clear();
    const std::shared_ptr<Database>& db = city->Db();
    // Without a database the loader gets an empty schema and is still called.
    const ModelExplorerSchema schema =
        db ? ModelExplorerSchema::FromDatabase(*db) : ModelExplorerSchema();
    ModelExplorerSerializerDeserializer::loadModelExplorer(
        *this, schema, city->GetCityDataFolder() + ModelExplorerSerializerDeserializer::FileName(),
        MxDefaultHighlightColor());
    updateCity();
    emit modelCreationFinished();
}

// Does nothing once the city has gone, as the path comes from its data folder.
void ModelExplorerModel::saveFile() const {
    const std::shared_ptr<ModelCity> city = m_city.lock();
    if (!city)
        return;
    ModelExplorerSerializerDeserializer::saveModelExplorer(
        *this, city->GetCityDataFolder() + ModelExplorerSerializerDeserializer::FileName());
}

// Pushes just the states that are off, so it relies on the view and selection set starting with
// everything on. To bring over both on and off states, use resyncVisualizationSettings.
void ModelExplorerModel::updateCity() {
    for (int r = 0; r < rowCount(); ++r) {
        const QModelIndex category = index(r, 0);
        if (data(category, MxBaseLayerRole).toBool()) {
            if (!data(category, MxVisibleRole).toBool())
                changeVisibility({category});
            if (!data(category, MxLODRole).toBool())
                changeLOD({category});
        }
        for (int c = 0; c < rowCount(category); ++c) {
            const QModelIndex feature = index(c, 0, category);
            // Types under a base layer have no layer switches of their own; the category's were
            // handled above.
            if (!data(feature, MxBaseLayerRole).toBool()) {
                if (!data(feature, MxVisibleRole).toBool())
                    changeVisibility({feature});
                if (!data(feature, MxLODRole).toBool())
                    changeLOD({feature});
            }
            // Selectability belongs to the class and not to the layer, so base-layer types are
            // included here.
            if (!data(feature, MxSelectableRole).toBool())
                changeSelectability({feature});
        }
    }
}

// Answers check states and tooltips of the switch columns from the row's column 0 item, so a cell
// follows its row even if its own stored state is old. Column 0 and the other roles go straight to
// the base class.
QVariant ModelExplorerModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() == 0 ||
        (role != Qt::ToolTipRole && role != Qt::CheckStateRole))
        return QStandardItemModel::data(index, role);
    const QModelIndex first = index.sibling(index.row(), 0);
    const int kind = QStandardItemModel::data(first, MxKindRole).toInt();
    const bool base = QStandardItemModel::data(first, MxBaseLayerRole).toBool();
    const int column = index.column();
    const int rowRole = MxRoleOfColumn(column);
    if (role == Qt::CheckStateRole) {
        // Plain placeholder cells must not report a check state, or the view would draw a box on
        // rows that have no such switch.
        if (rowRole < 0 || !(flags(index) & Qt::ItemIsUserCheckable))
            return QStandardItemModel::data(index, role);
        return QStandardItemModel::data(first, rowRole).toBool() ? Qt::Checked : Qt::Unchecked;
    }
    const bool checked = rowRole >= 0 && QStandardItemModel::data(first, rowRole).toBool();
    switch (column) {
    case MxVisibleColumn:
        if (MxHasOwnLayerState(kind, base))
            return checked ? tr("Layer Visible") : tr("Layer Hidden");
        break;
    case MxLODColumn:
        if (MxHasOwnLayerState(kind, base))
            return checked ? tr("Adaptive LOD") : tr("Maximum LOD");
        break;
    case MxSelectableColumn:
        if (kind == MxFeatureTypeKind)
            return checked ? tr("Selection Open for Layer") : tr("Selection Locked for Layer");
        break;
    case MxHighlightColumn:
        if (kind != MxCategoryKind)
            return checked ? tr("Clear Highlighting") : tr("Activate Highlighting");
        break;
    case MxSubsetColumn:
        if (kind != MxCategoryKind)
            return tr("Create Subset");
        break;
    default:
        break;
    }
    // Reached by cells whose switch does not apply to this kind of row: they show no tooltip.
    return QVariant();
}

// Checks the typed name against the siblings and saves after a successful check. An empty name is
// refused, and a taken one is replaced by a free name if the user agrees. Returns false, with
// nothing written, when the name is refused or the offer is cancelled.
bool ModelExplorerModel::renameSubset(const QModelIndex& index, const QString& typed) {
    const auto message = [](UiPrompt::Icon icon, const QString& text, std::uint32_t buttons) {
        UiPrompt::Message request;
        request.icon = icon;
        request.title = tr("Rename Subset").toStdWString();
        request.text = text.toStdWString();
        request.buttons = buttons;
        request.parent = QApplication::activeWindow();
        return UiPrompt::Ask(request);
    };
    if (typed.isEmpty()) {
        message(UiPrompt::Icon::Warning, tr("Subset name can't be empty."), UiPrompt::Ok);
        return false;
    }
    std::vector<std::wstring> siblings;
    const QModelIndex parent = index.parent();
    // The row itself is left out, so its present name does not count as taken.
    for (int r = 0; r < rowCount(parent); ++r)
        if (r != index.row())
            siblings.push_back(
                QStandardItemModel::data(this->index(r, 0, parent)).toString().toStdWString());
    std::wstring unique = typed.toStdWString();
    // The second argument goes both ways: it carries the typed name in, and when that is taken it
    // is read below as the free name to offer.
    if (StringUtils::IsNameUnique(IDataArray<const std::wstring>(siblings), unique)) {
        // Calls the base class directly; going through this class's setData would lead back here.
        const bool result = QStandardItemModel::setData(index, typed, Qt::EditRole);
        saveFile();
        return result;
    }
    const QString offered = QString::fromStdWString(unique);
    const QString text = tr("Do you want to rename \"%1\" to \"%2\"?<br>") + QString(22, ' ') +
                         tr("There is already a subset with the same name.");
    if (message(UiPrompt::Icon::Information, text.arg(typed, offered),
                UiPrompt::Ok | UiPrompt::Cancel) != UiPrompt::Ok)
        return false;
    const bool result = QStandardItemModel::setData(index, offered, Qt::EditRole);
    saveFile();
    return result;
}

// Four kinds of write meet here: a subset's name in column 0, a plain role on a switch cell, a
// check state on a switch cell, and a switch role written to the row itself. Without a live city
// nothing is changed and false is returned.
bool ModelExplorerModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const std::shared_ptr<ModelCity> city = m_city.lock();
    if (!city || !index.isValid())
        return false;
    const int column = index.column();
    const QModelIndex first = index.sibling(index.row(), 0);
    const int kind = QStandardItemModel::data(first, MxKindRole).toInt();

    if (column == 0 && role == Qt::EditRole && kind == MxSubsetKind) {
        const QString name = value.toString();
        // An unchanged name skips the check and falls through to the plain write at the end.
        if (name.isEmpty() || name != QStandardItemModel::data(index).toString())
            return renameSubset(index, name);
    } else if (column > 0 && role != Qt::CheckStateRole) {
        return QStandardItemModel::setData(index, value, role);
    } else if (column > 0) {
        const bool checked = value.toInt() == Qt::Checked;
        const int rowRole = MxRoleOfColumn(column);
        // The state has to be on the column 0 item before the switch below, because the change
        // methods read it from there and are not given the new value. Writing through the item
        // also keeps this method from being entered again.
        if (rowRole >= 0)
            if (QStandardItem* item = itemFromIndex(first))
                item->setData(checked, rowRole);
        switch (column) {
        case MxVisibleColumn:
            changeVisibility({first});
            break;
        case MxLODColumn:
            changeLOD({first});
            break;
        case MxSelectableColumn:
            changeSelectability({first});
            break;
        case MxHighlightColumn:
            if (checked)
                doHighlighting({first});
            else
                removeHighlighting({first});
            break;
        default:
            break;
        }
    } else if (MxColumnOfRole(role) > 0) {
        // Translates a role written to the row into a click on the matching cell: writing false
        // under MxVisibleRole unchecks the visible cell, so the same effects run as for a click by
        // the user.
        const QModelIndex cell = index.sibling(index.row(), MxColumnOfRole(role));
        const bool wanted = value.toBool();
        if (flags(cell) & Qt::ItemIsUserCheckable) {
            // Skipped when the cell already has the wanted state, which avoids repeating the
            // effects and the save.
            if ((data(cell, Qt::CheckStateRole).toInt() == Qt::Checked) != wanted)
                setData(cell, wanted ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        } else if (kind == MxCategoryKind) {
            // A category without its own check box hands the value down to each child. Locking a
            // base-layer category, for example, locks each of its feature types, while its
            // visibility is handled by the branch above.
            for (int r = 0; r < rowCount(index); ++r)
                setData(this->index(r, 0, index), value, role);
        }
    }
    const bool result = QStandardItemModel::setData(index, value, role);
    saveFile();
    return result;
}

// The rows are kept as persistent indexes, which follow insertions and removals; the plain copies
// returned here are good only until the model next changes.
QList<QModelIndex> ModelExplorerModel::highlightedItems() const {
    QList<QModelIndex> rows;
    for (const QPersistentModelIndex& row : m_highlightedItems)
        rows << row;
    return rows;
}

void ModelExplorerModel::proposalHasChanged(const QString& proposalName) {
    emit proposalChanged(proposalName);
}

// Finds the database layer behind a row by query, or gives -1. Base-layer types and ordinary
// categories are ruled out first, as neither has a layer of its own: the former share their
// category's, the latter only group their types.
std::int64_t ModelExplorerModel::getLayerID(const QModelIndex& index) const {
    const int kind = data(index, MxKindRole).toInt();
    const bool base = data(index, MxBaseLayerRole).toBool();
    if ((kind == MxFeatureTypeKind && base) || (kind == MxCategoryKind && !base))
        return -1;
    const std::shared_ptr<Database>& db = ModelCity::GetActiveCityDb();
    if (!db)
        return -1;
    Layer layer(db);
    // A base-layer category is matched by layer name prefix, since it stands for several classes;
    // other rows are matched by class name.
    FdoPtr<FdoFilter> filter(kind == MxCategoryKind
                                 ? Layer::CreateFilterByNamePrefix(L"Ground")
                                 : Layer::CreateFilterByClassNames(
                                       data(index, MxClassNameRole).toString().toStdWString()));
    std::int64_t id = -1;
    // Just the first match is used, even if the filter fits more layers.
    if (layer.querySequential(filter) && layer.readNext())
        id = layer.getID();
    // Reached whether or not a layer was found, so the query is closed on both paths.
    layer.endQuery();
    return id;
}

// Shows or hides the layer of each row and keeps selection in step, so that features of a hidden
// layer can't be selected. The row's MxVisibleRole must already hold the new value.
void ModelExplorerModel::changeVisibility(const QList<QModelIndex>& rows) {
    for (const QModelIndex& row : rows) {
        const int kind = data(row, MxKindRole).toInt();
        const bool base = data(row, MxBaseLayerRole).toBool();
        if (!MxHasOwnLayerState(kind, base))
            continue;
        const bool visible = data(row, MxVisibleRole).toBool();
        const std::int64_t layer = getLayerID(row);
        VeskGraphicsContext* gc = MxActiveGC();
        // Without a layer or a graphics context the row is skipped entirely, and its classes keep
        // their selectability.
        if (layer == -1 || !gc)
            continue;
        SetContextLayerVisible(gc, layer, visible);
        const std::shared_ptr<SelectionSet> selection = MxActiveSelection();
        const std::shared_ptr<Database>& db = ModelCity::GetActiveCityDb();
        // The layer has been switched by now; only the selection part is left out.
        if (!selection || !db)
            continue;
        // A class id with the high bit set means every class to the selection set: rows of
        // classes the model does not know are passed over.
        if (kind == MxCategoryKind) {
            // The category's one layer covers all its types, so each class below it is updated
            // with its own lock.
            for (int c = 0; c < rowCount(row); ++c) {
                const QStandardItem* child = itemFromIndex(index(c, 0, row));
                const short id = child ? MxClassIdOf(*db, child) : -1;
                if (id >= 0)
                    selection->setSelectableClassID(id, visible &&
                                                            child->data(MxSelectableRole).toBool());
            }
        } else {
            const short id = MxClassIdOf(*db, itemFromIndex(row));
            // Showing a layer does not unlock it: visible and unlocked gives selectable, while
            // visible and locked, or hidden, does not.
            if (id >= 0)
                selection->setSelectableClassID(id,
                                                visible && data(row, MxSelectableRole).toBool());
        }
    }
}

// Needs no test of the row kind, because getLayerID gives -1 for categories and types without a
// layer of their own.
void ModelExplorerModel::changeLOD(const QList<QModelIndex>& rows) {
    for (const QModelIndex& row : rows) {
        const bool enabled = data(row, MxLODRole).toBool();
        const std::int64_t layer = getLayerID(row);
        VeskGraphicsContext* gc = MxActiveGC();
        if (layer != -1 && gc)
            SetContextLayerLODEnabled(gc, layer, enabled);
    }
}

// Copies each row's lock state to the selection set under its class id. The database is needed to
// turn the class name into that id, so without it, or without a selection set, nothing happens.
void ModelExplorerModel::changeSelectability(const QList<QModelIndex>& rows) {
    const std::shared_ptr<Database>& db = ModelCity::GetActiveCityDb();
    const std::shared_ptr<SelectionSet> selection = MxActiveSelection();
    if (!db || !selection)
        return;
    for (const QModelIndex& row : rows) {
        const QStandardItem* item = itemFromIndex(row);
        const short id = item ? MxClassIdOf(*db, item) : -1;
        if (id >= 0)
            selection->setSelectableClassID(id, data(row, MxSelectableRole).toBool());
    }
}

void ModelExplorerModel::setToolTip(const QList<QModelIndex>& rows, const QString& text) {
    if (m_city.expired())
        return;
    // Writes through the items and not through setData, so the file is saved once at the end and
    // not once per row.
    for (const QModelIndex& row : rows)
        if (QStandardItem* item = itemFromIndex(row))
            item->setData(text, MxToolTipRole);
    saveFile();
}

void ModelExplorerModel::setLink(const QList<QModelIndex>& rows, const QString& text) {
    if (m_city.expired())
        return;
    // As in setToolTip, the items are written directly and a single save follows.
    for (const QModelIndex& row : rows)
        if (QStandardItem* item = itemFromIndex(row))
            item->setData(text, MxLinkRole);
    saveFile();
}

// Walks down from the item and appends the class names of feature types whose lock state matches.
// It adds to the list without clearing it, so one list can gather several top rows.
void ModelExplorerModel::collectFeatures(const QStandardItem* item, bool selectable,
                                         QStringList& out) const {
    if (item->type() == MxFeatureTypeKind && item->data(MxSelectableRole).toBool() == selectable)
        out << item->data(MxClassNameRole).toString();
    // The first child decides for all: if it is a subset, the walk stops, since subsets repeat
    // their type's class and would add nothing new. This counts on children of one item being of
    // one sort.
    if (item->rowCount() > 0 && item->child(0, 0) && item->child(0, 0)->type() != MxSubsetKind)
        for (int r = 0; r < item->rowCount(); ++r)
            if (const QStandardItem* child = item->child(r, 0))
                collectFeatures(child, selectable, out);
}

// Names are added to whatever the caller's list already holds.
void ModelExplorerModel::getSelectableFeatures(QStringList& classNames) const {
    for (int r = 0; r < rowCount(); ++r)
        if (const QStandardItem* top = item(r, 0))
            collectFeatures(top, true, classNames);
}

void ModelExplorerModel::getUnselectableFeatures(QStringList& classNames) const {
    for (int r = 0; r < rowCount(); ++r)
        if (const QStandardItem* top = item(r, 0))
            collectFeatures(top, false, classNames);
}

// Sends the visible and LOD state of each layer to the active view, on as well as off, so it also
// suits a view whose present state is unknown. Selection is not touched.
void ModelExplorerModel::resyncVisualizationSettings() const {
    VeskGraphicsContext* gc = MxActiveGC();
    if (!gc)
        return;
    const auto push = [this, gc](const QModelIndex& row) {
        const std::int64_t layer = getLayerID(row);
        if (layer < 0)
            return;
        SetContextLayerVisible(gc, layer, data(row, MxVisibleRole).toBool());
        SetContextLayerLODEnabled(gc, layer, data(row, MxLODRole).toBool());
    };
    for (int r = 0; r < rowCount(); ++r) {
        const QModelIndex category = index(r, 0);
        if (data(category, MxBaseLayerRole).toBool()) {
            push(category);
            // The category's layer stands for all its types, which have no layer id to push.
            continue;
        }
        for (int c = 0; c < rowCount(category); ++c)
            push(index(c, 0, category));
    }
}

// Finds a feature type by class name, and with a path one of its subsets. An empty path gives the
// type's own row; an empty class name or no match gives an invalid index.
QModelIndex ModelExplorerModel::getModelExplorerItemIndex(const QString& className,
                                                          const QString& subsetPath) const {
    if (className.isEmpty())
        return QModelIndex();
    for (int r = 0; r < rowCount(); ++r) {
        const QModelIndex category = index(r, 0);
        for (int c = 0; c < rowCount(category); ++c) {
            const QModelIndex feature = index(c, 0, category);
            if (data(feature, MxClassNameRole).toString() != className)
                continue;
            // Returns at the first type with this class name, even if the subset is not found
            // under it.
            return subsetPath.isEmpty() ? feature : MxFindSubset(*this, feature, subsetPath);
        }
    }
    return QModelIndex();
}

QList<QStandardItem*> ModelExplorerModel::createCategoryRow(const QString& name, bool baseLayer,
                                                            bool visible, bool lod) {
    auto* item = new CategoryItem(name, QString());
    // Set ahead of the other roles and of createRow, which reads the flag to choose between check
    // boxes and plain cells.
    item->setData(baseLayer, MxBaseLayerRole);
    // For an ordinary category the two arguments are dropped, since it works out both states from
    // its children.
    if (baseLayer) {
        item->setData(visible, MxVisibleRole);
        item->setData(lod, MxLODRole);
    }
    QList<QStandardItem*> row;
    // The cells belong to the caller until the row is appended to a model or an item.
    item->createRow(row);
    return row;
}

QList<QStandardItem*>
ModelExplorerModel::createFeatureTypeRow(bool baseLayer, const QString& className,
                                         const QString& text, const QColor& color, bool selectable,
                                         bool lod, bool visible, const QString& toolTip,
                                         const QString& iconPath, const QString& link) {
    auto* item = new FeatureTypeItem(text, MxFeatureTypeKind, iconPath);
    item->setData(selectable, MxSelectableRole);
    item->setData(color, MxColorRole);
    item->setData(className, MxClassNameRole);
    item->setData(toolTip, MxToolTipRole);
    item->setData(link, MxLinkRole);
    item->setData(baseLayer, MxBaseLayerRole);
    // Below a base layer the passed values are ignored and both states stay at the true set by the
    // item's constructor; the category holds the real ones.
    if (!baseLayer) {
        item->setData(lod, MxLODRole);
        item->setData(visible, MxVisibleRole);
    }
    QList<QStandardItem*> row;
    // Comes after all the roles, as the check boxes take their first state from them.
    item->createRow(row);
    return row;
}

// Takes no visible, LOD or selectable value, because a subset answers those from its parent once
// it is in the tree.
QList<QStandardItem*>
ModelExplorerModel::createSubsetRow(std::uint64_t id, const QString& className, const QString& name,
                                    const QString& proposalTag, const QString& fdoExpression,
                                    const QColor& color, const QString& iconPath) {
    auto* item = new SubTypeItem(name, fdoExpression, iconPath);
    // Stored as qulonglong, the type that subsetId and the path search read back.
    item->setData(QVariant::fromValue<qulonglong>(id), MxSubsetIdRole);
    item->setData(className, MxClassNameRole);
    item->setData(color, MxColorRole);
    // With an empty tag the role stays unset, so a reader can tell a subset without a proposal by
    // the invalid value.
    if (!proposalTag.isEmpty())
        item->setData(proposalTag, MxProposalRole);
    QList<QStandardItem*> row;
    item->createRow(row);
    return row;
}

} // namespace orv
