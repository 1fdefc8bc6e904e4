#pragma once

#include "svframework/SvFrameworkExport.h"

#include <QString>

namespace orv {

// The framework's way to the city-object user-interface library: its material and style
// choosers. The library registers its implementation; until it does there is none, and the
// framework's callers choose nothing (an empty reference changes nothing).
class SVFRAMEWORK_EXPORT TownweaveUIWrapper {
public:
    static TownweaveUIWrapper* Instance();
    static void SetInstance(TownweaveUIWrapper* instance);

    // Each answers the chosen reference, empty when nothing was chosen.
    virtual QString ChooseMaterial(const QString& current) = 0;
    virtual QString ChooseStyleForClass(const QString& featureClass, const QString& current) = 0;
    virtual QString ChooseStyleForClassValue(const QString& classValue, const QString& current) = 0;

protected:
    virtual ~TownweaveUIWrapper();
};

} // namespace orv
