/*
 * Runs a menu that follows the pointer and finds the region under it by reading a flat colour from
 * a bitmap. Render calls Update, which moves the menu, looks up the hovered region and times its
 * tooltip, and then Draw, which paints that region's icons and lets its listener draw. Input goes
 * to the listener of currentRegion, a copy of one record in regions or of defaultRegion, whose
 * pointers are shared with the original. A colour map must be loaded before regions are added.
 * Textures and string icons are held between SetResourcesLoaded(true) and its release, and
 * listeners change the shown and busy states from their own handlers.
 */
#include "svnavui/Core/wheel/TrackMenu.h"

#include <cmath>

#include "svnavui/Core/math/Box2.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/runtime/Icons.h"
#include "svnavui/Core/runtime/Renderer.h"
#include "svnavui/Core/wheel/RegionListener.h"

namespace Orbitra {

namespace {

// Colour keys are flat colours; this is the distance under which two keys are one.
constexpr double kColorTolerance = 0.14;
// A tooltip shows from this many seconds of hovering a region until kTooltipHide.
constexpr double kTooltipShow = 2.0;
constexpr double kTooltipHide = 6.0;

// Strict comparison of the straight distance in colour space. Against the key (1, 0, 0), the
// colour (0.9, 0.05, 0) is about 0.112 away and matches, while (0.9, 0.1, 0) is about 0.141 away
// and does not.
bool Matches(const double key[3], const Vector3& c) {
    const double dr = key[0] - c.x, dg = key[1] - c.y, db = key[2] - c.z;
    return std::sqrt(dr * dr + dg * dg + db * db) < kColorTolerance;
}

Vector3 KeyOf(const MenuRegion& region) {
    return Vector3(region.color[0], region.color[1], region.color[2]);
}

bool InTooltipWindow(double seconds) {
    return seconds >= kTooltipShow && seconds <= kTooltipHide;
}

// The hidden menu keeps its offset to a pointer that the host wraps at the view edges.
int Wrap(int v, int n) {
    // With n = 800, 850 gives 50 and -30 gives 770, while 0 gives 800, the opposite edge. n must
    // not be zero; UpdatePosition leaves early for an empty view.
    return v > 0 ? v % n : v % n + n;
}

// Icons are optional in a region and string icons are null until loaded, so the two helpers here
// accept null.
void SizeIcon(Icon2D* icon, double w, double h) {
    if (icon)
        icon->SetSize(w, h);
}

void PlaceIcon(Icon2D* icon, const Vector2& at) {
    if (icon)
        icon->SetPosition(at);
}

// A region record owns its listener, highlight and words icons. The label, tooltip and cursor text
// icons come from the renderer by reference and are only forgotten. Call this on the records in
// regions and on defaultRegion, never on the currentRegion copy, which shares the pointers.
void FreeOwned(MenuRegion& region) {
    delete region.listener;
    delete region.highlightIcon;
    delete region.wordsIcon;
    region.listener = nullptr;
    region.highlightIcon = nullptr;
    region.wordsIcon = nullptr;
    region.labelIcon = region.tooltipIcon = region.cursorTextIcon = nullptr;
}

} // namespace

TrackMenu::TrackMenu() = default;

TrackMenu::~TrackMenu() {
    // A menu dropped without Destroy still frees what it owns; the renderer may be gone by now,
    // so no resource is given back to it.
    for (MenuRegion& region : regions)
        FreeOwned(region);
    FreeOwned(defaultRegion);
    // These two are the owners; colorMap only points to one of them and must not be deleted as
    // well.
    delete primaryColorMap;
    delete alternateColorMap;
}

bool TrackMenu::Create() {
    return true;
}

bool TrackMenu::Destroy() {
    // Has to come first: SetResourcesLoaded keeps everything loaded while the menu is shown.
    if (shown) {
        shown = false;
        RequestUpdate();
    }
    // Runs before the records are freed, because giving resources back calls the listeners and
    // reads the texture ids from the icons.
    SetResourcesLoaded(false);
    for (MenuRegion& region : regions)
        FreeOwned(region);
    regions.clear();
    FreeOwned(defaultRegion);
    // The hovered copy pointed into the records just freed.
    currentRegion = MenuRegion();
    return true;
}

void TrackMenu::RequestUpdate() {
    if (cameraOperations)
        cameraOperations->RequestApplicationUpdate();
}

void TrackMenu::Render() {
    if (!tooltipStopwatch.IsRunning())
        tooltipStopwatch.Start();
    if (cameraOperations && renderer) {
        Update();
        Draw();
    }
}

void TrackMenu::MouseMove(int x, int y) {
    // A locked menu ignores the whole move: neither the stored pointer nor the listener learns of
    // it.
    if (locked)
        return;
    pointerX = x;
    pointerY = y;
    if (currentRegion.listener)
        currentRegion.listener->MouseMove(x, y);
    Update();
}

void TrackMenu::ButtonDown(int x, int y) {
    int cx = 0, cy = 0;
    if (currentRegion.highlightIcon) {
        cx = static_cast<int>(currentRegion.highlightIcon->Position().x);
        cy = static_cast<int>(currentRegion.highlightIcon->Position().y);
    }
    // Distance from pointer to menu, taken before the new point is stored. UpdatePosition adds it
    // while the menu is hidden: with the icon at (400, 300) and the pointer at (410, 290) it is
    // (-10, 10), so a pointer dragged to (500, 290) puts the hidden menu at (490, 300).
    dragOffsetX = cx - pointerX;
    dragOffsetY = cy - pointerY;
    pointerX = x;
    pointerY = y;
    pressed = true;
    if (currentRegion.listener)
        currentRegion.listener->ButtonDown(x, y);
}

void TrackMenu::ButtonUp(int x, int y) {
    pointerX = x;
    pointerY = y;
    // Cleared before the listener runs, since listeners show the menu in their ButtonUp and
    // SetShown refuses that while pressed is set.
    pressed = false;
    if (currentRegion.listener)
        currentRegion.listener->ButtonUp(x, y);
}

bool TrackMenu::KeyDown(int key) {
    // Key 0 is Shift and key 1 is Ctrl. The flag changes before the listener is told, and the
    // result says whether the highlighted region changed.
    if (key == 0)
        shiftDown = true;
    else if (key == 1)
        ctrlDown = true;
    if (currentRegion.listener)
        currentRegion.listener->KeyDown(key);
    return UpdateHover();
}

bool TrackMenu::KeyUp(int key) {
    if (key == 0)
        shiftDown = false;
    else if (key == 1)
        ctrlDown = false;
    if (currentRegion.listener)
        currentRegion.listener->KeyUp(key);
    return UpdateHover();
}

void TrackMenu::Resize(int w, int h) {
    viewWidth = w;
    viewHeight = h;
    if (shown)
        RequestUpdate();
}

// Gives each icon the position of the active colour map, so that picture and colour lookup stay
// aligned. The icons of currentRegion move too, being the same objects.
void TrackMenu::PlaceIcons() {
    if (!colorMap)
        return;
    const Vector2 at = colorMap->Position();
    for (MenuRegion& region : regions) {
        PlaceIcon(region.highlightIcon, at);
        PlaceIcon(region.wordsIcon, at);
        PlaceIcon(region.labelIcon, at);
    }
    PlaceIcon(defaultRegion.highlightIcon, at);
    PlaceIcon(defaultRegion.wordsIcon, at);
    PlaceIcon(defaultRegion.labelIcon, at);
}

void TrackMenu::MoveTo(int x, int y) {
    const Vector2 at(x, y);
    // The map moves first because PlaceIcons reads its position from there.
    PlaceIcon(colorMap, at);
    PlaceIcon(alternateColorMap, at);
    PlaceIcons();
    if (shown)
        RequestUpdate();
}

bool TrackMenu::ShowContextMenu() {
    if (!renderer || !interactive)
        return false;
    // Set for the length of the OpenMenu call, so that a Draw running in the meantime leaves the
    // cursor alone.
    showingContextMenu = true;
    renderer->OpenMenu(menuId);
    showingContextMenu = false;
    return true;
}

bool TrackMenu::AddRegion(MenuRegion region) {
    // On failure nothing is stored and the caller still owns the listener and icons; after success
    // the menu frees them.
    if (!colorMap)
        return false;
    const double w = colorMap->Width(), h = colorMap->Height();
    regions.push_back(region);
    if (region.highlightIcon) {
        region.highlightIcon->SetSize(w, h);
        // Gives the menu a current region with a highlight before the first hover lookup.
        currentRegion = region;
    }
    SizeIcon(region.wordsIcon, w, h);
    SizeIcon(region.labelIcon, w, h);
    if (shown)
        RequestUpdate();
    return true;
}

bool TrackMenu::SetDefaultRegion(MenuRegion region) {
    if (!colorMap)
        return false;
    const double w = colorMap->Width(), h = colorMap->Height();
    SizeIcon(region.highlightIcon, w, h);
    SizeIcon(region.wordsIcon, w, h);
    SizeIcon(region.labelIcon, w, h);
    defaultRegion = region;
    if (shown)
        RequestUpdate();
    return true;
}

bool TrackMenu::LoadMap(TextureID texture, PixelIcon2D*& map) {
    if (!renderer)
        return false;
    // Noted before the delete, while the comparison still means something. If the new map cannot
    // be made, colorMap ends up null and not pointing to the freed one.
    const bool wasActive = map != nullptr && colorMap == map;
    delete map;
    map = renderer->CreateImageData(texture);
    if (wasActive)
        colorMap = nullptr;
    if (!map)
        return false;
    // The menu takes the bitmap's size unless SetSize has fixed one.
    if (!sizeFixed) {
        width = map->PixelWidth();
        height = map->PixelHeight();
    }
    map->SetSize(width, height);
    if (wasActive)
        colorMap = map;
    if (shown)
        RequestUpdate();
    return true;
}

bool TrackMenu::LoadColorMap(TextureID texture) {
    if (!LoadMap(texture, primaryColorMap))
        return false;
    colorMap = primaryColorMap;
    return true;
}

// Loads the map without making it the active one; UseAlternateColorMap does the switch.
bool TrackMenu::LoadAlternateColorMap(TextureID texture) {
    return LoadMap(texture, alternateColorMap);
}

void TrackMenu::UseAlternateColorMap(bool alternate) {
    colorMap = alternate ? alternateColorMap : primaryColorMap;
}

bool TrackMenu::SetMenuID(MenuID id) {
    menuId = id;
    return true;
}

// The pointer leads into a vector, so it is good only until the next AddRegion or Destroy.
MenuRegion* TrackMenu::GetRegion(int index) {
    if (index < 0 || index >= static_cast<int>(regions.size()))
        return nullptr;
    return &regions[static_cast<size_t>(index)];
}

void TrackMenu::SetSize(int w, int h) {
    width = w;
    height = h;
    // From now on LoadMap scales new maps to this size instead of taking theirs.
    sizeFixed = true;
    SizeIcon(colorMap, w, h);
    SizeIcon(defaultRegion.highlightIcon, w, h);
    SizeIcon(defaultRegion.wordsIcon, w, h);
    SizeIcon(defaultRegion.labelIcon, w, h);
    for (MenuRegion& region : regions) {
        SizeIcon(region.highlightIcon, w, h);
        SizeIcon(region.wordsIcon, w, h);
        // Captions are painted for twice the wheel's size.
        SizeIcon(region.labelIcon, 2.0 * w, 2.0 * h);
    }
    if (shown)
        RequestUpdate();
}

void TrackMenu::SetOpacity(float value) {
    opacity = value;
    if (defaultRegion.highlightIcon)
        defaultRegion.highlightIcon->SetOpacity(value);
    // The default region's words and label get half the opacity, at most 0.7: a value of 0.6 gives
    // 0.3, and 2.0 gives 0.7. The other regions' words follow the value itself up to 1.
    const double faint = std::min(value * 0.5, 0.7);
    if (defaultRegion.wordsIcon)
        defaultRegion.wordsIcon->SetOpacity(faint);
    if (defaultRegion.labelIcon)
        defaultRegion.labelIcon->SetOpacity(faint);
    const double words = std::min(static_cast<double>(value), 1.0);
    for (MenuRegion& region : regions) {
        if (region.highlightIcon)
            region.highlightIcon->SetOpacity(value);
        if (region.wordsIcon)
            region.wordsIcon->SetOpacity(words);
        if (region.labelIcon)
            region.labelIcon->SetOpacity(words);
    }
    if (shown)
        RequestUpdate();
}

// The switches come as pointers and are kept as given, so the bools behind them must outlive their
// use by the menu.
void TrackMenu::SetDisplaySwitches(const bool* toolTips, const bool* hudMessages,
                                   const bool* cursorText) {
    showToolTips = toolTips;
    showHUDMessages = hudMessages;
    showToolCursorText = cursorText;
}

bool TrackMenu::UpdateHover() {
    // A busy listener keeps its region this way until it clears the flag.
    if (!colorMap || locked || busy)
        return false;
    const MenuRegion prev = currentRegion;
    const Vector2 at(pointerX, pointerY);
    Vector3 c;
    if (!colorMap->GetColorAt(at, c)) {
        if (!pressed) {
            if (showsOverlayImage)
                currentRegion = defaultRegion;
            return false;
        }
        // A held button keeps its region when the pointer leaves the map: the lookup goes on with
        // the previous region's own colour.
        c = KeyOf(prev);
    }
    // The first region decides this for the whole menu. If one of eight points 3 pixels around the
    // pointer still has the previous colour, that region stays, so a pointer 2 pixels past a
    // straight border does not switch yet.
    if (!regions.empty() && regions.front().sticky) {
        static const int kProbes[8][2] = {{3, 3},  {3, 0},  {3, -3}, {0, 3},
                                          {0, -3}, {-3, 3}, {-3, 0}, {-3, -3}};
        for (const auto& d : kProbes) {
            Vector3 probe;
            if (colorMap->GetColorAt(Vector2(pointerX + d[0], pointerY + d[1]), probe) &&
                Matches(prev.color, probe))
                c = KeyOf(prev);
        }
    }
    if (!interactive) {
        currentRegion = defaultRegion;
    } else {
        // There is no break, so the last matching region wins, and the default region, tested
        // after the loop, wins over all of them. If nothing matches, currentRegion stays.
        for (const MenuRegion& region : regions)
            if (region.enabled && Matches(region.color, c))
                currentRegion = region;
        if (Matches(defaultRegion.color, c))
            currentRegion = defaultRegion;
    }
    // With the button held, the press is handed over: the old listener gets a release unless it is
    // capturing, and the new one a press and a move at the same point. Regions that share a
    // listener change without this.
    if (prev.listener != currentRegion.listener) {
        if (prev.listener && prev.listener->pressed) {
            if (!prev.listener->IsCapturing())
                prev.listener->ButtonUp(pointerX, pointerY);
            if (currentRegion.listener) {
                currentRegion.listener->ButtonDown(pointerX, pointerY);
                currentRegion.listener->MouseMove(pointerX, pointerY);
            }
        }
        // Total leaves out the stretch that is still running, so that is added by hand. At 3.5
        // seconds a tooltip was due, and the new region's clock starts at 2.0; at 1 second it
        // starts at 0 and the full wait applies.
        double elapsed = tooltipStopwatch.Total();
        if (tooltipStopwatch.IsRunning())
            elapsed += Stopwatch::CurrentTime() - tooltipStopwatch.StartTime();
        tooltipStopwatch.Reset();
        // A tooltip was on screen: the next region's shows at once.
        if (currentRegion.tooltipIcon)
            tooltipStopwatch.Reset(InTooltipWindow(elapsed) ? kTooltipShow : 0.0);
    }
    return prev.highlightIcon != currentRegion.highlightIcon;
}

Vector2 TrackMenu::FindEdgePoint(const Vector2& centre, const Vector2& target) const {
    Vector3 c;
    if (!colorMap || colorMap->GetColorAt(target, c))
        return target;
    // Bisection: a stays on the map and b off it, provided the centre is on the map. After 25
    // halvings a distance of 1000 pixels is down to about 0.00003.
    Vector2 a = centre, b = target, m = centre;
    for (int i = 0; i < 25; ++i) {
        m = (a + b) * 0.5;
        if (colorMap->GetColorAt(m, c))
            a = m;
        else
            b = m;
    }
    if (colorMap->GetColorAt(m, c))
        return m;
    // The last midpoint fell just outside, so it is moved half a pixel towards the centre on both
    // axes.
    return Vector2(m.x < centre.x ? m.x + 0.5 : m.x - 0.5, m.y < centre.y ? m.y + 0.5 : m.y - 0.5);
}

bool TrackMenu::UpdatePosition() {
    if (!colorMap || locked || viewWidth == 0 || viewHeight == 0)
        return false;
    const Vector2 old = colorMap->Position();
    if (fixedPosition) {
        // stays where it was put
    } else if (!shown) {
        // While hidden, the menu keeps the offset stored at the press, so it reappears in the same
        // place relative to the pointer.
        colorMap->SetPosition(Vector2(Wrap(pointerX, viewWidth) + dragOffsetX,
                                      Wrap(pointerY, viewHeight) + dragOffsetY));
        tooltipStopwatch.Reset();
    } else {
        const Vector2 pointer(pointerX, pointerY);
        // A pointer on the map is its own edge point and the menu stays put. Outside, the menu is
        // pulled along until its border meets the pointer: for a round map of radius 100 centred
        // at x = 400, a pointer at 520 on the same height has its edge at about 500, so the menu
        // moves by 20.
        const Vector2 edge = FindEdgePoint(old, pointer);
        colorMap->Move(pointer - edge);
        if (pointer.x != edge.x || pointer.y != edge.y)
            tooltipStopwatch.Reset();
    }
    // The inactive alternate map follows along, so a switch of maps does not make the menu jump.
    if (alternateColorMap && alternateColorMap != colorMap)
        alternateColorMap->SetPosition(colorMap->Position());
    PlaceIcons();
    const Vector2 now = colorMap->Position();
    return now.x != old.x || now.y != old.y;
}

bool TrackMenu::UpdateTooltipVisibility() {
    DynamicIcon2D* tip = currentRegion.tooltipIcon;
    if (!tip)
        return false;
    // Stopping adds the running stretch to the total; starting again right after the reading lets
    // the hover time go on.
    if (tooltipStopwatch.IsRunning())
        tooltipStopwatch.Stop();
    const double elapsed = tooltipStopwatch.Total();
    tooltipStopwatch.Start();
    const bool wasVisible = tip->visible;
    tip->visible = InTooltipWindow(elapsed);
    return wasVisible != tip->visible;
}

void TrackMenu::Update() {
    // The order matters: the hover lookup reads the map at its new position, and the tooltip test
    // needs the region just found. Each result is stored first so that no step is skipped.
    const bool moved = UpdatePosition();
    const bool hovered = UpdateHover();
    const bool tooltip = UpdateTooltipVisibility();
    if ((moved || hovered || tooltip) && shown)
        RequestUpdate();
}

void TrackMenu::Draw() {
    if (!renderer || viewWidth == 0 || viewHeight == 0)
        return;
    const double w = viewWidth, h = viewHeight;
    const Box2 view(Vector2(w / 2, h / 2), Vector2(w / 2, h / 2));
    CameraParameters camera;
    if (cameraOperations)
        camera = cameraOperations->GetCurrentCamera();
    if (renderer->BeginRender(view, camera, Renderer::RenderModeScreen)) {
        if (shown) {
            if (showsOverlayImage) {
                if (overlayImage)
                    renderer->Render(overlayImage);
            } else {
                if (currentRegion.highlightIcon)
                    renderer->Render(currentRegion.highlightIcon);
                if (currentRegion.wordsIcon)
                    renderer->Render(currentRegion.wordsIcon);
                if (currentRegion.labelIcon)
                    renderer->Render(currentRegion.labelIcon);
            }
            DynamicIcon2D* tip = currentRegion.tooltipIcon;
            if (tip && tip->visible && ShowsToolTips()) {
                Vector2 at;
                // Icons are placed by their centres, hence the half heights below: a wheel 128
                // high and a tooltip 20 high give 10 + 64 + 16 = 90 above the wheel's centre.
                double highlightHeight = 0.0;
                if (currentRegion.highlightIcon) {
                    at = currentRegion.highlightIcon->Position();
                    highlightHeight = currentRegion.highlightIcon->Height();
                    tip->SetOpacity(currentRegion.highlightIcon->Opacity());
                }
                // Centred 16 pixels above the wheel's top edge.
                at.y += std::floor(tip->Height() * 0.5) + std::floor(highlightHeight * 0.5) + 16.0;
                tip->SetPosition(at);
                renderer->Render(tip);
            }
        } else if (currentRegion.cursorTextIcon && ShowsToolCursorText()) {
            int x = pointerX, y = pointerY;
            // Brings the text back into view for a pointer beyond the edges: in a view 800 wide,
            // -30 becomes 770 and 850 becomes 50, while 0 to 800 stay as they are.
            if (defaultRegion.wrapsPointer) {
                const int vw = viewWidth, vh = viewHeight;
                x = x < 0 ? vw + x % vw : x > vw ? x % vw : x;
                y = y < 0 ? vh + y % vh : y > vh ? y % vh : y;
            }
            currentRegion.cursorTextIcon->SetPosition(Vector2(x, y - 64));
            renderer->Render(currentRegion.cursorTextIcon);
        }
        renderer->EndRender();
    }
    // While hidden, the cursor is that of the current region, which a listener may have changed at
    // the press.
    if (interactive && !showingContextMenu)
        renderer->SetCursor(shown ? shownCursor : currentRegion.cursor);
    // Runs whether or not the menu is shown, because the listeners' Render also brings the menu
    // back and clears busy when a tool has ended.
    if (currentRegion.listener)
        currentRegion.listener->Render();
}

void TrackMenu::SetShown(bool s) {
    // Showing is refused while the button is down, so a tool cannot bring the menu back in the
    // middle of a drag.
    if (s == shown || (s && pressed))
        return;
    shown = s;
    // Resources are taken at the first showing; hiding does not give them back.
    if (s && !resourcesLoaded)
        SetResourcesLoaded(true);
    RequestUpdate();
    if (shown && renderer && interactive)
        renderer->SetCursor(shownCursor);
}

void TrackMenu::LoadRegion(MenuRegion& region, bool load, bool withStrings) {
    // The listener is told even without a renderer, and before the region's own textures are
    // handled.
    if (region.listener)
        region.listener->SetActive(load);
    if (!renderer)
        return;
    if (region.highlightIcon)
        renderer->SetTextureReference(region.highlightIcon->TextureId(), load);
    if (region.wordsIcon)
        renderer->SetTextureReference(region.wordsIcon->TextureId(), load);
    if (!withStrings)
        return;
    // The pointers are overwritten in both directions, so after unloading a record holds what the
    // renderer returned and not the earlier icon.
    region.labelIcon = renderer->SetStringIconReference(region.labelStringId, load);
    region.tooltipIcon = renderer->SetStringIconReference(region.tooltipStringId, load);
    region.cursorTextIcon = renderer->SetStringIconReference(region.cursorTextStringId, load);
}

void TrackMenu::SetResourcesLoaded(bool loaded) {
    const bool state = loaded || shown; // a shown menu stays loaded
    // Keeps references balanced: a second load takes none, and an unload without a load gives none
    // back.
    if (state == resourcesLoaded)
        return;
    resourcesLoaded = state;
    for (MenuRegion& region : regions)
        LoadRegion(region, state, true);
    // The default region's string icons are handled below, so they are left out here to avoid
    // counting them twice.
    LoadRegion(defaultRegion, state, false);
    if (renderer && showsOverlayImage && overlayImage)
        renderer->SetTextureReference(overlayImage->TextureId(), state);
    if (renderer) {
        defaultRegion.labelIcon =
            renderer->SetStringIconReference(defaultRegion.labelStringId, state);
        defaultRegion.tooltipIcon =
            renderer->SetStringIconReference(defaultRegion.tooltipStringId, state);
        defaultRegion.cursorTextIcon =
            renderer->SetStringIconReference(defaultRegion.cursorTextStringId, state);
    }
    if (!state) {
        // The hovered copy still has the icon pointers from before the unload. Cleared, it draws
        // nothing until a hover lookup copies a record again.
        currentRegion.highlightIcon = nullptr;
        currentRegion.wordsIcon = nullptr;
        currentRegion.labelIcon = nullptr;
        currentRegion.tooltipIcon = nullptr;
        currentRegion.cursorTextIcon = nullptr;
    }
}

void TrackMenu::SetInteractive(bool on) {
    if (on == interactive)
        return;
    interactive = on;
    // Looks up the region at once, so that switching off falls back to the default region without
    // waiting for the pointer to move.
    if (UpdateHover() && shown)
        RequestUpdate();
}

} // namespace Orbitra
