#pragma once

#include <cstdint>

#include "svcore/SvCoreExport.h"

namespace orv {
class Color4B;
}

// Receives the records of an SFF stream from sff_reader. Every operation does
// nothing by default, so a reader overrides only what it needs. Addresses are
// valid only until the call returns.
class SVCORE_EXPORT sff_read_callback {
public:
    virtual ~sff_read_callback();

    // Every record without an operation of its own below.
    virtual void other_record(int type, int id, const void* data, unsigned length);
    virtual void begin_model();
    virtual void begin_container();
    virtual void begin_node(int64_t value);
    virtual void begin_mesh(int64_t value);
    virtual void begin_material(int64_t value);
    // Only the low 8 bits of the group value reach this call.
    virtual void begin_texture(unsigned char slot);
    virtual void begin_reference(int64_t value);
    // A group kind this program does not know; its id comes with end_object.
    virtual void begin_unknown(int64_t value);
    virtual void begin_bvh();
    virtual void end_object(int id, int64_t value);
    virtual void object_id(int64_t value);
    virtual void vertices_3f(const float* xyz, unsigned count);
    virtual void vertices_3d(const double* xyz, unsigned count);
    virtual void normals_3f(const float* xyz, unsigned count);
    virtual void texcoords_2f(const float* uv, unsigned count, unsigned set);
    virtual void colors(const orv::Color4B* colors, unsigned count);
    virtual void faces(const uint32_t* indices, unsigned count);
    virtual void effect_id(const char* text);
    virtual void texture_ref(const char* text);
    virtual void reserved_bytes(const void* data, unsigned length);
    virtual void texture_dds(const void* data, unsigned length);
    virtual void texture_addressModeU(unsigned mode);
    virtual void texture_addressModeV(unsigned mode);
    virtual void texture_blendMode(unsigned mode);
    virtual void model_file(const char* text);
    virtual void diffuse_color(const float* rgba);
    virtual void ambient_color(const float* rgba);
    virtual void specular_color(const float* rgba);
    virtual void emissive_color(const float* rgba);
    virtual void glossiness(float value);
    virtual void matrix_f(const float* m);
    virtual void matrix_d(const double* m);
    virtual void bvh_nodes(const void* data, unsigned length);
    virtual void bvh_indices(const uint32_t* indices, unsigned count);
};
