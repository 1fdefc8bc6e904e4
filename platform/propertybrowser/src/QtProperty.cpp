/*
 * Implements a node in a graph of properties, where a property can have several parents as well as
 * several children. Values, icons and texts are asked of the manager, and changes are announced
 * through the manager's signals. Links are kept on both sides, in m_children and m_parents, and
 * insertSubProperty refuses duplicates and cycles. Without a manager a property reports no value
 * and its changes go unannounced.
 */
#include "propertybrowser/QtProperty.h"

#include <QSet>

#include "propertybrowser/QtAbstractPropertyManager.h"

QtProperty::QtProperty(QtAbstractPropertyManager* manager) : m_manager(manager) {}

QtProperty::~QtProperty() {
    // The browsers drop their rows while the property is still whole.
    if (m_manager) {
        // The signal comes before uninitializeProperty, so slots can still read the value from the
        // manager.
        emit m_manager->propertyDestroyed(this);
        m_manager->uninitializeProperty(this);
    }
    for (QtProperty* parent : m_parents)
        parent->m_children.removeAll(this);
    // Children are only unlinked, not deleted, as they may have other parents and belong to their
    // manager.
    for (QtProperty* child : m_children)
        child->m_parents.removeAll(this);
    if (m_manager)
        m_manager->forgetProperty(this);
}

bool QtProperty::hasValue() const {
    return m_manager ? m_manager->hasValue(this) : false;
}

bool QtProperty::hasVariousValues() const {
    return m_manager ? m_manager->hasVariousValues(this) : false;
}

QIcon QtProperty::valueIcon() const {
    return m_manager ? m_manager->valueIcon(this) : QIcon();
}

QString QtProperty::valueText() const {
    return m_manager ? m_manager->valueText(this) : QString();
}

void QtProperty::propertyChanged() {
    if (m_manager)
        emit m_manager->propertyChanged(this);
}

void QtProperty::setToolTip(const QString& text) {
    if (m_toolTip == text)
        return;
    m_toolTip = text;
    propertyChanged();
}

void QtProperty::setStatusTip(const QString& text) {
    if (m_statusTip == text)
        return;
    m_statusTip = text;
    propertyChanged();
}

void QtProperty::setWhatsThis(const QString& text) {
    if (m_whatsThis == text)
        return;
    m_whatsThis = text;
    propertyChanged();
}

void QtProperty::setPropertyName(const QString& text) {
    if (m_name == text)
        return;
    m_name = text;
    propertyChanged();
}

void QtProperty::setEnabled(bool enable) {
    if (m_enabled == enable)
        return;
    m_enabled = enable;
    propertyChanged();
}

void QtProperty::setModified(bool modified) {
    if (m_modified == modified)
        return;
    m_modified = modified;
    propertyChanged();
}

// Walks down through the children with an explicit stack. A property reaches itself, which is how
// insertSubProperty also refuses to make a property its own child.
bool QtProperty::reaches(const QtProperty* other) const {
    // Properties may share children, so the walk remembers where it has been.
    QSet<const QtProperty*> seen;
    QList<const QtProperty*> pending{this};
    while (!pending.isEmpty()) {
        const QtProperty* p = pending.takeLast();
        if (p == other)
            return true;
        if (seen.contains(p))
            continue;
        seen.insert(p);
        for (const QtProperty* child : p->m_children)
            pending.append(child);
    }
    return false;
}

void QtProperty::addSubProperty(QtProperty* property) {
    // Passing the last child as predecessor appends the property; with no children it goes to the
    // front.
    insertSubProperty(property, m_children.isEmpty() ? nullptr : m_children.last());
}

void QtProperty::insertSubProperty(QtProperty* property, QtProperty* afterProperty) {
    if (!property || m_children.contains(property) || property->reaches(this))
        return;
    int index = 0;
    // With children A and B, inserting X after A gives index 1 and the order A, X, B. A null or
    // unknown predecessor gives index 0, and the signal then reports null, so listeners see the
    // position really used.
    const int afterIndex = afterProperty ? m_children.indexOf(afterProperty) : -1;
    if (afterIndex < 0)
        afterProperty = nullptr;
    else
        index = afterIndex + 1;
    m_children.insert(index, property);
    property->m_parents.append(this);
    if (m_manager)
        emit m_manager->propertyInserted(property, this, afterProperty);
}

void QtProperty::removeSubProperty(QtProperty* property) {
    if (!property || !m_children.removeOne(property))
        return;
    // Both sides are unlinked before the signal, so slots see the final graph. The property itself
    // lives on.
    property->m_parents.removeOne(this);
    if (m_manager)
        emit m_manager->propertyRemoved(property, this);
}
