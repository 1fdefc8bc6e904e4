/*
 * Keeps vertex and index data in CPU memory and assembles it before it becomes a buffer. The
 * builders grow a block of words vertex by vertex or from whole arrays, and Build copies the
 * result into a new buffer. A buffer is edited in place between Map and Unmap, which hold its data
 * lock from one call to the other, so the two must be paired on one thread. Writers only mark the
 * buffer dirty; a device uploads the bytes when it next needs them.
 */
#include "Vesk/Buffers.h"

#include <algorithm>
#include <cstring>

namespace Vesk {
namespace Devices {

using Objects::AutoPtr;
using Objects::ObjModel;

// ---- vertex buffer ----

AVertexBuffer::AVertexBuffer(const AutoPtr<AVertexFormat>& format, unsigned vertexCount,
                             unsigned capacity, const void* data, AVirtualDevice*, uint32_t usage,
                             uint32_t access, uint32_t state)
    : m_format(format ? format : AutoPtr<AVertexFormat>(new AVertexFormat())),
      m_stride(m_format->Stride()), m_count(vertexCount),
      m_capacity(std::max(capacity, vertexCount)), m_usage(usage), m_access(access), m_state(state),
      m_data(std::size_t(m_capacity) * m_stride, 0u) {
    // Only vertexCount vertices are read from data, and the spare capacity stays zero. With 100
    // vertices of stride 8 and a capacity of 150, 3200 bytes are copied into a block of 4800.
    if (data && m_stride)
        std::memcpy(m_data.data(), data, std::size_t(vertexCount) * m_stride * 4);
}

// Capacity only grows: a smaller n leaves the old words in place, so raising the count again
// brings those vertices back rather than zeros. It takes the data lock, so a thread must not call
// it while it has the buffer mapped.
void AVertexBuffer::SetVertexCount(unsigned n) {
    std::lock_guard<std::mutex> g(m_dataLock);
    if (n > m_capacity) {
        m_capacity = n;
        m_data.resize(std::size_t(n) * m_stride, 0u);
    }
    m_count = n;
    MarkDirty();
}

// On success the data lock stays held until Unmap, which keeps CopyData and a device upload from
// reading half-written vertices. A mode of 0 or above eMapReadWrite gives null without locking,
// and then no Unmap is owed.
void* AVertexBuffer::Map(uint32_t mode) {
    if (mode == 0 || mode > eMapReadWrite)
        return nullptr;
    m_dataLock.lock();
    m_mappedMode = mode;
    return m_data.data();
}

void* AVertexBuffer::Lock(uint32_t mode, unsigned first, unsigned, uint32_t) {
    auto* p = static_cast<uint32_t*>(Map(mode));
    // first counts vertices and is scaled by the stride in words; the caller must keep it within
    // the capacity.
    return p ? p + std::size_t(first) * m_stride : nullptr;
}

// Without a mapping it returns at once, since unlocking a mutex that is not held is undefined. The
// dirty mark and the mode are dealt with while the lock still guards them, and a read-only mapping
// causes no new upload.
void AVertexBuffer::Unmap() {
    if (m_mappedMode == 0)
        return;
    if (m_mappedMode & eMapWrite)
        MarkDirty();
    m_mappedMode = 0;
    m_dataLock.unlock();
}

// Copies the vertices in use without the spare capacity, and waits for as long as another thread
// has the buffer mapped.
std::vector<uint32_t> AVertexBuffer::CopyData() const {
    std::lock_guard<std::mutex> g(m_dataLock);
    return std::vector<uint32_t>(m_data.begin(),
                                 m_data.begin() + std::ptrdiff_t(std::size_t(m_count) * m_stride));
}

// ---- index buffer ----

AIndexBuffer::AIndexBuffer(unsigned count, unsigned capacity, bool sixteenBit, const void* data,
                           AVirtualDevice*, uint32_t, uint32_t, uint32_t)
    : m_count(count), m_capacity(std::max(count, capacity)), m_16(sixteenBit) {
    m_data.assign(std::size_t(m_capacity) * IndexBytes(), 0);
    if (data)
        std::memcpy(m_data.data(), data, std::size_t(count) * IndexBytes());
}

// A position at or past the count reads as index 0 instead of failing.
uint32_t AIndexBuffer::Index(unsigned i) const {
    if (i >= m_count)
        return 0;
    if (m_16) {
        uint16_t v;
        // The indices are stored as raw bytes, so they are copied out rather than read through a
        // wider pointer, which aliasing rules forbid.
        std::memcpy(&v, m_data.data() + std::size_t(i) * 2, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, m_data.data() + std::size_t(i) * 4, 4);
    return v;
}

// Follows the vertex buffer's contract: a non-null result means that the data lock is held until
// Unmap.
void* AIndexBuffer::Map(uint32_t mode) {
    if (mode == 0 || mode > eMapReadWrite)
        return nullptr;
    m_dataLock.lock();
    m_mappedMode = mode;
    return m_data.data();
}

void* AIndexBuffer::Lock(uint32_t mode, unsigned first, unsigned, uint32_t) {
    auto* p = static_cast<uint8_t*>(Map(mode));
    return p ? p + std::size_t(first) * IndexBytes() : nullptr;
}

void AIndexBuffer::Unmap() {
    if (m_mappedMode == 0)
        return;
    if (m_mappedMode & eMapWrite)
        MarkDirty();
    m_mappedMode = 0;
    m_dataLock.unlock();
}

// ---- builders ----

VertexBufferBuilder::VertexBufferBuilder(const AutoPtr<AVertexFormat>& format, unsigned capacity)
    : m_format(format ? format : AutoPtr<AVertexFormat>(new AVertexFormat())),
      m_stride(m_format->Stride()) {
    // Only reserves memory. The vertex count moves in Grow alone, so capacity is a hint and not a
    // limit.
    m_data.reserve(std::size_t(capacity) * m_stride);
}

VertexBufferBuilder::VertexBufferBuilder(uint32_t bits, unsigned capacity)
    : VertexBufferBuilder(AutoPtr<AVertexFormat>(new AVertexFormat(bits)), capacity) {}

// Never shrinks, so arrays of different lengths may be set in any order and the longest decides
// the count. Four positions followed by two colours leave four vertices, the last two with colour
// 0.
void VertexBufferBuilder::Grow(unsigned n) {
    if (n > m_count) {
        m_count = n;
        m_data.resize(std::size_t(n) * m_stride, 0u);
    }
}

// Finds the words of one field in one vertex, or null when the format lacks the usage, the vertex
// does not exist or the field is shorter than the caller will write. Setting a component the
// format lacks is therefore a silent no-op. The pointer holds only until the next Grow, which may
// move the block.
uint32_t* VertexBufferBuilder::Slot(unsigned vertex, uint32_t usage, unsigned words) {
    int f = m_format->FindField(usage);
    if (f < 0 || vertex >= m_count)
        return nullptr;
    const VertexField& fld = m_format->Field(unsigned(f));
    if (fld.SizeInBytes() / 4 < words)
        return nullptr;
    return m_data.data() + std::size_t(vertex) * m_stride + fld.offset;
}

// Starts a new zero-filled vertex, even when the format has no position field. Normal, Color,
// TexCoord and Field write to this last vertex, so the position must come first.
void VertexBufferBuilder::AddPosition(const vec3<float>& p) {
    Grow(m_count + 1);
    if (uint32_t* s = Slot(m_count - 1, eUsagePosition, 3))
        std::memcpy(s, &p.x, 12);
}

void VertexBufferBuilder::Normal(const vec3<float>& n) {
    if (m_count == 0)
        return;
    if (uint32_t* s = Slot(m_count - 1, eUsageNormal, 3))
        std::memcpy(s, &n.x, 12);
}

void VertexBufferBuilder::Color(uint32_t argb) {
    if (m_count == 0)
        return;
    if (uint32_t* s = Slot(m_count - 1, eUsageColor, 1))
        *s = argb;
}

void VertexBufferBuilder::TexCoord(const vec2<float>& uv, unsigned set) {
    if (m_count == 0)
        return;
    // The set number belongs in the second byte of the usage: set 2 gives 5 | 0x200 = 0x205.
    if (uint32_t* s = Slot(m_count - 1, eUsageTexCoord | (set << 8), 2))
        std::memcpy(s, &uv.x, 8);
}

void VertexBufferBuilder::Field(uint32_t usage, const uint32_t* words, unsigned n) {
    if (m_count == 0)
        return;
    if (uint32_t* s = Slot(m_count - 1, usage, n))
        std::memcpy(s, words, std::size_t(n) * 4);
}

void VertexBufferBuilder::SetPositions(const vec3<float>* p, unsigned n) {
    Grow(n);
    for (unsigned i = 0; i < n; ++i)
        if (uint32_t* s = Slot(i, eUsagePosition, 3))
            std::memcpy(s, &p[i].x, 12);
}

void VertexBufferBuilder::SetNormals(const vec3<float>* p, unsigned n) {
    Grow(n);
    for (unsigned i = 0; i < n; ++i)
        if (uint32_t* s = Slot(i, eUsageNormal, 3))
            std::memcpy(s, &p[i].x, 12);
}

void VertexBufferBuilder::SetColors(const uint32_t* c, unsigned n) {
    Grow(n);
    for (unsigned i = 0; i < n; ++i)
        if (uint32_t* s = Slot(i, eUsageColor, 1))
            *s = c[i];
}

void VertexBufferBuilder::SetTexCoords(unsigned set, const vec2<float>* uv, unsigned n) {
    Grow(n);
    for (unsigned i = 0; i < n; ++i)
        if (uint32_t* s = Slot(i, eUsageTexCoord | (set << 8), 2))
            std::memcpy(s, &uv[i].x, 8);
}

// The buffer gets its own copy of the words and shares the format object, so the builder can be
// extended and built again.
AutoPtr<AVertexBuffer> VertexBufferBuilder::Build(AVirtualDevice* device, uint32_t usage,
                                                  uint32_t access, uint32_t state) const {
    return AutoPtr<AVertexBuffer>(
        new AVertexBuffer(m_format, m_count, m_count, m_data.data(), device, usage, access, state));
}

IndexBufferBuilder::IndexBufferBuilder(unsigned capacity) {
    m_indices.reserve(capacity);
}

void IndexBufferBuilder::AddLine(uint32_t a, uint32_t b) {
    m_indices.push_back(a);
    m_indices.push_back(b);
}

void IndexBufferBuilder::AddTriangle(uint32_t a, uint32_t b, uint32_t c) {
    m_indices.push_back(a);
    m_indices.push_back(b);
    m_indices.push_back(c);
}

void IndexBufferBuilder::Add(const uint32_t* indices, unsigned n) {
    m_indices.insert(m_indices.end(), indices, indices + n);
}

AutoPtr<AIndexBuffer> IndexBufferBuilder::Build(AVirtualDevice* device, bool sixteenBit,
                                                uint32_t usage, uint32_t access,
                                                uint32_t state) const {
    const unsigned n = Count();
    // One index above 65535 moves the whole buffer to 32 bits, since narrowing would turn 65536
    // into 0 and draw the wrong vertex. The empty test comes first because max_element would then
    // return the end, which must not be read.
    if (sixteenBit && !m_indices.empty() &&
        *std::max_element(m_indices.begin(), m_indices.end()) > 0xFFFF) {
        ObjModel::Warning(L"index above 65535 in a 16-bit index buffer; 32-bit indices used");
        sixteenBit = false;
    }
    if (!sixteenBit)
        return AutoPtr<AIndexBuffer>(
            new AIndexBuffer(n, n, false, m_indices.data(), device, usage, access, state));
    std::vector<uint16_t> narrow(m_indices.begin(), m_indices.end());
    return AutoPtr<AIndexBuffer>(
        new AIndexBuffer(n, n, true, narrow.data(), device, usage, access, state));
}

} // namespace Devices
} // namespace Vesk
