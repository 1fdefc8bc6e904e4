/*
 * Draws overlay icons, quads, lines and two built-in 3D shapes through the Vesk graphics layer.
 * BeginRender places the viewport, saves the device states and sets up a draw context; drawing
 * calls work only until EndRender restores what was saved. Flat icons become textured quads in
 * RenderGeometry, which builds an effect from the material, binds states by name and sends the
 * corners through buffers reused from draw to draw. Textures are kept in two maps, one by resource
 * id and one by a running index held in dynamic icons. An optional recorder is told of the draws
 * as well.
 */
#include "svnavui/Core/runtime/VeskRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Vesk/Buffers.h"
#include "Vesk/Camera.h"
#include "Vesk/States.h"
#include "Vesk/StockEffects.h"
#include "Vesk/Textures.h"
#include "Vesk/VertexFormat.h"

namespace Orbitra {

using namespace Vesk::Devices;
using Vesk::vec2;
using Vesk::vec3;
using Vesk::Objects::ADevMatrix;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::Intern;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The texture level of a textured draw: a single screen-facing quad shows its
// texture at a size found from its first edge and its diagonal (pixels per
// texture unit, rounded up), and takes the level made for that size; any other
// textured draw leaves the level to the sampler.
unsigned ShownTextureLevel(unsigned count, const float* p, const float* t, int drawMode) {
    // Other draws may be seen in perspective or cover several quads, where one size would not suit
    // the whole draw.
    if (count != 4 || drawMode != Renderer::DrawFilledTwoSidedOnTop)
        return Vesk::Devices::kFullTextureLevel;
    auto pixelsPerUnit = [&](unsigned j) {
        const double shown = std::hypot(double(p[0]) - p[3 * j], double(p[1]) - p[3 * j + 1]);
        const double texels = std::hypot(double(t[0]) - t[2 * j], double(t[1]) - t[2 * j + 1]);
        return std::ceil(shown / texels);
    };
    // The smaller estimate wins. A quad with a first edge of 32 pixels and a diagonal of 71.6,
    // over texture distances of 1 and 1.41, gives 32 and 51, so size is 32 and 63 is passed on
    // below. An infinite size is turned away by the upper bound.
    const double size = std::min(pixelsPerUnit(1), pixelsPerUnit(2));
    // NaN (a quad without texture extent) fails both comparisons.
    if (!(size >= 1.0 && size <= 32767.0))
        return Vesk::Devices::kFullTextureLevel;
    return Vesk::Devices::SizeToTextureLevel(unsigned(2.0 * size - 1.0));
}

const Intern& Name(const wchar_t* text) {
    // Interned texts live until exit, so a reference to a static copy stays valid.
    static std::map<const wchar_t*, Intern> names;
    // The key is the address of the text, not its contents, so callers must pass string literals.
    // A buffer refilled with other text would get the old name back. References into a std::map
    // survive later insertions, which the returned reference relies on.
    auto it = names.find(text);
    if (it == names.end())
        it = names.emplace(text, Intern(text)).first;
    return it->second;
}

// Writes count corners (and their texture coordinates) into a vertex buffer of the layout
// made for them, which holds at least count vertices.
void WriteCorners(AVertexBuffer& vertices, unsigned count, const float* positions,
                  const float* texcoords) {
    // Offsets and stride count 32-bit words, not bytes, since they are added to a uint32_t
    // pointer. Positions take three floats per corner and texture coordinates two.
    const AVertexFormat& format = vertices.Format();
    const unsigned stride = vertices.Stride();
    const int position = format.FindField(eUsagePosition);
    const int uv = texcoords ? format.FindField(eUsageTexCoord) : -1;
    // If mapping fails nothing is written, but Unmap is still called so that the calls stay
    // paired.
    auto* words = static_cast<uint32_t*>(vertices.Map(eMapWrite));
    if (words && position >= 0) {
        const unsigned p = format.Field(unsigned(position)).offset;
        const unsigned t = uv >= 0 ? format.Field(unsigned(uv)).offset : 0;
        for (unsigned i = 0; i < count; ++i) {
            uint32_t* vertex = words + size_t(i) * stride;
            std::memcpy(vertex + p, positions + 3 * size_t(i), 3 * sizeof(float));
            if (uv >= 0)
                std::memcpy(vertex + t, texcoords + 2 * size_t(i), 2 * sizeof(float));
        }
    }
    vertices.Unmap();
}

// A zero-filled buffer of count corners, with texture coordinates or without.
AutoPtr<AVertexBuffer> CornerBuffer(bool textured, unsigned count, AVirtualDevice* device) {
    const uint32_t bits = eBitPosition | (textured ? uint32_t(eBitTexCoord0) : 0u);
    return AutoPtr<AVertexBuffer>(new AVertexBuffer(AutoPtr<AVertexFormat>(new AVertexFormat(bits)),
                                                    count, count, nullptr, device));
}

// The mesh of the streamed draws: its buffers keep their GL names from draw to draw, and only
// the primitives written for the current draw are drawn.
class StreamedMesh : public SimpleMesh {
public:
    StreamedMesh(const AutoPtr<AVertexBuffer>& vertices, const AutoPtr<AIndexBuffer>& indices)
        : SimpleMesh(Vesk::Objects::eTriangleList, vertices, indices) {}
    using SimpleMesh::Draw;
    // Draws only the first m_primitives instead of the whole index buffer, because the buffer
    // grows in steps and its tail can hold indices of earlier draws. The count starts at 0, so
    // nothing is drawn until SetPrimitives is called.
    bool Draw(ADrawContext& ctx, int pass) override {
        return SimpleMesh::Draw(ctx, pass, 0, m_primitives);
    }
    const AutoPtr<AIndexBuffer>& Indices() const { return m_ib; }
    void SetIndices(const AutoPtr<AIndexBuffer>& indices) { m_ib = indices; }
    void SetPrimitives(unsigned primitives) { m_primitives = primitives; }

private:
    unsigned m_primitives = 0;
};

// A triangle-list mesh of positions only.
AutoPtr<SimpleMesh> PositionMesh(AVirtualDevice* device, const std::vector<vec3<float>>& points,
                                 const std::vector<uint32_t>& indices) {
    VertexBufferBuilder builder(eBitPosition, unsigned(points.size()));
    builder.SetPositions(points.data(), unsigned(points.size()));
    AutoPtr<AIndexBuffer> ib(new AIndexBuffer(unsigned(indices.size()), unsigned(indices.size()),
                                              false, indices.data(), device));
    return AutoPtr<SimpleMesh>(
        new SimpleMesh(Vesk::Objects::eTriangleList, builder.Build(device), ib));
}

} // namespace

