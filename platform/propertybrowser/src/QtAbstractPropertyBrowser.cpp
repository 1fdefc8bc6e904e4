/*
 * Mirrors the property graph as a tree of browser items and keeps it in step with the managers'
 * signals. makeItem grows the tree and dropItem shrinks it; both keep the sibling lists, the index
 * m_items and the subclass's view in agreement. A property under several parents has an item for
 * each place it shows, so the signal handlers look items up through m_items. Factories are
 * registered per manager, and a use count shared by all browsers decides when a factory is
 * disconnected from a manager.
 */
#include "propertybrowser/QtAbstractPropertyBrowser.h"

#include <functional>

#include <QPair>

namespace {

// A factory and manager pair is shared by every browser that registered it (a dialog gives
// one pair to several pages); the factory lets go of the manager only when the last of them
// does. GUI thread only, as widgets are.
using FactoryUse = QPair<QtAbstractEditorFactoryBase*, QtAbstractPropertyManager*>;

QMap<FactoryUse, int>& factoryUses() {
    static QMap<FactoryUse, int> uses;
    return uses;
}

// Returns true when this was the last browser using the pair.
bool releaseUse(QtAbstractEditorFactoryBase* factory, QtAbstractPropertyManager* manager) {
    auto& uses = factoryUses();
    // Two pages sharing a pair count 2: the first release leaves 1 and returns false, the second
    // reaches 0, erases the entry and returns true. An unknown pair also returns false.
    const auto it = uses.find(qMakePair(factory, manager));
    if (it == uses.end())
        return false;
    if (--it.value() > 0)
        return false;
    uses.erase(it);
    return true;
}

} // namespace

QtAbstractPropertyBrowser::QtAbstractPropertyBrowser(QWidget* parent) : QWidget(parent) {
    qRegisterMetaType<QtBrowserItem*>();
}

QtAbstractPropertyBrowser::~QtAbstractPropertyBrowser() {
    // The view is gone by now: the items are freed without telling it.
    std::function<void(QtBrowserItem*)> free = [&free](QtBrowserItem* item) {
        // Children go first, because the item's own list is still being walked.
        for (QtBrowserItem* child : item->m_children)
            free(child);
        delete item;
    };
    for (QtBrowserItem* item : m_topLevel)
        free(item);
    m_topLevel.clear();
    m_items.clear();
    for (auto it = m_factories.cbegin(); it != m_factories.cend(); ++it)
        if (releaseUse(it.value(), it.key()))
            it.value()->breakConnection(it.key());
}

QList<QtProperty*> QtAbstractPropertyBrowser::properties() const {
    QList<QtProperty*> result;
    for (QtBrowserItem* item : m_topLevel)
        result.append(item->property());
    return result;
}

QList<QtBrowserItem*> QtAbstractPropertyBrowser::items(QtProperty* property) const {
    return m_items.value(property);
}

QtBrowserItem* QtAbstractPropertyBrowser::topLevelItem(QtProperty* property) const {
    for (QtBrowserItem* item : m_topLevel)
        if (item->property() == property)
            return item;
    return nullptr;
}

void QtAbstractPropertyBrowser::clear() {
    // dropItem shortens m_topLevel, so the list is read again each round instead of being
    // iterated.
    while (!m_topLevel.isEmpty())
        dropItem(m_topLevel.last());
}

QtBrowserItem* QtAbstractPropertyBrowser::addProperty(QtProperty* property) {
    return insertProperty(property, m_topLevel.isEmpty() ? nullptr : m_topLevel.last()->property());
}

QtBrowserItem* QtAbstractPropertyBrowser::insertProperty(QtProperty* property,
                                                         QtProperty* afterProperty) {
    // A property has at most one top-level item, though it may also show below others. An
    // `afterProperty` that is not at top level puts the new item first.
    if (!property || topLevelItem(property))
        return nullptr;
    return makeItem(property, nullptr, afterProperty ? topLevelItem(afterProperty) : nullptr);
}

