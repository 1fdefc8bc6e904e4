#pragma once

// Properties whose value is a QVariant of one of a few types, chosen when the property is
// made: text, yes/no, whole numbers and decimals (with a range and step, and for decimals the
// number of decimals shown), and value-less groups. Values are converted to the property's
// type when set; a value that does not convert is refused.

#include <QMap>
#include <QString>
#include <QVariant>

#include "propertybrowser/PropertyBrowserExport.h"
#include "propertybrowser/QtAbstractPropertyManager.h"
#include "propertybrowser/QtProperty.h"

class QtVariantPropertyManager;

class PROPERTYBROWSER_EXPORT QtVariantProperty : public QtProperty {
public:
    ~QtVariantProperty() override;

    QVariant value() const;
    QVariant attributeValue(const QString& attribute) const;
    int valueType() const;
    int propertyType() const;

    void setValue(const QVariant& value);
    void setAttribute(const QString& attribute, const QVariant& value);

protected:
    explicit QtVariantProperty(QtVariantPropertyManager* manager);

private:
    friend class QtVariantPropertyManager;
    QtVariantPropertyManager* m_variantManager;
};

class PROPERTYBROWSER_EXPORT QtVariantPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT
public:
    explicit QtVariantPropertyManager(QObject* parent = nullptr);
    ~QtVariantPropertyManager() override;

    // The type of value-less group properties.
    static int groupTypeId();

    // Null when the type is not supported. A property made through the base addProperty(name)
    // is a group.
    virtual QtVariantProperty* addProperty(int propertyType, const QString& name = QString());
    using QtAbstractPropertyManager::addProperty;

    virtual bool isPropertyTypeSupported(int propertyType) const;
    // The property's type; 0 for a property of another manager.
    int propertyType(const QtProperty* property) const;
    int valueType(const QtProperty* property) const;
    QVariant value(const QtProperty* property) const;
    QVariant attributeValue(const QtProperty* property, const QString& attribute) const;
    // The names of the attributes of a type ("minimum", "maximum", "singleStep", "decimals").
    QStringList attributes(int propertyType) const;
    QtVariantProperty* variantProperty(const QtProperty* property) const;

public Q_SLOTS:
    virtual void setValue(QtProperty* property, const QVariant& value);
    virtual void setAttribute(QtProperty* property, const QString& attribute,
                              const QVariant& value);

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QVariant& value);
    void attributeChanged(QtProperty* property, const QString& attribute, const QVariant& value);

protected:
    bool hasValue(const QtProperty* property) const override;
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;
    QtProperty* createProperty() override;

private:
    struct Data {
        int type = 0;
        QVariant value;
        QVariant minimum;
        QVariant maximum;
        QVariant singleStep;
        int decimals = 2;
    };
    // The value brought to the property's type and range; invalid when it does not convert.
    QVariant fitted(const Data& data, const QVariant& value) const;

    QMap<const QtProperty*, Data> m_data;
    int m_typeOfNext = 0;
};
