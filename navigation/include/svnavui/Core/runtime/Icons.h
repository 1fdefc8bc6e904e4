#pragma once

#include <cstdint>
#include <memory>

#include "svnavui/Core/math/Box2.h"
#include "svnavui/Core/math/Vector.h"
#include "svnavui/Core/runtime/Renderer.h"
#include "svnavui/Core/runtime/ResourceIds.h"
#include "svnavui/Core/timing/Animation.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

// A screen rectangle with an animated opacity, handed to the overlay renderer.
class SVNAVUI_EXPORT Icon2D {
public:
    Icon2D();
    Icon2D(const Icon2D&) = default;
    Icon2D& operator=(const Icon2D&) = default;
    virtual ~Icon2D();

    double Width() const { return 2.0 * box.halfSize.x; }
    double Height() const { return 2.0 * box.halfSize.y; }
    const Box2& Box() const { return box; }
    void SetBox(const Box2& b) { box = b; }
    void SetSize(double width, double height);
    void SetPosition(const Vector2& centre) { box.center = centre; }
    const Vector2& Position() const { return box.center; }
    void Move(const Vector2& delta) { box.center = box.center + delta; }
    // The animated opacity, never below 0 (values above 1 are meaningful).
    double Opacity();
    void SetOpacity(double value);
    AnimationSequence& OpacityAnimation() { return opacity; }
    void SetOpacityAnimation(const AnimationSequence& sequence) { opacity = sequence; }

    bool visible = false;
    Box2 box;
    AnimationSequence opacity;
};

// A 2D icon drawn with a resource texture.
class SVNAVUI_EXPORT ResourceIcon2D : public Icon2D {
public:
    explicit ResourceIcon2D(TextureID id = kNoTexture) : texture(id) {}
    ResourceIcon2D(const ResourceIcon2D&) = default;
    ResourceIcon2D& operator=(const ResourceIcon2D&) = default;

    TextureID TextureId() const { return texture; }
    // The point in icon units: -1..1 across the icon, y up.
    void ToIconCoordinates(const Vector2& p, Vector2& out) const;

    TextureID texture;
};

// A 2D icon whose texture a renderer made at run time (text labels, thumbnails). Made and
// destroyed only by that renderer.
class SVNAVUI_EXPORT DynamicIcon2D : public Icon2D {
public:
    explicit DynamicIcon2D(int index) : textureIndex(index) {}
    int TextureIndex() const { return textureIndex; }

    bool flipped = false;
    int textureIndex;
};

// A 2D icon with a CPU copy of its pixels for colour hit tests.
class SVNAVUI_EXPORT PixelIcon2D : public Icon2D {
public:
    // channelOrder 1: bytes blue, green, red, alpha; otherwise red, green, blue, alpha.
    PixelIcon2D(int width, int height, const uint8_t* source, int channelOrder);
    PixelIcon2D(const PixelIcon2D&) = delete;
    PixelIcon2D& operator=(const PixelIcon2D&) = delete;

    int PixelWidth() const { return pixelWidth; }
    int PixelHeight() const { return pixelHeight; }
    const uint8_t* Pixels() const { return pixels.get(); }
    // The colour (0..1 per channel) at a screen point; false outside or on a clear pixel.
    bool GetColorAt(const Vector2& p, Vector3& colour) const;

    int pixelWidth;
    int pixelHeight;
    std::unique_ptr<uint8_t[]> pixels;
    int channelOrder;
};

// A marker in the scene drawn with a built-in mesh of the renderer.
class SVNAVUI_EXPORT Icon3D {
public:
    Icon3D() = default;
    Icon3D(const Icon3D&) = default;
    Icon3D& operator=(const Icon3D&) = default;
    virtual ~Icon3D();

    void SetSize(double s) { size = s; }
    double Size() const { return size; }
    void SetPosition(const Vector3& p) { position = p; }
    const Vector3& Position() const { return position; }
    void Move(const Vector3& delta) { position += delta; }
    Renderer::MaterialParams& Material() { return material; }
    const float* Color() const { return material.color; }

    bool visible = true;
    Vector3 position;
    double size = 0.0;
    Renderer::MaterialParams material;
};

// A 3D marker of geometry 0 (sphere) or 1 (three rings).
class SVNAVUI_EXPORT ResourceIcon3D : public Icon3D {
public:
    explicit ResourceIcon3D(int geometryKind) : geometry(geometryKind) {}
    int Geometry() const { return geometry; }

    int geometry;
};

} // namespace Orbitra
