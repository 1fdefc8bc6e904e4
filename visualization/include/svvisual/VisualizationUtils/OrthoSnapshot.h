#pragma once

#include <memory>

#include "Vesk/Math.h"
#include "Vesk/SceneNodes.h"
#include "svcore/images/IImage.h"
#include "svvisual/SvVisualExport.h"

namespace Vesk {
namespace Devices {
class AVirtualDevice;
}
} // namespace Vesk

namespace orv {

class IDBufferSelection;

// Renders a scene group straight from above, with an orthographic camera framing a box, into
// up to three off-screen images of independent sizes: colour, height and object ids.
class SVVISUAL_EXPORT OrthoSnapshot {
public:
    struct Snapshot {
        std::shared_ptr<IImage> color; // RGBA (BGRA, or UNDEFINED, on devices without it)
        std::shared_ptr<IImage> depth; // one float per pixel
        std::shared_ptr<IImage> ids;   // as IDBufferSelection::createIDTexture gives it
    };

    // An image is made only when both its sizes are non-zero. An empty box becomes (in the
    // caller's variable too) the scene's world box. idSelection may be null when no id image
    // is wanted.
    static Snapshot Create(const Vesk::Objects::AutoPtr<Vesk::Graphics::GroupNode>& scene,
                           Vesk::Objects::SBox3& box, unsigned colorWidth, unsigned colorHeight,
                           unsigned depthWidth, unsigned depthHeight, unsigned idWidth,
                           unsigned idHeight, Vesk::Devices::AVirtualDevice* device,
                           float depthClearValue, IDBufferSelection* idSelection);
    // A grey RGBA picture of a depth image: the low 8 bits of depth x 255, truncated.
    static std::shared_ptr<IImage> Depth2RGB(const std::shared_ptr<IImage>& depth);
};

} // namespace orv