void QtAbstractPropertyBrowser::removeProperty(QtProperty* property) {
    if (QtBrowserItem* item = topLevelItem(property))
        dropItem(item);
}

void QtAbstractPropertyBrowser::setCurrentItem(QtBrowserItem* item) {
    if (item == m_current || (item && item->browser() != this))
        return;
    // Stored before the signal, so a slot that sets the same item again returns at once instead of
    // looping.
    m_current = item;
    emit currentItemChanged(item);
}

QtBrowserItem* QtAbstractPropertyBrowser::makeItem(QtProperty* property, QtBrowserItem* parent,
                                                   QtBrowserItem* after) {
    auto* item = new QtBrowserItem(this, property, parent);
    QList<QtBrowserItem*>& siblings = parent ? parent->m_children : m_topLevel;
    // With `after` at index 2 the item goes to 3; with none, or one that is not a sibling, -1 + 1
    // puts it first. `after` is then cleared so the view is told the same place.
    const int afterIndex = after ? siblings.indexOf(after) : -1;
    if (afterIndex < 0)
        after = nullptr;
    siblings.insert(afterIndex + 1, item);
    m_items[property].append(item);
    followManager(property->propertyManager());
    // The view learns of the parent before its children, whose rows need one to go into. For
    // children A, B, C, `previous` is null, then A's item, then B's, which keeps their order.
    itemInserted(item, after);
    QtBrowserItem* previous = nullptr;
    for (QtProperty* child : property->subProperties())
        previous = makeItem(child, item, previous);
    return item;
}

void QtAbstractPropertyBrowser::dropItem(QtBrowserItem* item) {
    while (!item->m_children.isEmpty())
        dropItem(item->m_children.last());
    // Called while the item is still whole and linked, and after its children have gone, so the
    // view removes rows from the leaves upwards.
    itemRemoved(item);
    QList<QtBrowserItem*>& siblings = item->m_parent ? item->m_parent->m_children : m_topLevel;
    siblings.removeOne(item);
    auto it = m_items.find(item->property());
    if (it != m_items.end()) {
        it->removeOne(item);
        // Empty lists are not kept: onPropertyDestroyed loops until m_items no longer contains the
        // property.
        if (it->isEmpty())
            m_items.erase(it);
    }
    // Compared before the delete, but announced after it, when m_current no longer points to the
    // freed item.
    const bool wasCurrent = m_current == item;
    delete item;
    if (wasCurrent) {
        m_current = nullptr;
        emit currentItemChanged(nullptr);
    }
}

void QtAbstractPropertyBrowser::followManager(QtAbstractPropertyManager* manager) {
    // Connecting twice would run onPropertyInserted twice and give every new child two items. A
    // manager stays followed until it is destroyed, even with no items left.
    if (!manager || m_managers.contains(manager))
        return;
    m_managers.insert(manager);
    connect(manager, &QtAbstractPropertyManager::propertyInserted, this,
            &QtAbstractPropertyBrowser::onPropertyInserted);
    connect(manager, &QtAbstractPropertyManager::propertyRemoved, this,
            &QtAbstractPropertyBrowser::onPropertyRemoved);
    connect(manager, &QtAbstractPropertyManager::propertyChanged, this,
            &QtAbstractPropertyBrowser::onPropertyChanged);
    connect(manager, &QtAbstractPropertyManager::propertyDestroyed, this,
            &QtAbstractPropertyBrowser::onPropertyDestroyed);
    connect(manager, &QObject::destroyed, this, &QtAbstractPropertyBrowser::onManagerDestroyed);
}

void QtAbstractPropertyBrowser::onPropertyInserted(QtProperty* property, QtProperty* parent,
                                                   QtProperty* after) {
    // A parent shown in two places gets two new items, each placed after the `after` item among
    // its own children.
    for (QtBrowserItem* parentItem : m_items.value(parent)) {
        QtBrowserItem* afterItem = nullptr;
        if (after)
            for (QtBrowserItem* child : parentItem->m_children)
                if (child->property() == after)
                    afterItem = child;
        makeItem(property, parentItem, afterItem);
    }
}

