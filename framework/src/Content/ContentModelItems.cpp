/*
 * Builds and edits the in-memory tree of a content library, where library nodes own their child
 * nodes and leaf nodes stand for single content entries. Content names, types and favorite state
 * are looked up through the manager on each call, and edits go back through it as a changed copy.
 * Constructing a library fills its whole subtree, since each child library fills itself in turn.
 * Within a library, child libraries come before content, and the row checks on insertion rely on
 * that order.
 */
#include "svframework/Content/ContentModelItems.h"

#include <memory>
#include <vector>

#include "svcore/runtime/Log.h"
#include "townweave/content/IContentManager.h"

namespace orv {

AContentModelItem::AContentModelItem(IContentManager* manager, const QString& id,
                                     AContentModelItem* parent)
    : m_manager(manager), m_parent(parent), m_id(id.toStdWString()) {
    // An invalid id is only logged here and still stored, whereas setId refuses it and keeps the
    // old one.
    if (!IContentManager::IsValidID(m_id))
        ORV_LOG_ERROR(L"AContentModelItem : Invalid Content ID specified = '" << m_id << L"'");
}

AContentModelItem::~AContentModelItem() = default;

QString AContentModelItem::id() const {
    return QString::fromStdWString(m_id);
}

void AContentModelItem::setId(const QString& id) {
    const std::wstring wide = id.toStdWString();
    if (!IContentManager::IsValidID(wide)) {
        ORV_LOG_ERROR(L"AContentModelItem::setId : Invalid Content ID specified = " << wide);
        return;
    }
    // Only the id changes here; the children of a library remain those loaded for the old id until
    // refresh runs.
    m_id = wide;
}

AContentModelItem* AContentModelItem::parent() const {
    return m_parent;
}

// A node without a library parent counts as row 0. A result of -1 means the parent does not list
// this node, as happens during its construction, because the insert methods add it to the list
// only afterwards.
int AContentModelItem::index() const {
    const auto* library = dynamic_cast<const LibraryItem*>(m_parent);
    if (!library)
        return 0;
    for (int row = 0; row < library->childCount(); ++row)
        if (library->child(row) == this)
            return row;
    return -1;
}

const Content* AContentModelItem::content() const {
    return m_manager ? m_manager->getContent(m_id) : nullptr;
}

QString AContentModelItem::name() const {
    const Content* c = content();
    return c ? QString::fromStdWString(c->name) : QString();
}

int AContentModelItem::type() const {
    const Content* c = content();
    return c ? static_cast<int>(c->type) : -1;
}

bool AContentModelItem::isFavorite() const {
    const Content* c = content();
    // Only the presence of the key counts; setAsFavorite stores it with an empty value and erases
    // it to clear the mark.
    return c && c->properties.count(L"favorite") > 0;
}

bool AContentModelItem::setName(const QString& name) {
    // Setting the name it already has counts as no change and returns false, and libraries are
    // refused because their name comes from their id.
    if (!m_manager || m_manager->isReadOnly() || name == this->name() || isLibrary())
        return false;
    std::unique_ptr<Content> copy(m_manager->modifyContent(m_id));
    if (!copy)
        return false;
    copy->name = name.toStdWString();
    m_manager->saveContent(*copy);
    return true;
}

bool AContentModelItem::setAsFavorite(bool favorite) {
    if (!m_manager || m_manager->isReadOnly() || favorite == isFavorite())
        return false;
    std::unique_ptr<Content> copy(m_manager->modifyContent(m_id));
    if (!copy)
        return false;
    if (favorite)
        copy->properties[L"favorite"] = std::wstring();
    else
        copy->properties.erase(L"favorite");
    m_manager->saveContent(*copy);
    return true;
}

ContentItem::ContentItem(IContentManager* manager, const QString& id, AContentModelItem* parent)
    : AContentModelItem(manager, id, parent) {}

ContentItem::~ContentItem() = default;

void ContentItem::refresh() {}

bool ContentItem::isLibrary() const {
    return false;
}

LibraryItem::LibraryItem(IContentManager* manager, const QString& id, AContentModelItem* parent)
    : AContentModelItem(manager, id, parent) {
    populateChildren();
}

LibraryItem::~LibraryItem() {
    clearChildren();
}

void LibraryItem::clearChildren() {
    // The list is emptied before the deletes, so nothing that runs during a child's destruction
    // can reach a half-deleted sibling through it.
    const QList<AContentModelItem*> children = m_children;
    m_children.clear();
    qDeleteAll(children);
}

// Rebuilds the whole subtree from the manager, so pointers to earlier children or deeper nodes are
// dangling afterwards.
void LibraryItem::refresh() {
    clearChildren();
    populateChildren();
}

bool LibraryItem::isLibrary() const {
    return true;
}

QString LibraryItem::name() const {
    std::vector<std::wstring> components;
    IContentManager::Decode(m_id, components);
    return components.empty() ? QString() : QString::fromStdWString(components.back());
}

int LibraryItem::childCount() const {
    return m_children.size();
}

int LibraryItem::childLibraryCount() const {
    int count = 0;
    // Counting can stop at the first content item because libraries always fill the leading rows.
    while (count < m_children.size() && m_children[count]->isLibrary())
        ++count;
    return count;
}

AContentModelItem* LibraryItem::child(int row) const {
    return row >= 0 && row < m_children.size() ? m_children[row] : nullptr;
}

AContentModelItem* LibraryItem::insertChildLibrary(int row, const QString& id) {
    if (row < 0 || row > childLibraryCount())
        return nullptr;
    auto* item = new LibraryItem(m_manager, id, this);
    m_children.insert(row, item);
    return item;
}

AContentModelItem* LibraryItem::insertChildContent(int row, const QString& id) {
    // Content may start only where the libraries end. With 2 libraries and 3 content items, a
    // library can go in at rows 0 to 2 and content at rows 2 to 5.
    if (row < childLibraryCount() || row > childCount())
        return nullptr;
    auto* item = new ContentItem(m_manager, id, this);
    m_children.insert(row, item);
    return item;
}

bool LibraryItem::removeChild(int row) {
    if (row < 0 || row >= m_children.size())
        return false;
    delete m_children.takeAt(row);
    return true;
}

bool LibraryItem::populateChildren() {
    if (!m_manager)
        return true;
    IContentManager::IdSet ids;
    m_manager->enumerateLibraries(ids, m_id);
    // Libraries have to be added before content: while there is no content, childCount() equals
    // childLibraryCount(), so appending is allowed. After the first content item that row would
    // lie past the library block and be refused.
    for (const std::wstring& id : ids)
        if (!insertChildLibrary(childCount(), QString::fromStdWString(id)))
            ORV_LOG_ERROR(
                L"LibraryItem::populateChildren : Unable to insert child library with Id = " << id);
    m_manager->enumerateContent(ids, m_id, false);
    for (const std::wstring& id : ids)
        if (!insertChildContent(childCount(), QString::fromStdWString(id)))
            ORV_LOG_ERROR(
                L"LibraryItem::populateChildren : Unable to insert child content with Id = " << id);
    return true;
}

} // namespace orv