// The device is kept as a plain pointer and may be null; methods that need it then return false or
// null.
VeskRenderer::VeskRenderer(AVirtualDevice* device, bool premultiplied)
    : m_device(device), m_premultiplied(premultiplied) {
    // Direct3D 9 puts pixel centres at whole coordinates, half a pixel away from other APIs. The
    // offset is applied in screen mode only.
    if (device && device->APIName() == L"VirtualDeviceDx9") {
        m_pixelOffset[0] = 0.5f;
        m_pixelOffset[1] = 0.5f;
    }
}

VeskRenderer::~VeskRenderer() {
    m_context = nullptr;
    m_resourceTextures.clear();
    m_dynamicTextures.clear();
}

void VeskRenderer::ShowTooltip(int, int, const wchar_t*) {}
void VeskRenderer::HideTooltip() {}
void VeskRenderer::postUpdate() {}
void VeskRenderer::suspendAnimation(bool) {}
void VeskRenderer::worldExtent(orv::BBox<3, float>&) {}
void VeskRenderer::ApplyCamera(const CameraParameters&) {}
void VeskRenderer::QueryCamera(CameraParameters&) {}
void VeskRenderer::OnDeviceLost() {}
void VeskRenderer::OnDeviceRestored() {}

// client must be the VeskRenderer pointer itself, passed as void*, since it is cast back without a
// check. A notice about another device is ignored.
void VeskRenderer::DeviceLostCallback(void* client, AVirtualDevice* device) {
    auto* renderer = static_cast<VeskRenderer*>(client);
    if (renderer && device && renderer->m_device == device)
        renderer->OnDeviceLost();
}

void VeskRenderer::DeviceRestoredCallback(void* client, AVirtualDevice* device) {
    auto* renderer = static_cast<VeskRenderer*>(client);
    if (renderer && device && renderer->m_device == device)
        renderer->OnDeviceRestored();
}

bool VeskRenderer::Create() {
    // The graphics layer raises no loss notifications (its GL context is not lost); the hooks
    // stay for hosts that call them.
    return InitGeometry();
}

// Frees meshes and textures but keeps the device pointer, so Create can build the geometry again.
// The result only says whether there was a device.
bool VeskRenderer::Destroy() {
    FreeGeometry();
    ReleaseResourceTextures();
    ReleaseDynamicTextures();
    return m_device != nullptr;
}

bool VeskRenderer::InitGeometry() {
    if (!m_device)
        return false;
    // Starts from nothing, so a repeated call replaces the meshes. The scratch buffers go too and
    // are rebuilt by the next draw that needs them.
    FreeGeometry();
    // The sphere: radius 0.4, poles on the y axis, 10 bands of 18 degrees, 20 segments.
    {
        std::vector<vec3<float>> points;
        std::vector<uint32_t> indices;
        const int bands = 10, segments = 20;
        const float r = 0.4f;
        points.push_back(vec3<float>(0, r, 0));
        // The poles are single points, so only bands 1 to 9 get a ring of 20 points. With both
        // poles that makes 182 points.
        for (int band = 1; band < bands; ++band) {
            const double theta = kPi * band / bands;
            for (int s = 0; s < segments; ++s) {
                const double phi = 2.0 * kPi * s / segments;
                points.push_back(vec3<float>(float(r * std::sin(theta) * std::cos(phi)),
                                             float(r * std::cos(theta)),
                                             float(r * std::sin(theta) * std::sin(phi))));
            }
        }
        points.push_back(vec3<float>(0, -r, 0));
        const uint32_t south = uint32_t(points.size() - 1);
        // Index of a point on a ring, where ring 0 is the one next to the north pole at index 0.
        // The modulo closes the seam: ring(0, 20) is 1, the same as ring(0, 0). The last ring ends
        // at index 180, just before the south pole at 181.
        auto ring = [&](int band, int s) { return uint32_t(1 + band * segments + s % segments); };
        // Each pole is joined to its nearest ring by 20 triangles. The order of the ring points is
        // reversed between the two caps so that both face outwards alike.
        for (int s = 0; s < segments; ++s) {
            indices.insert(indices.end(), {0u, ring(0, s + 1), ring(0, s)});
            indices.insert(indices.end(), {south, ring(bands - 2, s), ring(bands - 2, s + 1)});
        }
        // Nine rings leave eight strips between them, each cell split into two triangles along the
        // edge from b to c.
        for (int band = 0; band < bands - 2; ++band)
            for (int s = 0; s < segments; ++s) {
                const uint32_t a = ring(band, s), b = ring(band, s + 1), c = ring(band + 1, s),
                               d = ring(band + 1, s + 1);
                indices.insert(indices.end(), {a, b, c, c, b, d});
            }
        m_sphere = PositionMesh(m_device, points, indices);
    }
    // The rings: three tori of radius 0.4 and tube 0.04 about the x, y and z axes.
    {
        std::vector<vec3<float>> points;
        std::vector<uint32_t> indices;
        const int along = 28, around = 16;
        const double major = 0.4, tube = 0.04;
        for (int axis = 0; axis < 3; ++axis) {
            // All three rings share one mesh, so the indices of each start after the points of the
            // earlier ones: 0, 448 and 896, at 28 * 16 points per ring.
            const uint32_t base = uint32_t(points.size());
            for (int i = 0; i < along; ++i) {
                const double u = 2.0 * kPi * i / along;
                for (int j = 0; j < around; ++j) {
                    const double v = 2.0 * kPi * j / around;
                    // Distance from the ring's axis, between 0.36 on the inner side and 0.44 on
                    // the outer side.
                    const double radial = major + tube * std::cos(v);
                    // Coordinates in the ring's own plane (a, b) and along its axis (c).
                    const double a = radial * std::cos(u), b = radial * std::sin(u),
                                 c = tube * std::sin(v);
                    vec3<float> p;
                    // The coordinates are rotated cyclically and never just swapped. This keeps
                    // the same handedness for each axis, so one index pattern gives the same
                    // winding on all three rings.
                    if (axis == 0)
                        p = vec3<float>(float(c), float(a), float(b));
                    else if (axis == 1)
                        p = vec3<float>(float(b), float(c), float(a));
                    else
                        p = vec3<float>(float(a), float(b), float(c));
                    points.push_back(p);
                }
            }
            auto at = [&](int i, int j) {
                return base + uint32_t((i % along) * around + (j % around));
            };
            // Both directions wrap around in at(), so the last step along the ring and around the
            // tube joins the first without duplicate points.
            for (int i = 0; i < along; ++i)
                for (int j = 0; j < around; ++j) {
                    const uint32_t p00 = at(i, j), p10 = at(i + 1, j), p01 = at(i, j + 1),
                                   p11 = at(i + 1, j + 1);
                    indices.insert(indices.end(), {p00, p01, p10, p10, p01, p11});
                }
        }
        m_rings = PositionMesh(m_device, points, indices);
    }
    return m_sphere && m_rings;
}

