/*
 * Creates properties and holds them in m_properties until they are deleted. addProperty registers
 * a new property and only then lets the derived class set up its data, while a property being
 * destroyed calls back into uninitializeProperty and then forgetProperty. The value queries return
 * plain defaults that a derived manager can override.
 */
#include "propertybrowser/QtAbstractPropertyManager.h"

#include "propertybrowser/QtProperty.h"

QtAbstractPropertyManager::QtAbstractPropertyManager(QObject* parent) : QObject(parent) {
    // Queued connections and signal spies carry properties by pointer.
    qRegisterMetaType<QtProperty*>();
}

QtAbstractPropertyManager::~QtAbstractPropertyManager() {
    // QtIntPropertyManager calls clear() in its own destructor as well, because from here
    // uninitializeProperty resolves to the empty base version.
    clear();
}

void QtAbstractPropertyManager::clear() {
    // Each property takes itself out of the set as it goes.
    while (!m_properties.isEmpty())
        delete *m_properties.begin();
}

QtProperty* QtAbstractPropertyManager::addProperty(const QString& name) {
    QtProperty* property = createProperty();
    if (!property)
        return nullptr;
    property->m_name = name;
    m_properties.insert(property);
    initializeProperty(property);
    return property;
}

void QtAbstractPropertyManager::forgetProperty(QtProperty* property) {
    m_properties.remove(property);
}

bool QtAbstractPropertyManager::hasValue(const QtProperty*) const {
    return true;
}

bool QtAbstractPropertyManager::hasVariousValues(const QtProperty*) const {
    return false;
}

QIcon QtAbstractPropertyManager::valueIcon(const QtProperty*) const {
    return QIcon();
}

QString QtAbstractPropertyManager::valueText(const QtProperty*) const {
    return QString();
}

void QtAbstractPropertyManager::uninitializeProperty(QtProperty*) {}

QtProperty* QtAbstractPropertyManager::createProperty() {
    return new QtProperty(this);
}
