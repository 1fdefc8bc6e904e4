/*
 * Adapts a graphics context to the ISketchView interface, so that sketch code can work without
 * knowing the context's class.
 */
#pragma once

#include <memory>
#include <string>

#include "svgenerator/SketchView.h"

namespace orv {

class VeskGraphicsContext;

// The sketch display's view of one graphics context: the context's device, objects, resource
// folder, terrain, coordinates and model cache.
class ContextSketchView : public ISketchView {
public:
    explicit ContextSketchView(VeskGraphicsContext* context);

    Vesk::Devices::AVirtualDevice* Device() override;
    Vesk::Graphics::StandardObjectManager* ObjectManager() override;
    const std::wstring& ResourcePath() const override { return m_resources; }
    bool FindElevation(Vec<3, double>& point) override;
    Vec<3, float> TileToScene(const Vec<3, double>& point) override;
    Vesk::Objects::AutoPtr<Vesk::Graphics::ARenderList>
    GetInstancedModel(const std::wstring& path) override;
    Vesk::Objects::AutoPtr<Vesk::Devices::IRenderEffect>
    CreateBuiltInEffect(const std::wstring& effectId) override;
    Vesk::Objects::AutoPtr<Vesk::Devices::ASimpleTexture>
    UploadMipmapTexture(const std::shared_ptr<const IImage>& image) override;
    bool IsUsingDX9() const override;

private:
    // Not owned and may be null. It is used again on each call, so the context has to outlive this
    // object.
    VeskGraphicsContext* m_context;
    // Copied once in the constructor, which lets ResourcePath() return a reference without asking
    // the context.
    std::wstring m_resources;
};

} // namespace orv
