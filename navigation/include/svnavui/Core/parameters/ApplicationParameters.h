/*
 * Holds navigation settings and scene measurements as public fields that start from the values
 * written here. A plain assignment is neither checked nor passed on, so a writer that changes one
 * of a box, centre and radius set has to bring the others into line itself. Walk speed differs in
 * being an Animation with its own methods to read, set and animate it. Because the class is
 * exported and embedded by value, adding or reordering fields changes its layout, and all code
 * using it must be rebuilt.
 */
#pragma once

#include <cstdint>

#include "svnavui/Core/math/OrientedBox.h"
#include "svnavui/Core/math/Vector.h"
#include "svnavui/Core/parameters/CameraParameters.h"
#include "svnavui/Core/timing/Animation.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

// Tuning values and scene facts of one navigation instance: motion factors, orbit
// constraints and snapping, world and local frames, bounds, the home camera, the viewport
// size and the animated walk speed. The camera operations embed one.
class SVNAVUI_EXPORT ApplicationParameters {
public:
    ApplicationParameters();
    // Copies member by member, including the walkSpeed animation; with the copy operations
    // declared there are no implicit moves, so moving also copies.
    ApplicationParameters(const ApplicationParameters&) = default;
    ApplicationParameters& operator=(const ApplicationParameters&) = default;
    virtual ~ApplicationParameters();

    // Not const, so it cannot be called through a const reference.
    double GetWalkSpeed();
    void SetWalkSpeed(double speed);
    void AnimateWalkSpeed(double from, double to, double duration);

    double walkTurnFactor = 1.0;
    int walkDeadZone = 30;
    double walkRampWidth = 0.25;
    bool flyPlanarMotion = true;
    double flyVerticalStep = 0.01;
    int cam3DNavigationMode = 0;
    double lookVerticalMargin = 10.0;
    double panFactor = 1.0;
    double lookFactor = 2.0;
    double orbitFactor = 5.0;
    double dollyFactor = 4.0;
    double heightFactor = 2.0;
    double slideFactor = 1.0;
    // At 1.015 per pixel, 50 pixels of travel scale the distance by 1.015^50, about 2.1; a base of
    // 1 would not zoom.
    double zoomBase = 1.015;
    double zoomMinDistance = 0.05;
    bool zoomThrough = true;
    double orthoZoomFactor = 1.0;
    // The only plain number without an initialiser here, so the constructor has to supply its
    // value.
    double zoomMaxDistance;
    int zoomThroughStart = 0;
    int zoomThroughPixels = 50;
    bool invertZoom = false;
    bool invertLookVertical = false;
    bool lookAtAvoidGeometry = false;
    Vector3 worldUp{0, 1, 0};
    Vector3 worldFront{1, 0, 0};
    double sceneScale = 1.0;
    double sceneRadius = 1.0;
    OrientedBox sceneBox;
    Vector3 sceneCenter;
    int sceneBoundsKind = 0;
    double globalRadius = 1.0;
    Vector3 globalCenter;
    OrientedBox globalBox;
    // Starts at 0, unlike sceneRadius and globalRadius, so a division by it needs a zero check.
    double selectionRadius = 0.0;
    OrientedBox selectionBox;
    Vector3 selectionCenter;
    double overrideRadius = 0.0;
    OrientedBox overrideBox;
    Vector3 overrideCenter;
    // Same defaults as worldUp and worldFront, so both frames coincide until one is changed.
    Vector3 localUp{0, 1, 0};
    Vector3 localFront{1, 0, 0};
    bool useWorldFrame = true;
    CameraParameters homeCamera;
    bool keepSceneUpright = true;
    bool uprightConstraint = true;
    bool orbitLockHorizontal = false;
    bool orbitLockVertical = false;
    bool orbitUseCustomFrame = false;
    bool orbitSnapToViews = false;
    Vector3 orbitFrameUp{0, 1, 0};
    Vector3 orbitFrameFront{1, 0, 0};
    double snapRelease = 0.045;
    // In radians: pi/12, or 15 degrees, whereas the CameraParameters angles are in degrees.
    double horizontalSnapAngle = 0.2617993877991494;
    double horizontalSnapFactor1 = 1.5;
    double horizontalSnapFactor2 = 2.0;
    double horizontalSnapFactor3 = 0.5;
    double verticalSnapAngle = 0.2617993877991494;
    double verticalSnapFactor1 = 1.5;
    double verticalSnapFactor2 = 2.0;
    double verticalSnapFactor3 = 0.5;
    bool lockSceneBounds = false;
    bool allowProjectionChange = true;
    bool toolSelectionSensitivity = true;
    bool animateProjection = false;
    // Nonzero defaults keep divisions by the viewport size defined before a real size is stored.
    int viewportWidth = 1024;
    int viewportHeight = 768;
    bool continuousUpdate = false;
    Animation walkSpeed;
};

} // namespace Orbitra
