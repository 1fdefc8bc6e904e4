#include "svcore/sff/SffReader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "SffLimits.h"
#include "svcore/runtime/Log.h"
#include "svcore/sff/SffZlibStream.h"

namespace {

constexpr unsigned kChunkSize = 65536;

[[noreturn]] void invalidStream() {
    throw std::runtime_error("Invalid SFF stream!");
}

enum GroupId {
    kModel = 64,
    kContainer = 65,
    kNode = 66,
    kMesh = 67,
    kMaterial = 68,
    kReference = 69,
    kTexture = 70,
    kBvh = 71,
    kGroupEnd = 80,
};

// Tiles are read one reader after another on the loader thread. Handing the chunk from one
// reader to the next keeps it out of the allocator, which gave it back to the system and
// faulted it in again for every tile.
thread_local std::unique_ptr<unsigned char[]> t_spareChunk;

std::unique_ptr<unsigned char[]> takeChunk() {
    if (t_spareChunk)
        return std::move(t_spareChunk);
    return std::unique_ptr<unsigned char[]>(new unsigned char[kChunkSize]);
}

} // namespace

struct sff_reader::Impl {
    ~Impl() {
        if (!t_spareChunk)
            t_spareChunk = std::move(chunk);
    }

    // Holds a record that straddles two chunks; grows only as bytes arrive, and
    // never past the record's length, so a length field alone never decides how
    // much is allocated.
    std::vector<unsigned char> scratch;
    // Terminated text copies and aligned copies of typed arrays; 8-byte
    // elements keep it aligned for doubles.
    std::vector<uint64_t> decode;
    // Decoded varint arrays, sized by the elements the payload holds.
    std::unique_ptr<uint32_t[]> elements;
    std::size_t elementCapacity = 0;
    std::unique_ptr<unsigned char[]> chunk = takeChunk();
    unsigned pos = 0;
    unsigned end = 0;
    sff_input_stream* source = nullptr;
    std::unique_ptr<inflating_input_stream> inflater;
    sff_input_stream* records = nullptr;
    bool plain = true;
    // What the stream has decoded so far, against its budget.
    uint64_t spentRecords = 0;
    uint64_t spentElements = 0;
    uint64_t spentBytes = 0;

    void spend(uint64_t records, uint64_t elements, uint64_t bytes) {
        spentRecords += records;
        spentElements += elements;
        spentBytes += bytes;
        if (spentRecords <= sff_limits::kMaxStreamRecords &&
            spentElements <= sff_limits::kMaxStreamElements &&
            spentBytes <= sff_limits::kMaxStreamBytes)
            return;
        ORV_LOG_ERROR("An SFF stream holds more than "
                      << sff_limits::kMaxStreamRecords << " records, "
                      << sff_limits::kMaxStreamElements << " array elements or "
                      << sff_limits::kMaxStreamBytes
                      << " bytes of record data, more than any tile or model: it is refused.");
        throw std::runtime_error("SFF stream beyond the budget of one tile.");
    }

    bool refill() {
        const int n = records->read(chunk.get(), kChunkSize);
        if (n < 0 || static_cast<unsigned>(n) > kChunkSize)
            invalidStream();
        pos = 0;
        end = static_cast<unsigned>(n);
        return n > 0;
    }

    unsigned char byte() {
        if (pos == end && !refill())
            invalidStream();
        return chunk[pos++];
    }

    // The 32-bit decoder: at most five bytes; a fifth byte that still asks for
    // more yields 0 and leaves what follows in the stream.
    uint32_t varint32() {
        uint32_t v = 0;
        for (int i = 0; i < 5; ++i) {
            const unsigned char b = byte();
            v = (v << 7) | (b & 0x7f);
            if (!(b & 0x80))
                return v;
        }
        return 0;
    }

