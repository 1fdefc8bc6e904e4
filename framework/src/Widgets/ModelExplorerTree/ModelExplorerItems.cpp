/*
 * The rows of the model explorer tree: categories, feature types and nested subsets. The item in
 * column 0 holds the row's state under the Mx roles, and createRow builds the cells beside it from
 * that state, so roles must be set before createRow is called. Some answers are computed on
 * reading: categories combine their children, and subsets ask their parent. Subsets also build a
 * combined filter and an id path by climbing the tree, and can be cloned with everything below
 * them.
 */
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerItems.h"

#include <algorithm>

#include <QHash>
#include <QIcon>
#include <QMutex>
#include <QMutexLocker>

namespace orv {

namespace {

const QString& DefaultClassIcon() {
    static const QString path = QStringLiteral(":/Icons/Common/FeatureClass.png");
    return path;
}

const QString& FolderIcon() {
    static const QString path = QStringLiteral(":/Icons/Common/folder.ico");
    return path;
}

// Making an icon from a file decodes the whole image, and the explorer makes thousands of rows
// from a handful of images: each image is decoded once and its icon shared. The store is never
// destroyed, so no icon outlives the application at exit.
QIcon SharedIcon(const QString& path) {
    static QMutex mutex;
    static auto* icons = new QHash<QString, QIcon>;
    // Held through lookup and insertion, so two threads can't change the hash at the same time.
    QMutexLocker lock(&mutex);
    auto it = icons->constFind(path);
    if (it == icons->constEnd())
        it = icons->insert(path, QIcon(path));
    return *it;
}

QStandardItem* MxPlainCell() {
    return new QStandardItem;
}

// A missing cell counts as false, so MxAllChildren fails on a gap among the children.
bool MxRoleOf(const QStandardItem* item, int role) {
    return item && item->data(role).toBool();
}

// True when every child answers the role with true (also without children).
bool MxAllChildren(const QStandardItem* item, int role) {
    for (int r = 0; r < item->rowCount(); ++r)
        if (!MxRoleOf(item->child(r, 0), role))
            return false;
    return true;
}

} // namespace

// ---- AModelExplorerItem ----

AModelExplorerItem::AModelExplorerItem(const QString& text, const QString& iconPath)
    : QStandardItem(text) {
    // Without the editable flag the text can't be changed in the view; SubTypeItem sets its flags
    // again to allow renaming.
    setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    setIconPath(iconPath.isEmpty() ? DefaultClassIcon() : iconPath);
    setData(false, MxHighlightRole);
    setData(false, MxSelectableRole);
    setData(false, MxBaseLayerRole);
    setData(QColor(0, 0, 255, 255), MxColorRole);
}

AModelExplorerItem::~AModelExplorerItem() = default;

void AModelExplorerItem::setIconPath(const QString& path) {
    m_iconPath = path;
    setIcon(SharedIcon(path));
}

// The kind is answered from type() and is not stored, so the two can't disagree and writing
// MxKindRole has no effect on what is read.
QVariant AModelExplorerItem::data(int role) const {
    if (role == MxKindRole)
        return type();
    return QStandardItem::data(role);
}

QStandardItem* AModelExplorerItem::checkCell(bool checked) {
    auto* cell = new QStandardItem;
    cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    cell->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return cell;
}

// ---- CategoryItem ----

CategoryItem::CategoryItem(const QString& name, const QString& iconPath)
    : AModelExplorerItem(name, iconPath) {
    // The base constructor has already put the feature class icon in place of an empty path, so
    // the folder icon must be set after it.
    if (iconPath.isEmpty())
        setIconPath(FolderIcon());
}

// Selectability is the AND of the children: three types with one locked make the category read as
// locked. Visibility and LOD work the same way unless the category is a base layer, which owns
// those two states and answers with its stored values.
QVariant CategoryItem::data(int role) const {
    switch (role) {
    case MxSelectableRole:
        return MxAllChildren(this, MxSelectableRole);
    case MxVisibleRole:
    case MxLODRole:
        if (QStandardItem::data(MxBaseLayerRole).toBool())
            return AModelExplorerItem::data(role);
        return MxAllChildren(this, role);
    default:
        return AModelExplorerItem::data(role);
    }
}

// Cells must be added in column order: name, visible, LOD, selectable, highlight, subset. Only a
// base-layer category gets check boxes, for the two states it owns; elsewhere a plain cell keeps
// the place.
void CategoryItem::createRow(QList<QStandardItem*>& row) {
    row.clear();
    const bool base = data(MxBaseLayerRole).toBool();
    row << this;
    row << (base ? checkCell(data(MxVisibleRole).toBool()) : MxPlainCell());
    row << (base ? checkCell(data(MxLODRole).toBool()) : MxPlainCell());
    row << MxPlainCell() << MxPlainCell() << MxPlainCell();
}

// ---- FeatureTypeItem ----

FeatureTypeItem::FeatureTypeItem(const QString& text, int kind, const QString& iconPath)
    : AModelExplorerItem(text, iconPath), m_kind(kind) {
    // Both states start as on, and a base-layer type keeps these values, since
    // createFeatureTypeRow sets them just for other types.
    setData(true, MxLODRole);
    setData(true, MxVisibleRole);
}

// The reverse of the category: a type below a base layer gets plain cells for visible and LOD,
// because its category carries the switches.
void FeatureTypeItem::createRow(QList<QStandardItem*>& row) {
    row.clear();
    const bool base = data(MxBaseLayerRole).toBool();
    row << this;
    row << (base ? MxPlainCell() : checkCell(data(MxVisibleRole).toBool()));
    row << (base ? MxPlainCell() : checkCell(data(MxLODRole).toBool()));
    row << checkCell(data(MxSelectableRole).toBool());
    row << checkCell(data(MxHighlightRole).toBool());
    row << MxPlainCell();
}

// ---- SubTypeItem ----

SubTypeItem::SubTypeItem(const QString& name, const QString& fdoExpression, const QString& iconPath)
    : AModelExplorerItem(name, iconPath), m_fdoExpression(fdoExpression) {
    setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
}

// These four roles belong to the feature type. Each nested subset asks its parent in turn, so the
// question climbs until it reaches an item that is no subset; a value stored on the subset itself
// counts only while it has no parent.
QVariant SubTypeItem::data(int role) const {
    switch (role) {
    case MxSelectableRole:
    case MxVisibleRole:
    case MxLODRole:
    case MxBaseLayerRole:
        if (const QStandardItem* up = parent())
            return up->data(role);
        return AModelExplorerItem::data(role);
    default:
        return AModelExplorerItem::data(role);
    }
}

void SubTypeItem::createRow(QList<QStandardItem*>& row) {
    row.clear();
    row << this << MxPlainCell() << MxPlainCell() << MxPlainCell();
    row << checkCell(data(MxHighlightRole).toBool());
    row << MxPlainCell();
}

// A subset whose id was never set reads as 0.
std::uint64_t SubTypeItem::subsetId() const {
    return QStandardItem::data(MxSubsetIdRole).toULongLong();
}

// Joins the filters from the outermost subset down to this one. With "A = 1" above and "B = 2"
// here the result is "(A = 1) AND (B = 2)", and a further "C = 3" below gives "((A = 1) AND (B =
// 2)) AND (C = 3)".
QString SubTypeItem::fdoExpressionPath() const {
    const QStandardItem* up = parent();
    if (!up || up->type() != MxSubsetKind)
        return m_fdoExpression;
    // A subset without a filter of its own (or below one without) selects what the other
    // selects: "()" would be no filter at all.
    const QString above = static_cast<const SubTypeItem*>(up)->fdoExpressionPath();
    if (above.trimmed().isEmpty())
        return m_fdoExpression;
    if (m_fdoExpression.trimmed().isEmpty())
        return above;
    // The two-argument arg fills both places in one pass; with chained calls, a "%1" or "%2"
    // inside the upper filter could be replaced as well.
    return QStringLiteral("(%1) AND (%2)").arg(above, m_fdoExpression);
}

// Ids from the outermost subset down, each after a slash: subset 7 inside subset 3 gives "/3/7".
// The ids need to be unique among siblings for the path to lead to one row.
QString SubTypeItem::subsetPath() const {
    const QStandardItem* up = parent();
    const QString own = QString::number(subsetId());
    if (up && up->type() == MxSubsetKind)
        return QStringLiteral("%1/%2").arg(static_cast<const SubTypeItem*>(up)->subsetPath(), own);
    return QLatin1Char('/') + own;
}

SubTypeItem* SubTypeItem::cloneTree() const {
    auto* copy = new SubTypeItem(text(), m_fdoExpression, iconPath());
    // Every stored role the source holds, then the state a copy starts with.
    for (int role : {int(Qt::DisplayRole),
                     int(Qt::DecorationRole),
                     int(Qt::ToolTipRole),
                     int(Qt::StatusTipRole),
                     int(Qt::WhatsThisRole),
                     int(Qt::FontRole),
                     int(Qt::TextAlignmentRole),
                     int(Qt::BackgroundRole),
                     int(Qt::ForegroundRole),
                     int(Qt::CheckStateRole),
                     int(Qt::AccessibleTextRole),
                     int(Qt::AccessibleDescriptionRole),
                     int(Qt::SizeHintRole),
                     int(Qt::InitialSortOrderRole),
                     int(Qt::UserRole),
                     int(MxClassNameRole),
                     int(MxColorRole),
                     int(MxSelectableRole),
                     int(MxProposalRole),
                     int(MxProposalNameRole),
                     int(MxSubsetIdRole)}) {
        // Reads the stored value past the override, which would otherwise return the parent's
        // answer and freeze it into the copy.
        const QVariant value = QStandardItem::data(role);
        if (value.isValid())
            copy->setData(value, role);
    }
    copy->setFlags(flags());
    for (int r = 0; r < rowCount(); ++r) {
        const QStandardItem* child = this->child(r, 0);
        if (!child || child->type() != MxSubsetKind)
            continue;
        QList<QStandardItem*> row;
        // createRow runs on the finished child copy, so its cells match the copied roles. Nested
        // copies keep their ids, as they sit under a new parent where those ids can't clash.
        static_cast<const SubTypeItem*>(child)->cloneTree()->createRow(row);
        copy->appendRow(row);
    }
    return copy;
}

// The copy needs an id no sibling uses, so it takes the largest one plus one: among siblings 1, 4
// and 2, cloning 2 gives 5. Without a parent it is its own id plus one. The copy has no parent yet
// and belongs to the caller.
QStandardItem* SubTypeItem::clone() const {
    SubTypeItem* copy = cloneTree();
    std::uint64_t largest = subsetId();
    if (const QStandardItem* up = parent()) {
        for (int r = 0; r < up->rowCount(); ++r) {
            const QStandardItem* sibling = up->child(r, 0);
            if (sibling && sibling->type() == MxSubsetKind)
                largest = std::max(largest, static_cast<const SubTypeItem*>(sibling)->subsetId());
        }
    }
    copy->setData(QVariant::fromValue<qulonglong>(largest + 1), MxSubsetIdRole);
    return copy;
}

} // namespace orv
