/*
 * Plugs into the base manager by overriding its value question and the set-up and clean-up hooks,
 * and declares no storage of its own for the properties it makes.
 */
#pragma once

// Value-less properties that only hold others: category rows.

#include "propertybrowser/PropertyBrowserExport.h"
#include "propertybrowser/QtAbstractPropertyManager.h"

class PROPERTYBROWSER_EXPORT QtGroupPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT
public:
    explicit QtGroupPropertyManager(QObject* parent = nullptr);
    ~QtGroupPropertyManager() override;

protected:
    bool hasValue(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;
};