    // The 64-bit decoder: eight 7-bit groups, then a ninth byte of 8 bits.
    uint64_t varint64() {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) {
            const unsigned char b = byte();
            v = (v << 7) | (b & 0x7f);
            if (!(b & 0x80))
                return v;
        }
        return (v << 8) | byte();
    }

    const unsigned char* take(uint32_t n) {
        if (n <= end - pos) {
            const unsigned char* p = chunk.get() + pos;
            pos += n;
            return p;
        }
        if (n > sff_limits::kMaxRecordLength)
            invalidStream();
        bool present = false;
        if (plain) {
            const int64_t left = records->remaining();
            if (left >= 0 && static_cast<int64_t>(n) > static_cast<int64_t>(end - pos) + left)
                invalidStream();
            present = left >= 0;
        }
        scratch.clear();
        // A source that has shown the bytes to be there gets room for them at once.
        if (present && n > scratch.capacity())
            scratch.reserve(n);
        gather(chunk.get() + pos, end - pos, n);
        pos = end;
        while (scratch.size() < n) {
            if (!refill())
                invalidStream();
            const std::size_t want = n - scratch.size();
            const unsigned k = want < end ? static_cast<unsigned>(want) : end;
            gather(chunk.get(), k, n);
            pos = k;
        }
        return scratch.data();
    }

    // Appends bytes to the scratch buffer, whose capacity doubles as bytes arrive
    // but stays within the n bytes of the record being gathered.
    void gather(const unsigned char* p, std::size_t count, std::size_t n) {
        const std::size_t needed = scratch.size() + count;
        if (needed > scratch.capacity())
            scratch.reserve(std::min(n, std::max(needed, 2 * scratch.capacity())));
        scratch.insert(scratch.end(), p, p + count);
    }

    void* decodeBuffer(std::size_t bytes) {
        const std::size_t words = (bytes + 7) / 8;
        if (decode.size() < words)
            decode.resize(words);
        return decode.data();
    }

    // Payloads sit at any offset of the chunk; typed callbacks get a suitably
    // aligned address, copying only when the payload is not.
    template <class T> const T* typed(const unsigned char* p, std::size_t bytes) {
        if (reinterpret_cast<std::uintptr_t>(p) % alignof(T) == 0)
            return reinterpret_cast<const T*>(p);
        void* dst = decodeBuffer(bytes);
        if (bytes)
            std::memcpy(dst, p, bytes);
        return static_cast<const T*>(dst);
    }

    const char* text(const unsigned char* p, uint32_t n) {
        char* dst = static_cast<char*>(decodeBuffer(std::size_t(n) + 1));
        if (n)
            std::memcpy(dst, p, n);
        dst[n] = '\0';
        return dst;
    }

    // Packed varints, one uint32 each: up to five bytes keep the low 32 bits of
    // their value; a longer element (at most nine bytes, the ninth carrying 8
    // bits) is decoded in full and truncated. An element running past the
    // payload is malformed. The elements are counted first, so the buffer holds
    // what the payload decodes to, not four bytes for every payload byte.
    const uint32_t* varintArray(const unsigned char* p, uint32_t n, unsigned& count) {
        const std::size_t total = sff_limits::PackedElementCount(p, n);
        if (total > sff_limits::kMaxVarintElements)
            invalidStream();
        spend(0, total, 0);
        if (total > elementCapacity) {
            elements.reset(new uint32_t[total]);
            elementCapacity = total;
        }
        uint32_t* dst = elements.get();
        std::size_t i = 0;
        count = 0;
        while (i < n) {
            uint64_t v = 0;
            int len = 0;
            for (;;) {
                if (i >= n)
                    invalidStream();
                const unsigned char b = p[i++];
                if (len == 8) {
                    v = (v << 8) | b;
                    break;
                }
                v = (v << 7) | (b & 0x7f);
                ++len;
                if (!(b & 0x80))
                    break;
            }
            dst[count++] = static_cast<uint32_t>(v);
        }
        return dst;
    }

    // One record, by the kind of its type: groups, fixed-size values, payloads.
    void record(sff_read_callback& cb, std::vector<std::pair<int, int64_t>>& groups);
    void groupRecord(sff_read_callback& cb, std::vector<std::pair<int, int64_t>>& groups,
                     uint32_t id32);
    void fixedRecord(sff_read_callback& cb, uint32_t type, uint32_t id32);
    void payloadRecord(sff_read_callback& cb, uint32_t type, uint32_t id32, uint32_t length);
    void arrayRecord(sff_read_callback& cb, uint32_t type, uint32_t id32, const unsigned char* p,
                     uint32_t length);
    void bytesRecord(sff_read_callback& cb, uint32_t type, uint32_t id32, const unsigned char* p,
                     uint32_t length);
};

