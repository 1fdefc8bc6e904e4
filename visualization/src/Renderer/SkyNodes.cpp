/*
 * Builds the sky as a scene node, either as a box around a cube map or as a sphere wrapped in a
 * flat picture. Both variants load a texture through the device's cache, put it into an effect
 * instance and then hand a unit-sized mesh to attachGeometry, so the effect has to be created
 * before the geometry. The mesh starts with an identity world matrix, and updateWorldMatrix later
 * scales and places it. For reflections the dome offers its picture as it is, while the box
 * resamples its cube map into a heading and elevation picture. Each variant shares one remembered
 * texture address among its instances to notice a repeated load.
 */
#include "svvisual/Renderer/SkyNodes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Vesk/Buffers.h"
#include "Vesk/DrawContext.h"
#include "Vesk/ShaderEffect.h"
#include "svcore/files/File.h"
#include "svcore/runtime/Log.h"
#include "svvisual/Renderer/ORVSolidEffect.h"
#include "svvisual/VeskHelpers/SpecializedEffectTable.h"
#include "svvisual/VeskHelpers/VeskUtil.h"

namespace orv {

namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::Intern;
using V2 = Vesk::vec2<float>;
using V3 = Vesk::vec3<float>;

// Used only for comparing addresses in loadTexture and never dereferenced here. It is static, so a
// reload is noticed even when a different SkyBox instance loaded the texture before.
const void* SkyBox::m_lastTexture = nullptr;
const void* SkyDome::m_lastTexture = nullptr;

namespace {

const float kPi = 3.14159265358979f;

} // namespace

ISkyNode::ISkyNode(vd::AVirtualDevice* device) : m_device(device) {}
ISkyNode::ISkyNode(const ISkyNode& other) = default;
ISkyNode& ISkyNode::operator=(const ISkyNode& other) = default;
ISkyNode::~ISkyNode() = default;

AutoPtr<vd::ASimpleTexture> ISkyNode::getEnvMapTexture() const {
    return m_texture;
}

// Overwrites only the diagonal and the translation row, so other elements of an existing matrix
// survive. Y is mirrored: from an identity matrix, size 100 and centre (10, 20, 0) take the point
// (0.5, 0.5, 0.5) to (60, -30, 50).
void ISkyNode::updateWorldMatrix(const V3& centre, float size) {
    Vesk::Objects::ADevMatrix m;
    if (Vesk::Objects::SharedMatrix* current = WorldMatrix())
        m = current->Matrix();
    m[0][0] = size;
    m[1][1] = -size;
    m[2][2] = size;
    m[3][0] = centre.x;
    m[3][1] = centre.y;
    m[3][2] = centre.z;
    WorldMatrix(new Vesk::Objects::SharedMatrix(m));
    // The cached box belongs to the previous matrix, so it has to be marked stale after each
    // change.
    SetFlags(vg::eNodeBoxValid, false);
}

// On failure both m_texture and *lastTexture keep their earlier values; they change together only
// once a texture is in hand. The box flag affects nothing but the log message and its level.
bool ISkyNode::loadTexture(const std::wstring& path, const void** lastTexture, bool box) {
    if (!File::Exists(path)) {
        ORV_LOG_WARN(L"Can't load texture from file " << path << L", File doesn't exist.");
        return false;
    }
    const Intern name(path);
    vd::TextureCache& cache = m_device->Caches().Textures();
    AutoPtr<vd::ASimpleTexture> texture = cache.Acquire(name, 0, -1, 0, 1);
    if (texture && texture.Get() == *lastTexture) {
        // The same file again: read it anew, it may have changed on disk.
        cache.Remove(name);
        texture = cache.Acquire(name, 0, -1, 0, 1);
    }
    // Catches a failed first read as well as a failed re-read after the cache entry was removed.
    if (!texture) {
        // The cache tells no reason; 1 stands for "could not be read".
        const int code = 1;
        if (box)
            ORV_LOG_WARN(L"Can't load texture from file " << path << L" ETextureResult=" << code);
        else
            ORV_LOG_ERROR(L"Can't load sky texture " << path << L"ETextureResult=" << code);
        return false;
    }
    *lastTexture = texture.Get();
    m_texture = texture;
    return true;
}

// Expects m_effectInstance to be set already, since it is passed to the node here. The world
// matrix goes back to identity, so updateWorldMatrix has to be called again after the geometry is
// rebuilt.
void ISkyNode::attachGeometry(vd::SimpleMesh* mesh) {
    mesh->ModelBox(mesh->ComputeBox());
    RenderGeometry(mesh);
    EffectInst(m_effectInstance.Get());
    SetFlags(vg::eNodeNoCulling, true);
    WorldMatrix(new Vesk::Objects::SharedMatrix(Vesk::Objects::ADevMatrix::Identity()));
}

// ---- sky box ----

SkyBox::SkyBox(vd::AVirtualDevice* device) : ISkyNode(device) {
    // The flags set here choose the shader file, so this must run before createSkyTextureEffect;
    // the path constructor ensures it by delegating to this one.
    checkGfxAPI();
}

SkyBox::SkyBox(vd::AVirtualDevice* device, const std::wstring& cubeMapPath) : SkyBox(device) {
    if (createSkyTextureEffect(cubeMapPath))
        createGeometry();
}

void SkyBox::checkGfxAPI() {
    m_dx10 = m_dx9 = false;
    // Our devices name their Direct3D generation in the API name ("VirtualDeviceDx10") and
    // report it as the version.
    const std::wstring& api = m_device ? m_device->APIName() : std::wstring();
    // A null device gives an empty name, which fails this prefix test and ends with both flags
    // false.
    if (api.compare(0, 15, L"VirtualDeviceDx") != 0) {
        ORV_LOG_ERROR(L"Unexpected VirtualDevice type. There is no DirectX on the system.");
        return;
    }
    const float v = m_device->APIVersion();
    if (v >= 10.0f && v < 11.0f)
        m_dx10 = true;
    else if (v >= 9.0f && v < 10.0f)
        m_dx9 = true;
    else
        ORV_LOG_ERROR(L"Unexpected VirtualDevice type. DirectX 9 or 10 are required.");
}

// Returns true only when both the texture and the effect are available. The path is stored first,
// so getName reports the requested file even if loading fails.
bool SkyBox::createSkyTextureEffect(const std::wstring& path) {
    m_ddsFile = path;
    // Dropped before loading so that a failed or non-cube load cannot leave the previous sky's
    // reflection behind.
    m_latLong = nullptr;
    if (!loadTexture(path, &m_lastTexture, true))
        return false;
    // The water reflects its environment through a flat picture looked up by heading and
    // elevation; handed the cube map itself, its 2D sampler read nothing sensible (the
    // missing-picture colour on llvmpipe).
    if (m_texture && m_texture->Type() == vd::eTextureCube) {
        // Two to one, because heading spans 360 degrees and elevation 180: each texel covers about
        // 1.41 degrees both ways.
        m_latLong = LatitudeLongitude(*m_texture, 256, 128);
        if (!m_latLong)
            ORV_LOG_INFO(L"The sky " << path
                                     << L" is not reflected by water: its format cannot be read");
    }
    AutoPtr<vd::TextureInstance> instance(
        new vd::TextureInstance(AutoPtr<vd::IBaseRaster>(m_texture.Get())));
    // With neither flag set the name stays empty, no effect is requested, and the error branch
    // below is taken.
    const std::wstring file = m_dx10 ? L"CubeTex10.fx" : (m_dx9 ? L"CubeTex9.fx" : L"");
    const Intern technique(L"Main");
    AutoPtr<vd::IRenderEffect> effect;
    if (!file.empty())
        effect = vd::AcquireEffect(m_device, file, &technique, nullptr, 0);
    if (!effect) {
        ORV_LOG_ERROR(L"Can't load " << file << L" for skybox");
        m_effectInstance = nullptr;
        return false;
    }
    // The cube map lives on the effect's default values, which every new instance starts from.
    if (vd::EffectInstance* defaults = effect->DefaultInstance())
        defaults->SetTexture(L"g_CubeTex", instance.Get());
    m_effectInstance = effect->NewInstance();
    m_effectInstance->SetTexture(L"g_CubeTex", instance.Get());
    return true;
}

void SkyBox::createGeometry() {
    if (!m_effectInstance) {
        ORV_LOG_DEBUG(L"There is no texture for SkyBox");
        return;
    }
    // Corners run around each quad of a cube with edge length 1 centred on the origin, so the size
    // given to updateWorldMatrix is the full edge length of the box.
    static const float faces[6][4][3] = {
        {{0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}},
        {{-0.5f, 0.5f, -0.5f}, {-0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}},
        {{-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}},
        {{-0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, -0.5f}},
        {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f}},
        {{0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}}};
    // Our vertex layout carries two-component texture coordinates: the cube-map direction
    // (x, z, -y) / sqrt(3) keeps its first two components there, and the shader takes the whole
    // direction from the position, which gives the same vector.
    const float k = 1.0f / std::sqrt(3.0f);
    vd::VertexBufferBuilder vb(vd::AcquireFormat(m_device, vd::eBitPosition | vd::eBitTexCoord0));
    vd::IndexBufferBuilder ib;
    for (unsigned f = 0; f < 6; ++f) {
        for (const auto& p : faces[f]) {
            vb.AddPosition(V3(p[0], p[1], p[2]));
            vb.TexCoord(V2(p[0] < 0 ? -k : k, p[2] < 0 ? -k : k));
        }
        // Faces share no vertices, so face 2 starts at index 8 and yields the triangles 8, 9, 10
        // and 10, 11, 8.
        const uint32_t b = f * 4;
        ib.AddTriangle(b, b + 1, b + 2);
        ib.AddTriangle(b + 2, b + 3, b);
    }
    AutoPtr<vd::SimpleMesh> mesh(new vd::SimpleMesh(Vesk::Objects::eTriangleList,
                                                    vb.Build(m_device, 0, 1, 2),
                                                    ib.Build(m_device, false, 0, 1, 2)));
    attachGeometry(mesh.Get());
}

