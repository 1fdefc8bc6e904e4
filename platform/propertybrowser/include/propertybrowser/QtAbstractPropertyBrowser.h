#pragma once

// A widget that shows properties as a tree of items. Each top-level property and, under it,
// each sub-property gets one item (QtBrowserItem); a property shown in several places has
// several items. The browser follows the managers of the properties it shows: new and removed
// sub-properties, changed values, and destroyed properties (whose items go, with any editor
// open on them). Editors come from the factory registered for the property's manager; a
// destroyed factory or manager closes its open editors.

#include <QList>
#include <QMap>
#include <QSet>
#include <QWidget>

#include "propertybrowser/PropertyBrowserExport.h"
#include "propertybrowser/QtAbstractEditorFactory.h"
#include "propertybrowser/QtAbstractPropertyManager.h"
#include "propertybrowser/QtProperty.h"

class QtAbstractPropertyBrowser;

class PROPERTYBROWSER_EXPORT QtBrowserItem {
public:
    QtProperty* property() const { return m_property; }
    QtBrowserItem* parent() const { return m_parent; }
    QList<QtBrowserItem*> children() const { return m_children; }
    QtAbstractPropertyBrowser* browser() const { return m_browser; }

    QtBrowserItem(const QtBrowserItem&) = delete;
    QtBrowserItem& operator=(const QtBrowserItem&) = delete;

private:
    friend class QtAbstractPropertyBrowser;
    QtBrowserItem(QtAbstractPropertyBrowser* browser, QtProperty* property, QtBrowserItem* parent)
        : m_browser(browser), m_property(property), m_parent(parent) {}
    ~QtBrowserItem() = default;

    QtAbstractPropertyBrowser* m_browser;
    QtProperty* m_property;
    QtBrowserItem* m_parent;
    QList<QtBrowserItem*> m_children;
};

class PROPERTYBROWSER_EXPORT QtAbstractPropertyBrowser : public QWidget {
    Q_OBJECT
public:
    explicit QtAbstractPropertyBrowser(QWidget* parent = nullptr);
    ~QtAbstractPropertyBrowser() override;

    // The top-level properties, in order.
    QList<QtProperty*> properties() const;
    // Every item showing the property, top-level or nested.
    QList<QtBrowserItem*> items(QtProperty* property) const;
    QtBrowserItem* topLevelItem(QtProperty* property) const;
    QList<QtBrowserItem*> topLevelItems() const { return m_topLevel; }
    void clear();

    template <class PropertyManager>
    void setFactoryForManager(PropertyManager* manager,
                              QtAbstractEditorFactory<PropertyManager>* factory) {
        if (!manager || !factory)
            return;
        unsetFactoryForManager(manager);
        factory->addPropertyManager(manager);
        registerFactory(manager, factory);
    }
    void unsetFactoryForManager(QtAbstractPropertyManager* manager);

    QtBrowserItem* currentItem() const { return m_current; }
    void setCurrentItem(QtBrowserItem* item);

public Q_SLOTS:
    // Appends a top-level property; returns its item, or null when the property is null or
    // already at top level.
    QtBrowserItem* addProperty(QtProperty* property);
    // Inserts after `afterProperty` (a top-level property), or first when it is null or not
    // shown at top level.
    QtBrowserItem* insertProperty(QtProperty* property, QtProperty* afterProperty);
    void removeProperty(QtProperty* property);

Q_SIGNALS:
    void currentItemChanged(QtBrowserItem* item);

protected:
    // The item was made (after `afterItem` among its siblings; null: first) or is about to go;
    // the view follows.
    virtual void itemInserted(QtBrowserItem* item, QtBrowserItem* afterItem) = 0;
    virtual void itemRemoved(QtBrowserItem* item) = 0;
    virtual void itemChanged(QtBrowserItem* item) = 0;
    // An editor for the property from the factory registered for its manager; null when there
    // is none or the property is disabled.
    virtual QWidget* createEditor(QtProperty* property, QWidget* parent);
    // Called when an open editor's factory or manager goes: the view closes its editor.
    virtual void closeEditors() {}

private Q_SLOTS:
    void onPropertyInserted(QtProperty* property, QtProperty* parent, QtProperty* after);
    void onPropertyRemoved(QtProperty* property, QtProperty* parent);
    void onPropertyChanged(QtProperty* property);
    void onPropertyDestroyed(QtProperty* property);
    void onManagerDestroyed(QObject* manager);
    void onFactoryDestroyed(QObject* factory);

private:
    void registerFactory(QtAbstractPropertyManager* manager, QtAbstractEditorFactoryBase* factory);
    void followManager(QtAbstractPropertyManager* manager);
    QtBrowserItem* makeItem(QtProperty* property, QtBrowserItem* parent, QtBrowserItem* after);
    void dropItem(QtBrowserItem* item);

    QList<QtBrowserItem*> m_topLevel;
    QMap<QtProperty*, QList<QtBrowserItem*>> m_items;
    QSet<QtAbstractPropertyManager*> m_managers;
    QMap<QtAbstractPropertyManager*, QtAbstractEditorFactoryBase*> m_factories;
    QtBrowserItem* m_current = nullptr;
};

Q_DECLARE_METATYPE(QtBrowserItem*)
