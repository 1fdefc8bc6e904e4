#pragma once

#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

// Settings of the navigation wheel. The host fills it from the "Orbitra/Gyrodials/" group
// at start-up and writes it back at shut-down; members are read and written directly.
class SVNAVUI_EXPORT GyrodialParameters {
public:
    GyrodialParameters() = default;
    GyrodialParameters(const GyrodialParameters&) = default;
    GyrodialParameters& operator=(const GyrodialParameters&) = default;
    virtual ~GyrodialParameters();

    bool alwaysShowWelcome = false;
    bool haveShownWelcome = false;
    bool familiarWith3D = true;
    bool suppressWelcome = false;
    int miniWheelSize = 64;
    int largeWheelSize = 128;
    double largeWheelOpacityFactor = 1.0;
    double miniWheelOpacityFactor = 1.0;
    bool showHUDMessages = true;
    bool showToolTips = true;
    bool showToolCursorText = true;
    bool invertVerticalAxis = false;
    double speedFactor = 1.0;
    bool incrementalZoom = false;
    bool preserveSceneUp = true;
    double walkCaptureInterval = 5.0;
    bool lookAtWithShift = true;
    bool zoomWindowWithShift = true;
};

// The defaults, as a class of their own (the properties dialog restores from one).
class SVNAVUI_EXPORT DefaultGyrodialParameters : public GyrodialParameters {
public:
    DefaultGyrodialParameters() = default;
    ~DefaultGyrodialParameters() override;
};

} // namespace Orbitra