std::wstring SkyBox::getName() const {
    return File::BaseName(m_ddsFile);
}

// Null unless the loaded texture was a cube map in a format that LatitudeLongitude can read.
AutoPtr<vd::ASimpleTexture> SkyBox::getEnvMapTexture() const {
    return m_latLong;
}

// Resamples by nearest texel, without filtering. Row 0 looks almost straight up and the middle
// columns look along the scene's +y. Returns null for any input it cannot read.
AutoPtr<vd::ASimpleTexture> SkyBox::LatitudeLongitude(const vd::ASimpleTexture& cube,
                                                      unsigned width, unsigned height) {
    const uint32_t format = cube.Format();
    const bool bgra = format == vd::eFormatBGRA8;
    if (cube.Type() != vd::eTextureCube || (!bgra && format != vd::eFormatRGBA8) ||
        cube.Levels() == 0 || cube.Width() == 0 || cube.Width() != cube.Height() || width == 0 ||
        height == 0)
        return AutoPtr<vd::ASimpleTexture>();
    const unsigned side = cube.Width();
    std::vector<std::vector<uint8_t>> faces;
    for (unsigned f = 0; f < 6; ++f) {
        faces.push_back(cube.LevelData(f, 0));
        // The look-up below assumes four bytes per texel and tightly packed rows, so a shorter
        // face would be read past its end.
        if (faces.back().size() < std::size_t(side) * side * 4)
            return AutoPtr<vd::ASimpleTexture>();
    }
    std::vector<uint8_t> pixels;
    pixels.reserve(std::size_t(width) * height * 4);
    for (unsigned row = 0; row < height; ++row) {
        // Samples at texel centres: with 128 rows the first lies at about 89.3 degrees and the
        // last at -89.3, so neither pole is hit exactly.
        const double elevation = kPi / 2 - (row + 0.5) / height * kPi;
        for (unsigned column = 0; column < width; ++column) {
            const double heading = (column + 0.5) / width * 2 * kPi - kPi;
            // The scene's direction, and the cube's (its y is the scene's z, as the box draws).
            const double x = std::sin(heading) * std::cos(elevation),
                         y = std::cos(heading) * std::cos(elevation), z = std::sin(elevation);
            const double c[3] = {x, z, y};
            // The face and its (s, t) as a GL cube-map look-up picks them.
            const double ax = std::fabs(c[0]), ay = std::fabs(c[1]), az = std::fabs(c[2]);
            unsigned face;
            double sc, tc, ma;
            // The largest component picks the face, with ties going to x, then y. As the direction
            // has unit length, ma is at least about 0.577 and is safe to divide by. Heading 0 at
            // elevation 0 gives c = (0, 0, 1), hence face 4 at its centre.
            if (ax >= ay && ax >= az) {
                face = c[0] >= 0 ? 0 : 1;
                sc = c[0] >= 0 ? -c[2] : c[2];
                tc = -c[1];
                ma = ax;
            } else if (ay >= az) {
                face = c[1] >= 0 ? 2 : 3;
                sc = c[0];
                tc = c[1] >= 0 ? c[2] : -c[2];
                ma = ay;
            } else {
                face = c[2] >= 0 ? 4 : 5;
                sc = c[2] >= 0 ? c[0] : -c[0];
                tc = -c[1];
                ma = az;
            }
            // Maps -ma..ma to 0..side. With side 512, v / ma = 0.5 gives texel 384; v = ma would
            // give 512 and is clamped to 511.
            const auto texel = [&](double v) {
                return std::min(side - 1, unsigned(std::max(0.0, (v / ma + 1) / 2 * side)));
            };
            const uint8_t* p = &faces[face][(std::size_t(texel(tc)) * side + texel(sc)) * 4];
            // Swaps red and blue for BGRA sources, so the result is always RGBA, and makes it
            // opaque whatever the source alpha.
            pixels.insert(pixels.end(), {p[bgra ? 2 : 0], p[1], p[bgra ? 0 : 2], 255});
        }
    }
    return AutoPtr<vd::ASimpleTexture>(new vd::ASimpleTexture(width, height, 1, vd::eFormatRGBA8, 1,
                                                              vd::eTexture2D, pixels.data()));
}

