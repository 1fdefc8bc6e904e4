/*
 * Presents the libraries and contents of a content manager as a three-column Qt tree and carries
 * them through drag and drop. The manager holds the data, and a tree of items below m_root mirrors
 * it. Creating, saving and removing go to the manager and leave the tree alone; the manager's
 * callbacks bring the result back, and itemAdded, itemRemoved and itemModified then update the
 * tree and notify the views. Ids are paths of encoded components, so an item is found by walking
 * its prefixes from the root. Indexes of a sort filter proxy are accepted as well and mapped with
 * toSource.
 */
#include "svframework/Content/ContentModel.h"

#include <vector>

#include <QColor>
#include <QHash>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QUrl>
#include <QtDebug>

#include "svcore/images/Color4B.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/StringUtils.h"
#include "svframework/Content/ContentModelItems.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/Stylization/StyleModel.h"
#include "townweave/content/ContentTypes.h"
#include "townweave/content/IContentManager.h"
#include "townweave/styles/CatalogueType.h"

namespace orv {

const char* const ContentModel::kContentIdMimeType = "application/x-grovelet-content-id";

namespace {

using Townweave::APIStyles::CatalogueType;

// The style catalogue type a content type's preview is looked up in; -1 for none.
int CatalogueTypeOf(int contentType) {
    switch (contentType) {
    case Content::BarrierType:
        return Townweave::APIStyles::Catalogue_Barrier;
    case Content::FacadeType:
        return Townweave::APIStyles::Catalogue_Facade;
    case Content::FacadeThemeType:
        return Townweave::APIStyles::Catalogue_FacadeTheme;
    case Content::CoverageType:
        return Townweave::APIStyles::Catalogue_Coverage;
    case Content::MaterialGroupType:
        return Townweave::APIStyles::Catalogue_MaterialGroup;
    case Content::RoadType:
        return Townweave::APIStyles::Catalogue_Street;
    case Content::MaterialType:
        return Townweave::APIStyles::Catalogue_Material;
    case Content::RailwayType:
        return Townweave::APIStyles::Catalogue_Railway;
    case Content::PipelineType:
        return Townweave::APIStyles::Catalogue_Pipeline;
    case Content::PipeConnectorType:
        return Townweave::APIStyles::Catalogue_PipeConnector;
    case Content::InstancedModelType:
        return Townweave::APIStyles::Catalogue_InstancedModel;
    default:
        return -1;
    }
}

// The picture of a content without a style preview: a framed grey square crossed out.
QIcon DrawNoPreviewIcon() {
    QPixmap pixmap(128, 128);
    pixmap.fill(QColor(0xe0, 0xe0, 0xe0));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x90, 0x90, 0x90), 6));
    // The 6-pixel pen is centred on the path: edges at 3 and 125 cover 0 to 6 and 122 to 128, so
    // the frame lies fully inside the 128-pixel picture.
    painter.drawRect(QRectF(3, 3, 122, 122));
    painter.drawLine(QPointF(24, 24), QPointF(104, 104));
    painter.drawLine(QPointF(104, 24), QPointF(24, 104));
    painter.end();
    return QIcon(pixmap);
}

QString AssetsFolder() {
    const OrvApplication* app = OrvApplication::Instance();
    return app ? app->GetAssetsDataPath() : QString();
}

// A texture or model value as a file path: absolute as it stands, relative below the assets
// folder; empty for an empty value.
QString AssetPath(const QString& assets, const std::wstring& value) {
    if (value.empty())
        return QString();
    const QString text = QString::fromStdWString(value);
    return text.startsWith(QLatin1Char('/')) ? text : assets + text;
}

QString Link(const QString& path, const QString& name) {
    // Both values are escaped because a quote in a path or name would end the attribute. The
    // two-argument arg() fills both places at once, so a %2 inside the path is not taken for a
    // placeholder.
    return QStringLiteral("<a href=\"%1\" title=\"%2\" />")
        .arg(path.toHtmlEscaped(), name.toHtmlEscaped());
}

} // namespace

ContentModel::ContentModel(IContentManager* manager, QObject* parent)
    : QAbstractItemModel(parent), m_manager(manager),
      m_libraryIcon(QStringLiteral(":/qt-project.org/styles/commonstyle/images/dirclosed-128.png")),
      m_noPreviewIcon(DrawNoPreviewIcon()) {
    // Without a manager the model stays usable but empty and read-only: m_root remains null, and
    // the methods have to allow for that.
    if (!m_manager)
        return;
    // The tree exists before the model registers, so a callback finds a root to work on. The
    // manager is not owned here and has to outlive the model, whose destructor still calls it.
    m_root = std::make_unique<LibraryItem>(m_manager, QString(), nullptr);
    m_manager->registerCallback(this);
}

