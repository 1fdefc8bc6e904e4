#pragma once

// A view for the sketch display: the graphics system's null device, an object manager over
// its own world, a terrain given by a function, a scene origin, and records of the models,
// built-in effects and uploads asked for. A model database with a city, one layer record and
// a few features to snap to, made once per test program.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Vesk/Device.h"
#include "Vesk/RenderList.h"
#include "Vesk/StockEffects.h"
#include "Vesk/Textures.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svgenerator/SketchView.h"
#include "svmeshbase/BuiltInStyles.h"

namespace fakes {

class FakeSketchView : public orv::ISketchView {
public:
    FakeSketchView()
        : device(Vesk::Devices::Sys::CreateNullDevice()), world(new Vesk::Graphics::ARenderList()),
          manager(world.Get()) {}

    Vesk::Devices::AVirtualDevice* Device() override { return device.Get(); }
    Vesk::Graphics::StandardObjectManager* ObjectManager() override { return &manager; }
    const std::wstring& ResourcePath() const override { return resources; }
    bool FindElevation(orv::Vec<3, double>& p) override {
        double z = 0;
        if (!ground || !ground(p[0], p[1], z))
            return false;
        p[2] = z;
        return true;
    }
    orv::Vec<3, float> TileToScene(const orv::Vec<3, double>& p) override {
        return orv::Vec<3, float>(static_cast<float>(p[0] - sceneOrigin[0]),
                                  static_cast<float>(p[1] - sceneOrigin[1]),
                                  static_cast<float>(p[2] - sceneOrigin[2]));
    }
    Vesk::Objects::AutoPtr<Vesk::Graphics::ARenderList>
    GetInstancedModel(const std::wstring& path) override {
        models.push_back(path);
        if (path.find(L"broken") != std::wstring::npos)
            return {};
        return Vesk::Objects::AutoPtr<Vesk::Graphics::ARenderList>(
            new Vesk::Graphics::ARenderList());
    }
    Vesk::Objects::AutoPtr<Vesk::Devices::IRenderEffect>
    CreateBuiltInEffect(const std::wstring& id) override {
        builtIns.push_back(id);
        if (onlyWaterIsBuiltIn && id != orv::BuiltInStyles::WaterEffectID())
            return {};
        return Vesk::Objects::AutoPtr<Vesk::Devices::IRenderEffect>(
            new Vesk::Devices::SolidEffect(device.Get()));
    }
    Vesk::Objects::AutoPtr<Vesk::Devices::ASimpleTexture>
    UploadMipmapTexture(const std::shared_ptr<const orv::IImage>&) override {
        ++uploads;
        const unsigned char pixel[4] = {1, 2, 3, 4};
        return Vesk::Objects::AutoPtr<Vesk::Devices::ASimpleTexture>(
            new Vesk::Devices::ASimpleTexture(1, 1, 1, Vesk::Devices::eFormatRGBA8, 1,
                                              Vesk::Devices::eTexture2D, pixel));
    }

    // Nodes in the view's world once the pending changes are applied.
    unsigned InstancesShown() {
        manager.SyncChanges();
        return world->Count();
    }

    Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice> device;
    Vesk::Objects::AutoPtr<Vesk::Graphics::ARenderList> world;
    Vesk::Graphics::StandardObjectManager manager;
    std::wstring resources;
    orv::Vec<3, double> sceneOrigin = orv::Vec<3, double>(0.0);
    std::function<bool(double, double, double&)> ground;
    std::vector<std::wstring> models;
    std::vector<std::wstring> builtIns;
    // As the graphics layer's built-in resources: an effect for the water id only.
    bool onlyWaterIsBuiltIn = false;
    int uploads = 0;
};

// Records the paths of the images the device's texture cache loads; every image is 1x1.
class RecordingImageHandler : public Vesk::Devices::IImageHandler {
public:
    bool Load(const std::wstring& path, uint32_t, unsigned* width, unsigned* height,
              std::vector<uint8_t>* pixels) override {
        loaded.push_back(path);
        *width = *height = 1;
        pixels->assign(4, 255);
        return true;
    }
    bool Save(const std::wstring&, unsigned, unsigned, uint32_t, const void*, unsigned) override {
        return false;
    }
    std::vector<std::wstring> loaded;
};

} // namespace fakes