// Resetting the scratch entries drops both the fixed small meshes and the streamed mesh, so
// pointers returned by ScratchMesh and StreamMesh must not be kept across this call.
void VeskRenderer::FreeGeometry() {
    m_sphere = nullptr;
    m_rings = nullptr;
    for (Scratch& scratch : m_scratch)
        scratch = Scratch();
}

bool VeskRenderer::LoadTexture(TextureID id) {
    if (id == kNoTexture)
        return false;
    // A known id is answered from the map, also when its entry is empty. Renderer::UpdateResources
    // repeats the request for a failed id, and this keeps it from reaching AcquireTexture each
    // time.
    auto it = m_resourceTextures.find(id);
    if (it != m_resourceTextures.end())
        return it->second.Get() != nullptr;
    // A failed id keeps its empty entry, so it is not asked for again until it is released.
    TexturePtr texture = AcquireTexture(id);
    const bool made = texture.Get() != nullptr;
    m_resourceTextures[id] = texture;
    return made;
}

void VeskRenderer::ReleaseTexture(TextureID id) {
    m_resourceTextures.erase(id);
}

// The pointer is borrowed from the map. Null stands both for an id that was never loaded and for
// one whose load failed.
TextureInstance* VeskRenderer::LookupResourceTexture(TextureID id) const {
    if (id == kNoTexture)
        return nullptr;
    auto it = m_resourceTextures.find(id);
    return it == m_resourceTextures.end() ? nullptr : it->second.Get();
}

TextureInstance* VeskRenderer::LookupDynamicTexture(int index) const {
    auto it = m_dynamicTextures.find(index);
    return it == m_dynamicTextures.end() ? nullptr : it->second.Get();
}

void VeskRenderer::ReleaseResourceTextures() {
    m_resourceTextures.clear();
}

void VeskRenderer::ReleaseDynamicTextures() {
    m_dynamicTextures.clear();
}

// Opens a pass. Each refusal returns before a state is pushed, so after false there is nothing to
// undo and EndRender must not be relied on to close anything.
bool VeskRenderer::BeginRender(const Box2& viewport, const CameraParameters& camera,
                               RenderMode mode) {
    // Passes do not nest: a second call before EndRender is refused and leaves the open pass as it
    // is.
    if (m_rendering || !m_device || !m_device->RenderTarget(0))
        return false;
    if (mode == RenderModeScene && !m_sceneCamera)
        return false;
    if (viewport.halfSize.x < 1.0 || viewport.halfSize.y < 1.0)
        return false;
    ATarget* target = m_device->RenderTarget(0);
    const double W = target->Width(), H = target->Height();

    // The box in target pixels, rows counted downwards.
    double left = viewport.Min().x, right = viewport.Max().x;
    // The viewport counts y upwards and the target counts rows downwards. In a target 600 high, a
    // box from y 10 to 60 covers rows 540 to 590.
    double top = H - viewport.Max().y, bottom = H - viewport.Min().y;
    double sx = 0.0, sy = 0.0;
    // A box that fits is moved inside whole; one wider or taller than the target is cut to it.
    // Either way the projection is shifted back, so that what is drawn lands on the pixels the
    // box gives it.
    auto place = [](double& lo, double& hi, double extent, double& shift, double& scale) {
        scale = 1.0;
        // A box from -10 to 90 moves by 10 to 0 to 100; one from 750 to 850 in an extent of 800
        // moves by -50 to 700 to 800. shift keeps the distance for the projection, and stays at
        // the caller's 0 when the box already fits.
        if (hi - lo <= extent) {
            if (lo < 0.0)
                shift = -lo;
            else if (hi > extent)
                shift = extent - hi;
            lo += shift;
            hi += shift;
            return hi > lo;
        }
        // A box from -200 to 800 in an extent of 800 is cut to 0 to 800, with a scale of 1.25 and
        // a shift of 100. A box with no part inside is refused.
        const double newLo = std::max(lo, 0.0), newHi = std::min(hi, extent);
        if (newHi <= newLo)
            return false;
        scale = (hi - lo) / (newHi - newLo);
        // The centre of the cut box relative to the whole one, in the cut box's half widths.
        shift = ((newLo + newHi) - (lo + hi)) * 0.5;
        lo = newLo;
        hi = newHi;
        return true;
    };
    double scaleX = 1.0, scaleY = 1.0;
    if (!place(left, right, W, sx, scaleX) || !place(top, bottom, H, sy, scaleY))
        return false;

    m_rendering = true;
    // These three pushes are matched by the pops in EndRender, so the pass can change states
    // freely without disturbing the host.
    m_device->PushRasterizerState();
    m_device->PushDepthStencilState();
    m_device->PushBlendState();
    // What the device has bound at this point is unknown here, so the remembered names are cleared
    // and the first draw of the pass binds all three states.
    m_rasterName = m_depthName = m_blendName = nullptr;
    m_context = new ADrawContext(m_device);

    const float w = float(right - left), h = float(bottom - top);
    // The whole box spans (w * scaleX) by (h * scaleY) pixels; an uncut box has scale 1.
    const float fullW = float(w * scaleX), fullH = float(h * scaleY);
    // A clip-space width of 2 covers the whole box, hence the factor 2 over its full size: a shift
    // of 10 pixels in a box 100 wide becomes 0.2.
    float offsetX = float(sx * 2.0 / fullW), offsetY = float(sy * 2.0 / fullH);
    // The scene camera is applied as it stands, without the offsets computed above; the other
    // modes build their matrices in SetMatrices.
    if (mode == RenderModeScene) {
        m_context->ApplyCamera(m_sceneCamera);
    } else if (mode == RenderModeScreen) {
        // One unit is one pixel here, counted from a corner of the box. For a box of 200 by 100
        // the camera looks at (100, 50) and x runs from 0 to 200. The eye sits 0.1 in front of z =
        // 0, inside the orthographic depth range of -1 to 1.
        CameraParameters pixels;
        pixels.eye = Vector3(fullW / 2.0, fullH / 2.0, 0.1);
        pixels.center = Vector3(fullW / 2.0, fullH / 2.0, 0.0);
        pixels.up = Vector3(0, 1, 0);
        pixels.projection = 1; // orthographic
        pixels.orthoWidth = fullW;
        pixels.orthoHeight = fullH;
        offsetX = float((m_pixelOffset[0] + sx) * 2.0 / fullW);
        offsetY = float((m_pixelOffset[1] + sy) * 2.0 / fullH);
        SetMatrices(pixels, offsetX, offsetY);
    } else if (mode == RenderModePerspective) {
        // Colour is not cleared, so the shapes appear over the existing picture, while the fresh
        // depth lets them hide only one another.
        m_device->Clear(eClearDepth | eClearStencil, Vesk::vec4<float>(0, 0, 0, 0), 1.0f, 0);
        CameraParameters perspective = camera;
        perspective.projection = 0; // always a perspective view
        SetMatrices(perspective, offsetX, offsetY);
    } else {
        SetMatrices(camera, offsetX, offsetY);
    }
    // With the cut from 1000 to 800 pixels and a shift of 100, the offset is 0.2 of the whole box.
    // The scale of 1.25 makes it 0.25, which is 100 pixels in the 400-pixel half width of the cut
    // box. The scaling therefore has to come after the offset.
    if (scaleX != 1.0 || scaleY != 1.0) {
        // A cut box keeps the whole box's projection: the cut part is magnified back.
        m_context->Projection = ADevMatrix(m_context->Projection) *
                                ADevMatrix::Scaling(float(scaleX), float(scaleY), 1.0f);
    }
    // Kept for IsFrontFacingTriangle, which decides the culling of outlines on the CPU.
    m_eye = camera.eye;
    // Read before the pass sets its own, so that EndRender can put the host's viewport back.
    m_savedViewport = m_device->Viewport();
    m_device->SetViewport(int(std::lround(left)), int(std::lround(top)), int(std::lround(right)),
                          int(std::lround(bottom)));
    // Told only after the viewport is set, so the recorder sees the rounded pixel box that the
    // draws will use.
    if (m_recorder)
        m_recorder->OnBeginPass(m_device->Viewport(), mode == RenderModePerspective);
    return true;
}