void QtAbstractPropertyBrowser::onPropertyRemoved(QtProperty* property, QtProperty* parent) {
    for (QtBrowserItem* parentItem : m_items.value(parent)) {
        for (QtBrowserItem* child : parentItem->m_children) {
            if (child->property() == property) {
                dropItem(child);
                // dropItem has just changed the list being walked, so the loop must stop here.
                break;
            }
        }
    }
}

void QtAbstractPropertyBrowser::onPropertyChanged(QtProperty* property) {
    for (QtBrowserItem* item : m_items.value(property))
        itemChanged(item);
}

// Runs before the property leaves its parents, so a propertyRemoved that follows finds no item
// left to drop.
void QtAbstractPropertyBrowser::onPropertyDestroyed(QtProperty* property) {
    // Dropping an item drops its children, which may be items of this property too (a
    // property never sits below itself, so they are not): take one at a time.
    while (m_items.contains(property))
        dropItem(m_items.value(property).last());
}

void QtAbstractPropertyBrowser::onManagerDestroyed(QObject* manager) {
    // Half destroyed: compared by address only.
    for (auto it = m_managers.begin(); it != m_managers.end(); ++it) {
        if (static_cast<QObject*>(*it) == manager) {
            m_managers.erase(it);
            break;
        }
    }
    for (auto it = m_factories.begin(); it != m_factories.end(); ++it) {
        if (static_cast<QObject*>(it.key()) == manager) {
            // The result is ignored, since the manager is too far gone for breakConnection. The
            // count must still fall, or a later manager at the same address would inherit it.
            releaseUse(it.value(), it.key());
            m_factories.erase(it);
            closeEditors();
            break;
        }
    }
}

void QtAbstractPropertyBrowser::onFactoryDestroyed(QObject* factory) {
    bool used = false;
    // One factory can serve several managers, so the whole map is walked, and editors are closed
    // once at the end.
    for (auto it = m_factories.begin(); it != m_factories.end();) {
        if (static_cast<QObject*>(it.value()) == factory) {
            releaseUse(it.value(), it.key());
            it = m_factories.erase(it);
            used = true;
        } else {
            ++it;
        }
    }
    if (used)
        closeEditors();
}

void QtAbstractPropertyBrowser::registerFactory(QtAbstractPropertyManager* manager,
                                                QtAbstractEditorFactoryBase* factory) {
    m_factories.insert(manager, factory);
    ++factoryUses()[qMakePair(factory, manager)];
    // The unique connection keeps a factory registered for several managers from reporting its end
    // more than once.
    connect(factory, &QObject::destroyed, this, &QtAbstractPropertyBrowser::onFactoryDestroyed,
            Qt::UniqueConnection);
    // Followed from now on, so that its end also ends the registration.
    followManager(manager);
}

void QtAbstractPropertyBrowser::unsetFactoryForManager(QtAbstractPropertyManager* manager) {
    const auto it = m_factories.find(manager);
    if (it == m_factories.end())
        return;
    // Copied out because erasing invalidates the iterator. Editors close after the erase, so
    // createEditor no longer finds this factory, and before breakConnection, while the factory
    // still follows the manager.
    QtAbstractEditorFactoryBase* factory = it.value();
    m_factories.erase(it);
    closeEditors();
    if (releaseUse(factory, manager))
        factory->breakConnection(manager);
}

QWidget* QtAbstractPropertyBrowser::createEditor(QtProperty* property, QWidget* parent) {
    // Null means no editor: for a null or disabled property, a manager without a factory, or a
    // factory that makes none.
    if (!property || !property->isEnabled())
        return nullptr;
    QtAbstractEditorFactoryBase* factory = m_factories.value(property->propertyManager());
    return factory ? factory->createEditor(property, parent) : nullptr;
}
