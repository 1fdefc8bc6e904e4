#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

#include <string>

#include "propertybrowser/QtAbstractPropertyManager.h"
#include "svcore/coordsys/UnitConverter.h"
#include "svframework/SvFrameworkExport.h"

namespace fdo {
class ColumnDef;
}

namespace orv {

// The properties of the attribute panel: one per shown column, each holding the value read
// from the selected features (loaded) and the value being edited, both in storage units
// (metres for lengths). An invalid edited value means the features disagree ("various
// values"); a valid null one means the user cleared it. Lengths are shown, and typed, in the
// panel's length unit. GUI thread only.
class SVFRAMEWORK_EXPORT FdoPropertyManager : public QtAbstractPropertyManager {
public:
    struct PropertyData {
        const fdo::ColumnDef* column = nullptr;
        QVariant loadedValue;
        QVariant value;
        bool isUnitOfLength = false;
    };

    explicit FdoPropertyManager(QObject* parent = nullptr);
    ~FdoPropertyManager() override;

    // Columns the panel must never write (identities, counts kept by the program, the model
    // file) come out read-only.
    QtProperty* addProperty(const QString& displayName, const fdo::ColumnDef* column,
                            bool isUnitOfLength);

    // With `converted`, a non-null length reads in the display unit.
    QVariant value(const QtProperty* property, bool converted) const;
    // With `converted`, a length is taken as typed in the display unit.
    void setValue(QtProperty* property, const QVariant& value, bool converted);
    void setInitialValue(QtProperty* property, const QVariant& value);
    void resetValue(QtProperty* property);
    // The column's typed null.
    void clearValue(QtProperty* property);
    bool isModified(const QtProperty* property) const;

    Unit lengthUnit() const { return m_unit; }
    void setLengthUnit(Unit unit);

    // The class shown when the panel shows exactly one; empty (null) otherwise.
    void setClassName(const wchar_t* name);
    const wchar_t* className() const;

    const fdo::ColumnDef* column(const QtProperty* property) const;
    bool isUnitOfLength(const QtProperty* property) const;

    // Replaces the active document's selection by the features of the shown class whose
    // column equals the property's edited value (null included).
    void selectEqual(const QtProperty* property) const;

    bool hasVariousValues(const QtProperty* property) const override;
    QString valueText(const QtProperty* property) const override;

    static QString variousValuesText();

protected:
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    bool convertsLength(const PropertyData& data) const;

    QMap<const QtProperty*, PropertyData> m_data;
    std::wstring m_className;
    Unit m_unit = Meters;
};

} // namespace orv