bool VeskRenderer::EndRender() {
    if (!m_rendering || !m_device)
        return false;
    // The context belongs to the pass, and drawing methods take a null context as a sign that no
    // pass is open.
    m_context = nullptr;
    // The viewport is stored as left, top, right and bottom. One without width was never a usable
    // viewport and is not restored.
    if (m_savedViewport.z > m_savedViewport.x)
        m_device->SetViewport(m_savedViewport.x, m_savedViewport.y, m_savedViewport.z,
                              m_savedViewport.w);
    m_device->PopRasterizerState();
    m_device->PopDepthStencilState();
    m_device->PopBlendState();
    // The pops change what is bound, so the remembered names no longer describe the device.
    m_rasterName = m_depthName = m_blendName = nullptr;
    m_rendering = false;
    return true;
}

// Sets view and projection of the open context from a camera. The offsets are in clip units, where
// 2 spans the whole viewport, and are applied after the projection, so they move the picture
// without changing the perspective.
bool VeskRenderer::SetMatrices(const CameraParameters& camera, float offsetX, float offsetY) {
    if (!m_context)
        return false;
    const vec3<float> eye(float(camera.eye.x), float(camera.eye.y), float(camera.eye.z));
    const Vector3 d = camera.center - camera.eye;
    const vec3<float> dir(float(d.x), float(d.y), float(d.z));
    vec3<float> up(float(camera.up.x), float(camera.up.y), float(camera.up.z));
    // A camera without an up vector gets (0, dir.z, -dir.y), whose dot product with the view
    // direction is zero.
    if (up.x == 0.0f && up.y == 0.0f && up.z == 0.0f)
        up = vec3<float>(0.0f, dir.z, -dir.y);
    ADevMatrix view;
    ADevMatrix::ComputeViewMatrix(eye, dir, up, view);
    ADevMatrix projection;
    if (camera.projection == 1) {
        projection = ADevMatrix::ComputeOrthoProjection(
            float(camera.orthoWidth), float(camera.orthoHeight), -1.0f, 1.0f, true);
    } else {
        // Each pair of half angles is reduced to its larger one: 20 degrees up and 25 down give a
        // full vertical angle of 50. The vertical angle must not be 0, because it also divides the
        // horizontal one.
        const double vertical = std::max(camera.topAngle, camera.bottomAngle);
        const double horizontal = std::max(camera.leftAngle, camera.rightAngle);
        // The clip planes follow the distance from eye to centre: at distance 10 they lie at 0.01
        // and 15. Geometry farther than one and a half times that distance is cut off, and eye and
        // centre must differ.
        const double distance = d.Length();
        projection = ADevMatrix::ComputeFOVProjection(
            float(2.0 * vertical * 0.017453292519943295), float(horizontal / vertical),
            float(distance * 0.001), float(distance * 1.5), true);
    }
    // Turns x over as the last step of the projection. As it follows the translation, a positive
    // offsetX moves the picture left, which undoes a viewport box that was moved right.
    ADevMatrix mirror;
    mirror.m[0][0] = -1.0f;
    // The graphics layer takes front faces the other way round for a view that it judges to turn
    // the picture over (by the view's handedness against the projection's). Overlays keep the
    // on-screen winding instead: clockwise quads on screen are their front faces. Turning depth
    // over in the view and back in the projection leaves every point where it was and makes the
    // layer see an unmirrored view.
    ADevMatrix flipZ;
    flipZ.m[2][2] = -1.0f;
    m_context->SetViewProjection(
        ADevMatrix(view * flipZ),
        ADevMatrix(ADevMatrix(ADevMatrix(flipZ * projection) *
                              ADevMatrix::Translation(offsetX, offsetY, 0)) *
                   mirror));
    return true;
}

