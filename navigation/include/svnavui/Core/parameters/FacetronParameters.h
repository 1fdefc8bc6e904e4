#pragma once

#include <cstdint>

#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

// Settings, geometry, layout and colours of the orientation cube. Sizes and positions
// marked in the comments as "x size" are multiples of the cube's pixel size; lengths in
// cube units are in the cube's model space; colours are red, green, blue in 0..1.
class SVNAVUI_EXPORT FacetronParameters {
public:
    FacetronParameters() = default;
    FacetronParameters(const FacetronParameters&) = default;
    FacetronParameters& operator=(const FacetronParameters&) = default;
    virtual ~FacetronParameters();

    // Settings (the first twelve are stored by the host under "Orbitra/Facetron/").
    int32_t size = 0;           // 0 automatic, 1 tiny, 2 small, 3 medium, 4 large
    int32_t screenLocation = 0; // 0 top right, 1 bottom right, 2 top left, 3 bottom left
    float minOpacity = 0.5f;
    bool visible = true;
    bool drawUCSMenu = false;
    bool drawCompass = false;
    bool dragSnap = true;
    float compassAngle = 0.0f;
    float transitionDuration = 0.5f;
    bool zoomToFitScene = true;
    bool preserveSceneUp = true;
    bool orientToUCS = true;
    bool inactive = false;

    // Sizes and behaviour.
    int32_t largeSize = 170;
    int32_t mediumSize = 120;
    int32_t smallSize = 70;
    int32_t tinySize = 35;
    float autoSizeFraction = 0.17f;
    bool showButtons = true;
    bool showHome = true;
    bool separateFaceText = true;
    bool highlightHovered = true;
    bool highlightCurrent = true;
    bool pickParts = true;
    bool facesOnly = false;
    bool alwaysShowButtons = false;
    bool dragEnabled = true;
    int32_t dragThreshold = 4;
    float dragOrbitSpeed = 10.0f;
    bool keepUpAlternative = false;
    bool useKeepUpAlternative = false;

    // Geometry (cube units unless stated).
    float faceHalfSize = 0.06f;
    float edgeWidth = 0.035f;
    float partGap = 0.0f;
    float tabWidth = 0.025f;
    float tabOffset = 0.035f;
    float shadowMargin = 0.0625f;
    float shadowDepth = 0.0175f;
    float compassRingWidth = 0.2f;
    float compassLetterDistance = 0.1f;
    float compassRingScale = 1.03f;
    float viewHalfAngle = 15.0f; // degrees
    float viewDistance = 0.9f;
    float compassScale = 1.5f;
    float viewportMarginX = -0.05f;
    float viewportMarginY = -0.05f;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    float opacityEpsilon = 0.01f;

    // Button layout (x size; positions are button centres).
    float homeSize = 0.14f;
    float homePosition[2] = {0.77f, 0.125f};
    float homePositionCompass[2] = {1.2f, 0.125f};
    float homePositionLocked[2] = {0.91f, 0.125f};
    float homePositionCompassLocked[2] = {1.34f, 0.125f};
    float lockSize = 0.14f;
    float arrowSize = 0.5f;
    float menuSize = 0.12f;
    float menuPosition[2] = {0.125f, 0.77f};
    float menuPositionCompass[2] = {0.125f, 1.2f};
    float labelPosition[2] = {0.45f, 0.86f};
    float labelPositionCompass[2] = {0.675f, 1.4f};

    // Colours and opacities.
    float faceColour[3] = {0.89f, 0.89f, 0.89f};
    float hoverColour[3] = {0.71f, 0.84f, 0.95f};
    float currentColour[3] = {0.74f, 0.77f, 0.81f};
    float outlineColour[3] = {0.44f, 0.44f, 0.44f};
    float hoverOutlineColour[3] = {0.0f, 0.38f, 0.75f};
    float textColour[3] = {0.14f, 0.17f, 0.21f};
    float compassColour[3] = {0.88235f, 0.88235f, 0.88235f};
    float compassHoverColour[3] = {0.50588f, 0.74902f, 0.99608f};
    float shadowOpacity = 0.5f;
    float compassOpacity = 1.0f;
    float textOpacity = 0.75f;
};

// The host's starting record: the defaults with the drag snap and fit-scene switched off,
// the compass on and the face texts in one layer.
class SVNAVUI_EXPORT DefaultFacetronParameters : public FacetronParameters {
public:
    DefaultFacetronParameters();
    ~DefaultFacetronParameters() override;
};

} // namespace Orbitra
