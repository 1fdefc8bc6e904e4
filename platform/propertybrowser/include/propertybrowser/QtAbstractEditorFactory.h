#pragma once

// Editor factories make the in-place editor of a property for a browser. A factory serves the
// managers it was registered for (QtAbstractPropertyBrowser::setFactoryForManager): it
// connects to each once, when the first browser registers it, and forgets a manager when the
// manager is destroyed. The browser owns every editor it asks for (as its Qt parent) and
// deletes it when editing ends; the factory only tracks its open editors.

#include <QObject>
#include <QSet>
#include <QWidget>

#include "propertybrowser/PropertyBrowserExport.h"
#include "propertybrowser/QtAbstractPropertyManager.h"
#include "propertybrowser/QtProperty.h"

class QtAbstractPropertyBrowser;

class PROPERTYBROWSER_EXPORT QtAbstractEditorFactoryBase : public QObject {
    Q_OBJECT
public:
    // A new editor for the property, a child of `parent`; null when this factory does not
    // serve the property's manager.
    virtual QWidget* createEditor(QtProperty* property, QWidget* parent) = 0;

protected:
    explicit QtAbstractEditorFactoryBase(QObject* parent = nullptr) : QObject(parent) {}

    // Forgets the manager (a browser no longer uses this factory for it).
    virtual void breakConnection(QtAbstractPropertyManager* manager) = 0;

protected Q_SLOTS:
    virtual void managerDestroyed(QObject* manager) = 0;

    friend class QtAbstractPropertyBrowser;
};

template <class PropertyManager>
class QtAbstractEditorFactory : public QtAbstractEditorFactoryBase {
public:
    explicit QtAbstractEditorFactory(QObject* parent = nullptr)
        : QtAbstractEditorFactoryBase(parent) {}

    QWidget* createEditor(QtProperty* property, QWidget* parent) override {
        if (!property)
            return nullptr;
        for (PropertyManager* manager : m_managers)
            if (manager == property->propertyManager())
                return createEditor(manager, property, parent);
        return nullptr;
    }

    void addPropertyManager(PropertyManager* manager) {
        if (!manager || m_managers.contains(manager))
            return;
        m_managers.insert(manager);
        connectPropertyManager(manager);
        connect(manager, &QObject::destroyed, this,
                [this](QObject* destroyed) { managerDestroyed(destroyed); });
    }

    void removePropertyManager(PropertyManager* manager) {
        if (!m_managers.remove(manager))
            return;
        disconnect(manager, SIGNAL(destroyed(QObject*)), this, nullptr);
        disconnectPropertyManager(manager);
    }

    QSet<PropertyManager*> propertyManagers() const { return m_managers; }

    PropertyManager* propertyManager(QtProperty* property) const {
        if (!property)
            return nullptr;
        for (PropertyManager* manager : m_managers)
            if (manager == property->propertyManager())
                return manager;
        return nullptr;
    }

protected:
    virtual QWidget* createEditor(PropertyManager* manager, QtProperty* property,
                                  QWidget* parent) = 0;
    virtual void connectPropertyManager(PropertyManager* manager) = 0;
    virtual void disconnectPropertyManager(PropertyManager* manager) = 0;

    void breakConnection(QtAbstractPropertyManager* manager) override {
        for (PropertyManager* known : m_managers) {
            if (known == manager) {
                removePropertyManager(known);
                return;
            }
        }
    }

    // The manager is half destroyed: compared by address only, and not asked to disconnect
    // (its connections go with it).
    void managerDestroyed(QObject* manager) override {
        for (PropertyManager* known : m_managers) {
            if (static_cast<QObject*>(known) == manager) {
                m_managers.remove(known);
                return;
            }
        }
    }

private:
    QSet<PropertyManager*> m_managers;
};
