#pragma once

// The host view's overlay renderer as the navigation manager's tests need it: no graphics
// device, a camera of its own, a world extent and counters of what the manager asked for.

#include <string>
#include <vector>

#include <QImage>
#include <QList>

#include "svcore/BBox.h"
#include "svnavui/Core/runtime/QtVeskRenderer.h"

namespace navtest {

class ViewRenderer : public Orbitra::QtVeskRenderer {
public:
    ViewRenderer() : Orbitra::QtVeskRenderer(nullptr) {}

    orv::BBox<3, float> extent{orv::Vec<3, float>(-1, -1, -1), orv::Vec<3, float>(1, 1, 1)};
    Orbitra::CameraParameters camera;
    int updates = 0;
    int applied = 0;
    std::vector<bool> suspensions;
    std::vector<std::wstring> tooltips; // plain tooltips: "x,y text" per show, "hide" per hide

    void worldExtent(orv::BBox<3, float>& box) override { box = extent; }
    void ApplyCamera(const Orbitra::CameraParameters& c) override {
        camera = c;
        ++applied;
    }
    void QueryCamera(Orbitra::CameraParameters& c) override { c = camera; }
    void postUpdate() override { ++updates; }
    void suspendAnimation(bool suspend) override { suspensions.push_back(suspend); }

    QList<QImage> AcquireImages(Orbitra::TextureID) override { return {}; }
    std::wstring LoadStringResource(int) override { return {}; }
    void ShowTooltip(int x, int y, const wchar_t* text) override {
        tooltips.push_back(std::to_wstring(x) + L"," + std::to_wstring(y) + L" " + text);
    }
    void HideTooltip() override { tooltips.push_back(L"hide"); }
    Orbitra::DynamicIcon2D* CreateSceneScreenshot(int, int,
                                                  const Orbitra::CameraParameters&) override {
        return nullptr;
    }
    bool QueryRaySceneIntersection(const Orbitra::Vector3&, const Orbitra::Vector3&,
                                   Orbitra::Vector3&) override {
        return false;
    }
    bool SetCursorPosition(int, int) override { return false; }
    bool OpenMenu(Orbitra::MenuID) override { return false; }
    bool OpenUCSMenu(int, int) override { return false; }

protected:
    bool SetCursorIcon(Orbitra::CursorID) override { return false; }
};

// Reports a successful start without a graphics device, so that the view manager starts its
// widgets (the storyboard strip among them) for tests of what does not draw.
class StartingViewRenderer : public ViewRenderer {
public:
    bool Create() override { return true; }
};

} // namespace navtest
