#pragma once

// The base of every property manager: it makes, owns and deletes its properties and answers
// their value questions. A concrete manager keeps the values and says how they read
// (valueText, valueIcon), whether a property carries a value at all (hasValue: group rows do
// not) and whether it stands for several values that disagree (hasVariousValues: one property
// for several selected features). The order of the virtual operations below is part of the
// interface: subclasses elsewhere are written against it.

#include <QIcon>
#include <QObject>
#include <QSet>
#include <QString>

#include "propertybrowser/PropertyBrowserExport.h"

class QtProperty;

class PROPERTYBROWSER_EXPORT QtAbstractPropertyManager : public QObject {
    Q_OBJECT
public:
    explicit QtAbstractPropertyManager(QObject* parent = nullptr);
    // Deletes the remaining properties. A subclass that keeps data per property calls clear()
    // in its own destructor, so that its uninitializeProperty still runs.
    ~QtAbstractPropertyManager() override;

    QSet<QtProperty*> properties() const { return m_properties; }
    // Deletes every property of this manager.
    void clear();

    // Makes a property (createProperty), names it, records it and lets the subclass set it up
    // (initializeProperty). Null when createProperty gives none.
    QtProperty* addProperty(const QString& name = QString());

Q_SIGNALS:
    // `property` was put under `parent` after `after` (null: first).
    void propertyInserted(QtProperty* property, QtProperty* parent, QtProperty* after);
    void propertyChanged(QtProperty* property);
    void propertyRemoved(QtProperty* property, QtProperty* parent);
    // Sent while the property is still whole, before it leaves its parents.
    void propertyDestroyed(QtProperty* property);

protected:
    virtual bool hasValue(const QtProperty* property) const;
    virtual bool hasVariousValues(const QtProperty* property) const;
    virtual QIcon valueIcon(const QtProperty* property) const;
    virtual QString valueText(const QtProperty* property) const;
    virtual void initializeProperty(QtProperty* property) = 0;
    virtual void uninitializeProperty(QtProperty* property);
    virtual QtProperty* createProperty();

private:
    friend class QtProperty;
    void forgetProperty(QtProperty* property);

    QSet<QtProperty*> m_properties;
};
