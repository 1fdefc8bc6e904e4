/*
 * Pins the starting values of the parameter records and the rules by which IsSameCamera tells two
 * cameras apart. The default tests build a record, leave it untouched and compare its fields with
 * literal values through small helpers, so changing a default also means changing the literal
 * here. The camera comparison tests work the other way round: they start from two equal cameras,
 * change one value and check on which side of the tolerance the result falls. The tests share no
 * state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <limits>

#include "svnavui/Core/parameters/ApplicationParameters.h"
#include "svnavui/Core/parameters/CameraParameters.h"
#include "svnavui/Core/parameters/FacetronParameters.h"
#include "svnavui/Core/parameters/GyrodialParameters.h"

namespace parameters_test {

using namespace Orbitra;

namespace {

// Compares exactly, without a tolerance, so a component that is off by a mere rounding error
// already fails. That suits defaults, which are plain constants.
void ExpectVector(const Vector3& v, double x, double y, double z) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

// The box is centred on the origin with half sizes of 1, so each edge is 2 long. Corner 0 is the
// centre minus each axis times its half size: 0 - 1 = -1 in x, y and z. Checking it as well ties
// the corner numbering to the axes.
void ExpectUnitBox(const OrientedBox& box) {
    ExpectVector(box.Center(), 0, 0, 0);
    ExpectVector(box.HalfSizes(), 1, 1, 1);
    ExpectVector(box.Axis(0), 1, 0, 0);
    ExpectVector(box.Axis(1), 0, 1, 0);
    ExpectVector(box.Axis(2), 0, 0, 1);
    ExpectVector(box.Corner(0), -1, -1, -1);
}

} // namespace

// A default camera describes no usable view: eye and center coincide, up has no length and the
// angles span nothing. Code that needs a real view has to fill these fields first; homeCamera in
// ApplicationParameters is an example of a filled one.
TEST(CameraParameters, Defaults) {
    // A const object without an initialiser compiles only if the type itself provides the initial
    // values, so this line also checks that CameraParameters does.
    const CameraParameters c;
    ExpectVector(c.eye, 0, 0, 0);
    ExpectVector(c.center, 0, 0, 0);
    ExpectVector(c.up, 0, 0, 0);
    ExpectVector(c.pivot, 0, 0, 0);
    EXPECT_EQ(c.leftAngle, 0.0);
    EXPECT_EQ(c.rightAngle, 0.0);
    EXPECT_EQ(c.topAngle, 0.0);
    EXPECT_EQ(c.bottomAngle, 0.0);
    EXPECT_EQ(c.orthoWidth, 0.0);
    EXPECT_EQ(c.orthoHeight, 0.0);
    EXPECT_EQ(c.projection, 0);
    EXPECT_FALSE(c.autoOrthographic);
    // The default lies outside the range 0 to 1, so it stays distinct from a set blend such as the
    // 0.5 used in the tolerance test.
    EXPECT_EQ(c.orthoBlend, -1.0);
    EXPECT_EQ(c.reserved1, 1.0);
    EXPECT_EQ(c.reserved2, 0.0);
    EXPECT_EQ(c.reserved3, 0.0);
}

// Brackets each tolerance from both sides. Vectors may move by 3e-4 but not by 4e-4, while angles,
// sizes and the reserved values may differ by 1e-7 but not by 2e-7. The two limits are related:
// squared, 3e-4 gives 9e-8 and 4e-4 gives 1.6e-7, the same order as the limit for single values.
TEST(CameraParameters, IsSameCameraTolerances) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing. A
        // lambda with a capture would not convert to it.
        void (*change)(CameraParameters&);
        bool same;
    } cases[] = {
        {"nothing", [](CameraParameters&) {}, true},
        {"eye by 3e-4", [](CameraParameters& c) { c.eye.x += 3e-4; }, true},
        {"eye by 4e-4", [](CameraParameters& c) { c.eye.x += 4e-4; }, false},
        {"pivot by 4e-4", [](CameraParameters& c) { c.pivot.z += 4e-4; }, false},
        {"up by 3e-4", [](CameraParameters& c) { c.up.y += 3e-4; }, true},
        {"autoOrthographic", [](CameraParameters& c) { c.autoOrthographic = true; }, true},
        {"orthoBlend set", [](CameraParameters& c) { c.orthoBlend = 0.5; }, false},
        {"angle by 1e-7", [](CameraParameters& c) { c.leftAngle += 1e-7; }, true},
        {"angle by 2e-7", [](CameraParameters& c) { c.leftAngle += 2e-7; }, false},
        {"orthoHeight by 2e-7", [](CameraParameters& c) { c.orthoHeight += 2e-7; }, false},
        {"projection", [](CameraParameters& c) { c.projection = 1; }, false},
        {"reserved3 by 2e-7", [](CameraParameters& c) { c.reserved3 += 2e-7; }, false},
        {"reserved1 by 1e-7", [](CameraParameters& c) { c.reserved1 += 1e-7; }, true},
    };
    for (const Case& c : cases) {
        // Fresh cameras for each row, so that one row's change cannot leak into the next.
        CameraParameters a, b;
        // An eye away from the origin shows that the tolerance is an absolute distance: 3e-4
        // passes at x = 10 just as it does at x = 0 in ValueTypeEdgeCases.
        a.eye = b.eye = Vector3(10, 20, 30);
        c.change(b);
        // The row's text is streamed into the message, since the line number alone would not tell
        // which row failed.
        EXPECT_EQ(IsSameCamera(&a, &b), c.same) << c.what;
    }
    CameraParameters a, b;
    a.orthoBlend = 0.5;
    // The difference is about 1e-7, which leftAngle and reserved1 are allowed above. orthoBlend is
    // held to a stricter rule, so even this much makes the cameras different.
    b.orthoBlend = 0.5000001;
    EXPECT_FALSE(IsSameCamera(&a, &b));
    EXPECT_FALSE(IsSameCamera(&a, nullptr));
    // Two null pointers do not count as the same camera, so a caller cannot read true as "nothing
    // changed" when it has no cameras at all.
    EXPECT_FALSE(IsSameCamera(nullptr, nullptr));
}

TEST(ApplicationParameters, DefaultsOfTheTable) {
    ApplicationParameters p;
    EXPECT_EQ(p.walkTurnFactor, 1.0);
    EXPECT_EQ(p.walkDeadZone, 30);
    EXPECT_EQ(p.walkRampWidth, 0.25);
    EXPECT_TRUE(p.flyPlanarMotion);
    EXPECT_EQ(p.flyVerticalStep, 0.01);
    EXPECT_EQ(p.cam3DNavigationMode, 0);
    EXPECT_EQ(p.lookVerticalMargin, 10.0);
    EXPECT_EQ(p.panFactor, 1.0);
    EXPECT_EQ(p.lookFactor, 2.0);
    EXPECT_EQ(p.orbitFactor, 5.0);
    EXPECT_EQ(p.dollyFactor, 4.0);
    EXPECT_EQ(p.heightFactor, 2.0);
    EXPECT_EQ(p.slideFactor, 1.0);
    EXPECT_EQ(p.zoomBase, 1.015);
    EXPECT_EQ(p.zoomMinDistance, 0.05);
    EXPECT_TRUE(p.zoomThrough);
    EXPECT_EQ(p.orthoZoomFactor, 1.0);
    // The literal is the largest finite double, so no finite distance exceeds the default limit.
    EXPECT_EQ(p.zoomMaxDistance, 1.7976931348623157e308);
    EXPECT_EQ(p.zoomThroughStart, 0);
    EXPECT_EQ(p.zoomThroughPixels, 50);
    EXPECT_FALSE(p.invertZoom);
    EXPECT_FALSE(p.invertLookVertical);
    EXPECT_FALSE(p.lookAtAvoidGeometry);
    ExpectVector(p.worldUp, 0, 1, 0);
    ExpectVector(p.worldFront, 1, 0, 0);
    EXPECT_EQ(p.sceneScale, 1.0);
    EXPECT_EQ(p.sceneRadius, 1.0);
    ExpectUnitBox(p.sceneBox);
    ExpectVector(p.sceneCenter, 0, 0, 0);
    EXPECT_EQ(p.sceneBoundsKind, 0);
    EXPECT_EQ(p.globalRadius, 1.0);
    ExpectVector(p.globalCenter, 0, 0, 0);
    ExpectUnitBox(p.globalBox);
    // Selection and override start with a radius of 0, unlike scene and global, which start with
    // 1. Their boxes are the same unit box in all four cases, so the box alone does not tell them
    // apart.
    EXPECT_EQ(p.selectionRadius, 0.0);
    ExpectUnitBox(p.selectionBox);
    ExpectVector(p.selectionCenter, 0, 0, 0);
    EXPECT_EQ(p.overrideRadius, 0.0);
    ExpectUnitBox(p.overrideBox);
    ExpectVector(p.overrideCenter, 0, 0, 0);
    ExpectVector(p.localUp, 0, 1, 0);
    ExpectVector(p.localFront, 1, 0, 0);
    EXPECT_TRUE(p.useWorldFrame);
    EXPECT_TRUE(p.keepSceneUpright);
    EXPECT_TRUE(p.uprightConstraint);
    EXPECT_FALSE(p.orbitLockHorizontal);
    EXPECT_FALSE(p.orbitLockVertical);
    EXPECT_FALSE(p.orbitUseCustomFrame);
    EXPECT_FALSE(p.orbitSnapToViews);
    ExpectVector(p.orbitFrameUp, 0, 1, 0);
    ExpectVector(p.orbitFrameFront, 1, 0, 0);
    EXPECT_EQ(p.snapRelease, 0.045);
    EXPECT_EQ(p.horizontalSnapAngle, 0.2617993877991494);
    EXPECT_EQ(p.horizontalSnapFactor1, 1.5);
    EXPECT_EQ(p.horizontalSnapFactor2, 2.0);
    EXPECT_EQ(p.horizontalSnapFactor3, 0.5);
    EXPECT_EQ(p.verticalSnapAngle, 0.2617993877991494);
    EXPECT_EQ(p.verticalSnapFactor1, 1.5);
    EXPECT_EQ(p.verticalSnapFactor2, 2.0);
    EXPECT_EQ(p.verticalSnapFactor3, 0.5);
    EXPECT_FALSE(p.lockSceneBounds);
    EXPECT_TRUE(p.allowProjectionChange);
    EXPECT_TRUE(p.toolSelectionSensitivity);
    EXPECT_FALSE(p.animateProjection);
    EXPECT_EQ(p.viewportWidth, 1024);
    EXPECT_EQ(p.viewportHeight, 768);
    EXPECT_FALSE(p.continuousUpdate);
    // Read through a getter, unlike the values above, so this checks what the method returns for
    // an untouched record.
    EXPECT_EQ(p.GetWalkSpeed(), 1.0);

    const CameraParameters& home = p.homeCamera;
    ExpectVector(home.eye, 1, 1, 1);
    ExpectVector(home.center, 0, 0, 0);
    // Perpendicular to the line from eye to center: (1, 1, 1) · (-1, 2, -1) = -1 + 2 - 1 = 0. It
    // is worldUp (0, 1, 0) with its part along the view removed, then scaled by 3. Its length is
    // the square root of 6, so code that needs a unit vector must normalise it.
    ExpectVector(home.up, -1, 2, -1);
    ExpectVector(home.pivot, 0, 0, 0);
    EXPECT_EQ(home.leftAngle, 45.0);
    EXPECT_EQ(home.rightAngle, 45.0);
    EXPECT_EQ(home.topAngle, 45.0);
    EXPECT_EQ(home.bottomAngle, 45.0);
    EXPECT_EQ(home.orthoWidth, 1.0);
    EXPECT_EQ(home.orthoHeight, 1.0);
    EXPECT_EQ(home.projection, 0);
    EXPECT_FALSE(home.autoOrthographic);
    EXPECT_EQ(home.orthoBlend, -1.0);
    EXPECT_EQ(home.reserved1, 1.0);
    EXPECT_EQ(home.reserved2, 0.0);
    EXPECT_EQ(home.reserved3, 0.0);
}

namespace {

// Kept apart from the test so that the same list can be run against both ways of obtaining a
// default record.
void ExpectGyrodialDefaults(const GyrodialParameters& p) {
    EXPECT_FALSE(p.alwaysShowWelcome);
    EXPECT_FALSE(p.haveShownWelcome);
    EXPECT_TRUE(p.familiarWith3D);
    EXPECT_FALSE(p.suppressWelcome);
    EXPECT_EQ(p.miniWheelSize, 64);
    EXPECT_EQ(p.largeWheelSize, 128);
    EXPECT_EQ(p.largeWheelOpacityFactor, 1.0);
    EXPECT_EQ(p.miniWheelOpacityFactor, 1.0);
    EXPECT_TRUE(p.showHUDMessages);
    EXPECT_TRUE(p.showToolTips);
    EXPECT_TRUE(p.showToolCursorText);
    EXPECT_FALSE(p.invertVerticalAxis);
    EXPECT_EQ(p.speedFactor, 1.0);
    EXPECT_FALSE(p.incrementalZoom);
    EXPECT_TRUE(p.preserveSceneUp);
    EXPECT_EQ(p.walkCaptureInterval, 5.0);
    EXPECT_TRUE(p.lookAtWithShift);
    EXPECT_TRUE(p.zoomWindowWithShift);
}

// Reads exactly three floats, so the pointer must refer to at least that many. The parameters are
// floats too, which keeps the comparison in single precision.
void ExpectColour(const float* c, float r, float g, float b) {
    EXPECT_EQ(c[0], r);
    EXPECT_EQ(c[1], g);
    EXPECT_EQ(c[2], b);
}

void ExpectPair(const float* p, float x, float y) {
    EXPECT_EQ(p[0], x);
    EXPECT_EQ(p[1], y);
}

} // namespace

TEST(GyrodialParameters, Defaults) {
    ExpectGyrodialDefaults(GyrodialParameters());
    // Must agree with the plain constructor in each field of the list. A default changed in only
    // one of the two places fails on one of these two lines.
    ExpectGyrodialDefaults(DefaultGyrodialParameters());
}

TEST(FacetronParameters, Defaults) {
    const FacetronParameters p;
    EXPECT_EQ(p.size, 0);
    EXPECT_EQ(p.screenLocation, 0);
    EXPECT_EQ(p.minOpacity, 0.5f);
    EXPECT_TRUE(p.visible);
    EXPECT_FALSE(p.drawUCSMenu);
    EXPECT_FALSE(p.drawCompass);
    EXPECT_TRUE(p.dragSnap);
    EXPECT_EQ(p.compassAngle, 0.0f);
    EXPECT_EQ(p.transitionDuration, 0.5f);
    EXPECT_TRUE(p.zoomToFitScene);
    EXPECT_TRUE(p.preserveSceneUp);
    EXPECT_TRUE(p.orientToUCS);
    EXPECT_FALSE(p.inactive);
    EXPECT_EQ(p.largeSize, 170);
    EXPECT_EQ(p.mediumSize, 120);
    EXPECT_EQ(p.smallSize, 70);
    EXPECT_EQ(p.tinySize, 35);
    // The f suffix matters here and below. A float holding 0.17 is widened when compared with the
    // double 0.17, and the two are then unequal because 0.17 has no exact binary form.
    EXPECT_EQ(p.autoSizeFraction, 0.17f);
    EXPECT_TRUE(p.showButtons);
    EXPECT_TRUE(p.showHome);
    EXPECT_TRUE(p.separateFaceText);
    EXPECT_TRUE(p.highlightHovered);
    EXPECT_TRUE(p.highlightCurrent);
    EXPECT_TRUE(p.pickParts);
    EXPECT_FALSE(p.facesOnly);
    EXPECT_FALSE(p.alwaysShowButtons);
    EXPECT_TRUE(p.dragEnabled);
    EXPECT_EQ(p.dragThreshold, 4);
    EXPECT_EQ(p.dragOrbitSpeed, 10.0f);
    EXPECT_FALSE(p.keepUpAlternative);
    EXPECT_FALSE(p.useKeepUpAlternative);
    EXPECT_EQ(p.faceHalfSize, 0.06f);
    EXPECT_EQ(p.edgeWidth, 0.035f);
    EXPECT_EQ(p.partGap, 0.0f);
    EXPECT_EQ(p.tabWidth, 0.025f);
    EXPECT_EQ(p.tabOffset, 0.035f);
    EXPECT_EQ(p.shadowMargin, 0.0625f);
    EXPECT_EQ(p.shadowDepth, 0.0175f);
    EXPECT_EQ(p.compassRingWidth, 0.2f);
    EXPECT_EQ(p.compassLetterDistance, 0.1f);
    EXPECT_EQ(p.compassRingScale, 1.03f);
    EXPECT_EQ(p.viewHalfAngle, 15.0f);
    EXPECT_EQ(p.viewDistance, 0.9f);
    EXPECT_EQ(p.compassScale, 1.5f);
    EXPECT_EQ(p.viewportMarginX, -0.05f);
    EXPECT_EQ(p.viewportMarginY, -0.05f);
    EXPECT_EQ(p.offsetX, 0);
    EXPECT_EQ(p.offsetY, 0);
    EXPECT_EQ(p.opacityEpsilon, 0.01f);
    EXPECT_EQ(p.homeSize, 0.14f);
    ExpectPair(p.homePosition, 0.77f, 0.125f);
    ExpectPair(p.homePositionCompass, 1.2f, 0.125f);
    // The locked positions lie 0.14 further along x than the unlocked ones, which is the value of
    // lockSize: 0.77 + 0.14 = 0.91, and with the compass 1.2 + 0.14 = 1.34. A change to one of
    // these numbers calls for a look at the others.
    ExpectPair(p.homePositionLocked, 0.91f, 0.125f);
    ExpectPair(p.homePositionCompassLocked, 1.34f, 0.125f);
    EXPECT_EQ(p.lockSize, 0.14f);
    EXPECT_EQ(p.arrowSize, 0.5f);
    EXPECT_EQ(p.menuSize, 0.12f);
    // The home position with x and y exchanged, both here and in the compass variant below.
    ExpectPair(p.menuPosition, 0.125f, 0.77f);
    ExpectPair(p.menuPositionCompass, 0.125f, 1.2f);
    ExpectPair(p.labelPosition, 0.45f, 0.86f);
    ExpectPair(p.labelPositionCompass, 0.675f, 1.4f);
    ExpectColour(p.faceColour, 0.89f, 0.89f, 0.89f);
    ExpectColour(p.hoverColour, 0.71f, 0.84f, 0.95f);
    ExpectColour(p.currentColour, 0.74f, 0.77f, 0.81f);
    ExpectColour(p.outlineColour, 0.44f, 0.44f, 0.44f);
    ExpectColour(p.hoverOutlineColour, 0.0f, 0.38f, 0.75f);
    ExpectColour(p.textColour, 0.14f, 0.17f, 0.21f);
    ExpectColour(p.compassColour, 0.88235f, 0.88235f, 0.88235f);
    ExpectColour(p.compassHoverColour, 0.50588f, 0.74902f, 0.99608f);
    EXPECT_EQ(p.shadowOpacity, 0.5f);
    EXPECT_EQ(p.compassOpacity, 1.0f);
    EXPECT_EQ(p.textOpacity, 0.75f);

    // The host's starting record differs in four values only.
    const DefaultFacetronParameters d;
    EXPECT_FALSE(d.dragSnap);
    EXPECT_TRUE(d.drawCompass);
    EXPECT_FALSE(d.zoomToFitScene);
    EXPECT_FALSE(d.separateFaceText);
    // This and the next line sample values that must stay as in FacetronParameters.
    EXPECT_EQ(d.transitionDuration, 0.5f);
    EXPECT_EQ(d.largeSize, 170);
}

TEST(CameraParameters, ValueTypeEdgeCases) {
    CameraParameters a, b;
    EXPECT_TRUE(IsSameCamera(&a, &b));
    b.autoOrthographic = true; // the projection flag is not compared
    EXPECT_TRUE(IsSameCamera(&a, &b));
    // Copying a back over b undoes the previous change, so the next check again sees a single
    // difference.
    b = a;
    b.orthoBlend = -1.0000001;
    EXPECT_FALSE(IsSameCamera(&a, &b));
    b = a;
    b.eye.x = 0.001;
    EXPECT_FALSE(IsSameCamera(&a, &b));
    // Overwrites the 0.001 instead of adding to it, so b now differs from a by 0.0003 alone.
    b.eye.x = 0.0003;
    EXPECT_TRUE(IsSameCamera(&a, &b));
}

} // namespace parameters_test
