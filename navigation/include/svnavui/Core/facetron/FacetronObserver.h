#pragma once

#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

// Told what the user does with the orientation cube. Event codes: a part 0..25, a face hit
// on its tab 26..31, a button 32..36, a compass letter 37..40, the compass ring 41.
class SVNAVUI_EXPORT FacetronObserver {
public:
    virtual ~FacetronObserver();
    virtual void OnRegionClicked(int eventCode) = 0;
    virtual void OnDragStarted(int eventCode) = 0;
    virtual void OnDragEnded() = 0;
    virtual void OnScreenLocationChanged(int location) = 0;
};

} // namespace Orbitra