// ---- sky dome ----

SkyDome::SkyDome(vd::AVirtualDevice* device) : ISkyNode(device) {}

SkyDome::SkyDome(vd::AVirtualDevice* device, const std::wstring& imagePath) : SkyDome(device) {
    createSkyTextureEffect(imagePath);
    createGeometry();
}

bool SkyDome::createSkyTextureEffect(const std::wstring& path) {
    m_image = path;
    if (!loadTexture(path, &m_lastTexture, false))
        return false;
    AutoPtr<vd::IRenderEffect> effect(new ORVSolidEffect(m_device, false));
    AutoPtr<vd::EffectInstance> instance(effect->NewInstance());
    auto* solid = static_cast<ORVSolidEffectInstance*>(instance.Get());
    solid->Color(V3(1, 1, 1));
    if (m_texture)
        solid->Texture(new vd::TextureInstance(AutoPtr<vd::IBaseRaster>(m_texture.Get())));
    // The variant the sky is drawn with is compiled now rather than in the first frame.
    AutoPtr<vd::ADrawContext> ctx(new vd::ADrawContext(m_device));
    // The key is computed from the instance, so this comes after its colour and texture are set.
    static_cast<ORVSolidEffect*>(effect.Get())
        ->Table()
        .Acquire(solid->ComputeSpecializationKey(ctx.Get()));
    m_effectInstance = instance;
    return true;
}