ContentModel::~ContentModel() {
    // Unregistering comes first so that no callback can reach a tree that is being torn down.
    if (m_manager)
        m_manager->unregisterCallback(this);
    m_root.reset();
}

IContentManager* ContentModel::contentManager() const {
    return m_manager;
}

bool ContentModel::isReadOnly() const {
    return !m_manager || m_manager->isReadOnly();
}

bool ContentModel::writable() const {
    return m_manager && !m_manager->isReadOnly();
}

// Gives an index of this model for an index of this model or of a sort filter directly on top of
// it. An index from elsewhere, including a second proxy stacked on the first, becomes invalid, and
// as a parent an invalid index stands for the top level.
QModelIndex ContentModel::toSource(const QModelIndex& index) const {
    if (!index.isValid() || index.model() == this)
        return index;
    const auto* proxy = qobject_cast<const QSortFilterProxyModel*>(index.model());
    if (proxy && proxy->sourceModel() == this)
        return proxy->mapToSource(index);
    return QModelIndex();
}

// createIndex stores the item in the internal pointer, and this reads it back. An invalid or
// foreign index gives the root, not null, so callers that must not act on the root check the index
// first. The result is null when the model has no manager.
AContentModelItem* ContentModel::getItem(const QModelIndex& index) const {
    const QModelIndex source = toSource(index);
    if (source.isValid() && source.internalPointer())
        return static_cast<AContentModelItem*>(source.internalPointer());
    return m_root.get();
}

AContentModelItem* ContentModel::getChildItem(int row, const QModelIndex& parent) const {
    const auto* library = dynamic_cast<const LibraryItem*>(getItem(parent));
    return library ? library->child(row) : nullptr;
}

// An invalid index counts as a library because it stands for the root; this is what makes the top
// level a possible target for drops, copies and moves.
bool ContentModel::isLibrary(const QModelIndex& index) const {
    const AContentModelItem* item = getItem(index);
    return !item || item->isLibrary();
}

QModelIndex ContentModel::index(int row, int column, const QModelIndex& parentIndex) const {
    const QModelIndex parent = toSource(parentIndex);
    // Children belong to column 0 alone, as Qt's views expect; rowCount and hasChildren keep to
    // the same rule.
    if (column < 0 || (parent.isValid() && parent.column() != 0))
        return QModelIndex();
    AContentModelItem* child = getChildItem(row, parent);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex ContentModel::parent(const QModelIndex& indexIn) const {
    const QModelIndex index = toSource(indexIn);
    if (!index.isValid() || !index.internalPointer())
        return QModelIndex();
    // The root item has no index of its own, so items directly below it report an invalid parent.
    // Returning an index for the root would put a level into the tree that index() does not hand
    // out.
    AContentModelItem* parentItem = getItem(index)->parent();
    if (!parentItem || parentItem == m_root.get())
        return QModelIndex();
    return createIndex(parentItem->index(), 0, parentItem);
}

int ContentModel::rowCount(const QModelIndex& parentIndex) const {
    const QModelIndex parent = toSource(parentIndex);
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const auto* library = dynamic_cast<const LibraryItem*>(getItem(parent));
    return library ? library->childCount() : 0;
}

int ContentModel::columnCount(const QModelIndex&) const {
    return 3;
}

bool ContentModel::hasChildren(const QModelIndex& parentIndex) const {
    const QModelIndex parent = toSource(parentIndex);
    if (!parent.isValid())
        return rowCount(parent) > 0;
    return parent.column() == 0 && isLibrary(parent) && rowCount(parent) > 0;
}

QVariant ContentModel::data(const QModelIndex& indexIn, int role) const {
    const QModelIndex index = toSource(indexIn);
    if (!index.isValid() || !index.internalPointer())
        return QVariant();
    const AContentModelItem* item = getItem(index);
    const int column = index.column();
    // The roles from IdRole on do not depend on the column, so views and delegates can ask any
    // cell of a row whether it is a library. The favorite and type cells of a library are empty
    // for display.
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (item->isLibrary())
            return column == 0 ? QVariant(item->name()) : QVariant();
        switch (column) {
        case 0:
            return item->name();
        case 1:
            return item->isFavorite();
        case 2:
            return contentTypeAsString(item->type());
        default:
            qWarning("ContentModel::data() : invalid column %d", column);
            return QVariant();
        }
    case Qt::DecorationRole:
        if (column != 0)
            return QVariant();
        if (item->isLibrary())
            return m_libraryIcon;
        {
            const QIcon preview = getItemIcon(index, column);
            return preview.isNull() ? m_noPreviewIcon : preview;
        }
    case Qt::ToolTipRole:
        if (item->isLibrary())
            return tr("Name: %1\nId: %2").arg(item->name(), item->id());
        return tr("Name: %1\nType: %2\nId: %3")
            .arg(item->name(), contentTypeAsString(item->type()), item->id());
    case IdRole:
        return item->id();
    case NameRole:
        return item->name();
    case TypeRole:
        return item->type();
    case FavoriteRole:
        return item->isFavorite();
    case IsLibraryRole:
        return item->isLibrary();
    default:
        return QVariant();
    }
}

