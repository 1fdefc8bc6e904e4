#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "svcore/SvCoreExport.h"
#include "svcore/sff/SffStream.h"
#include "svcore/sff/SffZlibStream.h"

namespace orv {
class Color4B;
}

// Writes an SFF stream: the magic at construction ("SFZ0" and a zlib body
// when compressing, "SFF0" otherwise), then one record per operation; the
// body is completed by `finish` (which reports a failing sink) or else by the
// destructor (which cannot). The sink is not owned and must outlive the
// writer. A record longer than any reader accepts throws
// "SFF record too large." instead of writing a file that cannot be read back,
// and a record past the budget of one stream (records, array elements and
// bytes of record data as a whole) throws "SFF stream too large.".
class SVCORE_EXPORT sff_writer {
public:
    sff_writer(sff_output_stream& sink, bool compress);
    ~sff_writer();
    sff_writer(const sff_writer&) = delete;
    sff_writer& operator=(const sff_writer&) = delete;

    // One bare varint, no record header.
    void write_varint(uint64_t value);
    // A generic record; the data follows when length is non-zero and data is given.
    void write_record(int type, unsigned id, unsigned length, const void* data);

    void begin_group(int64_t value, unsigned id);
    void begin_model();
    void begin_container();
    void begin_node(int64_t value);
    void begin_mesh(int64_t value);
    void begin_material(int64_t value);
    void begin_reference(int64_t value);
    void begin_texture(unsigned slot);
    void begin_bvh();
    void end_object();

    void vertices_3f(const float* xyz, unsigned count);
    void vertices_3d(const double* xyz, unsigned count);
    void normals_3f(const float* xyz, unsigned count);
    void texcoords_2f(const float* uv, unsigned count, unsigned set);
    void colors(const orv::Color4B* colors, unsigned count);
    void faces(const uint32_t* indices, unsigned count);
    void bvh_indices(const uint32_t* indices, unsigned count);
    void bvh_nodes(const void* nodes, unsigned length);
    void texture_dds(const void* data, unsigned length);
    void reserved_bytes(const void* data, unsigned length);
    void effect_id(const char* utf8);
    void texture_ref(const char* utf8);
    // The three modes are small enumeration values (0 to 127), one byte each.
    void texture_addressModeU(unsigned mode);
    void texture_addressModeV(unsigned mode);
    void texture_blendMode(unsigned mode);
    void diffuse_color(const float* rgba);
    void ambient_color(const float* rgba);
    void specular_color(const float* rgba);
    void emissive_color(const float* rgba);
    void glossiness(float value);
    void matrix_f(const float* m);
    void matrix_d(const double* m);
    // A whole reference group; the matrix and the model file only when given,
    // the object id only when non-zero.
    void reference(int64_t value, const float* matrix, const char* modelFile, int64_t objectId);

    // Completes the body (the compressed stream's tail); throws what the sink
    // throws. Nothing may be written after it.
    void finish();

    // Groups opened and not yet closed.
    int openGroups() const { return m_openGroups; }

private:
    void arrayRecord(int type, unsigned id, uint64_t count, unsigned elementSize, const void* data);
    void varintArray(unsigned id, const uint32_t* values, unsigned count);
    void textRecord(unsigned id, const char* utf8);
    void modeRecord(unsigned id, unsigned mode);
    void fixedRecord(int type, unsigned id, const void* data, unsigned size);
    void put(const void* data, unsigned size);
    void spend(uint64_t records, uint64_t elements, uint64_t bytes);

    std::vector<unsigned char> m_scratch;
    int m_openGroups = 0;
    uint64_t m_spentRecords = 0;
    uint64_t m_spentElements = 0;
    uint64_t m_spentBytes = 0;
    bool m_compress;
    std::unique_ptr<deflating_output_stream> m_deflater;
    sff_output_stream* m_out;
};
