#pragma once

#include <cstdint>

#include "Vesk/Device.h"
#include "svcore/BBox.h"
#include "svcore/Mat.h"
#include "svcore/Vec.h"
#include "svcore/images/Color4B.h"
#include "svmeshbase/EffectDefinition.h"
#include "svmeshbase/TriangleMesh.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// Conversions between the program's value types and meshes and those of the graphics system.
// Stateless; never instantiated.
class SVVISUAL_EXPORT ORV2Vesk {
public:
    ORV2Vesk() = delete;

    // The sixteen elements row by row, narrowed to float (no transposition).
    static void DoubleToFloatMatrix4(const Mat<4, double>& m, Vesk::mat4<float>& out);
    static Vec<3, float> ToVec3f(const Vesk::vec3<float>& v);
    static Vesk::vec3<float> ToFloat3(const Vec<3, float>& v);
    static Vesk::vec3<float> Vec3dToFloat3(const Vec<3, double>& v);
    // Empty when the minimum exceeds the maximum on any axis.
    static Vesk::Objects::SBox3 ToSBox3(const BBox<3, float>& b);
    // Empty when the minimum exceeds the maximum in x or y; else (xmin, ymin, zMin) to (xmax,
    // ymax, zMax).
    static Vesk::Objects::SBox3 Region2BBox(const BBox<2, double>& region, float zMin, float zMax);
    // The empty box for an empty graphics-system box.
    static BBox<3, float> ToBBox3f(const Vesk::Objects::SBox3& b);
    // Bytes times 0.003921569 (1/255).
    static Vesk::vec3<float> Color4ToFloat3(const Color4B& c);
    static Vesk::vec4<float> Color4ToFloat4(const Color4B& c);
    // Components times 255, truncated toward zero (callers pass 0 to 1).
    static Color4B Float4ToColor4B(const Vesk::vec4<float>& c);
    // Address modes 0-4 of effect definitions to the graphics system's 1-5 and back; anything
    // else gives wrap with the warning "Invalid texture address mode. Using Wrap.".
    static std::uint32_t ConvertTamToVesk(EffectDefinition::TextureAddressMode mode);
    static EffectDefinition::TextureAddressMode ConverTamToOrv(std::uint32_t mode);
    static Vesk::Objects::AutoPtr<Vesk::Devices::ASamplerState>
    CreateSamplerState(const EffectDefinition::TextureSampler& sampler);
    // A drawable triangle list of the mesh: positions, and normals, colours, texture-coordinate
    // sets and object ids where the mesh has them; 16-bit indices up to 32767 vertices. Null for
    // a mesh without vertices.
    static Vesk::Objects::AutoPtr<Vesk::Devices::SimpleMesh>
    OrvMesh2VeskMesh(const TriangleMesh& mesh, Vesk::Devices::AVirtualDevice* device,
                     bool alwaysAddIdField, unsigned int idTableWidth, bool idFlag);
};

} // namespace orv