// A content takes a new name in column 0 and a favorite flag in column 1; a library can only be
// renamed, and the manager gets its full id with the bare new name. No dataChanged is emitted
// here: itemModified does that when the manager reports a change.
bool ContentModel::setData(const QModelIndex& indexIn, const QVariant& value, int role) {
    const QModelIndex index = toSource(indexIn);
    if (!index.isValid() || role != Qt::EditRole || !writable() || !index.internalPointer())
        return false;
    AContentModelItem* item = getItem(index);
    if (!item->isLibrary()) {
        if (index.column() == 0)
            return item->setName(value.toString().trimmed());
        if (index.column() == 1)
            return item->setAsFavorite(value.toBool());
        return false;
    }
    if (index.column() == 0)
        return m_manager->renameLibrary(item->id().toStdWString(),
                                        value.toString().trimmed().toStdWString());
    return false;
}

QVariant ContentModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || !m_root)
        return QVariant();
    switch (section) {
    case 0:
        return tr("Name");
    case 1:
        return tr("Favorite");
    case 2:
        return tr("Type");
    default:
        return QVariant();
    }
}

Qt::ItemFlags ContentModel::flags(const QModelIndex& indexIn) const {
    const QModelIndex index = toSource(indexIn);
    // The invalid index is the free area of a view. Accepting drops there lets items be dropped at
    // the top level; dropMimeData still refuses them when the model is read-only.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    const Qt::ItemFlags base = Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled;
    if (!writable())
        return base;
    if (isLibrary(index))
        return base | Qt::ItemIsDropEnabled |
               (index.column() == 0 ? Qt::ItemIsEditable : Qt::NoItemFlags);
    return base | (index.column() <= 1 ? Qt::ItemIsEditable : Qt::NoItemFlags);
}

// Walks down the tree one component at a time. For the components a, b and c it looks up the id
// encoded from a, then from a and b, then from all three, each among the children of the node
// found before. The first miss ends the walk with an invalid index. Each level is a linear scan,
// so a lookup costs time in proportion to the children passed on the way.
QModelIndex ContentModel::index(const QString& id) const {
    const std::wstring wide = id.toStdWString();
    if (!m_manager || !IContentManager::IsValidID(wide))
        return QModelIndex();
    std::vector<std::wstring> components;
    IContentManager::Decode(wide, components);
    QModelIndex current;
    std::vector<std::wstring> prefix;
    for (const std::wstring& component : components) {
        prefix.push_back(component);
        std::wstring prefixId;
        IContentManager::Encode(prefix, prefixId);
        current = childIndex(QString::fromStdWString(prefixId), current);
        if (!current.isValid())
            break;
    }
    return current;
}

QModelIndex ContentModel::childIndex(const QString& id, const QModelIndex& parentIndex) const {
    const QModelIndex parent = toSource(parentIndex);
    const auto* library = dynamic_cast<const LibraryItem*>(getItem(parent));
    if (!library)
        return QModelIndex();
    for (int row = 0; row < library->childCount(); ++row)
        if (library->child(row)->id() == id)
            return index(row, 0, parent);
    return QModelIndex();
}

QString ContentModel::parentId(const QString& id) const {
    return QString::fromStdWString(IContentManager::ParentID(id.toStdWString()));
}

namespace {

// The first name not taken: the name, then "name (1)".. or, with a suffix, "name - suffix",
// "name - suffix (2)"...
bool PickUniqueName(const QSet<QString>& taken, const QString& suffix, QString& name) {
    // Each candidate is built from the original name, so endings do not pile up. With the suffix
    // Copy and both Oak and Oak - Copy taken, n = 0 gives Oak - Copy and n = 1 gives Oak - Copy
    // (2). After 1000 taken candidates the search fails and name is unchanged.
    QString candidate = name;
    for (int n = 0;;) {
        if (!taken.contains(candidate)) {
            name = candidate;
            return true;
        }
        if (suffix.isEmpty())
            candidate = QStringLiteral("%1 (%2)").arg(name).arg(n + 1);
        else if (n == 0)
            candidate = QStringLiteral("%1 - %2").arg(name, suffix);
        else
            candidate = QStringLiteral("%1 - %2 (%3)").arg(name, suffix).arg(n + 1);
        if (++n >= 1000) {
            ORV_LOG_WARN(L"ContentModel::generateUniqueName : Unable to create a unique name.");
            return false;
        }
    }
}

} // namespace

