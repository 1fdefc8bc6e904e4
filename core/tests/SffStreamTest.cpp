// Byte level of SFF files: varints, framing, chunked reading, compression,
// damaged input.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>

#include "SffTestSupport.h"
#include "svcore/sff/SffReader.h"
#include "svcore/sff/SffStream.h"
#include "svcore/sff/SffWriter.h"
#include "svcore/sff/SffZlibStream.h"
#include "svtest/LogCapture.h"
#include "svtest/MemoryLimit.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

namespace sff_stream_test {

using namespace sfftest;

namespace {

Bytes plain(std::initializer_list<unsigned char> body) {
    Bytes b = {'S', 'F', 'F', '0'};
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes varintBytes(uint64_t v) {
    MemorySink sink;
    {
        sff_writer w(sink, false);
        w.write_varint(v);
    }
    return Bytes(sink.bytes.begin() + 4, sink.bytes.end());
}

// A source that hands out a few bytes per read, so that every refill path of
// the reader is taken.
class DribbleSource : public sff_input_stream {
public:
    DribbleSource(const Bytes& b, unsigned step) : m_b(b), m_step(step) {}
    void rewind() override { m_pos = 0; }
    int read(void* buf, unsigned size) override {
        unsigned n = std::min<unsigned>({size, m_step, unsigned(m_b.size() - m_pos)});
        std::memcpy(buf, m_b.data() + m_pos, n);
        m_pos += n;
        return int(n);
    }

private:
    const Bytes& m_b;
    unsigned m_step;
    std::size_t m_pos = 0;
};

} // namespace

TEST(SffVarint, WriterProducesShortestSqliteForm) {
    struct Case {
        uint64_t value;
        Bytes bytes;
    } cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {300, {0x82, 0x2C}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x81, 0x80, 0x00}},
        {0x00FFFFFFFFFFFFFFull, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
        {0x0100000000000000ull, {0x80, 0xC0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}},
        {uint64_t(-1), Bytes(9, 0xFF)},
        {uint64_t(int64_t(-2)), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(varintBytes(c.value), c.bytes) << c.value;
}

TEST(SffVarint, GroupValuesRoundTripThroughThe64BitDecoder) {
    const int64_t values[] = {0,
                              1,
                              127,
                              128,
                              16383,
                              16384,
                              -1,
                              -300,
                              INT64_MIN,
                              INT64_MAX,
                              1ll << 55,
                              1ll << 56,
                              0x0123456789abcdefll};
    MemorySink sink;
    {
        sff_writer w(sink, false);
        for (int64_t v : values) {
            w.begin_node(v);
            w.end_object();
        }
    }
    const auto lines = readAll(sink.bytes);
    ASSERT_EQ(lines.size(), 2 * std::size(values));
    for (std::size_t i = 0; i < std::size(values); ++i) {
        EXPECT_EQ(lines[2 * i], "begin_node " + Recorder::num(values[i]));
        EXPECT_EQ(lines[2 * i + 1], "end_object 66 " + Recorder::num(values[i]));
    }
}

TEST(SffVarint, ThirtyTwoBitDecoderQuirks) {
    // A five-byte id keeps the low 32 bits of its 35-bit value.
    EXPECT_EQ(readAll(plain({0x07, 0x90, 0x80, 0x80, 0x80, 0x09, 0x05})),
              (std::vector<std::string>{"other_record 7 9 8 0500000000000000"}));
    // A sixth byte: the decoder stops after five, yields 0 and leaves the rest,
    // which here is the value of the type-7 record.
    EXPECT_EQ(readAll(plain({0x07, 0x81, 0x80, 0x80, 0x80, 0x80, 0x05})),
              (std::vector<std::string>{"other_record 7 0 8 0500000000000000"}));
    // A type written as six bytes is 0 (a group) with the sixth byte as its id.
    EXPECT_EQ(readAll(plain({0x81, 0x80, 0x80, 0x80, 0x80, 0x42, 0x03, 0x00, 0x50})),
              (std::vector<std::string>{"begin_node 3", "end_object 66 3"}));
    // Length 0xFFFFFFFF in the 5-byte form: the payload cannot be there.
    EXPECT_EQ(readError(plain({0x2B, 0x15, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x01})),
              "Invalid SFF stream!");
}

TEST(SffVarint, SixtyFourBitDecoderTakesNineBytes) {
    // The ninth byte carries all 8 bits; the high bit of the first eight marks continuation.
    EXPECT_EQ(readAll(plain({0x07, 0x09, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x81, 0xFF})),
              (std::vector<std::string>{"other_record 7 9 8 ff01000000000000"}));
    EXPECT_EQ(readAll(plain({0x07, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})),
              (std::vector<std::string>{"object_id -1"}));
}

TEST(SffVarint, PackedArrayElements) {
    // 1-byte, 2-byte, 5-byte (35-bit value truncated), 6-byte (decoded in full,
    // truncated), 9-byte elements.
    EXPECT_EQ(readAll(plain({0x29, 0x13, 0x17, 0x05, 0x81, 0x48, 0x9F, 0xFF, 0xFF,
                             0xFF, 0x7F, 0x81, 0x80, 0x80, 0x80, 0x80, 0x07, 0xFF,
                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE})),
              (std::vector<std::string>{"faces 5 5,200,4294967295,7,4294967294"}));
    // The last element runs past its payload.
    EXPECT_EQ(readError(plain({0x29, 0x13, 0x02, 0x01, 0x81, 0x00})), "Invalid SFF stream!");
    // Other ids get the packed bytes themselves.
    EXPECT_EQ(readAll(plain({0x29, 0x05, 0x02, 0x81, 0x48})),
              (std::vector<std::string>{"other_record 41 5 2 8148"}));
}

TEST(SffFraming, WriterBytesAreExact) {
    MemorySink sink;
    const float uv[4] = {0, 0.5f, 1, 1};
    const uint32_t f[4] = {0, 1, 2, 200};
    {
        sff_writer w(sink, false);
        w.begin_model();
        w.begin_mesh(0);
        w.texcoords_2f(uv, 2, 3);
        w.faces(f, 4);
        w.write_record(4, 9, 0, nullptr);
        w.texture_blendMode(2);
        w.effect_id("ab");
        w.end_object();
        w.end_object();
        EXPECT_EQ(w.openGroups(), 0);
    }
    Bytes expected = plain({0x00, 0x40, 0x00, 0x00, 0x43, 0x00, 0x21, 0x12, 0x10, 0x03});
    const auto* uvb = reinterpret_cast<const unsigned char*>(uv);
    expected.insert(expected.end(), uvb, uvb + 16);
    for (unsigned char b : std::initializer_list<unsigned char>{
             0x29, 0x13, 0x05, 0x00, 0x01, 0x02, 0x81, 0x48, // faces
             0x04, 0x09,                                     // type 4
             0x07, 0x08, 0x02,                               // blend mode
             0x2A, 0x22, 0x02, 'a',  'b',                    // effect id
             0x00, 0x50, 0x00, 0x50})
        expected.push_back(b);
    EXPECT_EQ(sink.bytes, expected);
    EXPECT_EQ(
        readAll(sink.bytes),
        (std::vector<std::string>{"begin_model", "begin_mesh 0", "texcoords_2f 2 3 " + hex(uv, 16),
                                  "faces 4 0,1,2,200", "other_record 4 9 0 ", "texture_blendMode 2",
                                  "effect_id 6162", "end_object 67 0", "end_object 64 0"}));
}

TEST(SffFraming, GroupsAndUnknownKinds) {
    EXPECT_EQ(readAll(plain({0x00, 0x46, 0x82, 0x2C, 0x00, 0x4D, 0x07, 0x00, 0x50, 0x00, 0x50})),
              (std::vector<std::string>{"begin_texture 44", "begin_unknown 7", "end_object 77 7",
                                        "end_object 70 300"}));
    // Groups left open at the end are dropped silently.
    EXPECT_EQ(readAll(plain({0x00, 0x40, 0x00, 0x00, 0x42, 0x05})),
              (std::vector<std::string>{"begin_model", "begin_node 5"}));
    EXPECT_EQ(readError(plain({0x00, 0x50})), "Invalid SFF stream!");
    EXPECT_EQ(
        readAll(plain({0x00, 0x40, 0x00, 0x00, 0x50, 0x00, 0x50})),
        (std::vector<std::string>{"begin_model", "end_object 64 0", "error Invalid SFF stream!"}));
}

TEST(SffFraming, GroupDepthIsBounded) {
    Bytes ok = {'S', 'F', 'F', '0'};
    for (int i = 0; i < 1024; ++i)
        ok.insert(ok.end(), {0x00, 0x41, 0x00});
    EXPECT_EQ(readError(ok), "");
    Bytes deep = ok;
    deep.insert(deep.end(), {0x00, 0x41, 0x00});
    EXPECT_EQ(readError(deep), "Invalid SFF stream!");
}

TEST(SffFraming, RecordLengthIsBounded) {
    // A length beyond the data of a plain body fails before anything is gathered.
    EXPECT_EQ(readError(plain({0x2B, 0x15, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F})), "Invalid SFF stream!");
    {
        svtest::TempDir dir;
        const std::string path = dir.sub("long.sff");
        Bytes b = plain({0x2B, 0x15, 0x83, 0xFF, 0xFF, 0xFF, 0x7F});
        b.resize(b.size() + 70000, 0x11);
        toFile(path, b);
        sff_file_is in(path.c_str());
        sff_reader reader(&in);
        Recorder rec;
        try {
            reader.read(rec);
            FAIL();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid SFF stream!");
        }
    }
    // A compressed body cannot tell its size: the file's budget (32 MiB) and the data decide.
    MemorySink sink;
    {
        sff_writer w(sink, true);
        w.write_record(43, 21, 32u << 20, nullptr);
        w.write_record(43, 21, 0, nullptr);
    }
    EXPECT_EQ(readError(sink.bytes), "Invalid SFF stream!");
    MemorySink over;
    {
        sff_writer w(over, false);
        try {
            w.write_record(43, 21, 0x10000001, nullptr);
            ADD_FAILURE() << "a record past 256 MiB was written";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "SFF record too large.");
        }
        static const float one = 1;
        // 22369622 vertices of 12 bytes are 8 bytes more than 256 MiB.
        EXPECT_THROW(w.vertices_3f(&one, 22369622), std::runtime_error);
        EXPECT_THROW(w.vertices_3f(&one, 0x0AAAAAAB), std::runtime_error);
        EXPECT_THROW(w.write_record(43, 21, (32u << 20) + 1, nullptr), std::runtime_error);
        EXPECT_NO_THROW(w.write_record(43, 21, 32u << 20, nullptr));
    }
}

namespace {

// A compressed file whose body is one record header (type, id, claimed length) followed by
// `zeros` zero bytes, then the end of the body.
Bytes compressedBomb(unsigned type, unsigned id, uint32_t claimed, std::size_t zeros) {
    MemorySink sink;
    sink.write("SFZ0", 4);
    {
        deflating_output_stream z(&sink);
        unsigned char head[16];
        unsigned n = 0;
        head[n++] = static_cast<unsigned char>(type);
        head[n++] = static_cast<unsigned char>(id);
        // The length as a five-byte varint, most significant group first.
        for (int shift = 28; shift >= 0; shift -= 7)
            head[n++] =
                static_cast<unsigned char>(((claimed >> shift) & 0x7f) | (shift ? 0x80 : 0));
        z.write(head, n);
        const std::vector<unsigned char> block(1 << 20, 0);
        for (std::size_t left = zeros; left > 0;) {
            const std::size_t k = std::min(left, block.size());
            z.write(block.data(), static_cast<unsigned>(k));
            left -= k;
        }
    }
    return sink.bytes;
}

// Reads bytes in a child whose memory may grow by `budget`; 0 when the reader failed with
// "Invalid SFF stream!", 1 when it read through, 2 for any other error.
int readUnderBudget(const Bytes& bytes, unsigned long long budget) {
    return svtest::RunWithMemoryBudget(budget, [&] {
        const std::string error = readError(bytes);
        if (error.empty())
            return 1;
        return error == "Invalid SFF stream!" ? 0 : 2;
    });
}

constexpr unsigned long long MiB = 1 << 20;

} // namespace

// Tile caches and model packages travel between users: a small compressed body must not make
// the reader take memory for what a length field claims.
TEST(SffLimits, CompressedBombsAreRefusedWithinAFewMegabytes) {
    // 32 MiB of zeros behind a claim of 1 GiB: refused at the header.
    const Bytes bomb = compressedBomb(43, 21, 1u << 30, 32 * MiB);
    EXPECT_LT(bomb.size(), 64 * 1024u);
    EXPECT_EQ(readUnderBudget(bomb, 16 * MiB), 0);
    // A claim within the limits that the data does not fill: the gathered bytes follow the
    // data (4 MiB), not the claim (30 MiB).
    const Bytes shortBody = compressedBomb(43, 21, 30 * MiB, 4 * MiB);
    EXPECT_EQ(readUnderBudget(shortBody, 20 * MiB), 0);
}

// A record's declared length is charged against the file's budget before the record is
// inflated: a 65 KB tile whose one record declares 64 MiB is refused before that memory is
// taken or that much is inflated.
TEST(SffLimits, ARecordPastTheBudgetIsRefusedBeforeItIsInflated) {
    for (const unsigned type : {34u, 43u}) {
        SCOPED_TRACE(type);
        const unsigned id = type == 34 ? 16 : 22; // vertices, an embedded texture
        const Bytes bomb = compressedBomb(type, id, 64 * MiB, 64 * MiB);
        EXPECT_LT(bomb.size(), 80 * 1024u);
        const int rc = svtest::RunWithMemoryBudget(16 * MiB, [&] {
            svtest::LogCapture log;
            const std::string error = readError(bomb);
            return error == "SFF stream beyond the budget of one tile." && log.errors().size() == 1u
                       ? 0
                       : 1;
        });
        EXPECT_EQ(rc, 0);
    }
}

TEST(SffLimits, PackedArraysTakeFourBytesPerElementNotPerPayloadByte) {
    // 2 Mi elements of five bytes each: 10 MiB of payload decoding to 8 MiB of indices (not
    // the 40 MiB that four bytes per payload byte would take).
    const uint32_t count = 2 << 20;
    Bytes file = {'S', 'F', 'F', '0', 0x29, 0x13};
    const uint32_t length = count * 5;
    for (int shift = 28; shift >= 0; shift -= 7)
        file.push_back(static_cast<unsigned char>(((length >> shift) & 0x7f) | (shift ? 0x80 : 0)));
    const std::size_t head = file.size();
    file.resize(head + length);
    static const unsigned char element[5] = {0x8F, 0xFF, 0xFF, 0xFF, 0x7F};
    for (uint32_t i = 0; i < length; ++i)
        file[head + i] = element[i % 5];
    const int rc = svtest::RunWithMemoryBudget(32 * MiB, [&] {
        struct Count : sff_read_callback {
            unsigned n = 0;
            uint32_t last = 0;
            void faces(const uint32_t* v, unsigned k) override {
                n = k;
                last = k ? v[k - 1] : 0;
            }
        } faces;
        sff_buff_is in(file.data(), static_cast<int>(file.size()));
        sff_reader reader(&in);
        try {
            reader.read(faces);
        } catch (const std::exception&) {
            return 2;
        }
        return faces.n == count && faces.last == 0xFFFFFFFFu ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
}

namespace {

// A compressed stream made by hand, past what the writer would write: `body` is deflated.
Bytes compressed(const Bytes& body) {
    MemorySink sink;
    sink.write("SFZ0", 4);
    {
        deflating_output_stream z(&sink);
        z.write(body.data(), static_cast<unsigned>(body.size()));
    }
    return sink.bytes;
}

void appendLength(Bytes& b, uint32_t length) {
    for (int shift = 28; shift >= 0; shift -= 7)
        b.push_back(static_cast<unsigned char>(((length >> shift) & 0x7f) | (shift ? 0x80 : 0)));
}

// One mesh whose face array holds `count` one-byte zeros.
Bytes meshOfZeroFaces(uint32_t count) {
    Bytes body = {0x00, 0x43, 0x00, 0x29, 0x13};
    appendLength(body, count);
    body.resize(body.size() + count, 0);
    body.insert(body.end(), {0x00, 0x50});
    return compressed(body);
}

// `pairs` empty containers, each a group start and end.
Bytes emptyContainers(uint32_t pairs) {
    Bytes body;
    for (uint32_t i = 0; i < pairs; ++i)
        body.insert(body.end(), {0x00, 0x41, 0x00, 0x00, 0x50});
    return compressed(body);
}

// The reader's error text, empty when it read through; the callbacks count faces only.
std::string budgetError(const Bytes& bytes, uint64_t* faces = nullptr) {
    struct Count : sff_read_callback {
        uint64_t total = 0;
        void faces(const uint32_t*, unsigned k) override { total += k; }
    } count;
    sff_buff_is in(bytes.data(), static_cast<int>(bytes.size()));
    sff_reader reader(&in);
    try {
        reader.read(count);
    } catch (const std::exception& e) {
        return e.what();
    }
    if (faces)
        *faces = count.total;
    return "";
}

} // namespace

// The limits per record let a small compressed tile decode to hundreds of megabytes in many
// records; a tile (or model) as a whole has a budget too.
TEST(SffLimits, AStreamPastTheBudgetOfOneTileIsRefusedWithAnError) {
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {{"16 Mi + 1 face indices", meshOfZeroFaces((1u << 24) + 1)},
                 {"1 Mi + 2 records", emptyContainers((1u << 19) + 1)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_LT(c.bytes.size(), 64 * 1024u);
        svtest::LogCapture log;
        EXPECT_EQ(budgetError(c.bytes), "SFF stream beyond the budget of one tile.");
        ASSERT_EQ(log.errors().size(), 1u);
        EXPECT_NE(log.errors()[0].find("16777216 array elements"), std::string::npos);
    }
    // Exactly at the budget: read through.
    uint64_t faces = 0;
    EXPECT_EQ(budgetError(meshOfZeroFaces(1u << 24), &faces), "");
    EXPECT_EQ(faces, 1u << 24);
}

TEST(SffLimits, WriterRefusesAStreamPastTheBudgetOfOneTile) {
    {
        MemorySink sink;
        sff_writer w(sink, true);
        for (uint32_t i = 0; i < (1u << 19); ++i) {
            w.begin_container();
            w.end_object();
        }
        try {
            w.begin_container();
            FAIL();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "SFF stream too large.");
        }
    }
    {
        MemorySink sink;
        sff_writer w(sink, true);
        const std::vector<uint32_t> zeros(1u << 23, 0);
        w.begin_mesh(0);
        w.faces(zeros.data(), 1u << 23);
        w.faces(zeros.data(), 1u << 23);
        EXPECT_THROW(w.faces(zeros.data(), 1), std::runtime_error);
        // Records without array elements still go in.
        EXPECT_NO_THROW(w.end_object());
    }
    {
        MemorySink sink;
        sff_writer w(sink, false);
        w.write_record(43, 21, 1u << 24, nullptr);
        w.write_record(43, 21, 1u << 24, nullptr);
        EXPECT_THROW(w.write_record(43, 21, 1, nullptr), std::runtime_error);
        EXPECT_NO_THROW(w.write_record(43, 21, 0, nullptr));
    }
}

TEST(SffLimits, WriterRefusesGroupsNestedDeeperThanTheReaderTakes) {
    MemorySink sink;
    {
        sff_writer w(sink, false);
        for (int i = 0; i < 1024; ++i)
            w.begin_node(i);
        EXPECT_EQ(w.openGroups(), 1024);
        try {
            w.begin_mesh(0);
            ADD_FAILURE() << "a 1025th group was written";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "SFF groups nested too deeply.");
        }
        static const float m[16] = {};
        EXPECT_THROW(w.reference(0, m, "x.sff", 0), std::runtime_error);
        EXPECT_EQ(w.openGroups(), 1024);
        for (int i = 0; i < 1024; ++i)
            w.end_object();
    }
    // What was written reads back whole: 1024 begins and 1024 ends.
    const auto lines = readAll(sink.bytes);
    ASSERT_EQ(lines.size(), 2048u);
    EXPECT_EQ(lines[1023], "begin_node 1023");
    EXPECT_EQ(lines.back(), "end_object 66 0");
}

TEST(SffReaderErrors, MagicAndOpenFailures) {
    EXPECT_EQ(readError({}), "Invalid SFF file");
    EXPECT_EQ(readError({'S'}), "Invalid SFF file");
    EXPECT_EQ(readError({'S', 'F', 'F'}), "Invalid SFF file");
    EXPECT_EQ(readError({'S', 'F', 'F', '1'}), "Invalid SFF file");
    EXPECT_TRUE(readAll({'S', 'F', 'F', '0'}).empty());
    EXPECT_EQ(readError({'S', 'F', 'Z', '0', 0x12, 0x34, 0x56}), "Inflate error.");
    // A record that starts but does not finish.
    EXPECT_EQ(readError(plain({0x22, 0x10})), "Invalid SFF stream!");
    EXPECT_EQ(readError(plain({0x22, 0x10, 0x0C, 1, 2, 3})), "Invalid SFF stream!");
    EXPECT_EQ(readError(plain({0x07, 0x07, 0x81})), "Invalid SFF stream!");

    try {
        sff_file_is in("/nonexistent/folder/x.sff");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Failed to open SFF file.");
    }
    for (const char* bad : {static_cast<const char*>(nullptr), "", "/nonexistent/folder/x.sff"}) {
        try {
            sff_file_os out(bad);
            FAIL();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Failed to create SFF file.");
        }
    }
}

TEST(SffReaderErrors, EmptyCompressedBodyReadsNothing) {
    MemorySink sink;
    { sff_writer w(sink, true); }
    EXPECT_EQ(sink.bytes.size() > 4, true);
    EXPECT_TRUE(readAll(sink.bytes).empty());
    // A compressed body cut before its zlib stream ends is damaged, even when
    // the cut falls between records.
    Bytes cut(sink.bytes.begin(), sink.bytes.end() - 1);
    EXPECT_EQ(readError(cut), "Inflate error.");
    EXPECT_EQ(readError({'S', 'F', 'Z', '0'}), "Inflate error.");
    // Bytes after the end of the zlib stream are not data.
    Bytes tail = sink.bytes;
    tail.insert(tail.end(), {0x00, 0x50});
    EXPECT_TRUE(readAll(tail).empty());
}

namespace {

void writeSample(sff_writer& w) {
    const float v[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    const uint32_t f[3] = {0, 1, 2};
    const float c[4] = {1, 0.5f, 0.25f, 1};
    w.begin_model();
    w.begin_node(-42);
    w.begin_material(0);
    w.effect_id("style");
    w.diffuse_color(c);
    w.glossiness(0.75f);
    w.end_object();
    w.begin_mesh(0);
    w.vertices_3f(v, 3);
    w.faces(f, 3);
    w.end_object();
    w.reference(0, m, "tree.sff", 1ll << 40);
    w.end_object();
    w.end_object();
}

Bytes sampleFile(bool compress) {
    MemorySink sink;
    {
        sff_writer w(sink, compress);
        writeSample(w);
    }
    return sink.bytes;
}

} // namespace

TEST(SffReaderErrors, TruncationAtEveryByteIsADefinedOutcome) {
    for (bool compress : {false, true}) {
        const Bytes full = sampleFile(compress);
        const auto expected = readAll(full);
        ASSERT_EQ(expected.back(), "end_object 64 0");
        for (std::size_t n = 0; n < full.size(); ++n) {
            const Bytes cut(full.begin(), full.begin() + n);
            const auto lines = readAll(cut);
            // Whatever was delivered is a prefix of the full read.
            const std::size_t good = lines.empty() || lines.back().compare(0, 6, "error ") != 0
                                         ? lines.size()
                                         : lines.size() - 1;
            ASSERT_LE(good, expected.size());
            for (std::size_t i = 0; i < good; ++i)
                ASSERT_EQ(lines[i], expected[i]) << n;
            const std::string err = good == lines.size() ? "" : lines.back().substr(6);
            if (n < 4)
                EXPECT_EQ(err, "Invalid SFF file") << n;
            else if (compress)
                EXPECT_TRUE(err == "Inflate error." || err == "Invalid SFF stream!") << n << err;
            else
                EXPECT_TRUE(err == "" || err == "Invalid SFF stream!") << n << err;
        }
    }
}

TEST(SffReaderErrors, CorruptedCompressedBytesNeverCrash) {
    const Bytes full = sampleFile(true);
    std::mt19937 rng(7);
    for (int i = 0; i < 300; ++i) {
        Bytes b = full;
        const std::size_t at = 4 + rng() % (b.size() - 4);
        b[at] ^= static_cast<unsigned char>(1 + rng() % 255);
        const std::string err = readError(b);
        EXPECT_TRUE(err == "" || err == "Inflate error." || err == "Invalid SFF stream!") << err;
    }
}

TEST(SffChunks, PayloadsStraddlingTheChunkBoundaryReadBackIntact) {
    // The reader's chunks start after the 4-byte magic, so the first boundary is
    // at offset 65536 of the record stream.
    std::vector<float> big(18000);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = float(i) * 0.25f;
    const uint32_t idx[] = {1, 300, 70000, 0xFFFFFFFFu};
    const std::string bigLine = "vertices_3f 6000 " + hex(big.data(), 72000);
    const std::string smallLine = "vertices_3f 4 " + hex(big.data(), 48);
    for (unsigned start = 65520; start <= 65540; ++start) {
        for (int kind = 0; kind < 3; ++kind) {
            MemorySink sink;
            {
                sff_writer w(sink, false);
                // A filler record (43/21, 5 header bytes) puts the next record at `start`.
                const unsigned fill = start - 5;
                std::vector<unsigned char> filler(fill, 0xAB);
                w.write_record(43, 21, fill, filler.data());
                if (kind == 0)
                    w.vertices_3f(big.data(), 4); // 48 bytes
                else if (kind == 1)
                    w.faces(idx, 4);
                else
                    w.begin_node(INT64_MIN);
                w.vertices_3f(big.data(), unsigned(big.size() / 3)); // spans a second boundary
                w.texture_ref("after");
            }
            ASSERT_EQ(sink.bytes[4 + start], kind == 0 ? 0x22 : kind == 1 ? 0x29 : 0x00);
            const auto expected = readAll(sink.bytes);
            ASSERT_EQ(expected.size(), 4u);
            EXPECT_EQ(expected[2], bigLine);
            EXPECT_EQ(expected[3], "texture_ref 6166746572");
            if (kind == 0)
                EXPECT_EQ(expected[1], smallLine) << start;
            else if (kind == 1)
                EXPECT_EQ(expected[1], "faces 4 1,300,70000,4294967295") << start;
            else
                EXPECT_EQ(expected[1], "begin_node -9223372036854775808") << start;
            // The same file through a compressed body and a source of short reads.
            MemorySink z;
            {
                sff_writer w(z, true);
                w.write_record(43, 21, start - 5, std::vector<unsigned char>(start, 0xAB).data());
                if (kind == 0)
                    w.vertices_3f(big.data(), 4);
                else if (kind == 1)
                    w.faces(idx, 4);
                else
                    w.begin_node(INT64_MIN);
                w.vertices_3f(big.data(), unsigned(big.size() / 3));
                w.texture_ref("after");
            }
            EXPECT_EQ(readAll(z.bytes), expected) << start;
            if (start % 7 == 0) {
                DribbleSource d(sink.bytes, 3 + start % 5);
                sff_reader r(&d);
                Recorder rec;
                r.read(rec);
                EXPECT_EQ(rec.lines, expected);
            }
        }
    }
}

TEST(SffChunks, ReaderCanReadAgainAndFilesRoundTrip) {
    svtest::TempDir dir;
    for (bool compress : {false, true}) {
        const std::string path = dir.sub(compress ? "z.sff" : "p.sff");
        {
            sff_file_os out(path.c_str());
            sff_writer w(out, compress);
            writeSample(w);
        }
        EXPECT_EQ(fromFile(path), sampleFile(compress));
        sff_file_is in(path.c_str());
        sff_reader r(&in);
        Recorder a, b;
        r.read(a);
        r.read(b);
        EXPECT_EQ(a.lines, b.lines);
        EXPECT_EQ(a.lines, readAll(sampleFile(false)));
    }
}

TEST(SffZlib, CompressedBodyIsAPlainZlibStream) {
    svtest::TempDir dir;
    const std::string z = dir.sub("z.sff"), p = dir.sub("p.sff"), out = dir.sub("out.sff");
    toFile(z, sampleFile(true));
    toFile(p, sampleFile(false));
    ASSERT_EQ(svtest::RunProcess({"python3", walkerScript(), "--inflate", z, out}).exitCode, 0);
    EXPECT_EQ(fromFile(out), sampleFile(false));
    // A body deflated by Python reads back as the same records.
    ASSERT_EQ(svtest::RunProcess({"python3", walkerScript(), "--deflate", p, out}).exitCode, 0);
    const Bytes py = fromFile(out);
    ASSERT_EQ(std::string(py.begin(), py.begin() + 4), "SFZ0");
    EXPECT_EQ(readAll(py), readAll(sampleFile(false)));
}

namespace {

// Fails every write once full, like a disk that has run out of space.
class FullSink : public sff_output_stream {
public:
    bool full = false;
    void write(const void*, unsigned size) override {
        if (full && size)
            throw std::runtime_error("Failed to write SFF file.");
    }
};

} // namespace

TEST(SffWriterErrors, AFailedTailIsReportedByFinish) {
    FullSink sink;
    sff_writer w(sink, true);
    w.begin_node(7);
    w.end_object();
    // The tiny body is still inside the compressor: the tail is the first write
    // to meet the full disk.
    sink.full = true;
    EXPECT_THROW(w.finish(), std::runtime_error);
    // Finishing again does not write the tail again (nor does the destructor).
    EXPECT_NO_THROW(w.finish());
}

TEST(SffWriterErrors, AFileThatCannotTakeItsBytesFailsOnClose) {
    // stdio buffers the few bytes; only the flush on close meets the full device.
    sff_file_os out("/dev/full");
    {
        sff_writer w(out, true);
        w.begin_node(7);
        w.end_object();
        w.finish();
    }
    try {
        out.close();
        FAIL() << "a full device was reported as written";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Failed to write SFF file.");
    }
}

TEST(SffWriterErrors, FinishedFilesReadBack) {
    svtest::TempDir dir;
    const std::string path = dir.sub("t.sff");
    {
        sff_file_os out(path.c_str());
        sff_writer w(out, true);
        writeSample(w);
        w.finish();
        out.close();
    }
    EXPECT_EQ(fromFile(path), sampleFile(true));
}

// The inflater writes straight into the reader's buffer; reads of any size, across the input
// buffer's refills, give the original bytes in order and nothing after the end.
TEST(SffZlib, InflaterDeliversExactBytesForReadsOfAnySize) {
    Bytes original(300000);
    std::mt19937 rng(7);
    for (std::size_t i = 0; i < original.size(); ++i) // half noise, half runs
        original[i] =
            i < 150000 ? static_cast<unsigned char>(rng()) : static_cast<unsigned char>(i / 1000);
    MemorySink sink;
    {
        deflating_output_stream z(&sink);
        z.write(original.data(), unsigned(original.size()));
        z.finish();
    }
    const Bytes compressed(sink.bytes.begin(), sink.bytes.end());
    for (unsigned step : {1000u, 70000u}) {
        DribbleSource source(compressed, step);
        inflating_input_stream in(&source);
        Bytes got;
        const unsigned sizes[] = {1, 7, 0, 4096, 65537, 200000};
        for (std::size_t k = 0;; ++k) {
            const unsigned want = sizes[k % 6];
            Bytes piece(want);
            const int n = in.read(piece.data(), want);
            ASSERT_GE(n, 0);
            ASSERT_LE(unsigned(n), want);
            got.insert(got.end(), piece.begin(), piece.begin() + n);
            if (want && unsigned(n) < want)
                break;
        }
        EXPECT_EQ(got, original) << "source step " << step;
        unsigned char extra[16];
        EXPECT_EQ(in.read(extra, sizeof extra), 0);
        // Rewound (the source too), it delivers the same bytes again.
        source.rewind();
        in.rewind();
        Bytes again(original.size() + 1);
        EXPECT_EQ(in.read(again.data(), unsigned(again.size())), int(original.size()));
        again.pop_back();
        EXPECT_EQ(again, original);
    }
}

} // namespace sff_stream_test
