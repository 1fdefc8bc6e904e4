#pragma once

// One row of a property tree. A property belongs to the manager that made it (which alone may
// create and delete it) and answers its value questions through that manager. Properties form
// a directed acyclic graph: one property may sit under several parents, and then shows in one
// row under each of them. Changes to a property are announced by its manager's signals, which
// the browsers showing it follow.

#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QString>

#include "propertybrowser/PropertyBrowserExport.h"

class QtAbstractPropertyManager;

class PROPERTYBROWSER_EXPORT QtProperty {
public:
    // Leaves every parent and child, then tells the manager (propertyDestroyed, then
    // uninitializeProperty). Only the manager deletes its properties.
    virtual ~QtProperty();

    QtProperty(const QtProperty&) = delete;
    QtProperty& operator=(const QtProperty&) = delete;

    QList<QtProperty*> subProperties() const { return m_children; }
    QtAbstractPropertyManager* propertyManager() const { return m_manager; }

    QString toolTip() const { return m_toolTip; }
    QString statusTip() const { return m_statusTip; }
    QString whatsThis() const { return m_whatsThis; }
    QString propertyName() const { return m_name; }
    bool isEnabled() const { return m_enabled; }
    bool isModified() const { return m_modified; }

    // Asked of the manager.
    bool hasValue() const;
    bool hasVariousValues() const;
    QIcon valueIcon() const;
    QString valueText() const;

    // Each setter announces a change (the manager's propertyChanged) only when the value
    // differs.
    void setToolTip(const QString& text);
    void setStatusTip(const QString& text);
    void setWhatsThis(const QString& text);
    void setPropertyName(const QString& text);
    void setEnabled(bool enable);
    void setModified(bool modified);

    // Appends a child (after the last one). Refused, doing nothing, when the property is null,
    // this property itself, already a child, or one of this property's ancestors (a cycle
    // would make the browsers' row trees endless).
    void addSubProperty(QtProperty* property);
    // Inserts a child after `afterProperty`, or first when `afterProperty` is null or not a
    // child. Refused as addSubProperty.
    void insertSubProperty(QtProperty* property, QtProperty* afterProperty);
    void removeSubProperty(QtProperty* property);

protected:
    explicit QtProperty(QtAbstractPropertyManager* manager);
    // Tells the manager's browsers that this property changed.
    void propertyChanged();

private:
    friend class QtAbstractPropertyManager;
    // Whether `other` is this property or lies anywhere below it.
    bool reaches(const QtProperty* other) const;

    QtAbstractPropertyManager* m_manager;
    QList<QtProperty*> m_children;
    QList<QtProperty*> m_parents;
    QString m_name;
    QString m_toolTip;
    QString m_statusTip;
    QString m_whatsThis;
    bool m_enabled = true;
    bool m_modified = false;
};

Q_DECLARE_METATYPE(QtProperty*)