bool ContentModel::generateUniqueId(UniqueIdFilter filter, const QString& parentIdText,
                                    QString& name, QString& id) const {
    if (!m_manager)
        return false;
    std::vector<std::wstring> components;
    IContentManager::Decode(parentIdText.toStdWString(), components);
    // Only the last component varies; the parent's components stay. For the name road, the
    // candidates are road, road-0, road-1 and so on up to road-998, 1000 in all. On success, name
    // and id return the free pair; on failure both keep their values.
    components.emplace_back();
    QString candidate = name;
    for (int n = 0;;) {
        components.back() = candidate.toStdWString();
        std::wstring candidateId;
        IContentManager::Encode(components, candidateId);
        const bool free = filter == UniqueContentId ? m_manager->getContent(candidateId) == nullptr
                                                    : !m_manager->libraryExists(candidateId);
        if (free) {
            name = candidate;
            id = QString::fromStdWString(candidateId);
            return true;
        }
        candidate = QStringLiteral("%1-%2").arg(name).arg(n);
        if (++n >= 1000) {
            ORV_LOG_WARN(L"ContentModel::generateUniqueId - Unable to create a unique Id.");
            return false;
        }
    }
}

bool ContentModel::generateUniqueName(const QString& libraryId, const QString& suffix,
                                      QString& name) const {
    if (!m_manager || !IContentManager::IsValidID(libraryId.toStdWString()) || name.isEmpty())
        return false;
    return PickUniqueName(contentNames(libraryId), suffix, name);
}

QSet<QString> ContentModel::contentNames(const QString& libraryId) const {
    IContentManager::IdSet ids;
    m_manager->enumerateContent(ids, libraryId.toStdWString(), false);
    // The listed contents are children of the library's node: one pass over its children
    // finds them all (a lookup per id would cost the square of the library's size).
    QHash<QString, const AContentModelItem*> nodes;
    // An invalid index can mean the top level or an unknown library, so the empty id is told apart
    // here and takes the root. An unknown library leaves the node table empty, and no names are
    // returned.
    const QModelIndex libraryIndex = index(libraryId);
    const auto* library = dynamic_cast<const LibraryItem*>(
        libraryIndex.isValid() ? getItem(libraryIndex)
                               : (libraryId.isEmpty() ? m_root.get() : nullptr));
    for (int row = 0; library && row < library->childCount(); ++row)
        nodes.insert(library->child(row)->id(), library->child(row));
    QSet<QString> taken;
    for (const std::wstring& id : ids) {
        const auto found = nodes.constFind(QString::fromStdWString(id));
        if (found != nodes.constEnd())
            taken.insert(found.value()->name());
    }
    return taken;
}

// The new node is not inserted here. The returned index comes from a lookup in the tree, so it is
// valid only if the manager's libraryAdded call has put the node there by then; createContent
// depends on contentAdded in the same way.
QModelIndex ContentModel::createLibrary(const QString& id) {
    if (!writable() || !IContentManager::IsValidID(id.toStdWString()))
        return QModelIndex();
    m_manager->createLibrary(id.toStdWString());
    return index(id);
}

QModelIndex ContentModel::createContent(const Content& content) {
    if (!writable() || !IContentManager::IsValidID(content.id))
        return QModelIndex();
    m_manager->saveContent(content);
    return index(QString::fromStdWString(content.id));
}

bool ContentModel::saveContent(const Content& content) {
    return writable() && m_manager->saveContent(content);
}

bool ContentModel::remove(const QString& id) {
    if (!index(id).isValid()) {
        ORV_LOG_ERROR(L"ContentModel::remove : Invalid Id = " << id.toStdWString());
        return false;
    }
    // The manager has separate calls for the two kinds, so the kind is asked for first. The row
    // leaves the tree through itemRemoved when the manager reports back.
    const std::wstring wide = id.toStdWString();
    return m_manager->libraryExists(wide) ? m_manager->removeLibrary(wide)
                                          : m_manager->removeContent(wide);
}

