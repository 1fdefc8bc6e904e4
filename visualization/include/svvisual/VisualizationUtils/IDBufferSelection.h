#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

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
// changes or the owner declares it stale. A still view picked at a third place (the pointer
// hovering over it) gets a picture of the whole view instead, which answers every further pick
// while camera, view and world stay the same. Runs on the thread that holds the draw lock; takes
// no lock.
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
    Vesk::Devices::ATarget* getIDBuffer() const { return m_picture.idTarget.Get(); }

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

    // Renders made so far (for tests and statistics), and how many of them drew the whole view
    // for later picks.
    unsigned renderCount() const { return m_renders; }
    unsigned viewPictureCount() const { return m_viewRenders; }

    // Narrows a projection to the pixel rectangle (min and max inclusive) of a view.
    static Vesk::mat4<float> NarrowProjection(const Vesk::mat4<float>& projection,
                                              unsigned viewWidth, unsigned viewHeight,
                                              const BBox<2, int>& rect);

private:
    // Targets and their read-back images.
    struct Picture {
        Vesk::Objects::AutoPtr<Vesk::Devices::ATarget> idTarget;
        Vesk::Objects::AutoPtr<Vesk::Devices::ATarget> groupIDTarget;
        Vesk::Objects::AutoPtr<Vesk::Devices::ATarget> depthTarget;
        std::shared_ptr<IImage> idImage;
        std::shared_ptr<IImage> groupIDImage;
    };
    // What a picture shows besides its rectangle: camera, view size and format, and world.
    struct SceneKey {
        std::uint64_t value = 0;
        bool known = false;
        bool operator==(const SceneKey& o) const { return known && o.known && value == o.value; }
    };

    bool idBufferNeedsUpdate(const Vesk::Devices::IRenderCamera& camera,
                             const BBox<2, int>& rect) const;
    void updateIDBuffer(unsigned viewWidth, unsigned viewHeight, const BBox<2, int>& rect,
                        const Vesk::Devices::IRenderCamera& camera, Vesk::Objects::IWorld* world,
                        IImage::Format format);
    void drawPicture(Picture& picture, unsigned viewWidth, unsigned viewHeight,
                     const BBox<2, int>& rect, const Vesk::mat4<float>& viewMatrix,
                     const Vesk::mat4<float>& projectionMatrix, Vesk::Objects::IWorld* world,
                     IImage::Format format);
    static SceneKey KeyOf(const Vesk::Devices::IRenderCamera& camera, unsigned viewWidth,
                          unsigned viewHeight, IImage::Format format, Vesk::Objects::IWorld* world);
    // Adds the ids of the rectangle's pixels, the picture's pixel (0, 0) being the view's
    // (originX, originY).
    static void CollectIDs(const IImage& local, const IImage* group, int originX, int originY,
                           const BBox<2, int>& rect, std::set<IDColor>& ids);

    Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice> m_device;
    Vesk::mat4<float> m_viewMatrix;
    Vesk::mat4<float> m_projectionMatrix;
    BBox<2, int> m_region;
    // The region's targets and images.
    Picture m_picture;
    Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance> m_idEffect;
    Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance> m_instancedIDEffect;
    Vesk::Objects::AutoPtr<Vesk::Graphics::AAgent> m_groupIDAgent;
    bool m_valid = false;
    bool m_withGroupIDs;
    unsigned m_renders = 0;

    // The world the region's buffer shows.
    SceneKey m_regionKey;
    // The whole view's picture and what it shows; valid until invalidated or the key changes.
    Picture m_view;
    SceneKey m_viewKey;
    bool m_viewValid = false;
    unsigned m_viewRenders = 0;
    // Region renders made in a row under one key: picks that move over a still view.
    SceneKey m_stillKey;
    unsigned m_stillRenders = 0;
};

} // namespace orv
