#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Vesk/Buffers.h"
#include "Vesk/Device.h"
#include "Vesk/DrawContext.h"
#include "Vesk/EffectInstance.h"
#include "Vesk/Mesh.h"
#include "Vesk/Textures.h"
#include "svcore/BBox.h"
#include "svnavui/Core/math/Vector.h"
#include "svnavui/Core/parameters/CameraParameters.h"
#include "svnavui/Core/runtime/Icons.h"
#include "svnavui/Core/runtime/Renderer.h"
#include "svnavui/SvNavUiExport.h"

namespace Vesk {
namespace Devices {
class IRenderCamera;
}
} // namespace Vesk

namespace Orbitra {

// One draw of an overlay pass as the renderer hands it to the graphics layer, for a host that
// draws the same overlay elsewhere (a benchmark's plain-OpenGL peer). Every pointer lives only
// for the call.
struct OverlayDraw {
    // Corners (3 floats each) and their texture coordinates (2 each, or null), with the
    // indices into them; null corners for a built-in marker mesh.
    const float* positions = nullptr;
    const float* texcoords = nullptr;
    unsigned count = 0;
    const uint32_t* indices = nullptr;
    unsigned indexCount = 0;
    bool lines = false;
    const Vesk::Devices::SimpleMesh* mesh = nullptr; // the marker mesh drawn instead
    // Row-vector matrices of the draw.
    const Vesk::Objects::ADevMatrix* world = nullptr;
    const Vesk::Objects::ADevMatrix* view = nullptr;
    const Vesk::Objects::ADevMatrix* projection = nullptr;
    float color[3] = {1.0f, 1.0f, 1.0f}; // premultiplied by the opacity when textured
    float opacity = 1.0f;
    Vesk::Devices::TextureInstance* texture = nullptr;
    unsigned textureLevel = Vesk::Devices::kFullTextureLevel;
    Renderer::DrawMode mode = Renderer::DrawFilled;
    const wchar_t* blend = L"BlendOff"; // the named blend state
};

// Told of every overlay pass and draw while set on a renderer.
class SVNAVUI_EXPORT OverlayDrawRecorder {
public:
    virtual ~OverlayDrawRecorder() = default;
    // A pass begins on the device's viewport (left, top, right, bottom); the perspective pass
    // clears depth and stencil first.
    virtual void OnBeginPass(const Vesk::vec4<int>& viewport, bool clearsDepth) = 0;
    virtual void OnDraw(const OverlayDraw& draw) = 0;
};

// The drawing half of the overlay renderer on the graphics layer: overlay passes on the device's
// current render target, the three render modes' matrices, the draw modes as named device
// states, lines, quads, textured icons and the two built-in marker meshes, the resource and
// dynamic textures, and point projection with the host's scene camera. Making textures from
// images, labels and the host's queries are left to the subclasses.
class SVNAVUI_EXPORT VeskRenderer : public Renderer {
public:
    using TexturePtr = Vesk::Objects::AutoPtr<Vesk::Devices::TextureInstance>;

    ~VeskRenderer() override;

    bool Create() override;
    bool Destroy() override;
    bool LoadTexture(TextureID id) override;
    void ReleaseTexture(TextureID id) override;
    bool BeginRender(const Box2& viewport, const CameraParameters& camera,
                     RenderMode mode) override;
    bool EndRender() override;
    bool RenderGeometry(unsigned count, const float* positions, const float* texcoords,
                        const MaterialParams* material) override;
    bool Render(ResourceIcon3D* icon) override;
    bool Render(DynamicIcon2D* icon) override;
    bool Render(ResourceIcon2D* icon) override;
    bool DestroyIcon(DynamicIcon2D*& icon) override;
    bool ProjectToScreen(Vector3 point, Vector2& out) override;

    virtual void SetSceneCamera(Vesk::Devices::IRenderCamera* camera) { m_sceneCamera = camera; }
    virtual void ShowTooltip(int x, int y, const wchar_t* text);
    virtual void HideTooltip();
    virtual void postUpdate();
    virtual void suspendAnimation(bool suspend);
    // The host fills in its scene's world extent.
    virtual void worldExtent(orv::BBox<3, float>& extent);
    virtual void ApplyCamera(const CameraParameters& camera);
    virtual void QueryCamera(CameraParameters& camera);
    // The texture of an id, made by the subclass (a new reference; null when none).
    virtual TexturePtr AcquireTexture(TextureID id) = 0;
    virtual void OnDeviceLost();
    virtual void OnDeviceRestored();
    // Tells the recorder (null: none) of every pass and draw from now on; not owned.
    void SetDrawRecorder(OverlayDrawRecorder* recorder) { m_recorder = recorder; }

    // Device notifications: client is the renderer that registered, device the notifier.
    static void DeviceLostCallback(void* client, Vesk::Devices::AVirtualDevice* device);
    static void DeviceRestoredCallback(void* client, Vesk::Devices::AVirtualDevice* device);

