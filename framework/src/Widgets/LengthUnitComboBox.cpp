/*
 * Offers the length units from Millimeters to USSurveyFeet under translated names and starts with
 * the application's unit. Each entry carries its unit as item data, so reading and setting the
 * unit depend on neither the language nor the position in the list.
 */
#include "svframework/Widgets/LengthUnitComboBox.h"

#include <QCoreApplication>

#include "svframework/OrvApplication.h"

namespace orv {

LengthUnitComboBox::LengthUnitComboBox(QWidget* parent) : QComboBox(parent) {
    for (int unit = Millimeters; unit <= USSurveyFeet; ++unit) {
        const char* name = UnitConverter::UnitToEnglish(static_cast<Unit>(unit));
        addItem(QCoreApplication::translate("orv::UnitConverter", name), unit);
    }
    // Without the application the unit it would report when none is stored.
    const OrvApplication* app = OrvApplication::Instance();
    setCurrentLengthUnit(app ? app->GetLengthUnit() : Meters);
}

LengthUnitComboBox::~LengthUnitComboBox() = default;

Unit LengthUnitComboBox::currentLengthUnit() const {
    const int index = currentIndex();
    return index < 0 ? Undefined : static_cast<Unit>(itemData(index).toInt());
}

void LengthUnitComboBox::setCurrentLengthUnit(Unit unit) {
    const int index = findData(static_cast<int>(unit));
    // A unit that is not in the list, such as Undefined, leaves the current choice alone.
    if (index >= 0)
        setCurrentIndex(index);
}

} // namespace orv
