#pragma once

#include <memory>
#include <string>

#include "Vesk/Objects.h"
#include "svcore/Vec.h"
#include "svgenerator/SvGeneratorExport.h"

namespace Vesk {
namespace Devices {
class AVirtualDevice;
class ASimpleTexture;
class IRenderEffect;
} // namespace Devices
namespace Graphics {
class ARenderList;
class StandardObjectManager;
} // namespace Graphics
} // namespace Vesk

namespace orv {

class IImage;

// What the sketch display needs of the 3D view it draws into: its device and object
// manager, its resource folder, the terrain under a point, the conversion into scene
// coordinates, its cache of instanced models, and the view's built-in effects and texture
// upload. The view's graphics context implements it.
class SVGENERATOR_EXPORT ISketchView {
public:
    virtual ~ISketchView();

    virtual Vesk::Devices::AVirtualDevice* Device() = 0;
    virtual Vesk::Graphics::StandardObjectManager* ObjectManager() = 0;
    virtual const std::wstring& ResourcePath() const = 0;
    // The terrain's height under x and y, by a ray straight down from 10000 units above:
    // sets z and returns true on a hit; z stays as it was when the ray hits nothing.
    virtual bool FindElevation(Vec<3, double>& point) = 0;
    // World coordinates to the view's scene coordinates.
    virtual Vec<3, float> TileToScene(const Vec<3, double>& point) = 0;
    // The render list of an instanced model file, loaded once and cached by the view; empty
    // when it cannot be loaded.
    virtual Vesk::Objects::AutoPtr<Vesk::Graphics::ARenderList>
    GetInstancedModel(const std::wstring& path) = 0;
    // The effect the view makes for a built-in effect id; empty when it makes none.
    virtual Vesk::Objects::AutoPtr<Vesk::Devices::IRenderEffect>
    CreateBuiltInEffect(const std::wstring& effectId) = 0;
    // The image uploaded with its mip levels; empty when it cannot be.
    virtual Vesk::Objects::AutoPtr<Vesk::Devices::ASimpleTexture>
    UploadMipmapTexture(const std::shared_ptr<const IImage>& image) = 0;
    // Whether the device runs Direct3D 9 (textures are then loaded as BGRA).
    virtual bool IsUsingDX9() const { return false; }
};

} // namespace orv