// Makes a full sphere of radius 1, so the size given to updateWorldMatrix is a radius here, not an
// edge length as for the box. The last column repeats the first one's positions with u = 1 instead
// of 0, which lets the picture close without running backwards across the seam.
void SkyDome::createGeometry() {
    const unsigned rings = 33, columns = 65;
    vd::VertexBufferBuilder vb(vd::AcquireFormat(m_device, 0x10001));
    // Counts down so that the first ring is the bottom pole (t = 1, elevation -90 degrees) and the
    // last one the top.
    for (int n = 32; n >= 0; --n) {
        const float t = float(n) / 32.0f;
        const float e = kPi / 2 - t * kPi;
        // Two linear pieces that meet at the horizon: t = 0.5 gives 0.5575 from either formula.
        // The horizon therefore sits at v = 0.4425, and the upper half of the sphere gets the
        // larger share of the picture.
        const float f = t <= 0.5f ? 1.115f * t : 1.0f - 0.885f * (1.0f - t);
        const float v = 1.0f - f;
        for (unsigned i = 0; i < columns; ++i) {
            const float u = float(i) / 64.0f;
            const float a = 2 * kPi * u;
            vb.AddPosition(V3(std::cos(a) * std::cos(e), std::sin(a) * std::cos(e), std::sin(e)));
            vb.TexCoord(V2(u, v));
        }
    }
    vd::IndexBufferBuilder ib;
    for (unsigned r = 0; r + 1 < rings; ++r)
        for (unsigned c = 0; c + 1 < columns; ++c) {
            // p and q are neighbours on adjacent rings: r = 1, c = 2 gives 67 and 132.
            const uint32_t p = r * columns + c, q = p + columns;
            ib.AddTriangle(p, p + 1, q);
            ib.AddTriangle(q, p + 1, q + 1);
            // The same two triangles with reversed winding, so the surface has a front face both
            // from inside and from outside, also after updateWorldMatrix mirrors Y.
            ib.AddTriangle(p, q, p + 1);
            ib.AddTriangle(p + 1, q, q + 1);
        }
    AutoPtr<vd::SimpleMesh> mesh(new vd::SimpleMesh(Vesk::Objects::eTriangleList,
                                                    vb.Build(m_device, 0, 1, 2),
                                                    ib.Build(m_device, false, 0, 1, 2)));
    attachGeometry(mesh.Get());
}

std::wstring SkyDome::getName() const {
    return File::BaseName(m_image);
}

} // namespace orv