QString ContentModel::contentTypeAsString(int type) {
    switch (type) {
    case Content::BarrierType:
        return tr("Barrier");
    case Content::FacadeType:
        return tr("Facade");
    case Content::FacadeThemeType:
        return tr("FacadeTheme");
    case Content::CoverageType:
        return tr("Coverage");
    case Content::MaterialGroupType:
        return tr("MaterialGroup");
    case Content::RoadType:
        return tr("Road");
    case Content::MaterialType:
        return tr("Material");
    case Content::RailwayType:
        return tr("Railway");
    case Content::PipelineType:
        return tr("Pipeline");
    case Content::PipeConnectorType:
        return tr("PipeConnector");
    case Content::InstancedModelType:
        return tr("InstancedModel");
    default:
        return QString();
    }
}

std::shared_ptr<Content> ContentModel::contentFactory(int type, const QString& id,
                                                      const QString& name) {
    return std::shared_ptr<Content>(
        Content::Create(type, id.toStdWString(), name.toStdWString()).release());
}

// Finds the preview through the active document's style model, by the catalogue type and the
// content's own id. A gap on the way, such as no active document or no matching style, gives a
// null icon, and data() then shows the no-preview picture. The same content can therefore look
// different as the active document changes.
QIcon ContentModel::getItemIcon(const QModelIndex& indexIn, int column) const {
    const QModelIndex index = toSource(indexIn);
    if (column != 0 || !index.isValid() || !index.internalPointer())
        return QIcon();
    const AContentModelItem* item = getItem(index);
    const Content* content = item->content();
    if (!content)
        return QIcon();
    const int catalogueType = CatalogueTypeOf(content->type);
    if (catalogueType < 0)
        return QIcon();
    // Without an application object there is no active document, hence no preview.
    OrvApplication* app = OrvApplication::Instance();
    OrvDocument* document = app ? app->ActiveDocument() : nullptr;
    if (!document)
        return QIcon();
    const std::shared_ptr<StyleModel> styles = document->GetStyleModel();
    if (!styles)
        return QIcon();
    const QModelIndex style =
        styles->styleIndex(static_cast<CatalogueType>(catalogueType), item->id());
    if (!style.isValid())
        return QIcon();
    return qvariant_cast<QIcon>(style.data(Qt::DecorationRole));
}

// --- callbacks --------------------------------------------------------------------------

void ContentModel::contentAdded(const std::wstring& id) {
    itemAdded(QString::fromStdWString(id));
}

void ContentModel::contentModified(const std::wstring& id) {
    itemModified(QString::fromStdWString(id));
}

// Nothing is done ahead of a removal. The node stays in the tree until contentRemoved, where
// itemRemoved finds it by walking the tree and does not need the manager to know the id any more.
void ContentModel::contentWillBeRemoved(const std::wstring&) {}

void ContentModel::contentRemoved(const std::wstring& id) {
    itemRemoved(QString::fromStdWString(id));
}

void ContentModel::libraryAdded(const std::wstring& id) {
    itemAdded(QString::fromStdWString(id));
}

void ContentModel::libraryWillBeRemoved(const std::wstring&) {}

void ContentModel::libraryRemoved(const std::wstring& id) {
    itemRemoved(QString::fromStdWString(id));
}

void ContentModel::libraryRenamed(const std::wstring& oldId, const std::wstring& newId) {
    itemIdRenamed(QString::fromStdWString(oldId), QString::fromStdWString(newId));
}

void ContentModel::managerReset() {
    beginResetModel();
    endResetModel();
}

void ContentModel::itemIdRenamed(const QString& oldId, const QString& newId) {
    // A rename reaches the views as a removal followed by an insertion, so persistent indexes, and
    // with them a selection or an expanded state, do not follow the row to its new id.
    itemRemoved(oldId);
    itemAdded(newId);
}

bool ContentModel::contentIdIndex(const QString& id, int& row) const {
    row = -1;
    if (!m_manager)
        return false;
    const std::wstring parent = parentId(id).toStdWString();
    const std::wstring wide = id.toStdWString();
    IContentManager::IdSet ids;
    // Rows count the libraries first and then the contents, as the manager lists them. With two
    // libraries and three contents, the second content gets row 3. The tree has to keep its
    // children in this order for the row to be usable as an insert position.
    int position = 0;
    m_manager->enumerateLibraries(ids, parent);
    for (const std::wstring& library : ids) {
        if (library == wide) {
            row = position;
            return true;
        }
        ++position;
    }
    m_manager->enumerateContent(ids, parent, false);
    for (const std::wstring& content : ids) {
        if (content == wide) {
            row = position;
            return true;
        }
        ++position;
    }
    return false;
}