// Opaque effects need no blending. For a premultiplied texture the colour already contains the
// alpha, so it must not be multiplied a second time; plain colours and ordinary textures still
// need that.
const wchar_t* VeskRenderer::BlendStateFor(EffectInstance* effect) const {
    if (!effect || !m_context || !effect->IsTransparent(*m_context))
        return L"BlendOff";
    auto* solid = dynamic_cast<SolidEffectInstance*>(effect);
    return solid && solid->Texture() && m_premultiplied ? L"BlendOver" : L"BlendMultOver";
}

void VeskRenderer::Record(OverlayDraw& draw, EffectInstance* effect) const {
    if (!m_recorder || !m_context)
        return;
    // The draw points straight at the context's matrices, which change with later draws and vanish
    // with the pass. A recorder has to copy what it wants to keep before OnDraw returns.
    draw.world = &m_context->World;
    draw.view = &m_context->View;
    draw.projection = &m_context->Projection;
    // Colour and opacity come from the finished effect, so a colour that was scaled for a
    // premultiplied texture is recorded in its scaled form.
    if (auto* solid = dynamic_cast<SolidEffectInstance*>(effect)) {
        const vec3<float> color = solid->Color();
        draw.color[0] = color.x;
        draw.color[1] = color.y;
        draw.color[2] = color.z;
        draw.opacity = solid->Opacity();
        draw.texture = solid->Texture();
    }
    // The level on the context is meaningful only for a textured draw; otherwise the field keeps
    // its default.
    if (draw.texture)
        draw.textureLevel = m_context->TextureLevel();
    draw.blend = BlendStateFor(effect);
    m_recorder->OnDraw(draw);
}

// Binds the states for a draw mode and effect, and returns whether a binding changed. Names bound
// earlier in the pass are remembered, so a run of similar draws binds them once. Code that binds
// states behind its back must also reset the remembered names.
bool VeskRenderer::SetRenderStates(DrawMode mode, EffectInstance* effect) {
    if (!m_device)
        return false;
    const wchar_t* blend = BlendStateFor(effect);
    const wchar_t* raster = nullptr;
    const wchar_t* depth = nullptr;
    // A value outside the enum leaves raster and depth null, and apply then keeps the states
    // already bound.
    switch (mode) {
    case DrawFilled:
        raster = L"FillCullCCW", depth = L"ZLessEqual";
        break;
    case DrawWire:
        raster = L"WireCullCCW", depth = L"ZLessEqual";
        break;
    case DrawFilledOnTop:
        raster = L"FillCullCCW", depth = L"ZAlways";
        break;
    case DrawWireOnTop:
        raster = L"WireCullCCW", depth = L"ZAlways";
        break;
    case DrawFilledNoDepthWrite:
        raster = L"FillCullCCW", depth = L"ZLessEqualNoW";
        break;
    case DrawFilledNoDepth:
        raster = L"FillCullCCW", depth = L"ZOff";
        break;
    case DrawFilledTwoSidedOnTop:
        raster = L"FillNoCull", depth = L"ZAlways";
        break;
    }
    bool changed = false;
    auto apply = [&](const wchar_t* text, const void*& current, auto bind) {
        if (!text)
            return;
        const Intern& name = Name(text);
        // Interned names are compared by identity, which costs one pointer comparison per state
        // instead of a lookup and a bind.
        if (current == name.Identity())
            return;
        AutoPtr<Vesk::Objects::IBaseInterface> state = AcquireRenderState(m_device, name);
        // The name is remembered only after a successful bind, so a state that could not be
        // acquired is tried again with the next draw.
        if (!state)
            return;
        bind(state.Get());
        current = name.Identity();
        changed = true;
    };
    apply(raster, m_rasterName, [&](Vesk::Objects::IBaseInterface* s) {
        m_device->BindRasterizerState(dynamic_cast<ARasterizerState*>(s));
    });
    apply(depth, m_depthName, [&](Vesk::Objects::IBaseInterface* s) {
        m_device->BindDepthStencilState(dynamic_cast<ADepthStencilState*>(s));
    });
    apply(blend, m_blendName, [&](Vesk::Objects::IBaseInterface* s) {
        m_device->BindBlendState(dynamic_cast<ABlendState*>(s));
    });
    return changed;
}

// Builds a new effect instance for a material. A texture passed in wins over the material's own
// id, which is how dynamic icons are drawn, as they have no resource id. Without any texture the
// plain colour effect is used.
AutoPtr<EffectInstance> VeskRenderer::GetEffectFromMaterial(const MaterialParams* material,
                                                            TextureInstance* texture) {
    if (!m_device || !material)
        return nullptr;
    if (!texture)
        texture = LookupResourceTexture(material->texture);
    AutoPtr<IRenderEffect> effect =
        m_device->Caches().Effects().AcquireStock(Name(texture ? L"Stock_SolidT" : L"Stock_Solid"));
    if (!effect)
        return nullptr;
    AutoPtr<EffectInstance> instance(effect->NewInstance());
    auto* solid = dynamic_cast<SolidEffectInstance*>(instance.Get());
    if (!solid)
        return nullptr;
    float scale = 1.0f;
    if (texture) {
        solid->Texture(texture);
        solid->TextureAlphaFlag(true);
        // A premultiplied texture needs a premultiplied tint as well: white at alpha 0.5 becomes
        // (0.5, 0.5, 0.5) with opacity 0.5. Without this a fading icon would keep its full
        // brightness. An untextured colour stays unscaled, in step with the choice in
        // BlendStateFor.
        if (m_premultiplied)
            scale = material->color[3];
    }
    solid->Color(vec3<float>(material->color[0] * scale, material->color[1] * scale,
                             material->color[2] * scale));
    solid->Opacity(material->color[3]);
    return instance;
}

// True when the corners run clockwise as seen from m_eye, in right-handed coordinates. From (0, 0,
// 5), the corners (0, 0, 0), (0, 1, 0), (1, 1, 0) give n = (0, 0, 1) and a product of -5, so they
// face the eye. A degenerate or edge-on triangle gives 0 and counts as facing away. m_eye is the
// one set by the last BeginRender.
bool VeskRenderer::IsFrontFacingTriangle(const Vector3& a, const Vector3& b,
                                         const Vector3& c) const {
    const Vector3 n = (c - b).Cross(b - a);
    return (a - m_eye).Dot(n) < 0.0;
}

