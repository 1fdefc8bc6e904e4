/*
 * Converts boxes, vectors, matrices, colours, sampler settings and triangle meshes between the orv
 * and Vesk types. The small converters keep no state, and CreateSamplerState builds on those for
 * colours and address modes. OrvMesh2VeskMesh does the larger job: it settles the vertex format
 * from the streams the mesh holds, narrows them to float, fills the buffer builders and then
 * writes object IDs into the finished vertex buffer. Doubles lose precision on the way, so large
 * coordinates should be made relative to a local origin beforehand.
 */
#include "svvisual/VisualizationUtils/ORV2Vesk.h"

#include <algorithm>
#include <limits>

#include "svcore/runtime/DynamicBuffer.h"
#include "svcore/runtime/Log.h"
#include "svvisual/ObjectInfoManager.h"

namespace orv {

namespace {

namespace vd = Vesk::Devices;
using Vesk::Objects::SBox3;

// One 255th in single precision, so that byte 255 maps to about 1.
const float kByteToUnit = 0.003921569f;

} // namespace

void ORV2Vesk::DoubleToFloatMatrix4(const Mat<4, double>& m, Vesk::mat4<float>& out) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = static_cast<float>(m(r, c));
}

Vec<3, float> ORV2Vesk::ToVec3f(const Vesk::vec3<float>& v) {
    return Vec<3, float>(v.x, v.y, v.z);
}

Vesk::vec3<float> ORV2Vesk::ToFloat3(const Vec<3, float>& v) {
    return {v[0], v[1], v[2]};
}

Vesk::vec3<float> ORV2Vesk::Vec3dToFloat3(const Vec<3, double>& v) {
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

SBox3 ORV2Vesk::ToSBox3(const BBox<3, float>& b) {
    const Vec<3, float>& lo = b.minimum();
    const Vec<3, float>& hi = b.maximum();
    // One inverted axis is enough to make the box count as empty. Equal ends pass, so a flat box
    // keeps its position.
    if (lo[0] > hi[0] || lo[1] > hi[1] || lo[2] > hi[2])
        return SBox3();
    return SBox3({lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]});
}

SBox3 ORV2Vesk::Region2BBox(const BBox<2, double>& region, float zMin, float zMax) {
    const Vec<2, double>& lo = region.minimum();
    const Vec<2, double>& hi = region.maximum();
    // Just x and y are tested here; zMin and zMax are handed on as they come.
    if (lo[0] > hi[0] || lo[1] > hi[1])
        return SBox3();
    return SBox3({float(lo[0]), float(lo[1]), zMin}, {float(hi[0]), float(hi[1]), zMax});
}

BBox<3, float> ORV2Vesk::ToBBox3f(const SBox3& b) {
    if (b.IsEmpty()) {
        BBox<3, float> empty;
        // Inverted infinities let the first point merged by minimum and maximum replace both ends.
        // ToSBox3 sees the inversion and turns such a box back into a default SBox3.
        const float inf = std::numeric_limits<float>::infinity();
        empty.minimum() = Vec<3, float>(inf, inf, inf);
        empty.maximum() = Vec<3, float>(-inf, -inf, -inf);
        return empty;
    }
    const Vesk::vec3<float>& p = b.Min();
    const Vesk::vec3<float>& q = b.Max();
    return BBox<3, float>(Vec<3, float>(p.x, p.y, p.z), Vec<3, float>(q.x, q.y, q.z));
}

Vesk::vec3<float> ORV2Vesk::Color4ToFloat3(const Color4B& c) {
    return {c[0] * kByteToUnit, c[1] * kByteToUnit, c[2] * kByteToUnit};
}

Vesk::vec4<float> ORV2Vesk::Color4ToFloat4(const Color4B& c) {
    return {c[0] * kByteToUnit, c[1] * kByteToUnit, c[2] * kByteToUnit, c[3] * kByteToUnit};
}

Color4B ORV2Vesk::Float4ToColor4B(const Vesk::vec4<float>& c) {
    // Colours read from a tile may hold anything: what lies outside 0 to 1 takes the nearest
    // end, and what is no number is 0.
    auto byte = [](float v) {
        // Written as a negated comparison so that NaN, which fails every ordering test, also ends
        // here and does not reach the integer cast.
        if (!(v > 0.0f))
            return static_cast<unsigned char>(0);
        // Truncates instead of rounding: 0.5 gives 127.5 and so 127, and just 1 or more reaches
        // 255.
        return static_cast<unsigned char>(static_cast<int>(std::min(v, 1.0f) * 255.0f));
    };
    return Color4B(byte(c.x), byte(c.y), byte(c.z), byte(c.w));
}

// The Vesk codes lie one above the orv ones: 0 to 4 become 1 to 5. Anything else is logged and
// becomes wrap, so a bad mode does not stop the loading of a texture.
std::uint32_t ORV2Vesk::ConvertTamToVesk(EffectDefinition::TextureAddressMode mode) {
    const int m = static_cast<int>(mode);
    if (m >= 0 && m <= 4)
        return std::uint32_t(m + 1);
    ORV_LOG_WARN(L"Invalid texture address mode. Using Wrap.");
    return vd::eAddressWrap;
}

EffectDefinition::TextureAddressMode ORV2Vesk::ConverTamToOrv(std::uint32_t mode) {
    // The inverse of ConvertTamToVesk. The range is checked before subtracting, since 0 is
    // unsigned and would wrap round to a huge value.
    if (mode >= 1 && mode <= 5)
        return static_cast<EffectDefinition::TextureAddressMode>(mode - 1);
    ORV_LOG_WARN(L"Invalid texture address mode. Using Wrap.");
    return EffectDefinition::AddressWrap;
}