void ContentModel::itemAdded(const QString& id) {
    if (id.isEmpty() || !m_root)
        return;
    const QString parent = parentId(id);
    const QModelIndex parentIndex = index(parent);
    // A parent the tree does not hold would put the row among the root's.
    if (!parent.isEmpty() && !parentIndex.isValid()) {
        ORV_LOG_ERROR(L"ContentModel::itemAdded : Unable to find the parent of new Id = "
                      << id.toStdWString());
        return;
    }
    auto* parentItem = static_cast<LibraryItem*>(getItem(parentIndex));
    int row = -1;
    if (!contentIdIndex(id, row)) {
        ORV_LOG_ERROR(L"ContentModel::itemAdded : Unable to find new Id = " << id.toStdWString());
        return;
    }
    // A row equal to the child count appends: with three children, 0 to 3 are allowed. A larger
    // one would leave a gap, which happens if the tree has fewer nodes than the manager lists.
    if (row < 0 || row > parentItem->childCount()) {
        ORV_LOG_ERROR(L"ContentModel::createContent : Row is invalid for new Id = "
                      << id.toStdWString());
        return;
    }
    // Qt requires the announcement before the tree changes and the closing call after it; the
    // checks that can fail come earlier so that the pair is not left open.
    beginInsertRows(parentIndex, row, row);
    if (m_manager->libraryExists(id.toStdWString()))
        parentItem->insertChildLibrary(row, id);
    else
        parentItem->insertChildContent(row, id);
    endInsertRows();
}

void ContentModel::itemRemoved(const QString& id) {
    if (id.isEmpty() || !m_root)
        return;
    const QModelIndex found = index(id);
    if (!found.isValid()) {
        ORV_LOG_ERROR(L"ContentModel::itemRemoved : Invalid Id = " << id.toStdWString());
        return;
    }
    const QModelIndex parentIndex = index(parentId(id));
    auto* parentItem = static_cast<LibraryItem*>(getItem(parentIndex));
    // The row comes from the tree, not from the manager, which may no longer list the id.
    const int row = found.row();
    if (row >= 0 && row < parentItem->childCount()) {
        beginRemoveRows(parentIndex, row, row);
        const bool removed = parentItem->removeChild(row);
        endRemoveRows();
        if (!removed) {
            ORV_LOG_ERROR(L"ContentModel::remove : Unable to remove item from model.  Id = "
                          << id.toStdWString());
            // The views have already been told that the row is gone, so a failed removal makes
            // them reread the whole model.
            managerReset();
        }
        return;
    }
    ORV_LOG_ERROR(L"ContentModel::itemRemoved : Row in model is invalid.  Id = "
                  << id.toStdWString());
    managerReset();
}

void ContentModel::itemModified(const QString& id) {
    const QModelIndex found = index(id);
    if (!found.isValid())
        return;
    const QModelIndex parentIndex = found.parent();
    emit dataChanged(index(found.row(), 0, parentIndex),
                     index(found.row(), columnCount(parentIndex) - 1, parentIndex));
}

// --- transfer ---------------------------------------------------------------------------

QStringList ContentModel::mimeTypes() const {
    return {QStringLiteral("text/plain"), QString::fromLatin1(kContentIdMimeType)};
}

Qt::DropActions ContentModel::supportedDropActions() const {
    return Qt::CopyAction | Qt::MoveAction;
}