bool VeskRenderer::IsFrontFacingTriangle(float ax, float ay, float az, float bx, float by, float bz,
                                         float cx, float cy, float cz) const {
    return IsFrontFacingTriangle(Vector3(ax, ay, az), Vector3(bx, by, bz), Vector3(cx, cy, cz));
}

bool VeskRenderer::IsFrontFacingTriangle(const float* a, const float* b, const float* c) const {
    if (!a || !b || !c)
        return false;
    return IsFrontFacingTriangle(a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]);
}

// Turns the four edges of each front-facing quad into thin quads that face the viewer, and returns
// the number of vertices written. Four input corners can become 16, so outPositions needs room for
// 12 * count floats and outTexcoords, if given, for 8 * count. Quads that face away write nothing,
// which makes the result smaller than that bound.
unsigned VeskRenderer::CalculateLineQuads(ADrawContext* context, unsigned count,
                                          const float* positions, const float* texcoords,
                                          float width, float* outPositions,
                                          float* outTexcoords) const {
    if (!context || !positions || !outPositions)
        return 0;
    ADevMatrix inverse;
    // The world directions of the view axes come from the inverse, so a view that cannot be
    // inverted yields no vertices.
    if (!ADevMatrix(context->View).Inverse(inverse))
        return 0;
    // The view's x and y axes in the world.
    const Vector3 X(inverse.m[0][0], inverse.m[0][1], inverse.m[0][2]);
    const Vector3 Y(inverse.m[1][0], inverse.m[1][1], inverse.m[1][2]);
    const Vesk::vec4<int> viewport = m_device ? m_device->Viewport() : Vesk::vec4<int>();
    // Half the thickness of a line in world units: a viewport 1000 pixels wide and a width of 2
    // give 0.018. It does not depend on how far away the edge is.
    const double s = double(viewport.z - viewport.x) * 9e-6 * width;
    auto corner = [&](unsigned i) {
        return Vector3(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]);
    };
    auto put = [&](unsigned& n, const Vector3& p) {
        outPositions[3 * n] = float(p.x);
        outPositions[3 * n + 1] = float(p.y);
        outPositions[3 * n + 2] = float(p.z);
        ++n;
    };
    unsigned written = 0, uvWritten = 0;
    for (unsigned q = 0; q + 4 <= count; q += 4) {
        if (!IsFrontFacingTriangle(corner(q), corner(q + 1), corner(q + 2)))
            continue;
        for (unsigned e = 0; e < 4; ++e) {
            const unsigned ia = q + e, ib = q + (e + 1) % 4;
            const Vector3 a = corner(ia), b = corner(ib);
            const Vector3 ab = a - b;
            const ADevMatrix& v = context->View;
            // The edge direction in view space (a direction: no translation).
            const double dx = ab.x * v.m[0][0] + ab.y * v.m[1][0] + ab.z * v.m[2][0];
            const double dy = ab.x * v.m[0][1] + ab.y * v.m[1][1] + ab.z * v.m[2][1];
            // The two angles are half a turn apart, so back is the exact opposite of across, and
            // both are perpendicular to the edge on screen. For an edge along view x, across is +Y
            // * s and back is -Y * s.
            const double phi = std::atan2(-dx, -dy), psi = std::atan2(dx, dy);
            const Vector3 across = (X * std::cos(phi) - Y * std::sin(phi)) * s;
            const Vector3 back = (X * std::cos(psi) - Y * std::sin(psi)) * s;
            // The signs make the four points run around the strip: two at b, then two at a in the
            // reverse order. The same sign at both ends would give a crossed quad.
            put(written, b + across);
            put(written, b - across);
            put(written, a + back);
            put(written, a - back);
            if (texcoords && outTexcoords) {
                for (unsigned k = 0; k < 4; ++k) {
                    const unsigned from = k < 2 ? ia : ib;
                    outTexcoords[2 * uvWritten] = texcoords[2 * from];
                    outTexcoords[2 * uvWritten + 1] = texcoords[2 * from + 1];
                    ++uvWritten;
                }
            }
        }
    }
    return written;
}

// Passing no texture lets the material's own texture id decide.
bool VeskRenderer::RenderGeometry(unsigned count, const float* positions, const float* texcoords,
                                  const MaterialParams* material) {
    return RenderGeometry(count, positions, texcoords, material, nullptr);
}

// Draws one line from two corners, or quads from a multiple of four. It works only between
// BeginRender and EndRender. The arrays are read during the call, with three floats per position
// and two per texture coordinate.
bool VeskRenderer::RenderGeometry(unsigned count, const float* positions, const float* texcoords,
                                  const MaterialParams* material, TextureInstance* texture) {
    if (!m_device || !m_rendering || !m_context || count == 0 || !positions || !material)
        return false;
    if (count != 2 && count % 4 != 0)
        return false;
    AutoPtr<EffectInstance> effect = GetEffectFromMaterial(material, texture);
    if (!effect)
        return false;
    // The effect has to exist first, because the blend state depends on its transparency and
    // texture.
    SetRenderStates(material->drawMode, effect.Get());
    if (texcoords)
        m_context->TextureLevel(ShownTextureLevel(count, positions, texcoords, material->drawMode));

    std::vector<uint32_t> indices;
    Vesk::Objects::EPrimitiveType primitive = Vesk::Objects::eTriangleList;
    auto corner = [&](unsigned i) {
        return Vector3(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]);
    };
    if (count == 2) {
        primitive = Vesk::Objects::eLineList;
        indices = {0, 1};
    } else if (material->drawMode == DrawWire || material->drawMode == DrawWireOnTop) {
        primitive = Vesk::Objects::eLineList;
        for (unsigned i = 0; i + 3 < count; i += 4) {
            // Face culling in the graphics API applies to triangles and not to lines, so outlines
            // of quads that face away are dropped here.
            if (!IsFrontFacingTriangle(corner(i), corner(i + 1), corner(i + 2)))
                continue;
            indices.insert(indices.end(), {i, i + 1, i + 1, i + 2, i + 2, i + 3, i + 3, i});
        }
    } else {
        // Each quad is split along the diagonal from its second to its fourth corner, and both
        // halves keep the quad's winding. The second quad becomes 4, 5, 7 and 7, 5, 6.
        for (unsigned i = 0; i + 3 < count; i += 4)
            indices.insert(indices.end(), {i, i + 1, i + 3, i + 3, i + 1, i + 2});
    }
    // With all outlines facing away there is nothing to draw, which counts as success.
    if (indices.empty())
        return true;
    const bool wire = material->drawMode == DrawWire || material->drawMode == DrawWireOnTop;
    // The record points at the caller's arrays and at the local index list, so it is valid only
    // during the OnDraw call.
    if (m_recorder) {
        OverlayDraw draw;
        draw.positions = positions;
        draw.texcoords = texcoords;
        draw.count = count;
        draw.indices = indices.data();
        draw.indexCount = unsigned(indices.size());
        draw.lines = primitive == Vesk::Objects::eLineList;
        draw.mode = material->drawMode;
        Record(draw, effect.Get());
    }
    // One line or one quad uses fixed index buffers. An outline may take all four edges of its
    // quad, because a quad facing away has already returned above.
    if (count <= 4) {
        SimpleMesh* scratch = ScratchMesh(count, positions, texcoords, wire);
        const bool drawn = scratch && m_context->DrawGeometry(*scratch, effect.Get());
        // Called whether or not the draw succeeded, so the next draw does not start with this
        // effect still active.
        m_context->FinishEffects();
        return drawn;
    }
    SimpleMesh* stream = StreamMesh(count, positions, texcoords, primitive, indices);
    const bool drawn = stream && m_context->DrawGeometry(*stream, effect.Get());
    m_context->FinishEffects();
    return drawn;
}

