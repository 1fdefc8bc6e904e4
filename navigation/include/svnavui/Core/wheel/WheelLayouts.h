#pragma once

// The seven wheel layouts as data: the wheel builds its menus from these tables and the resource
// generator paints the colour maps, highlight and disabled pictures from the same tables, so hit
// testing agrees with the pictures by construction. No other header is needed here: the
// generator includes it without the library.

namespace Orbitra {
namespace WheelLayout {

// Region behaviours by class (Close is CloseRegionListener, and so on).
enum Behaviour {
    Null,
    Close,
    Menu,
    Rewind,
    Center,
    Orbit,
    Zoom,
    Forward,
    Look,
    Height,
    PivotPick,
    Roll,
    Pan,
    LookMove,
    Walk,
};

// A tooltip that depends on a wheel setting: the second id when the setting is on.
enum TooltipSwitch { Fixed, ZoomWindowWithShift, LookAtWithShift };

// Where a region lies on the wheel's pictures, in wheel units: the wheel spans -1..1 both ways,
// y up, angles in degrees anticlockwise from +x. A sector is the ring inner..outer between two
// angles (inner 0: a pie slice); a disc has centre (a, b) and radius c.
enum ShapeKind { Sector, Disc };
struct Shape {
    ShapeKind kind;
    double a, b, c, d; // sector: inner, outer, from, to; disc: x, y, radius, unused
};

struct Region {
    double red, green, blue;
    Behaviour behaviour;
    int highlight; // texture id
    int label;     // string ids; 107 none
    int tooltip;
    int tooltipWhenSet; // the tooltip when the tooltip switch's setting is on
    TooltipSwitch tooltipSwitch;
    int cursorText;
    int cursor;
    bool enabled;
    bool wrapsPointer;
    bool sticky;
    int id;
    Shape shape;
};

struct Layout {
    const char* name;
    int colorMap, words, disabled; // texture ids; words -1 for none
    int menuId;
    const Region* regions;
    int count;
};

// Region ids reported to the wheel's observers.
enum RegionId {
    IdNone = -1,
    IdCenter = 0,
    IdClose = 1,
    IdForward = 2,
    IdLook = 3,
    IdMenu = 4,
    IdOrbit = 5,
    IdPan = 6,
    IdRewind = 7,
    IdWalk = 8,
    IdUpDown = 9,
    IdZoom = 10,
};

constexpr int kNone = 107;
constexpr double kRim = 0.96; // the wheel's edge; outside it the pictures are clear

// Shapes shared by the layouts.
constexpr Shape kTop{Sector, 0.32, kRim, 45, 135};
constexpr Shape kLeft{Sector, 0.32, kRim, 135, 225};
constexpr Shape kBottom{Sector, 0.32, kRim, 225, 315};
constexpr Shape kRight{Sector, 0.32, kRim, -45, 45};
constexpr Shape kCloseDisc{Disc, 0.56, 0.56, 0.14, 0};
constexpr Shape kMenuDisc{Disc, 0.56, -0.56, 0.14, 0};

// Full navigation: an outer and an inner ring of four sectors each.
constexpr Shape kOuterTop{Sector, 0.58, kRim, 45, 135};
constexpr Shape kOuterLeft{Sector, 0.58, kRim, 135, 225};
constexpr Shape kOuterBottom{Sector, 0.58, kRim, 225, 315};
constexpr Shape kOuterRight{Sector, 0.58, kRim, -45, 45};
constexpr Shape kInnerTop{Sector, 0.2, 0.56, 45, 135};
constexpr Shape kInnerLeft{Sector, 0.2, 0.56, 135, 225};
constexpr Shape kInnerBottom{Sector, 0.2, 0.56, 225, 315};
constexpr Shape kInnerRight{Sector, 0.2, 0.56, -45, 45};
constexpr Shape kFullClose{Disc, 0.62, 0.62, 0.12, 0};
constexpr Shape kFullMenu{Disc, 0.62, -0.62, 0.12, 0};

// Mini wheels: an inert outer ring around pie slices.
constexpr Shape kMiniRing{Sector, 0.74, kRim, 0, 360};
constexpr Shape kPieTop{Sector, 0, 0.72, 45, 135};
constexpr Shape kPieLeft{Sector, 0, 0.72, 135, 225};
constexpr Shape kPieBottom{Sector, 0, 0.72, 225, 315};
constexpr Shape kPieRight{Sector, 0, 0.72, -45, 45};
constexpr Shape kMiniHub{Disc, 0, 0, 0.22, 0};
constexpr Shape kSlice(double from, double to) {
    return Shape{Sector, 0, 0.72, from, to};
}

// Wheel 0, View Object.
constexpr Region kViewObject[] = {
    {0, 1, 1, Close, 19, kNone, 22, 22, Fixed, kNone, 26, true, true, false, IdClose, kCloseDisc},
    {0, 0.5, 0, Menu, 20, kNone, 23, 23, Fixed, kNone, 26, true, true, false, IdMenu, kMenuDisc},
    {1, 1, 0, Rewind, 21, kNone, 26, 26, Fixed, kNone, 0, true, true, false, IdRewind, kLeft},
    {0, 0, 1, Center, 22, kNone, 21, 21, Fixed, 48, 26, true, false, false, IdCenter, kRight},
    {1, 0, 0, Orbit, 23, kNone, 24, 24, Fixed, 51, 1, true, true, false, IdOrbit, kBottom},
    {0, 1, 0, Zoom, 24, kNone, 27, 27, Fixed, 56, 2, true, true, false, IdZoom, kTop},
};

// Wheel 1, Tour Building.
constexpr Region kTourBuilding[] = {
    {0, 1, 1, Close, 28, kNone, 14, 14, Fixed, kNone, 26, true, true, false, IdClose, kCloseDisc},
    {0, 0.5, 0, Menu, 29, kNone, 17, 17, Fixed, kNone, 26, true, true, false, IdMenu, kMenuDisc},
    {0, 0, 1, Rewind, 30, kNone, 18, 18, Fixed, kNone, 0, true, true, false, IdRewind, kLeft},
    {0, 1, 0, Forward, 31, kNone, 15, 15, Fixed, kNone, 0, true, true, false, IdForward, kTop},
    {1, 0, 0, Look, 32, kNone, 16, 16, Fixed, 50, 4, true, true, false, IdLook, kBottom},
    {1, 1, 0, Height, 33, kNone, 19, 19, Fixed, kNone, 0, true, true, false, IdUpDown, kRight},
};

// Wheel 2, Full Navigation.
constexpr Region kFullNavigation[] = {
    {0, 1, 1, Close, 37, kNone, 1, 1, Fixed, kNone, 26, true, true, false, IdClose, kFullClose},
    {0.5, 0, 0.5, Menu, 38, kNone, 4, 4, Fixed, kNone, 26, true, true, false, IdMenu, kFullMenu},
    {1, 0, 0, Rewind, 39, kNone, 7, 7, Fixed, kNone, 0, true, true, false, IdRewind, kOuterLeft},
    {0, 0, 1, Orbit, 40, kNone, 5, 5, Fixed, 51, 1, true, true, false, IdOrbit, kOuterRight},
    {0, 0, 1, PivotPick, 40, kNone, 5, 5, Fixed, 51, 26, false, false, false, IdOrbit, kOuterRight},
    {0, 0, 1, Roll, 40, kNone, 5, 5, Fixed, kNone, 0, false, true, false, IdOrbit, kOuterRight},
    {1, 1, 0, Zoom, 41, kNone, 11, 11, Fixed, 56, 2, false, true, false, IdZoom, kOuterTop},
    {1, 1, 0, Zoom, 41, kNone, 11, 12, ZoomWindowWithShift, 56, 2, true, true, false, IdZoom,
     kOuterTop},
    {0, 1, 0, Pan, 42, kNone, 6, 6, Fixed, 52, 3, true, true, false, IdPan, kOuterBottom},
    {0, 0, 0.5, LookMove, 43, kNone, 3, 13, LookAtWithShift, 50, 4, true, true, false, IdLook,
     kInnerBottom},
    {0.5, 0, 0, Walk, 44, kNone, 9, 9, Fixed, kNone, 6, true, true, false, IdWalk, kInnerLeft},
    {0.5, 0, 0, Height, 44, kNone, 9, 9, Fixed, kNone, 0, false, true, false, IdWalk, kInnerLeft},
    {0, 0.5, 0, Height, 45, kNone, 8, 8, Fixed, kNone, 0, true, true, false, IdUpDown, kInnerRight},
    {0.5, 0.5, 0.5, Center, 46, kNone, 0, 0, Fixed, 48, 26, true, false, false, IdCenter,
     kInnerTop},
};

// Wheel 3, 2D.
constexpr Region k2D[] = {
    {0, 1, 1, Close, 75, kNone, 1, 1, Fixed, kNone, 26, true, true, false, IdClose, kCloseDisc},
    {0, 0.5, 0, Menu, 76, kNone, 4, 4, Fixed, kNone, 26, true, true, false, IdMenu, kMenuDisc},
    {0, 0, 1, Rewind, 73, kNone, 7, 7, Fixed, kNone, 0, true, true, false, IdRewind, kLeft},
    {1, 0, 0, Zoom, 74, kNone, kNone, kNone, Fixed, 56, 2, true, true, false, IdZoom, kTop},
    {0, 1, 0, Pan, 72, kNone, kNone, kNone, Fixed, 52, 3, true, true, false, IdPan, kBottom},
};

// Wheel 4, Mini View Object.
constexpr Region kMiniViewObject[] = {
    {1, 0, 1, Null, 48, kNone, kNone, kNone, Fixed, kNone, 26, false, true, true, IdNone,
     kMiniRing},
    {1, 0, 0, Rewind, 49, 65, 26, 26, Fixed, kNone, 0, true, true, false, IdRewind, kPieLeft},
    {0, 0, 1, Orbit, 50, 63, 24, 24, Fixed, 51, 1, true, true, false, IdOrbit, kPieRight},
    {0, 0, 1, PivotPick, 50, 63, 24, 24, Fixed, 51, 26, false, false, false, IdOrbit, kPieRight},
    {0, 0, 1, Roll, 50, 63, 24, 24, Fixed, kNone, 0, false, true, false, IdOrbit, kPieRight},
    {1, 1, 0, Zoom, 51, 67, 27, 27, Fixed, 56, 2, false, true, false, IdZoom, kPieTop},
    {1, 1, 0, Zoom, 51, 67, 27, 12, ZoomWindowWithShift, 56, 2, true, true, false, IdZoom, kPieTop},
    {0, 1, 0, Pan, 52, 64, 25, 25, Fixed, 52, 3, true, true, false, IdPan, kPieBottom},
};

// Wheel 5, Mini Tour Building.
constexpr Region kMiniTourBuilding[] = {
    {0.5, 0, 0.5, Null, 48, kNone, kNone, kNone, Fixed, kNone, 26, false, true, true, IdNone,
     kMiniRing},
    {0.5, 0, 0, Walk, 55, 66, 20, 20, Fixed, kNone, 6, true, true, false, IdWalk, kPieTop},
    {0.5, 0, 0, Height, 55, 66, 20, 20, Fixed, kNone, 0, false, true, false, IdWalk, kPieTop},
    {0, 0, 0.5, LookMove, 57, 62, 16, 13, LookAtWithShift, 50, 4, true, true, false, IdLook,
     kPieLeft},
    {0, 0.5, 0, Height, 56, 61, 19, 19, Fixed, kNone, 0, true, true, false, IdUpDown, kPieBottom},
    {1, 0, 0, Rewind, 58, 65, 18, 18, Fixed, kNone, 0, true, true, false, IdRewind, kPieRight},
};

// Wheel 6, Mini Full Navigation. The disabled first Zoom region carries id 5, as its table has it.
constexpr Region kMiniFullNavigation[] = {
    {0.5, 0, 0.5, Null, 48, kNone, kNone, kNone, Fixed, kNone, 26, false, true, true, IdNone,
     kMiniRing},
    {1, 0, 0, Rewind, 61, 65, 7, 7, Fixed, kNone, 0, true, true, false, IdRewind,
     kSlice(112.5, 157.5)},
    {0, 0, 1, Orbit, 62, 63, 5, 5, Fixed, 51, 1, true, true, false, IdOrbit, kSlice(-22.5, 67.5)},
    {0, 0, 1, PivotPick, 62, 63, 5, 5, Fixed, 51, 26, false, false, false, IdOrbit,
     kSlice(-22.5, 67.5)},
    {0, 0, 1, Roll, 62, 63, 5, 5, Fixed, kNone, 0, false, true, false, IdOrbit,
     kSlice(-22.5, 67.5)},
    {1, 1, 0, Zoom, 63, 67, 11, 11, Fixed, 56, 2, false, true, false, IdOrbit, kSlice(67.5, 112.5)},
    {1, 1, 0, Zoom, 63, 67, 11, 12, ZoomWindowWithShift, 56, 2, true, true, false, IdZoom,
     kSlice(67.5, 112.5)},
    {0, 1, 0, Pan, 64, 64, 6, 6, Fixed, 52, 3, true, true, false, IdPan, kSlice(157.5, 202.5)},
    {0.5, 0, 0, Walk, 66, 66, 9, 9, Fixed, kNone, 6, true, true, false, IdWalk,
     kSlice(202.5, 247.5)},
    {0.5, 0, 0, Height, 66, 66, 9, 9, Fixed, kNone, 0, false, true, false, IdWalk,
     kSlice(202.5, 247.5)},
    {0, 0, 0.5, LookMove, 67, 62, 3, 13, LookAtWithShift, 50, 4, true, true, false, IdLook,
     kSlice(247.5, 292.5)},
    {0, 0.5, 0, Height, 68, 61, 8, 8, Fixed, kNone, 0, true, true, false, IdUpDown,
     kSlice(292.5, 337.5)},
    {0.5, 0.5, 0, Center, 65, 59, 0, 0, Fixed, 48, 26, true, false, false, IdCenter, kMiniHub},
};

template <typename T, int N> constexpr int CountOf(const T (&)[N]) {
    return N;
}

constexpr Layout kLayouts[7] = {
    {"View Object", 17, 16, 18, 1, kViewObject, CountOf(kViewObject)},
    {"Tour Building", 26, 25, 27, 0, kTourBuilding, CountOf(kTourBuilding)},
    {"Full Navigation", 35, 34, 36, 2, kFullNavigation, CountOf(kFullNavigation)},
    {"2D", 70, 69, 71, 3, k2D, CountOf(k2D)},
    {"Mini View Object", 47, -1, 48, 2, kMiniViewObject, CountOf(kMiniViewObject)},
    {"Mini Tour Building", 53, -1, 54, 2, kMiniTourBuilding, CountOf(kMiniTourBuilding)},
    {"Mini Full Navigation", 59, -1, 60, 2, kMiniFullNavigation, CountOf(kMiniFullNavigation)},
};

// The wheel whose pictures a texture id belongs to (colour map, words, disabled or a
// highlight), or -1.
constexpr int WheelOfTexture(int texture) {
    for (int w = 0; w < 7; ++w) {
        const Layout& l = kLayouts[w];
        if (texture == l.colorMap || texture == l.words || texture == l.disabled)
            return w;
        for (int r = 0; r < l.count; ++r)
            if (l.regions[r].highlight == texture && l.regions[r].behaviour != Null)
                return w;
    }
    return -1;
}

// The welcome panel: eleven colour keys and where they lie on its two colour maps (texture 83
// for users familiar with 3D, 88 for users new to 3D), in the same wheel units over its
// 512 x 512 picture. Shapes are painted in order, later over earlier.
struct WelcomeKey {
    double red, green, blue;
};
constexpr WelcomeKey kWelcomeKeys[11] = {{1, 0, 0},   {0, 0, 0.5},   {0, 1, 1},    {0.5, 0, 0},
                                         {0, 0.5, 0}, {1, 1, 0},     {0, 1, 0},    {1, 0, 1},
                                         {0, 0, 1},   {0.5, 0.5, 0}, {0.5, 0, 0.5}};
struct WelcomePart {
    int key; // index into kWelcomeKeys
    Shape shape;
};
constexpr int kFamiliarWelcomeMap = 83, kNewWelcomeMap = 88;
constexpr WelcomePart kFamiliarWelcome[] = {
    {1, {Disc, 0, 0, 0.95, 0}},        // the unfolded panel
    {2, {Disc, 0, 0.78, 0.1, 0}},      // its title
    {3, {Disc, 0.45, 0.78, 0.1, 0}},   // switch to "familiar with 3D"
    {4, {Disc, 0.72, 0.55, 0.1, 0}},   // switch to "new to 3D"
    {5, {Disc, -0.45, 0.2, 0.22, 0}},  // view object
    {6, {Disc, 0.1, 0.2, 0.22, 0}},    // tour building
    {7, {Disc, 0.62, 0.05, 0.22, 0}},  // full navigation
    {8, {Disc, 0.1, -0.45, 0.25, 0}},  // large wheel
    {0, {Disc, -0.75, -0.75, 0.2, 0}}, // the folded wheel
};
constexpr WelcomePart kNewWelcome[] = {
    {1, {Disc, 0, 0, 0.95, 0}},        {2, {Disc, 0, 0.78, 0.1, 0}},
    {3, {Disc, 0.45, 0.78, 0.1, 0}},   {4, {Disc, 0.72, 0.55, 0.1, 0}},
    {9, {Disc, -0.35, 0.1, 0.25, 0}}, // view object
    {10, {Disc, 0.35, 0.1, 0.25, 0}}, // tour building
    {0, {Disc, -0.75, -0.75, 0.2, 0}},
};

} // namespace WheelLayout
} // namespace Orbitra