void sff_reader::Impl::record(sff_read_callback& cb, std::vector<std::pair<int, int64_t>>& groups) {
    const uint32_t type = varint32();
    const uint32_t id32 = varint32();
    const uint32_t length = type >= 8 ? varint32() : 0;
    spend(1, 0, 0);
    if (type == 0)
        groupRecord(cb, groups, id32);
    else if (type < 8)
        fixedRecord(cb, type, id32);
    else
        payloadRecord(cb, type, id32, length);
}

// Type 0: the start of a group, with its value, or the end of the innermost one.
void sff_reader::Impl::groupRecord(sff_read_callback& cb,
                                   std::vector<std::pair<int, int64_t>>& groups, uint32_t id32) {
    const int id = static_cast<int>(id32);
    if (id32 == kGroupEnd) {
        if (groups.empty())
            invalidStream();
        const std::pair<int, int64_t> top = groups.back();
        cb.end_object(top.first, top.second);
        groups.pop_back();
        return;
    }
    const int64_t value = static_cast<int64_t>(varint64());
    if (groups.size() >= sff_limits::kMaxGroupDepth)
        invalidStream();
    groups.emplace_back(id, value);
    switch (id32) {
    case kModel:
        cb.begin_model();
        break;
    case kContainer:
        cb.begin_container();
        break;
    case kNode:
        cb.begin_node(value);
        break;
    case kMesh:
        cb.begin_mesh(value);
        break;
    case kMaterial:
        cb.begin_material(value);
        break;
    case kReference:
        cb.begin_reference(value);
        break;
    case kTexture:
        cb.begin_texture(static_cast<unsigned char>(value & 0xff));
        break;
    case kBvh:
        cb.begin_bvh();
        break;
    default:
        cb.begin_unknown(value);
    }
}

// Types 1 to 7: values of a size the type fixes.
void sff_reader::Impl::fixedRecord(sff_read_callback& cb, uint32_t type, uint32_t id32) {
    const int id = static_cast<int>(id32);
    switch (type) {
    case 1: {
        const unsigned char* p = take(4);
        if (id32 == 5) {
            float g;
            std::memcpy(&g, p, 4);
            cb.glossiness(g);
        } else {
            cb.other_record(1, id, p, 4);
        }
        return;
    }
    case 2: {
        const unsigned char* p = take(16);
        switch (id32) {
        case 1:
            cb.diffuse_color(typed<float>(p, 16));
            break;
        case 2:
            cb.ambient_color(typed<float>(p, 16));
            break;
        case 3:
            cb.specular_color(typed<float>(p, 16));
            break;
        case 4:
            cb.emissive_color(typed<float>(p, 16));
            break;
        default:
            cb.other_record(2, id, p, 16);
        }
        return;
    }
    case 3:
        cb.matrix_f(typed<float>(take(64), 64));
        return;
    case 6:
        cb.matrix_d(typed<double>(take(128), 128));
        return;
    case 7: {
        const int64_t value = static_cast<int64_t>(varint64());
        switch (id32) {
        case 7:
            cb.object_id(value);
            break;
        case 8:
            cb.texture_blendMode(static_cast<unsigned>(value));
            break;
        case 26:
            cb.texture_addressModeU(static_cast<unsigned>(value));
            break;
        case 27:
            cb.texture_addressModeV(static_cast<unsigned>(value));
            break;
        default:
            cb.other_record(7, id, &value, 8);
        }
        return;
    }
    default: // 4, 5: no payload
        cb.other_record(static_cast<int>(type), id, chunk.get() + pos, 0);
        return;
    }
}