// Puts a draw of more than four corners into the reusable mesh. The mesh belongs to the scratch
// entry and holds this draw's contents only until the next call.
SimpleMesh* VeskRenderer::StreamMesh(unsigned count, const float* positions, const float* texcoords,
                                     Vesk::Objects::EPrimitiveType primitive,
                                     const std::vector<uint32_t>& indices) {
    // Corners with and without texture coordinates have different vertex layouts, so each kind has
    // its own buffers.
    Scratch& scratch = m_scratch[texcoords ? 1 : 0];
    const unsigned needed = unsigned(indices.size());
    if (!scratch.stream) {
        scratch.streamVertices = CornerBuffer(texcoords != nullptr, count, m_device);
        scratch.stream =
            AutoPtr<SimpleMesh>(new StreamedMesh(scratch.streamVertices, AutoPtr<AIndexBuffer>()));
    }
    // The entry is created above as a StreamedMesh, which this unchecked cast relies on.
    auto* mesh = static_cast<StreamedMesh*>(scratch.stream.Get());
    // The buffers only grow, so that every later draw of the same size reuses their GL names;
    // new contents are uploaded at the draw, after the draws queued with the old ones.
    AVertexBuffer& vertices = *scratch.streamVertices;
    if (vertices.VertexCount() < count)
        vertices.SetVertexCount(count);
    WriteCorners(vertices, count, positions, texcoords);
    AIndexBuffer* ib = mesh->Indices().Get();
    if (!ib || ib->Capacity() < needed) {
        // Capacity doubles from 64: 100 filled quads need 600 indices and get room for 1024.
        // Slightly larger draws then fit without a new buffer.
        unsigned capacity = 64;
        while (capacity < needed)
            capacity *= 2;
        AutoPtr<AIndexBuffer> grown(new AIndexBuffer(capacity, capacity, false, nullptr, m_device));
        mesh->SetIndices(grown);
        ib = grown.Get();
    }
    // Filled quads of the same count give the same indices every time: those stay uploaded.
    const size_t bytes = indices.size() * sizeof(uint32_t);
    const void* held = ib->Map(eMapRead);
    // Only the part in use is compared; what lies beyond it is kept out of the draw by
    // SetPrimitives.
    const bool same = held && std::memcmp(held, indices.data(), bytes) == 0;
    ib->Unmap();
    if (!same) {
        void* to = ib->Map(eMapWrite);
        if (to)
            std::memcpy(to, indices.data(), bytes);
        ib->Unmap();
    }
    mesh->PrimitiveType(primitive);
    // Twelve indices are six lines or four triangles. The count must be set for each draw, as the
    // previous one may have been larger.
    mesh->SetPrimitives(primitive == Vesk::Objects::eLineList ? needed / 2 : needed / 3);
    return mesh;
}

// Returns a fixed mesh for two or four corners. The line, quad and outline meshes share one vertex
// buffer of four corners, so count must not exceed 4, and each call overwrites the corners of the
// one before.
SimpleMesh* VeskRenderer::ScratchMesh(unsigned count, const float* positions,
                                      const float* texcoords, bool outline) {
    Scratch& scratch = m_scratch[texcoords ? 1 : 0];
    if (!scratch.vertices) {
        scratch.vertices = CornerBuffer(texcoords != nullptr, 4, m_device);
        auto mesh = [&](Vesk::Objects::EPrimitiveType type, std::vector<uint32_t> indices) {
            AutoPtr<AIndexBuffer> ib(new AIndexBuffer(unsigned(indices.size()),
                                                      unsigned(indices.size()), false,
                                                      indices.data(), m_device));
            return AutoPtr<SimpleMesh>(new SimpleMesh(type, scratch.vertices, ib));
        };
        scratch.line = mesh(Vesk::Objects::eLineList, {0, 1});
        scratch.quad = mesh(Vesk::Objects::eTriangleList, {0, 1, 3, 3, 1, 2});
        scratch.outline = mesh(Vesk::Objects::eLineList, {0, 1, 1, 2, 2, 3, 3, 0});
    }
    // The new corners go into the shared buffer, which the layer uploads before the next draw
    // that uses it (after the draws already queued with the old corners).
    WriteCorners(*scratch.vertices, count, positions, texcoords);
    // The line mesh uses only the first two corners, so older values left in the other two do no
    // harm.
    if (count == 2)
        return scratch.line.Get();
    return outline ? scratch.outline.Get() : scratch.quad.Get();
}

