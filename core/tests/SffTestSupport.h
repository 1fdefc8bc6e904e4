/*
 * Turns SFF reads and writes into values a test can compare. Bytes, either collected by a sink or
 * loaded from disk, go through the reader into a recorder, and what comes out is a list of text
 * lines. Output captured from the walker script can be split into lines of the same form and
 * compared one to one. A reader exception becomes the last line of the list, so the calls made
 * before the failure stay visible.
 */
#pragma once

// Helpers shared by the SFF tests: an in-memory sink, a callback that records
// every call as one text line, and the Python walker that reads files on its own.

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "svcore/sff/SffReadCallback.h"
#include "svcore/sff/SffReader.h"
#include "svcore/sff/SffStream.h"

namespace sfftest {

using Bytes = std::vector<unsigned char>;

// Successive writes are appended in call order, so bytes holds the whole stream so far. Nothing
// clears it between uses.
class MemorySink : public sff_output_stream {
public:
    void write(const void* data, unsigned size) override {
        const auto* p = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    Bytes bytes;
};

// Emits two lowercase digits per byte, high half first, in memory order: the bytes 0x3f 0x80 give
// "3f80". With n of 0 the result is empty and data is not read.
inline std::string hex(const void* data, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    // Written in place: payloads of tens of kilobytes are printed many times over.
    std::string s(n * 2, '\0');
    // Unsigned bytes keep the shift and mask within 0 to 15, so they are valid indexes into
    // digits.
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        s[2 * i] = digits[p[i] >> 4];
        s[2 * i + 1] = digits[p[i] & 15];
    }
    return s;
}

// One line per callback, in the same form as the Python walker prints.
class Recorder : public sff_read_callback {
public:
    std::vector<std::string> lines;

    void add(const std::string& s) { lines.push_back(s); }
    static std::string num(int64_t v) {
        // The longest 64-bit value takes 20 characters plus the terminator, so 32 bytes cannot
        // truncate.
        char b[32];
        std::snprintf(b, sizeof b, "%" PRId64, v);
        return b;
    }
    static std::string unum(uint64_t v) {
        char b[32];
        std::snprintf(b, sizeof b, "%" PRIu64, v);
        return b;
    }
    // Commas go between values only: 3, 0, 7 gives "3,0,7". A count of 0 gives an empty string, so
    // such a line ends in the space after its count.
    static std::string list(const uint32_t* v, unsigned n) {
        std::string s;
        for (unsigned i = 0; i < n; ++i) {
            if (i)
                s += ',';
            s += unum(v[i]);
        }
        return s;
    }

