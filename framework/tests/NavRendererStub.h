// The navigation's renderer as the view tests give it: a camera of its own and no pictures.
#pragma once

#include <string>

#include <QImage>
#include <QList>

#include "svcore/BBox.h"
#include "svnavui/Core/runtime/QtVeskRenderer.h"

namespace fwtest {

// Without a device it creates nothing, so a navigation manager starts on it in a view whose
// graphics never started; with one it makes the overlays' resources as the real bridge does.
class NavRenderer : public Orbitra::QtVeskRenderer {
public:
    explicit NavRenderer(Vesk::Devices::AVirtualDevice* device = nullptr)
        : Orbitra::QtVeskRenderer(device), m_withDevice(device != nullptr) {}

    Orbitra::CameraParameters camera;
    int applied = 0;

    bool Create() override { return m_withDevice ? Orbitra::QtVeskRenderer::Create() : true; }
    void worldExtent(orv::BBox<3, float>& box) override {
        box = orv::BBox<3, float>(orv::Vec<3, float>(-100, -100, -100),
                                  orv::Vec<3, float>(100, 100, 100));
    }
    void ApplyCamera(const Orbitra::CameraParameters& c) override {
        camera = c;
        ++applied;
    }
    void QueryCamera(Orbitra::CameraParameters& c) override { c = camera; }
    void postUpdate() override {}
    void suspendAnimation(bool) override {}
    QList<QImage> AcquireImages(Orbitra::TextureID) override { return {}; }
    std::wstring LoadStringResource(int) override { return {}; }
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

private:
    bool m_withDevice;
};

} // namespace fwtest