Vesk::Objects::AutoPtr<vd::ASamplerState>
ORV2Vesk::CreateSamplerState(const EffectDefinition::TextureSampler& s) {
    Vesk::Objects::AutoPtr<vd::ASamplerState> state(new vd::ASamplerState());
    // Zero or a negative value means plain linear filtering; from 1 upwards the filter is
    // anisotropic.
    state->Filter(s.maxAnisotropy <= 0 ? vd::eFilterLinear : vd::eFilterAnisotropic);
    state->MaxAnisotropy(s.maxAnisotropy);
    state->AddressU(ConvertTamToVesk(s.addressU));
    state->AddressV(ConvertTamToVesk(s.addressV));
    state->AddressW(vd::eAddressWrap);
    state->BorderColor(Color4ToFloat4(s.borderColor));
    return state;
}

// Builds a mesh with vertex buffer, optional index buffer and bounding box; without positions the
// result is a null pointer. The position count n rules the vertex buffer, and the other streams
// are matched to it by index.
Vesk::Objects::AutoPtr<vd::SimpleMesh>
ORV2Vesk::OrvMesh2VeskMesh(const TriangleMesh& mesh, vd::AVirtualDevice* device,
                           bool alwaysAddIdField, unsigned int idTableWidth, bool idFlag) {
    const std::uint32_t n = mesh.positions.size();
    if (n == 0)
        return {};
    // The format must be complete before the builder is created from it. Each bit set here has its
    // matching Set call below under the same emptiness test, so change the two together.
    std::uint32_t bits = vd::eBitPosition;
    if (!mesh.normals.empty())
        bits |= vd::eBitNormal;
    if (!mesh.colors.empty())
        bits |= vd::eBitColor;
    for (unsigned k = 0; k < TriangleMesh::TexCoordChannels; ++k)
        if (!mesh.texCoords[k].empty())
            bits |= vd::eBitTexCoord0 << k;
    Vesk::Objects::AutoPtr<vd::VertexFormat> format(new vd::VertexFormat(bits));
    // ID colours need both ids and a table width. With alwaysAddIdField the vertex gets the field
    // even when there are no ids to write into it.
    const bool colourIds = !mesh.ids.empty() && idTableWidth > 0;
    if (colourIds || alwaysAddIdField)
        ObjectInfoManager::AddVertexIDField(*format);

    SBox3 box;
    vd::VertexBufferBuilder builder(format, n);
    {
        // This float copy lives until the end of the block, which limits how long the position
        // data exists twice.
        DynamicBuffer<Vesk::vec3<float>> positions(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            const Vec<3, double>& p = mesh.positions[i];
            positions.push_back({float(p[0]), float(p[1]), float(p[2])});
            // The box grows from the narrowed floats, not from the doubles, so it encloses the
            // positions handed to the builder.
            box.Add(positions[i]);
        }
        builder.SetPositions(positions.data(), n);
    }
    if (!mesh.normals.empty()) {
        DynamicBuffer<Vesk::vec3<float>> normals(mesh.normals.size());
        for (std::uint32_t i = 0; i < mesh.normals.size(); ++i) {
            const Vec<3, float>& v = mesh.normals[i];
            normals.push_back({v[0], v[1], v[2]});
        }
        // A stream longer than the positions is cut to n; a shorter one passes just the entries it
        // has.
        builder.SetNormals(normals.data(), std::min(n, normals.size()));
    }
    if (!mesh.colors.empty()) {
        DynamicBuffer<unsigned int> colours(mesh.colors.size());
        for (std::uint32_t i = 0; i < mesh.colors.size(); ++i) {
            const Color4B& c = mesh.colors[i];
            // Packs component 3 into the top byte, followed by 0, 1 and 2: bytes 11, 22, 33, FF
            // (hex) become 0xFF112233.
            colours.push_back(std::uint32_t(c[3]) << 24 | std::uint32_t(c[0]) << 16 |
                              std::uint32_t(c[1]) << 8 | c[2]);
        }
        builder.SetColors(colours.data(), std::min(n, colours.size()));
    }
    for (unsigned k = 0; k < TriangleMesh::TexCoordChannels; ++k) {
        const DynamicBuffer<Vec<2, double>>& set = mesh.texCoords[k];
        if (set.empty())
            continue;
        DynamicBuffer<Vesk::vec2<float>> uv(set.size());
        for (std::uint32_t i = 0; i < set.size(); ++i)
            uv.push_back({float(set[i][0]), float(set[i][1])});
        builder.SetTexCoords(k, uv.data(), std::min(n, uv.size()));
    }
    Vesk::Objects::AutoPtr<vd::AVertexBuffer> vb = builder.Build(nullptr, 0, 3, 2);
    Vesk::Objects::AutoPtr<vd::AIndexBuffer> ib;
    // Without indices ib stays null and the mesh is built from the vertex buffer alone.
    if (!mesh.indices.empty()) {
        vd::IndexBufferBuilder indices(mesh.indices.size());
        indices.Add(mesh.indices.data(), mesh.indices.size());
        // The flag is true up to 32767 vertices, where the highest valid index, 32766, still fits
        // a signed 16-bit integer.
        ib = indices.Build(device, n <= 0x7FFF, 0, 3, 2);
    }
    // Has to follow Build, because the colours go into the finished buffer, in the field added to
    // the format above.
    if (colourIds && !mesh.ids.empty())
        ObjectInfoManager::SetIDColors(vb.Get(), mesh.ids, idTableWidth, idFlag);
    return Vesk::Objects::AutoPtr<vd::SimpleMesh>(
        new vd::SimpleMesh(Vesk::Objects::eTriangleList, vb, ib, box));
}

} // namespace orv