// Packs the items in several formats for different receivers. The ids, always set, are what
// dropMimeData reads. Materials with a texture and instanced models add file URLs and HTML links,
// and a material with a plain colour adds the colour's name to the HTML. Libraries contribute
// their ids only. The caller owns the returned object.
QMimeData* ContentModel::mimeData(const QModelIndexList& indexes) const {
    const QString assets = AssetsFolder();
    QStringList ids, html;
    QList<QUrl> urls;
    QColor color;
    for (const QModelIndex& indexIn : indexes) {
        const QModelIndex index = toSource(indexIn);
        // A selected row can arrive once per column, so the other columns are skipped to list each
        // id once.
        if (!index.isValid() || index.column() != 0)
            continue;
        const QString id = data(index, IdRole).toString();
        ids.push_back(id);
        if (isLibrary(index) || !m_manager)
            continue;
        const Content* content = m_manager->getContent(id.toStdWString());
        if (!content)
            continue;
        const QString name = QString::fromStdWString(content->name);
        QString path;
        if (const auto* material = dynamic_cast<const Material*>(content)) {
            Color4B rgba;
            // The one field holds either a colour or a texture path; only text that parses as a
            // colour is treated as one. The mime data has room for a single colour, so the last
            // coloured material wins.
            if (StringUtils::IsColor(material->colorOrTexture) &&
                StringUtils::String2Color(rgba, material->colorOrTexture)) {
                color = QColor(rgba.r(), rgba.g(), rgba.b(), rgba.a());
                html.push_back(color.name());
                continue;
            }
            path = AssetPath(assets, material->colorOrTexture);
        } else if (const auto* model = dynamic_cast<const InstancedModelContent*>(content)) {
            path = AssetPath(assets, model->modelFile);
        }
        if (path.isEmpty())
            continue;
        urls.push_back(QUrl::fromLocalFile(path));
        html.push_back(Link(path, name));
    }
    auto* mime = new QMimeData;
    const QString joined = ids.join(QLatin1Char('\n'));
    mime->setData(QString::fromLatin1(kContentIdMimeType), joined.toUtf8());
    if (!ids.isEmpty())
        mime->setText(joined);
    if (!html.isEmpty())
        mime->setHtml(html.join(QStringLiteral("<br />\n")));
    if (!urls.isEmpty())
        mime->setUrls(urls);
    if (color.isValid())
        mime->setColorData(color);
    return mime;
}

bool ContentModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                const QModelIndex& parentIn) {
    const QString idFormat = QString::fromLatin1(kContentIdMimeType);
    if (!writable() || !data ||
        (!data->hasFormat(idFormat) && !data->hasFormat(QStringLiteral("text/plain"))))
        return false;
    if (action == Qt::IgnoreAction)
        return true;
    if (column >= 1 || (action != Qt::CopyAction && action != Qt::MoveAction))
        return false;
    QModelIndex target = toSource(parentIn);
    // A row of -1 means a drop on the parent itself. Otherwise the row names a child, and the drop
    // goes into that child, which has to be a library.
    if (row >= 0) {
        const QModelIndex child = index(row, 0, target);
        if (!child.isValid() || !isLibrary(child)) {
            ORV_LOG_WARN(L"ContentModel::dropMimeData : Drop on a non-library content item.");
            return false;
        }
        target = child;
    }
    const QString text =
        data->hasFormat(idFormat) ? QString::fromUtf8(data->data(idFormat)) : data->text();
    const QStringList ids = text.split(QLatin1Char('\n'));
    return action == Qt::CopyAction ? copyItems(ids, target) : moveItems(ids, target);
}

