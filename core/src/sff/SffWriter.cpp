/*
 * Serialises scene data as a four-byte tag followed by a flat run of records: varint type, varint
 * id, a varint byte length for types from 8 up, then the payload. The typed methods choose type
 * and id and go through write_record, which charges the stream's limits before put passes bytes to
 * the sink or to the deflater in front of it. Nesting is expressed by begin and end records, so
 * each begin call needs a matching end_object. Call finish() after the last record to have
 * compression errors thrown.
 */
#include "svcore/sff/SffWriter.h"

#include <cstring>
#include <stdexcept>

#include "SffLimits.h"
#include "svcore/sff/SffZlibStream.h"

namespace {

// SQLite's record varint: the shortest form of 1 to 8 bytes of 7 bits, most
// significant group first; a value with any of its top 8 bits set takes nine
// bytes, the last carrying 8 bits.
unsigned encodeVarint(uint64_t v, unsigned char* out) {
    if (v & (uint64_t(0xff) << 56)) {
        out[8] = static_cast<unsigned char>(v);
        v >>= 8;
        for (int i = 7; i >= 0; --i) {
            out[i] = static_cast<unsigned char>((v & 0x7f) | 0x80);
            v >>= 7;
        }
        return 9;
    }
    unsigned char tmp[9];
    unsigned n = 0;
    // Groups come out lowest first and are reversed below. For 300, tmp receives 0xAC, 0x82;
    // clearing the continuation bit of tmp[0] gives 0x2C, and the output is 82 2C.
    do {
        tmp[n++] = static_cast<unsigned char>((v & 0x7f) | 0x80);
        v >>= 7;
    } while (v);
    tmp[0] &= 0x7f;
    for (unsigned i = 0; i < n; ++i)
        out[i] = tmp[n - 1 - i];
    return n;
}

[[noreturn]] void tooLarge() {
    throw std::runtime_error("SFF record too large.");
}

} // namespace

sff_writer::sff_writer(sff_output_stream& sink, bool compress)
    : m_compress(compress), m_out(&sink) {
    // Written straight to the sink before the deflater takes over m_out, so the tag stays
    // uncompressed in both forms.
    sink.write(compress ? "SFZ0" : "SFF0", 4);
    if (compress) {
        m_deflater.reset(new deflating_output_stream(&sink));
        m_out = m_deflater.get();
    }
}

// Ends the zlib stream where a failing sink can still throw to the caller; the deflater's
// destructor swallows such errors. Without compression there is nothing to end.
void sff_writer::finish() {
    if (m_deflater)
        m_deflater->finish();
}

sff_writer::~sff_writer() {
    // The compressing stream writes its tail to the sink here; the sink itself
    // stays open for its owner.
    m_deflater.reset();
}

void sff_writer::put(const void* data, unsigned size) {
    m_out->write(data, size);
}

void sff_writer::write_varint(uint64_t value) {
    unsigned char buf[9];
    put(buf, encodeVarint(value, buf));
}

// Must run before the first byte of a record is put. The totals change only after all three checks
// pass, and a total exactly at its limit is accepted.
void sff_writer::spend(uint64_t records, uint64_t elements, uint64_t bytes) {
    // A refused record leaves the stream as it was: what follows may still go in.
    if (m_spentRecords + records > sff_limits::kMaxStreamRecords ||
        m_spentElements + elements > sff_limits::kMaxStreamElements ||
        m_spentBytes + bytes > sff_limits::kMaxStreamBytes)
        throw std::runtime_error("SFF stream too large.");
    m_spentRecords += records;
    m_spentElements += elements;
    m_spentBytes += bytes;
}

// For types below 8 the length is ignored, and the caller must put the payload right after this
// call. Null data likewise sends the header alone, with whatever length was given.
void sff_writer::write_record(int type, unsigned id, unsigned length, const void* data) {
    if (type >= 8 && length > sff_limits::kMaxRecordLength)
        tooLarge();
    const uint32_t t = static_cast<uint32_t>(type);
    uint64_t elements = sff_limits::ArrayElements(t, id, type >= 8 ? length : 0);
    // The length of a packed array counts encoded bytes, not elements: the values 5 and 300 take
    // three bytes but are two elements. The count therefore comes from the data.
    if (sff_limits::IsPackedArray(t, id) && data)
        elements = sff_limits::PackedElementCount(static_cast<const unsigned char*>(data), length);
    spend(1, elements, type >= 8 ? length : 0);
    // Room for three varints of at most nine bytes each.
    unsigned char head[27];
    unsigned n = encodeVarint(static_cast<uint64_t>(static_cast<uint32_t>(type)), head);
    n += encodeVarint(id, head + n);
    if (type >= 8)
        n += encodeVarint(length, head + n);
    put(head, n);
    if (length && data)
        put(data, length);
}