// Draws an icon as one textured quad, or as several on top of each other when its opacity is above
// 1. Meant for screen mode, where a unit is a pixel.
bool VeskRenderer::RenderIcon2D(Icon2D* icon, TextureInstance* texture, bool flipped) {
    if (!icon || !texture)
        return false;
    const Box2& box = icon->box;
    // Moves the icon to whole pixels so that its texture stays sharp. A box centred at 10.3 with
    // half size 8 starts at floor(2.3) = 2, and its centre becomes 2 + 16 / 2 = 10. The size
    // itself is not changed.
    const double left = std::floor(box.center.x - box.halfSize.x);
    const double bottom = std::floor(box.center.y - box.halfSize.y);
    Box2 snapped(Vector2(left + std::floor(2.0 * box.halfSize.x) / 2.0,
                         bottom + std::floor(2.0 * box.halfSize.y) / 2.0),
                 box.halfSize);
    float corners[12];
    snapped.GetCorners(0.0f, corners);
    // The two tables differ only in the second coordinate, so flipping turns the picture upside
    // down without mirroring it sideways.
    static const float kPlain[8] = {0, 1, 0, 0, 1, 0, 1, 1};
    static const float kFlipped[8] = {0, 0, 0, 1, 1, 1, 1, 0};
    const double opacity = icon->Opacity();
    // One quad per started unit of opacity: 1.5 gives two layers, with alpha 1.0 and 0.5, and 0.3
    // gives one. An opacity of 0 draws nothing and returns false.
    const int layers = int(std::ceil(opacity));
    if (layers <= 0)
        return false;
    bool result = false;
    for (int i = 0; i < layers; ++i) {
        MaterialParams material;
        material.color[3] = float(std::min(opacity - i, 1.0));
        material.texture = kNoTexture;
        // This mode, together with four corners, is also what makes ShownTextureLevel choose a
        // level for the icon's size.
        material.drawMode = DrawFilledTwoSidedOnTop;
        result = RenderGeometry(4, corners, flipped ? kFlipped : kPlain, &material, texture);
    }
    return result;
}

bool VeskRenderer::Render(ResourceIcon2D* icon) {
    if (!icon)
        return false;
    return RenderIcon2D(icon, LookupResourceTexture(icon->texture), false);
}

bool VeskRenderer::Render(DynamicIcon2D* icon) {
    if (!icon)
        return false;
    return RenderIcon2D(icon, LookupDynamicTexture(icon->textureIndex), icon->flipped);
}

// Registers the texture under a new index and returns an icon that refers to it, sized to the
// texture's pixels. The caller keeps the icon and ends it with DestroyIcon.
DynamicIcon2D* VeskRenderer::CreateDynamicIcon(const TexturePtr& texture, bool flipped) {
    if (!texture || !texture->Raster())
        return nullptr;
    // Indices count upwards and are not reused after a release, so an outdated icon does not pick
    // up the texture of a newer one.
    const int index = m_nextDynamicIndex++;
    m_dynamicTextures[index] = texture;
    auto* icon = new DynamicIcon2D(index);
    icon->SetSize(texture->Raster()->Width(), texture->Raster()->Height());
    icon->flipped = flipped;
    return icon;
}

// Deletes the icon only if its texture is still registered, and then clears the caller's pointer.
// When it returns false, icon and pointer are left as they were.
bool VeskRenderer::DestroyIcon(DynamicIcon2D*& icon) {
    if (!icon)
        return false;
    auto it = m_dynamicTextures.find(icon->textureIndex);
    if (it == m_dynamicTextures.end())
        return false;
    m_dynamicTextures.erase(it);
    delete icon;
    icon = nullptr;
    return true;
}

// Draws the sphere for geometry 0 and the three rings for geometry 1; other values return false.
// World matrix and effect override are put back afterwards, so later draws of the pass are
// unaffected.
bool VeskRenderer::Render(ResourceIcon3D* icon) {
    if (!icon || !m_rendering || !m_context)
        return false;
    SimpleMesh* mesh = icon->geometry == 0   ? m_sphere.Get()
                       : icon->geometry == 1 ? m_rings.Get()
                                             : nullptr;
    if (!mesh)
        return false;
    const ADevMatrix savedWorld = m_context->World;
    // Holds on to the earlier override while the icon's effect takes its place.
    AutoPtr<EffectInstance> previous(m_context->OverrideEffectInstance());
    const float s = float(icon->size);
    // Scaling comes before the translation, so the size does not move the icon: a sphere of size
    // 10 has radius 4 around its position. z is negated, as it is in ProjectToScreen.
    m_context->World =
        ADevMatrix(ADevMatrix(savedWorld * ADevMatrix::Scaling(s, s, s)) *
                   ADevMatrix::Translation(float(icon->position.x), float(icon->position.y),
                                           float(-icon->position.z)));
    AutoPtr<EffectInstance> effect = GetEffectFromMaterial(&icon->material, nullptr);
    // The override has not been touched yet at this point, so only the world matrix has to be put
    // back.
    if (!effect) {
        m_context->World = savedWorld;
        return false;
    }
    SetRenderStates(icon->material.drawMode, effect.Get());
    m_context->OverrideEffectInstance(effect.Get());
    if (m_recorder) {
        OverlayDraw draw;
        draw.mesh = mesh;
        draw.mode = icon->material.drawMode;
        Record(draw, effect.Get());
    }
    // The effect argument is null because the icon's effect was set as the override above.
    m_context->DrawGeometry(*mesh, nullptr);
    m_context->FinishEffects();
    m_context->World = savedWorld;
    m_context->OverrideEffectInstance(previous.Get());
    return true;
}

// Projects a point with the scene camera in a context of its own, so it works outside a pass and
// leaves an open one alone. The result is based on the size of the whole target and not on an icon
// viewport; out is not written on failure.
bool VeskRenderer::ProjectToScreen(Vector3 point, Vector2& out) {
    if (!m_device || !m_sceneCamera || !m_device->RenderTarget(0))
        return false;
    AutoPtr<ADrawContext> context(new ADrawContext(m_device));
    context->ApplyCamera(m_sceneCamera);
    ATarget* target = m_device->RenderTarget(0);
    vec3<float> projected;
    // z is negated in the same way as for 3D icons, so that a point and an icon at the same
    // position coincide.
    if (!context->Project(vec3<float>(float(point.x), float(point.y), float(-point.z)),
                          target->Width(), target->Height(), &projected))
        return false;
    out = Vector2(projected.x, projected.y);
    return true;
}

} // namespace Orbitra