// Copies contents and whole libraries into the target under new ids. A library is created empty
// first, and the method then calls itself with the ids of its children and the new library as
// target. Empty ids are skipped. It stops at the first failure and returns false, and what was
// copied before that stays.
bool ContentModel::copyItems(const QStringList& ids, const QModelIndex& targetIn) {
    const QModelIndex target = toSource(targetIn);
    if (!isLibrary(target) || !writable())
        return false;
    const QString targetId = getItem(target)->id();
    // A library copied into itself or below itself would list its own copies while they are
    // made: refused before anything is copied.
    for (const QString& id : ids) {
        if (id.isEmpty() || !m_manager->libraryExists(id.toStdWString()))
            continue;
        if (id == targetId)
            return false;
        // The separator is part of the comparison: a is refused for the target a:b, whereas ab may
        // be copied into abc because abc does not start with ab: and so lies outside it.
        if (targetId.startsWith(id + QLatin1Char(':'))) {
            ORV_LOG_WARN(L"ContentModel::copyItems : A library cannot be copied into itself.  Id = "
                         << id.toStdWString());
            return false;
        }
    }
    // The names in the target library, listed once for the whole copy and kept up to date as
    // copies arrive: listing it again for every copy would cost the square of its size.
    QSet<QString> takenNames;
    bool namesListed = false;
    for (const QString& id : ids) {
        if (id.isEmpty())
            continue;
        const std::wstring wide = id.toStdWString();
        if (!IContentManager::IsValidID(wide)) {
            ORV_LOG_ERROR(L"ContentModel::copyItems : Invalid content Id specified = " << wide);
            return false;
        }
        std::vector<std::wstring> components;
        IContentManager::Decode(wide, components);
        // The last component of the source id is the first choice for the new one;
        // generateUniqueId changes it only if it is taken in the target.
        QString name = components.empty() ? QString() : QString::fromStdWString(components.back());
        QString newId;
        if (m_manager->libraryExists(wide)) {
            if (!generateUniqueId(UniqueLibraryId, targetId, name, newId)) {
                ORV_LOG_ERROR(
                    L"ContentModel::copyItems : Failed to create unique id for Library Id = "
                    << wide);
                return false;
            }
            const QModelIndex created = createLibrary(newId);
            if (!created.isValid()) {
                ORV_LOG_ERROR(L"ContentModel::copyItems : Failed to create new Library with Id = "
                              << newId.toStdWString());
                return false;
            }
            QStringList children;
            IContentManager::IdSet listed;
            m_manager->enumerateLibraries(listed, wide);
            for (const std::wstring& child : listed)
                children.push_back(QString::fromStdWString(child));
            m_manager->enumerateContent(listed, wide, false);
            for (const std::wstring& child : listed)
                children.push_back(QString::fromStdWString(child));
            if (!copyItems(children, created)) {
                ORV_LOG_ERROR(
                    L"ContentModel::copyItems : Failed to copy children from Library with Id = "
                    << wide);
                return false;
            }
            continue;
        }
        std::unique_ptr<Content> copy(m_manager->modifyContent(wide));
        if (!copy) {
            ORV_LOG_ERROR(L"ContentModel::copyItems : Failed to access Content with Id = " << wide);
            return false;
        }
        if (!generateUniqueId(UniqueContentId, targetId, name, newId)) {
            ORV_LOG_ERROR(L"ContentModel::copyItems : Failed to create unique id for Content Id = "
                          << wide);
            return false;
        }
        copy->id = newId.toStdWString();
        QString copyName = QString::fromStdWString(copy->name);
        // Names are listed only when the first content turns up. A content called Oak becomes Oak
        // - Copy if the target has an Oak already and keeps its name otherwise. If the target id
        // is not valid or the name is empty, the name is left as it is and a warning is logged.
        if (!namesListed && IContentManager::IsValidID(targetId.toStdWString())) {
            takenNames = contentNames(targetId);
            namesListed = true;
        }
        if (namesListed && !copyName.isEmpty() && PickUniqueName(takenNames, tr("Copy"), copyName))
            copy->name = copyName.toStdWString();
        else
            ORV_LOG_WARN(L"ContentModel::copyItems : Failed to create unique name for Content Id = "
                         << wide);
        m_manager->saveContent(*copy);
        takenNames.insert(QString::fromStdWString(copy->name));
        ORV_LOG_INFO(L"ContentModel::copyItems : Copied content\nFrom: " << wide << L"\n  To: "
                                                                         << copy->id);
    }
    return true;
}

bool ContentModel::moveItems(const QStringList& idsIn, const QModelIndex& targetIn) {
    const QModelIndex target = toSource(targetIn);
    if (!isLibrary(target) || !writable())
        return false;
    const QString targetId = getItem(target)->id();
    // A move onto the library an item is already in would copy it under a new id and name
    // and drop the original: such items stay where they are.
    QStringList ids;
    for (const QString& id : idsIn)
        if (id.isEmpty() || parentId(id) != targetId)
            ids.push_back(id);
    // All copies are made before anything is removed, so a failed copy leaves every original in
    // place. A moved item therefore gets a new id below the target and passes through the same
    // renaming as a copy. If every id was filtered out above, the call succeeds without doing
    // anything.
    if (!copyItems(ids, target))
        return false;
    for (const QString& id : ids) {
        if (id.isEmpty())
            continue;
        if (!remove(id)) {
            ORV_LOG_ERROR(
                L"ContentModel::moveItems : Failed to remove original item that was copied.  Id = "
                << id.toStdWString());
            return false;
        }
        ORV_LOG_INFO(L"ContentModel::moveItems : Moved content\nFrom: "
                     << id.toStdWString() << L"\n  To: " << targetId.toStdWString());
    }
    return true;
}

// Turns the indexes into ids before anything is copied, since inserting rows makes plain indexes
// stale. Each index gives one id, so the caller has to pass one per item, as
// ContentBrowser::selectedIndexes does; several columns of a row would copy the item several
// times.
bool ContentModel::copyItems(const QModelIndexList& indexes, const QModelIndex& target) {
    if (!isLibrary(target) || !writable())
        return false;
    QStringList ids;
    for (const QModelIndex& index : indexes)
        ids.push_back(getItem(index)->id());
    return copyItems(ids, target);
}

bool ContentModel::moveItems(const QModelIndexList& indexes, const QModelIndex& target) {
    if (!isLibrary(target) || !writable())
        return false;
    // As in copyItems, the ids are collected up front; here rows are removed as well, and an index
    // to a removed row could no longer be used.
    QStringList ids;
    for (const QModelIndex& index : indexes)
        ids.push_back(getItem(index)->id());
    return moveItems(ids, target);
}

} // namespace orv
