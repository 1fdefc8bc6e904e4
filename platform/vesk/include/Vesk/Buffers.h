#pragma once
// Vertex and index buffers and their builders. Builders and buffers never call
// GL, so loader and worker threads may build, fill and map them.

#include <cstdint>
#include <vector>

#include "Vesk/Formats.h"
#include "Vesk/Math.h"
#include "Vesk/Resource.h"
#include "Vesk/VertexFormat.h"

namespace Vesk {
namespace Devices {

class VESK_EXPORT AVertexBuffer : public ADeviceResource {
public:
    // data holds vertexCount * Stride() words, or is null (zero-filled).
    AVertexBuffer(const Objects::AutoPtr<AVertexFormat>& format, unsigned vertexCount,
                  unsigned capacity, const void* data, AVirtualDevice* device = nullptr,
                  uint32_t usage = 0, uint32_t access = 3, uint32_t state = 2);
    const AVertexFormat& Format() const { return *m_format; }
    Objects::AutoPtr<AVertexFormat> VertexFormat() const { return m_format; }
    unsigned VertexCount() const { return m_count; }
    // Grows the capacity when needed; new vertices are zero.
    void SetVertexCount(unsigned n);
    unsigned Capacity() const { return m_capacity; }
    unsigned Stride() const { return m_stride; } // 32-bit words per vertex
    // First word the draw starts at (instance buffers drawn in runs).
    unsigned StartOffset() const { return m_startOffset; }
    void StartOffset(unsigned words) { m_startOffset = words; }
    uint32_t Access() const { return m_access; }
    std::size_t SizeInBytes() const { return std::size_t(m_capacity) * m_stride * 4; }

    // Map returns the CPU copy and holds the buffer until Unmap. Reading never
    // involves GL; writing marks the copy for upload at the next draw.
    void* Map(uint32_t mode);
    void Unmap();
    void* Lock(uint32_t mode, unsigned first = 0, unsigned count = 0, uint32_t flags = 0);
    void Unlock() { Unmap(); }
    // Copy of the vertex data (count * stride words).
    std::vector<uint32_t> CopyData() const;

private:
    friend class AVirtualDevice;
    Objects::AutoPtr<AVertexFormat> m_format;
    unsigned m_stride, m_count, m_capacity, m_startOffset = 0;
    uint32_t m_usage, m_access, m_state;
    std::vector<uint32_t> m_data;
    uint32_t m_mappedMode = 0;
};

class VESK_EXPORT AIndexBuffer : public ADeviceResource {
public:
    AIndexBuffer(unsigned count, unsigned capacity, bool sixteenBit, const void* data,
                 AVirtualDevice* device = nullptr, uint32_t usage = 0, uint32_t access = 3,
                 uint32_t state = 2);
    unsigned IndexCount() const { return m_count; }
    unsigned Capacity() const { return m_capacity; }
    bool Is16Bit() const { return m_16; }
    unsigned IndexBytes() const { return m_16 ? 2 : 4; }
    uint32_t Index(unsigned i) const;
    void* Map(uint32_t mode);
    void Unmap();
    void* Lock(uint32_t mode, unsigned first = 0, unsigned count = 0, uint32_t flags = 0);
    void Unlock() { Unmap(); }

private:
    friend class AVirtualDevice;
    unsigned m_count, m_capacity;
    bool m_16;
    std::vector<uint8_t> m_data;
    uint32_t m_mappedMode = 0;
};

// Fills vertices of one format. AddPosition starts a vertex; the other setters
// write fields of the current vertex. Bulk setters fill a whole column.
class VESK_EXPORT VertexBufferBuilder {
public:
    VertexBufferBuilder(const Objects::AutoPtr<AVertexFormat>& format, unsigned capacity = 0);
    explicit VertexBufferBuilder(uint32_t formatBits, unsigned capacity = 0);
    const AVertexFormat& Format() const { return *m_format; }
    unsigned VertexCount() const { return m_count; }

    void AddPosition(const vec3<float>& p);
    void Normal(const vec3<float>& n);
    void Color(uint32_t argb);
    void TexCoord(const vec2<float>& uv, unsigned set = 0);
    // Writes raw 32-bit words into the first field of that usage.
    void Field(uint32_t usage, const uint32_t* words, unsigned wordCount);

    // Column setters; they grow the vertex count to n.
    void SetPositions(const vec3<float>* p, unsigned n);
    void SetNormals(const vec3<float>* p, unsigned n);
    void SetColors(const uint32_t* c, unsigned n);
    void SetTexCoords(unsigned set, const vec2<float>* uv, unsigned n);

    Objects::AutoPtr<AVertexBuffer> Build(AVirtualDevice* device = nullptr, uint32_t usage = 0,
                                          uint32_t access = 3, uint32_t state = 2) const;

private:
    uint32_t* Slot(unsigned vertex, uint32_t usage, unsigned words);
    void Grow(unsigned n);
    Objects::AutoPtr<AVertexFormat> m_format;
    unsigned m_stride;
    unsigned m_count = 0;
    std::vector<uint32_t> m_data;
};

class VESK_EXPORT IndexBufferBuilder {
public:
    explicit IndexBufferBuilder(unsigned capacity = 0);
    void Add(uint32_t index) { m_indices.push_back(index); }
    void AddLine(uint32_t a, uint32_t b);
    void AddTriangle(uint32_t a, uint32_t b, uint32_t c);
    void Add(const uint32_t* indices, unsigned n);
    unsigned Count() const { return unsigned(m_indices.size()); }
    const std::vector<uint32_t>& Indices() const { return m_indices; }
    // A 16-bit buffer is asked for with sixteenBit; an index above 65535 makes
    // it a 32-bit buffer instead (with a warning) rather than wrap.
    Objects::AutoPtr<AIndexBuffer> Build(AVirtualDevice* device = nullptr, bool sixteenBit = false,
                                         uint32_t usage = 0, uint32_t access = 3,
                                         uint32_t state = 2) const;

private:
    std::vector<uint32_t> m_indices;
};

} // namespace Devices
} // namespace Vesk