// A group opens with a type 0 record carrying an id and a value: begin_node(5) writes 00 42 05. A
// negative value is cast to 64 bits unsigned and takes nine bytes.
void sff_writer::begin_group(int64_t value, unsigned id) {
    // The sign is tested first, since a negative count converted to size_t would look like an
    // enormous depth.
    if (m_openGroups >= 0 && std::size_t(m_openGroups) >= sff_limits::kMaxGroupDepth)
        throw std::runtime_error("SFF groups nested too deeply.");
    spend(1, 0, 0);
    unsigned char buf[18];
    unsigned n = encodeVarint(0, buf);
    n += encodeVarint(id, buf + n);
    n += encodeVarint(static_cast<uint64_t>(value), buf + n);
    put(buf, n);
    // Counted only once the record is out, so a refused group does not change the depth.
    ++m_openGroups;
}

void sff_writer::begin_model() {
    begin_group(0, 64);
}
void sff_writer::begin_container() {
    begin_group(0, 65);
}
void sff_writer::begin_node(int64_t value) {
    begin_group(value, 66);
}
void sff_writer::begin_mesh(int64_t value) {
    begin_group(value, 67);
}
void sff_writer::begin_material(int64_t value) {
    begin_group(value, 68);
}
void sff_writer::begin_reference(int64_t value) {
    begin_group(value, 69);
}
void sff_writer::begin_texture(unsigned slot) {
    begin_group(slot, 70);
}
void sff_writer::begin_bvh() {
    begin_group(0, 71);
}

// Writes type 0 with id 80 and no value. It closes the innermost open group, whichever begin
// method opened it.
void sff_writer::end_object() {
    static const unsigned char end[2] = {0x00, 0x50};
    spend(1, 0, 0);
    put(end, 2);
    --m_openGroups;
}

void sff_writer::arrayRecord(int type, unsigned id, uint64_t count, unsigned elementSize,
                             const void* data) {
    // An array without data is written empty: a length without its bytes would
    // break the framing of everything after it.
    if (!data)
        count = 0;
    // Multiplied in 64 bits so the limit sees the true size: 400,000,000 elements of 12 bytes make
    // 4,800,000,000, which would wrap in 32 bits and could pass the check.
    const uint64_t length = count * elementSize;
    if (length > sff_limits::kMaxRecordLength)
        tooLarge();
    write_record(type, id, static_cast<unsigned>(length), data);
}

void sff_writer::vertices_3f(const float* xyz, unsigned count) {
    arrayRecord(34, 16, count, 12, xyz);
}
// Shares id 16 with vertices_3f; the type alone tells 24-byte double triples from 12-byte float
// ones.
void sff_writer::vertices_3d(const double* xyz, unsigned count) {
    arrayRecord(38, 16, count, 24, xyz);
}
void sff_writer::normals_3f(const float* xyz, unsigned count) {
    arrayRecord(34, 17, count, 12, xyz);
}

void sff_writer::texcoords_2f(const float* uv, unsigned count, unsigned set) {
    // The set index sits between the length and the data and is not counted in
    // the length.
    if (!uv)
        count = 0;
    const uint64_t length = uint64_t(count) * 8;
    if (length > sff_limits::kMaxRecordLength)
        tooLarge();
    // Null data makes write_record send only the header, leaving room for the set index. Two pairs
    // in set 1 give 21 12 10, then 01, then 16 bytes of coordinates.
    write_record(33, 18, static_cast<unsigned>(length), nullptr);
    write_varint(set);
    if (length)
        put(uv, static_cast<unsigned>(length));
}

void sff_writer::colors(const orv::Color4B* colors, unsigned count) {
    arrayRecord(43, 23, count, 4, colors);
}

