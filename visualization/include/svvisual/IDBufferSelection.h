#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "Vesk/Camera.h"
#include "Vesk/EffectInstance.h"
#include "Vesk/Math.h"
#include "Vesk/Textures.h"
#include "Vesk/World.h"
#include "svcore/BBox.h"
#include "svcore/Vec.h"
#include "svcore/images/IImage.h"
#include "svvisual/SvVisualExport.h"

namespace Vesk {
namespace Devices {
class AVirtualDevice;
}
namespace Graphics {
class AAgent;
}
} // namespace Vesk

namespace orv {

class SelectionShaders;

// Renders the object identities of a world into an off-screen id buffer the size of the
// queried rectangle (the projection narrowed to it) and reads it back. The buffer is kept with
// the camera, rectangle and world it was made for and rendered again only when one of them
// changes or the owner declares it stale. The pixels picked one at a time over a still view (a
// hovering pointer) are remembered as well, so a pointer that comes back to a pixel reads what
// that pixel's own render found instead of drawing it again. Runs on the thread that holds the
// draw lock; takes no lock.
class SVVISUAL_EXPORT IDBufferSelection {
public:
    // One pixel of the id buffer: the group-id target's and the id target's four bytes, each
    // read as one little-endian word. Ordered by group word, then local word (unsigned).
    struct IDColor {
        std::uint32_t groupIDColor = 0;
        std::uint32_t localIDColor = 0;
        IDColor() = default;
        IDColor(std::uint32_t group, std::uint32_t local)
            : groupIDColor(group), localIDColor(local) {}
        bool operator<(const IDColor& o) const {
            return groupIDColor != o.groupIDColor ? groupIDColor < o.groupIDColor
                                                  : localIDColor < o.localIDColor;
        }
        bool operator==(const IDColor& o) const {
            return groupIDColor == o.groupIDColor && localIDColor == o.localIDColor;
        }
    };

    IDBufferSelection(Vesk::Devices::AVirtualDevice* device, const SelectionShaders& shaders,
                      bool withGroupIDs);
    virtual ~IDBufferSelection();
    IDBufferSelection(const IDBufferSelection&) = delete;
    IDBufferSelection& operator=(const IDBufferSelection&) = delete;

    // Takes the agent over (null brings back the default agent of the two id effects).
    void registerGroupIDAgent(Vesk::Graphics::AAgent* agent);
    void invalidateIDBuffer();
    // Not counted for the caller; null before the first render.
    Vesk::Devices::ATarget* getIDBuffer() const { return m_idTarget.Get(); }

    // Adds the id colour of every pixel of the rectangle from..to (both inclusive, clamped to
    // the view given by target's size and format) to ids. Reversed corners, and a rectangle
    // wholly outside the view, add nothing.
    void getIDBufferRegion(const Vec<2, int>& from, const Vec<2, int>& to,
                           const Vesk::Devices::IRenderCamera& camera,
                           Vesk::Devices::ATarget* target, Vesk::Devices::ATarget* secondTarget,
                           Vesk::Objects::IWorld* world, std::set<IDColor>& ids);
    // Renders the whole width x height view and hands the id image over.
    std::shared_ptr<IImage> createIDTexture(int width, int height,
                                            const Vesk::Devices::ARenderCamera& camera,
                                            Vesk::Objects::IWorld* world);
    void saveIDBuffer(const std::wstring& idFile, const std::wstring& groupIDFile);

    // Renders made so far (for tests and statistics).
    unsigned renderCount() const { return m_renders; }
    // One-pixel picks remembered for the current camera, view and world.
    std::size_t rememberedPixelCount() const { return m_pixels.size(); }

    // Narrows a projection to the pixel rectangle (min and max inclusive) of a view.
    static Vesk::mat4<float> NarrowProjection(const Vesk::mat4<float>& projection,
                                              unsigned viewWidth, unsigned viewHeight,
                                              const BBox<2, int>& rect);

private:
    // What a render shows besides its rectangle: camera, view size and format, and world. An
    // unknown key (a world whose drawing may change unseen) equals nothing.
    struct SceneKey {
        std::uint64_t value = 0;
        bool known = false;
        bool operator==(const SceneKey& o) const { return known && o.known && value == o.value; }
    };
    static SceneKey KeyOf(const Vesk::Devices::IRenderCamera& camera, unsigned viewWidth,
                          unsigned viewHeight, IImage::Format format, Vesk::Objects::IWorld* world);
    void rememberPixel(const SceneKey& key, const Vec<2, int>& pixel, const IDColor& color);

    bool idBufferNeedsUpdate(const Vesk::Devices::IRenderCamera& camera,
                             const BBox<2, int>& rect) const;
    void updateIDBuffer(unsigned viewWidth, unsigned viewHeight, const BBox<2, int>& rect,
                        const Vesk::Devices::IRenderCamera& camera, Vesk::Objects::IWorld* world,
                        IImage::Format format);

    Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice> m_device;
    Vesk::mat4<float> m_viewMatrix;
    Vesk::mat4<float> m_projectionMatrix;
    BBox<2, int> m_region;
    Vesk::Objects::AutoPtr<Vesk::Devices::ATarget> m_idTarget;
    Vesk::Objects::AutoPtr<Vesk::Devices::ATarget> m_groupIDTarget;
    Vesk::Objects::AutoPtr<Vesk::Devices::ATarget> m_depthTarget;
    std::shared_ptr<IImage> m_idImage;
    std::shared_ptr<IImage> m_groupIDImage;
    Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance> m_idEffect;
    Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance> m_instancedIDEffect;
    Vesk::Objects::AutoPtr<Vesk::Graphics::AAgent> m_groupIDAgent;
    bool m_valid = false;
    bool m_withGroupIDs;
    unsigned m_renders = 0;

    // The world the region's buffer shows.
    SceneKey m_regionKey;
    // One-pixel picks under m_pixelKey, by pixel (row in the high half, column in the low).
    std::unordered_map<std::uint64_t, IDColor> m_pixels;
    SceneKey m_pixelKey;
};

} // namespace orv
