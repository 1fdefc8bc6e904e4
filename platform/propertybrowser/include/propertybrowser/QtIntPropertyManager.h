#pragma once

// Integer properties with a range and a step. A value is always inside its property's range:
// setting one outside stores the nearest bound, and narrowing the range moves the value in.

#include <QMap>

#include "propertybrowser/PropertyBrowserExport.h"
#include "propertybrowser/QtAbstractPropertyManager.h"

class PROPERTYBROWSER_EXPORT QtIntPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT
public:
    explicit QtIntPropertyManager(QObject* parent = nullptr);
    ~QtIntPropertyManager() override;

    // 0 for a property of another manager.
    int value(const QtProperty* property) const;
    int minimum(const QtProperty* property) const;
    int maximum(const QtProperty* property) const;
    int singleStep(const QtProperty* property) const;

public Q_SLOTS:
    void setValue(QtProperty* property, int value);
    void setMinimum(QtProperty* property, int minimum);
    void setMaximum(QtProperty* property, int maximum);
    // A reversed pair is taken in order (the smaller is the minimum).
    void setRange(QtProperty* property, int minimum, int maximum);
    // Steps below 1 are ignored.
    void setSingleStep(QtProperty* property, int step);

Q_SIGNALS:
    void valueChanged(QtProperty* property, int value);
    void rangeChanged(QtProperty* property, int minimum, int maximum);
    void singleStepChanged(QtProperty* property, int step);

protected:
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    struct Data {
        int value = 0;
        int minimum = -2147483647 - 1;
        int maximum = 2147483647;
        int singleStep = 1;
    };
    void applyRange(QtProperty* property, int minimum, int maximum);

    QMap<const QtProperty*, Data> m_values;
};
