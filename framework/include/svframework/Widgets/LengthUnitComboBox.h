#pragma once

#include <QComboBox>

#include "svcore/coordsys/UnitConverter.h"
#include "svframework/SvFrameworkExport.h"

namespace orv {

// The ten length units by their translated English names, each item holding its unit number,
// preset to the application's display unit when built (later changes of it are not followed).
class SVFRAMEWORK_EXPORT LengthUnitComboBox : public QComboBox {
public:
    explicit LengthUnitComboBox(QWidget* parent = nullptr);
    ~LengthUnitComboBox() override;

    // Undefined (12) when no item is current.
    Unit currentLengthUnit() const;
    // A unit without an item leaves the selection alone.
    void setCurrentLengthUnit(Unit unit);
};

} // namespace orv