// Types 8 and above: a payload of the declared length.
void sff_reader::Impl::payloadRecord(sff_read_callback& cb, uint32_t type, uint32_t id32,
                                     uint32_t length) {
    // The declared length is charged before the payload is gathered: a compressed body would
    // otherwise be inflated up to the length of the record before the budget saw it. A length
    // past what any record holds is a broken stream.
    if (length > sff_limits::kMaxRecordLength)
        invalidStream();
    spend(0, sff_limits::ArrayElements(type, id32, length), length);
    if (type == 33 && id32 == 18) {
        const uint32_t set = varint32();
        const unsigned char* p = take(length);
        cb.texcoords_2f(typed<float>(p, length), length / 8, set);
        return;
    }
    const unsigned char* p = take(length);
    switch (type) {
    case 34:
    case 38:
    case 41:
        arrayRecord(cb, type, id32, p, length);
        return;
    case 42:
    case 43:
        bytesRecord(cb, type, id32, p, length);
        return;
    default:
        cb.other_record(static_cast<int>(type), static_cast<int>(id32), p, length);
    }
}

// Types 34, 38 and 41: arrays of floats, doubles and packed integers.
void sff_reader::Impl::arrayRecord(sff_read_callback& cb, uint32_t type, uint32_t id32,
                                   const unsigned char* p, uint32_t length) {
    const int id = static_cast<int>(id32);
    if (type == 34) {
        if (id32 == 16)
            cb.vertices_3f(typed<float>(p, length), length / 12);
        else if (id32 == 17)
            cb.normals_3f(typed<float>(p, length), length / 12);
        else
            cb.other_record(34, id, p, length);
    } else if (type == 38) {
        if (id32 == 16)
            cb.vertices_3d(typed<double>(p, length), length / 24);
        else
            cb.other_record(38, id, p, length);
    } else if (id32 == 19 || id32 == 101) {
        unsigned count = 0;
        const uint32_t* values = varintArray(p, length, count);
        if (id32 == 19)
            cb.faces(values, count);
        else
            cb.bvh_indices(values, count);
    } else {
        cb.other_record(41, id, p, length);
    }
}

// Types 42 and 43: texts and byte blocks.
void sff_reader::Impl::bytesRecord(sff_read_callback& cb, uint32_t type, uint32_t id32,
                                   const unsigned char* p, uint32_t length) {
    const int id = static_cast<int>(id32);
    if (type == 43) {
        switch (id32) {
        case 21:
            cb.reserved_bytes(p, length);
            break;
        case 22:
            cb.texture_dds(p, length);
            break;
        case 23:
            cb.colors(reinterpret_cast<const orv::Color4B*>(p), length / 4);
            break;
        case 100:
            cb.bvh_nodes(p, length);
            break;
        default:
            cb.other_record(43, id, p, length);
        }
        return;
    }
    switch (id32) {
    case 32:
        cb.texture_ref(text(p, length));
        break;
    case 33:
        cb.model_file(text(p, length));
        break;
    case 34:
        cb.effect_id(text(p, length));
        break;
    default:
        cb.other_record(42, id, p, length);
    }
}

sff_reader::sff_reader(sff_input_stream* source) : m(new Impl) {
    m->source = source;
}

sff_reader::~sff_reader() = default;

void sff_reader::read(sff_read_callback& callback) {
    if (!m->source)
        throw std::runtime_error("Invalid SFF file");
    m->source->rewind();
    unsigned char magic[4];
    unsigned got = 0;
    while (got < 4) {
        const int n = m->source->read(magic + got, 4 - got);
        if (n <= 0 || static_cast<unsigned>(n) > 4 - got)
            break;
        got += static_cast<unsigned>(n);
    }
    if (got < 4)
        throw std::runtime_error("Invalid SFF file");
    if (std::memcmp(magic, "SFF0", 4) == 0) {
        m->records = m->source;
        m->plain = true;
    } else if (std::memcmp(magic, "SFZ0", 4) == 0) {
        m->inflater.reset();
        m->inflater.reset(new inflating_input_stream(m->source));
        m->records = m->inflater.get();
        m->plain = false;
    } else {
        throw std::runtime_error("Invalid SFF file");
    }

    m->pos = m->end = 0;
    m->spentRecords = m->spentElements = m->spentBytes = 0;
    std::vector<std::pair<int, int64_t>> groups;
    for (;;) {
        if (m->pos == m->end && !m->refill())
            break;
        m->record(callback, groups);
    }
    // Groups still open at the end of the data are dropped without callbacks.
}