    void other_record(int type, int id, const void* data, unsigned length) override {
        add("other_record " + num(type) + " " + num(id) + " " + unum(length) + " " +
            hex(data, length));
    }
    void begin_model() override { add("begin_model"); }
    void begin_container() override { add("begin_container"); }
    void begin_node(int64_t v) override { add("begin_node " + num(v)); }
    void begin_mesh(int64_t v) override { add("begin_mesh " + num(v)); }
    void begin_material(int64_t v) override { add("begin_material " + num(v)); }
    void begin_texture(unsigned char s) override { add("begin_texture " + num(s)); }
    void begin_reference(int64_t v) override { add("begin_reference " + num(v)); }
    void begin_unknown(int64_t v) override { add("begin_unknown " + num(v)); }
    void begin_bvh() override { add("begin_bvh"); }
    void end_object(int id, int64_t v) override { add("end_object " + num(id) + " " + num(v)); }
    void object_id(int64_t v) override { add("object_id " + num(v)); }
    // Here n counts vertices, not bytes: three 4-byte floats make 12 bytes each, so n of 2 prints
    // 48 digits. Dumping raw bytes compares floats bit for bit, with no rounding from decimal
    // text, but the digits follow the host's byte order.
    void vertices_3f(const float* p, unsigned n) override {
        add("vertices_3f " + unum(n) + " " + hex(p, n * 12u));
    }
    void vertices_3d(const double* p, unsigned n) override {
        add("vertices_3d " + unum(n) + " " + hex(p, n * 24u));
    }
    void normals_3f(const float* p, unsigned n) override {
        add("normals_3f " + unum(n) + " " + hex(p, n * 12u));
    }
    void texcoords_2f(const float* p, unsigned n, unsigned set) override {
        add("texcoords_2f " + unum(n) + " " + unum(set) + " " + hex(p, n * 8u));
    }
    void colors(const orv::Color4B* p, unsigned n) override {
        add("colors " + unum(n) + " " + hex(p, n * 4u));
    }
    void faces(const uint32_t* v, unsigned n) override {
        add("faces " + unum(n) + " " + list(v, n));
    }
    void bvh_indices(const uint32_t* v, unsigned n) override {
        add("bvh_indices " + unum(n) + " " + list(v, n));
    }
    // Text is printed as hex so that spaces or newlines inside it cannot break the one-line form.
    // It must be zero-terminated, and the terminator is not printed.
    void effect_id(const char* t) override { add("effect_id " + hex(t, std::strlen(t))); }
    void texture_ref(const char* t) override { add("texture_ref " + hex(t, std::strlen(t))); }
    void model_file(const char* t) override { add("model_file " + hex(t, std::strlen(t))); }
    // For this and the next two callbacks n is already a byte count, so it is not scaled.
    void reserved_bytes(const void* d, unsigned n) override {
        add("reserved_bytes " + unum(n) + " " + hex(d, n));
    }
    void texture_dds(const void* d, unsigned n) override {
        add("texture_dds " + unum(n) + " " + hex(d, n));
    }
    void bvh_nodes(const void* d, unsigned n) override {
        add("bvh_nodes " + unum(n) + " " + hex(d, n));
    }
    void texture_addressModeU(unsigned m) override { add("texture_addressModeU " + unum(m)); }
    void texture_addressModeV(unsigned m) override { add("texture_addressModeV " + unum(m)); }
    void texture_blendMode(unsigned m) override { add("texture_blendMode " + unum(m)); }
    void diffuse_color(const float* c) override { add("diffuse_color " + hex(c, 16)); }
    void ambient_color(const float* c) override { add("ambient_color " + hex(c, 16)); }
    void specular_color(const float* c) override { add("specular_color " + hex(c, 16)); }
    void emissive_color(const float* c) override { add("emissive_color " + hex(c, 16)); }
    void glossiness(float g) override { add("glossiness " + hex(&g, 4)); }
    // Sixteen elements: 64 bytes as floats, 128 as doubles in matrix_d.
    void matrix_f(const float* m) override { add("matrix_f " + hex(m, 64)); }
    void matrix_d(const double* m) override { add("matrix_d " + hex(m, 128)); }
};

// Reads bytes through a memory source; returns the recorded lines, with a last
// line "error <text>" when the reader threw.
inline std::vector<std::string> readAll(const Bytes& bytes) {
    // The source takes an int length, so the input size has to fit in one.
    sff_buff_is in(bytes.data(), static_cast<int>(bytes.size()));
    sff_reader reader(&in);
    Recorder rec;
    try {
        reader.read(rec);
    } catch (const std::exception& e) {
        rec.lines.push_back(std::string("error ") + e.what());
    }
    return rec.lines;
}

// Returns the exception text without its prefix, or an empty string when the last line is not an
// error. No recorded callback name starts with "error ", so ordinary lines cannot be mistaken for
// one.
inline std::string readError(const Bytes& bytes) {
    const auto lines = readAll(bytes);
    if (lines.empty() || lines.back().compare(0, 6, "error ") != 0)
        return "";
    return lines.back().substr(6);
}

// A path that cannot be opened gives the same empty result as an empty file.
inline Bytes fromFile(const std::string& path) {
    Bytes b;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        unsigned char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            b.insert(b.end(), buf, buf + n);
        std::fclose(f);
    }
    return b;
}

// Replaces any existing content, so empty input leaves a zero-length file. When the file cannot be
// opened, it returns without a signal to the caller.
inline void toFile(const std::string& path, const Bytes& b) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    if (!b.empty())
        std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

// Blank lines are kept, but a final newline adds no extra entry: "a\n\nb\n" gives "a", "" and "b".
// Carriage returns stay in the text.
inline std::vector<std::string> splitLines(const std::string& s) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t nl = s.find('\n', start);
        // An unterminated last line runs to the end; start then passes s.size() and the loop
        // stops.
        if (nl == std::string::npos)
            nl = s.size();
        lines.push_back(s.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

// SV_TEST_DATA_DIR has to be defined wherever this header is compiled; the slash is added here.
inline std::string walkerScript() {
    return std::string(SV_TEST_DATA_DIR) + "/sff_walk.py";
}

} // namespace sfftest