    // The built-in marker meshes (null before Create): sphere and the three rings.
    const Vesk::Devices::SimpleMesh* SphereMesh() const { return m_sphere.Get(); }
    const Vesk::Devices::SimpleMesh* RingMesh() const { return m_rings.Get(); }
    Vesk::Devices::AVirtualDevice* Device() const { return m_device; }

protected:
    VeskRenderer(Vesk::Devices::AVirtualDevice* device, bool premultiplied);

    bool InitGeometry();
    void FreeGeometry();
    bool SetRenderStates(DrawMode mode, Vesk::Devices::EffectInstance* effect);
    bool SetMatrices(const CameraParameters& camera, float offsetX, float offsetY);
    Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance>
    GetEffectFromMaterial(const MaterialParams* material, Vesk::Devices::TextureInstance* texture);
    bool RenderGeometry(unsigned count, const float* positions, const float* texcoords,
                        const MaterialParams* material, Vesk::Devices::TextureInstance* texture);
    bool RenderIcon2D(Icon2D* icon, Vesk::Devices::TextureInstance* texture, bool flipped);
    DynamicIcon2D* CreateDynamicIcon(const TexturePtr& texture, bool flipped);
    Vesk::Devices::TextureInstance* LookupResourceTexture(TextureID id) const;
    Vesk::Devices::TextureInstance* LookupDynamicTexture(int index) const;
    void ReleaseResourceTextures();
    void ReleaseDynamicTextures();
    bool IsFrontFacingTriangle(const Vector3& a, const Vector3& b, const Vector3& c) const;
    // The same test on corners given as nine floats, or as three vectors of three floats.
    bool IsFrontFacingTriangle(float ax, float ay, float az, float bx, float by, float bz, float cx,
                               float cy, float cz) const;
    bool IsFrontFacingTriangle(const float* a, const float* b, const float* c) const;
    // The edges of the front-facing quads among count corners as strips facing the viewer, four
    // corners per edge, width scaled to the viewport; returns the corners written. The outputs
    // hold 16 corners per quad (texcoords too when both texcoord arrays are given).
    unsigned CalculateLineQuads(Vesk::Devices::ADrawContext* context, unsigned count,
                                const float* positions, const float* texcoords, float width,
                                float* outPositions, float* outTexcoords) const;
    Vesk::Devices::IRenderCamera* GetSceneCamera() const { return m_sceneCamera; }
    bool Premultiplied() const { return m_premultiplied; }

private:
    Vesk::Devices::AVirtualDevice* m_device;
    bool m_premultiplied;
    Vesk::Devices::IRenderCamera* m_sceneCamera = nullptr;
    bool m_rendering = false;
    OverlayDrawRecorder* m_recorder = nullptr;
    const void* m_rasterName = nullptr;
    const void* m_depthName = nullptr;
    const void* m_blendName = nullptr;
    Vesk::vec4<int> m_savedViewport{0, 0, 0, 0};
    Vesk::Objects::AutoPtr<Vesk::Devices::ADrawContext> m_context;
    float m_pixelOffset[2] = {0.0f, 0.0f};
    Vector3 m_eye;
    int m_nextDynamicIndex = 1;
    Vesk::Objects::AutoPtr<Vesk::Devices::SimpleMesh> m_sphere;
    Vesk::Objects::AutoPtr<Vesk::Devices::SimpleMesh> m_rings;
    // Draws of one line or one quad (nearly all of them) reuse a vertex buffer per vertex layout
    // and a mesh per primitive shape instead of making GL buffers for every draw. Larger draws
    // (the cube's parts) stream through one growing vertex and index buffer pair per layout,
    // whose GL buffers are re-specified for each draw rather than made and deleted.
    struct Scratch {
        Vesk::Objects::AutoPtr<Vesk::Devices::AVertexBuffer> vertices;
        Vesk::Objects::AutoPtr<Vesk::Devices::SimpleMesh> line, quad, outline;
        Vesk::Objects::AutoPtr<Vesk::Devices::AVertexBuffer> streamVertices;
        Vesk::Objects::AutoPtr<Vesk::Devices::SimpleMesh> stream;
    };
    Scratch m_scratch[2]; // without and with texture coordinates
    const wchar_t* BlendStateFor(Vesk::Devices::EffectInstance* effect) const;
    void Record(OverlayDraw& draw, Vesk::Devices::EffectInstance* effect) const;
    Vesk::Devices::SimpleMesh* ScratchMesh(unsigned count, const float* positions,
                                           const float* texcoords, bool outline);
    Vesk::Devices::SimpleMesh* StreamMesh(unsigned count, const float* positions,
                                          const float* texcoords,
                                          Vesk::Objects::EPrimitiveType primitive,
                                          const std::vector<uint32_t>& indices);
    std::map<TextureID, TexturePtr> m_resourceTextures;
    std::map<int, TexturePtr> m_dynamicTextures;
};

} // namespace Orbitra