// The record length is known only after encoding, so the values are encoded into m_scratch first
// and written from there.
void sff_writer::varintArray(unsigned id, const uint32_t* values, unsigned count) {
    if (!values)
        count = 0;
    // Checked before the buffer grows, so an oversized count does not cause a huge allocation.
    if (count > sff_limits::kMaxVarintElements)
        tooLarge();
    // A 32-bit value needs at most five 7-bit groups, and encodeVarint does no bounds checking, so
    // the worst case is reserved up front. The buffer never shrinks and serves later calls.
    if (m_scratch.size() < std::size_t(count) * 5)
        m_scratch.resize(std::size_t(count) * 5);
    std::size_t n = 0;
    for (unsigned i = 0; i < count; ++i)
        n += encodeVarint(values[i], m_scratch.data() + n);
    if (n > sff_limits::kMaxRecordLength)
        tooLarge();
    write_record(41, id, static_cast<unsigned>(n), m_scratch.data());
}

void sff_writer::faces(const uint32_t* indices, unsigned count) {
    varintArray(19, indices, count);
}
void sff_writer::bvh_indices(const uint32_t* indices, unsigned count) {
    varintArray(101, indices, count);
}
// With an element size of 1, the count passed on is the length in bytes.
void sff_writer::bvh_nodes(const void* nodes, unsigned length) {
    arrayRecord(43, 100, length, 1, nodes);
}
void sff_writer::texture_dds(const void* data, unsigned length) {
    arrayRecord(43, 22, length, 1, data);
}
void sff_writer::reserved_bytes(const void* data, unsigned length) {
    arrayRecord(43, 21, length, 1, data);
}

// Null is written as empty text. The terminating zero is not stored; the record length marks the
// end.
void sff_writer::textRecord(unsigned id, const char* utf8) {
    if (!utf8)
        utf8 = "";
    const std::size_t n = std::strlen(utf8);
    if (n > sff_limits::kMaxRecordLength)
        tooLarge();
    write_record(42, id, static_cast<unsigned>(n), utf8);
}

void sff_writer::effect_id(const char* utf8) {
    textRecord(34, utf8);
}
void sff_writer::texture_ref(const char* utf8) {
    textRecord(32, utf8);
}

void sff_writer::modeRecord(unsigned id, unsigned mode) {
    // Values 0 to 127 are the single byte callers expect; anything larger still
    // goes out as a proper varint rather than a byte that would swallow the
    // next record.
    write_record(7, id, 0, nullptr);
    // A mode of 200 goes out as 81 48.
    write_varint(mode);
}

void sff_writer::texture_addressModeU(unsigned mode) {
    modeRecord(26, mode);
}
void sff_writer::texture_addressModeV(unsigned mode) {
    modeRecord(27, mode);
}
void sff_writer::texture_blendMode(unsigned mode) {
    modeRecord(8, mode);
}

// When data is null, size must not exceed the 128 zero bytes; the largest use, matrix_d with 16
// doubles, needs exactly that many.
void sff_writer::fixedRecord(int type, unsigned id, const void* data, unsigned size) {
    // Types below 8 have no length field: their payload must be there, or the
    // reader would take the following records for it.
    static const unsigned char zeros[128] = {};
    write_record(type, id, 0, nullptr);
    put(data ? data : zeros, size);
}

void sff_writer::diffuse_color(const float* rgba) {
    fixedRecord(2, 1, rgba, 16);
}
void sff_writer::ambient_color(const float* rgba) {
    fixedRecord(2, 2, rgba, 16);
}
void sff_writer::specular_color(const float* rgba) {
    fixedRecord(2, 3, rgba, 16);
}
void sff_writer::emissive_color(const float* rgba) {
    fixedRecord(2, 4, rgba, 16);
}

void sff_writer::glossiness(float value) {
    fixedRecord(1, 5, &value, 4);
}

// Both matrix forms use id 0 and differ by type, 16 floats here against 16 doubles in matrix_d.
void sff_writer::matrix_f(const float* m) {
    fixedRecord(3, 0, m, 64);
}

void sff_writer::matrix_d(const double* m) {
    fixedRecord(6, 0, m, 128);
}

// Writes a complete group, closing it itself, so callers must not add end_object. A null matrix
// leaves the record out, whereas matrix_f called directly with null writes zeros.
void sff_writer::reference(int64_t value, const float* matrix, const char* modelFile,
                           int64_t objectId) {
    begin_reference(value);
    if (matrix)
        matrix_f(matrix);
    if (modelFile)
        textRecord(33, modelFile);
    // An id of 0 is left out, so in the output it looks the same as having none.
    if (objectId != 0) {
        write_record(7, 7, 0, nullptr);
        write_varint(static_cast<uint64_t>(objectId));
    }
    end_object();
}
