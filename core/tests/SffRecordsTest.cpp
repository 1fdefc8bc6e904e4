// The SFF record vocabulary: every writer operation reaches its reader
// callback, an independent walker agrees, and large files round-trip.

#include <gtest/gtest.h>

#include <random>

#include "SffTestSupport.h"
#include "svcore/sff/SffReader.h"
#include "svcore/sff/SffWriter.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

namespace sff_records_test {

using namespace sfftest;

namespace {

using Lines = std::vector<std::string>;

// Puts the magic of an uncompressed file before a hand-written body, so a test can state the exact
// bytes of records, including ones the writer would not produce.
Bytes plain(std::initializer_list<unsigned char> body) {
    Bytes b = {'S', 'F', 'F', '0'};
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

template <class F> Bytes written(bool compress, F&& f) {
    MemorySink sink;
    {
        // The inner scope destroys the writer before sink.bytes is returned. With compression the
        // end of the zlib stream may still be held inside the writer until then, and a copy taken
        // earlier would be cut short.
        sff_writer w(sink, compress);
        f(w);
    }
    return sink.bytes;
}

// Uses the recorder's own number format, so that expected lines and recorded lines can be compared
// as text.
std::string num(int64_t v) {
    return Recorder::num(v);
}

// Writes random but reproducible records and keeps the callback lines a reader
// must produce for them, built from the writer's inputs.
class RandomRecords {
public:
    // Keeps a reference to the writer, which must outlive this object. The seed fixes the whole
    // sequence of draws, so two runs with the same seed and count write the same records.
    RandomRecords(sff_writer& w, uint32_t seed) : w(w), rng(seed) {}

    Lines expect;

    // One record of a kind drawn at random (some kinds write nothing in some states).
    void next() {
        // The ranges below set how often each kind comes up: group starts and ends have two
        // chances in 24 each, arrays seven, texts and references one. Starts and ends being
        // equally likely keeps the nesting moving up and down.
        const unsigned kind = rng() % 24;
        // Refills the floats for every record with multiples of 1/8 from -125 to 125. The other
        // buffers are refilled only by the kinds that use them.
        for (auto& x : f)
            x = float(int(rng() % 2001) - 1000) / 8;
        if (kind <= 1)
            group();
        else if (kind <= 3)
            endGroup();
        else if (kind <= 10)
            array(kind);
        else if (kind <= 13)
            block(kind);
        else if (kind == 14)
            text();
        else if (kind <= 19)
            material(kind);
        else if (kind == 20)
            reference();
        else
            other(kind);
    }

private:
    // Shifts 64 random bits right by 0 to 63 places, keeping the sign, so small and large
    // magnitudes both occur and varints of many lengths get written. A shift of 63 leaves just 0
    // or -1.
    int64_t rnd64() { return int64_t((uint64_t(rng()) << 32) | rng()) >> (rng() % 64); }

    void group() {
        const int64_t v = rnd64();
        // 64 to 71 are the group kinds with a callback of their own; 90 stands for an unknown one
        // and must arrive as begin_unknown.
        const unsigned ids[] = {64, 65, 66, 67, 68, 69, 70, 71, 90};
        const unsigned id = ids[rng() % 9];
        // Caps the nesting at 40, far below the 1024 levels the reader accepts. Nothing is written
        // or expected in that case.
        if (open.size() >= 40)
            return;
        w.begin_group(v, id);
        open.emplace_back(int(id), v);
        switch (id) {
        // The model, container and BVH callbacks carry no value, so their lines leave it out; the
        // value still has to come back in the matching end_object line.
        case 64:
            expect.push_back("begin_model");
            break;
        case 65:
            expect.push_back("begin_container");
            break;
        case 66:
            expect.push_back("begin_node " + num(v));
            break;
        case 67:
            expect.push_back("begin_mesh " + num(v));
            break;
        case 68:
            expect.push_back("begin_material " + num(v));
            break;
        case 69:
            expect.push_back("begin_reference " + num(v));
            break;
        case 70:
            // The texture callback gets the low byte only, while end_object reports the full
            // value: 300 arrives as begin_texture 44 and later as end_object 70 300.
            expect.push_back("begin_texture " + num(v & 0xff));
            break;
        case 71:
            expect.push_back("begin_bvh");
            break;
        default:
            expect.push_back("begin_unknown " + num(v));
        }
    }

    void endGroup() {
        // An end record without an open group makes the reader fail, so none is written at depth
        // zero.
        if (open.empty())
            return;
        w.end_object();
        // The end record in the file holds neither id nor value. The reader takes both from its
        // own stack, which the open vector mirrors here.
        expect.push_back("end_object " + num(open.back().first) + " " + num(open.back().second));
        open.pop_back();
    }

    // Kinds 4 to 10: vertices, normals, texture coordinates, colours, faces, BVH indices.
    void array(unsigned kind) {
        switch (kind) {
        case 4: {
            // At most 20 vertices, or 60 floats, which fits the 64 in f. The other counts in this
            // function are bounded by their buffers in the same way.
            const unsigned c = rng() % 21;
            w.vertices_3f(f.data(), c);
            expect.push_back("vertices_3f " + num(c) + " " + hex(f.data(), c * 12));
            break;
        }
        case 5: {
            const unsigned c = rng() % 17;
            for (auto& x : d)
                x = double(rnd64()) / 3;
            w.vertices_3d(d.data(), c);
            expect.push_back("vertices_3d " + num(c) + " " + hex(d.data(), c * 24));
            break;
        }
        case 6: {
            const unsigned c = rng() % 21;
            w.normals_3f(f.data(), c);
            expect.push_back("normals_3f " + num(c) + " " + hex(f.data(), c * 12));
            break;
        }
        case 7: {
            // Up to 31 pairs use 62 floats. Set numbers reach 299, so that some need a two-byte
            // varint, which begins at 128.
            const unsigned c = rng() % 32, set = rng() % 300;
            w.texcoords_2f(f.data(), c, set);
            expect.push_back("texcoords_2f " + num(c) + " " + num(set) + " " +
                             hex(f.data(), c * 8));
            break;
        }
        case 8: {
            const unsigned c = rng() % 50;
            for (auto& b : bytes)
                b = static_cast<unsigned char>(rng());
            w.colors(reinterpret_cast<const orv::Color4B*>(bytes.data()), c);
            expect.push_back("colors " + num(c) + " " + hex(bytes.data(), c * 4));
            break;
        }
        default: { // 9, 10
            const unsigned c = rng() % 30;
            // Shifting by 0 to 31 bits spreads the indices over all magnitudes, where plain draws
            // would nearly all be large numbers.
            for (auto& i : idx)
                i = rng() >> (rng() % 32);
            if (kind == 9)
                w.faces(idx.data(), c);
            else
                w.bvh_indices(idx.data(), c);
            expect.push_back(std::string(kind == 9 ? "faces " : "bvh_indices ") + num(c) + " " +
                             Recorder::list(idx.data(), c));
            break;
        }
        }
    }

    // Kinds 11 to 13: blocks of bytes.
    void block(unsigned kind) {
        const unsigned c = rng() % 200;
        for (auto& b : bytes)
            b = static_cast<unsigned char>(rng());
        const char* names[] = {"bvh_nodes ", "texture_dds ", "reserved_bytes "};
        if (kind == 11)
            w.bvh_nodes(bytes.data(), c);
        else if (kind == 12)
            w.texture_dds(bytes.data(), c);
        else
            w.reserved_bytes(bytes.data(), c);
        expect.push_back(names[kind - 11] + num(c) + " " + hex(bytes.data(), c));
    }

    void text() {
        std::string t;
        const unsigned c = rng() % 40;
        // Draws bytes from 1 to 255 and never 0, because the text is passed as a C string and a
        // zero would end it early while the expected line still held the rest.
        for (unsigned i = 0; i < c; ++i)
            t += char(1 + rng() % 255);
        const unsigned which = rng() % 3;
        if (which == 0)
            w.effect_id(t.c_str());
        else if (which == 1)
            w.texture_ref(t.c_str());
        else
            w.reference(0, nullptr, t.c_str(), 0);
        // reference writes a whole group by itself, start and end included, so the open stack is
        // left alone. The null matrix and zero object id produce no lines, but an empty text that
        // is not null still gives a model_file line.
        if (which == 2)
            expect.push_back("begin_reference 0");
        expect.push_back(std::string(which == 0   ? "effect_id "
                                     : which == 1 ? "texture_ref "
                                                  : "model_file ") +
                         hex(t.data(), t.size()));
        if (which == 2)
            expect.push_back("end_object 69 0");
    }

    // Kinds 15 to 19: texture modes, colours, glossiness, matrices.
    void material(unsigned kind) {
        switch (kind) {
        case 15: {
            const unsigned m = rng() % 128, which = rng() % 3;
            const char* names[] = {"texture_addressModeU ", "texture_addressModeV ",
                                   "texture_blendMode "};
            if (which == 0)
                w.texture_addressModeU(m);
            else if (which == 1)
                w.texture_addressModeV(m);
            else
                w.texture_blendMode(m);
            expect.push_back(names[which] + num(m));
            break;
        }
        case 16: {
            const unsigned which = rng() % 4;
            const char* names[] = {"diffuse_color ", "ambient_color ", "specular_color ",
                                   "emissive_color "};
            if (which == 0)
                w.diffuse_color(f.data());
            else if (which == 1)
                w.ambient_color(f.data());
            else if (which == 2)
                w.specular_color(f.data());
            else
                w.emissive_color(f.data());
            expect.push_back(names[which] + hex(f.data(), 16));
            break;
        }
        case 17:
            w.glossiness(f[3]);
            expect.push_back("glossiness " + hex(&f[3], 4));
            break;
        case 18:
            w.matrix_f(f.data());
            expect.push_back("matrix_f " + hex(f.data(), 64));
            break;
        default: // 19
            for (auto& x : d)
                x = double(rnd64()) / 7;
            w.matrix_d(d.data());
            expect.push_back("matrix_d " + hex(d.data(), 128));
            break;
        }
    }

    void reference() {
        // About a third of the references get no object id. rnd64 can return 0 as well, so the
        // expectation below tests the value itself and not the draw.
        const int64_t v = rnd64(), obj = (rng() % 3) ? rnd64() : 0;
        w.reference(v, f.data(), "m.sff", obj);
        expect.push_back("begin_reference " + num(v));
        expect.push_back("matrix_f " + hex(f.data(), 64));
        // 6d2e736666 is "m.sff" in hexadecimal, one pair of digits per character.
        expect.push_back("model_file 6d2e736666");
        if (obj)
            expect.push_back("object_id " + num(obj));
        expect.push_back("end_object 69 " + num(v));
    }

    // Kinds 21 to 23: records through the generic operation.
    void other(unsigned kind) {
        if (kind == 21) {
            // Records of kinds the program does not know.
            const unsigned c = rng() % 50;
            const int type = 8 + int(rng() % 50), id = int(rng() % 200);
            for (auto& b : bytes)
                b = static_cast<unsigned char>(rng());
            // Type 33 with id 18 is the texture coordinate record, which has a set number between
            // length and payload. The generic operation writes no such number, so the reader would
            // take a payload byte for it and lose its place.
            if (type == 33 && id == 18)
                return;
            w.write_record(type, unsigned(id), c, bytes.data());
            // These pairs have callbacks of their own, for example 34/16 for vertices_3f and 42/33
            // for model_file. The placeholder keeps both lists the same length, so later records
            // still line up by index.
            if ((type == 34 && (id == 16 || id == 17)) || (type == 38 && id == 16) ||
                (type == 43 && (id == 21 || id == 22 || id == 23 || id == 100)) ||
                (type == 41 && (id == 19 || id == 101)) ||
                (type == 42 && (id == 32 || id == 33 || id == 34))) {
                expect.push_back("skip"); // a known record: checked by the walker only
                return;
            }
            expect.push_back("other_record " + num(type) + " " + num(id) + " " + num(c) + " " +
                             hex(bytes.data(), c));
        } else if (kind == 22) {
            const int64_t v = rnd64();
            // Ids start at 9 because 7 and 8 of this type are object_id and texture_blendMode,
            // which would arrive through other callbacks.
            const unsigned id = 9 + rng() % 10;
            // A type 7 record has no length field: this call writes just type and id, and the
            // varint that follows is the value. The reader hands it on as eight bytes, lowest
            // first, so 5 becomes 0500000000000000.
            w.write_record(7, id, 0, nullptr);
            w.write_varint(uint64_t(v));
            expect.push_back("other_record 7 " + num(id) + " 8 " + hex(&v, 8));
        } else {
            // Types 4 and 5 consist of type and id alone. The expected line ends in a space
            // because the hex text of an empty payload is empty.
            const int type = 4 + int(rng() % 2);
            const unsigned id = rng() % 100;
            w.write_record(type, id, 0, nullptr);
            expect.push_back("other_record " + num(type) + " " + num(id) + " 0 ");
        }
    }

    sff_writer& w;
    std::mt19937 rng;
    // Id and value of each group not yet closed, innermost last.
    std::vector<std::pair<int, int64_t>> open;
    // The buffer sizes bound the counts drawn above: 64 floats, 48 doubles for 16 vertices, 30
    // indices and 200 bytes. Raising a count there means raising the size here.
    std::vector<float> f = std::vector<float>(64);
    std::vector<double> d = std::vector<double>(48);
    std::vector<uint32_t> idx = std::vector<uint32_t>(30);
    std::vector<unsigned char> bytes = std::vector<unsigned char>(200);
};

// Writes a random but reproducible file of `count` records and returns the
// callback lines a reader must produce for it, built from the writer's inputs.
Lines writeRandom(sff_writer& w, unsigned count, uint32_t seed) {
    // Groups still open after the last record are left open. The reader drops them without a
    // callback, so the expected lines need no ends for them.
    RandomRecords records(w, seed);
    for (unsigned n = 0; n < count; ++n)
        records.next();
    return records.expect;
}

// Compares record by record; "skip" stands for a record the generator wrote
// through the generic operation but the reader reports through its own callback.
void expectMatches(const Lines& got, const Lines& expect) {
    // The sizes must agree before the loop indexes both lists. A failed ASSERT leaves only this
    // function; the calling test carries on.
    ASSERT_EQ(got.size(), expect.size());
    for (std::size_t i = 0; i < expect.size(); ++i) {
        if (expect[i] != "skip") {
            ASSERT_EQ(got[i], expect[i]) << "record " << i;
        }
    }
}

} // namespace

TEST(SffRecords, VocabularyEdgeCases) {
    // Empty text reaches its callback as an empty string.
    EXPECT_EQ(readAll(plain({0x2A, 0x20, 0x00})), (Lines{"texture_ref "}));
    // A positions record of 13 bytes holds one vertex.
    Bytes b = plain({0x22, 0x10, 0x0D});
    // Type 34, id 16, length 13: 13 / 12 gives one whole vertex, and the odd byte is consumed
    // without being reported.
    b.insert(b.end(), 13, 0x01);
    EXPECT_EQ(readAll(b), (Lines{"vertices_3f 1 010101010101010101010101"}));
    // Type 3 and 6 ignore their id; types 1 and 2 with other ids are generic.
    Bytes m = plain({0x03, 0x09});
    // Type 3 always has 64 payload bytes, type 1 has 4 and type 2 has 16, and none of them stores
    // a length. The id 9 given here is ignored.
    m.insert(m.end(), 64, 0);
    m.insert(m.end(), {0x01, 0x06, 1, 2, 3, 4});
    m.insert(m.end(), {0x02, 0x05});
    m.insert(m.end(), 16, 0xEE);
    EXPECT_EQ(readAll(m), (Lines{"matrix_f " + std::string(128, '0'), "other_record 1 6 4 01020304",
                                 "other_record 2 5 16 " + std::string(32, 'e')}));
    // Unknown text ids get the raw, unterminated bytes.
    EXPECT_EQ(readAll(plain({0x2A, 0x23, 0x02, 'h', 'i'})), (Lines{"other_record 42 35 2 6869"}));
}

TEST(SffRecords, ReferenceWritesObjectIdOnlyWhenSet) {
    const Bytes none = written(false, [](sff_writer& w) { w.reference(0, nullptr, nullptr, 0); });
    // 00 45 00 opens group 69 with value 0 and 00 50 closes it; null matrix, null file name and
    // zero id add nothing between.
    EXPECT_EQ(none, plain({0x00, 0x45, 0x00, 0x00, 0x50}));
    const Bytes five = written(false, [](sff_writer& w) { w.reference(3, nullptr, "a", 5); });
    // Between start and end come 2A 21 01 'a', a text of length 1, and 07 07 05, the object id 5.
    EXPECT_EQ(five, plain({0x00, 0x45, 0x03, 0x2A, 0x21, 0x01, 'a', 0x07, 0x07, 0x05, 0x00, 0x50}));
    EXPECT_EQ(readAll(five),
              (Lines{"begin_reference 3", "model_file 61", "object_id 5", "end_object 69 3"}));
}

TEST(SffRecords, EmptyModelFileIsNineBytes) {
    const Bytes empty = written(false, [](sff_writer& w) {
        w.begin_model();
        w.end_object();
    });
    // Four bytes of magic, three for the group start and two for its end make the nine.
    EXPECT_EQ(empty, plain({0x00, 0x40, 0x00, 0x00, 0x50}));
}

TEST(SffRecords, WriterKeepsTheStreamFramedWithoutData) {
    // Missing data never leaves a length without its bytes, nor a fixed-size
    // record without its payload.
    const Bytes b = written(false, [](sff_writer& w) {
        // Without data the claimed five vertices become a count of 0. Records of fixed size cannot
        // shrink that way, so the colour and the matrix below are filled with zeros.
        w.vertices_3f(nullptr, 5);
        w.diffuse_color(nullptr);
        w.matrix_f(nullptr);
        w.texture_dds(nullptr, 10);
        // 300 does not fit one varint byte, and the record behind it is read correctly only if
        // both bytes were written and consumed.
        w.texture_blendMode(300);
        w.effect_id("x");
    });
    EXPECT_EQ(readAll(b), (Lines{"vertices_3f 0 ", "diffuse_color " + std::string(32, '0'),
                                 "matrix_f " + std::string(128, '0'), "texture_dds 0 ",
                                 "texture_blendMode 300", "effect_id 78"}));
}

namespace {
// Counts calls as well as misaligned pointers, since a test that saw no callbacks would otherwise
// pass with zero misalignments.
struct AlignmentCheck : sff_read_callback {
    int misaligned = 0;
    int calls = 0;
    template <class T> void check(const T* p) {
        ++calls;
        if (reinterpret_cast<std::uintptr_t>(p) % alignof(T))
            ++misaligned;
    }
    void vertices_3f(const float* p, unsigned) override { check(p); }
    void vertices_3d(const double* p, unsigned) override { check(p); }
    void matrix_d(const double* p) override { check(p); }
    void diffuse_color(const float* p) override { check(p); }
    void faces(const uint32_t* p, unsigned) override { check(p); }
};
} // namespace

TEST(SffRecords, TypedArraysArriveAligned) {
    const double dv[16] = {1, 2, 3, 4, 5, 6};
    const float c[4] = {1, 1, 1, 1};
    const Bytes b = written(false, [&](sff_writer& w) {
        // Filler payloads of 0 to 8 bytes shift the records behind them, so the typed payloads lie
        // at varying offsets in the file and the reader has to align them itself.
        for (unsigned pad = 0; pad < 9; ++pad) {
            std::vector<unsigned char> filler(pad);
            w.reserved_bytes(filler.data(), pad);
            w.vertices_3d(dv, 2);
            w.matrix_d(dv);
            w.diffuse_color(c);
            w.vertices_3f(c, 1);
        }
    });
    AlignmentCheck check;
    sff_buff_is in(b.data(), int(b.size()));
    sff_reader(&in).read(check);
    // Nine rounds with four typed records each give 36; the filler goes to a callback that is not
    // counted.
    EXPECT_EQ(check.calls, 36);
    EXPECT_EQ(check.misaligned, 0);
}

// Enough records that both files span several of the reader's 64 KiB chunks and the
// compressor's buffers, so that records and zlib blocks straddle every kind of boundary; sheer
// volume adds nothing the boundaries do not show.
TEST(SffRecords, ManyChunksOfRecordsRoundTripPlainAndCompressed) {
    Lines expect;
    const Bytes plainFile =
        written(false, [&](sff_writer& w) { expect = writeRandom(w, 8000, 11); });
    // The same seed writes the same records, so the returned lines are not needed a second time.
    const Bytes zFile = written(true, [&](sff_writer& w) { writeRandom(w, 8000, 11); });
    // Makes sure that the compressed file too is longer than four 64 KiB chunks; a smaller count
    // of records could quietly lose that.
    EXPECT_GT(zFile.size(), 4u * 65536u);
    EXPECT_LT(zFile.size(), plainFile.size());
    const Lines got = readAll(plainFile);
    expectMatches(got, expect);
    // Compared with the lines of the plain file and not with the expected ones, so the records
    // marked "skip" are checked here too.
    EXPECT_EQ(readAll(zFile), got);
}

TEST(SffRecords, IndependentWalkerAgreesRecordByRecord) {
    svtest::TempDir dir;
    std::vector<std::string> args = {"python3", walkerScript()};
    Lines expect;
    for (bool compress : {false, true}) {
        const Bytes file = written(compress, [compress](sff_writer& w) {
            writeRandom(w, compress ? 10000 : 20000, 5);
            // Records whose callbacks the generator does not cover.
            const uint32_t big[] = {0, 127, 128, 16383, 16384, 0xFFFFFFFFu};
            // The values sit on the edges of the varint lengths: 127 is the last with one byte,
            // 128 and 16383 take two, 16384 takes three and 0xFFFFFFFF five.
            w.faces(big, 6);
            w.texcoords_2f(nullptr, 0, 70000);
            w.begin_texture(300);
            w.end_object();
            w.write_record(4, 3, 0, nullptr);
            w.write_record(5, 1, 0, nullptr);
        });
        const std::string path = dir.sub(compress ? "walk.sfz" : "walk.sff");
        toFile(path, file);
        args.push_back(path);
        const Lines got = readAll(file);
        // readAll ends its list with an error line when reading fails, so finding the last written
        // record here shows that the whole file was read.
        EXPECT_EQ(got.back(), "other_record 5 1 0 ");
        // The walker starts each file's output with a line naming its path. The lines after it
        // come from the reader itself, so no record is skipped in this comparison.
        expect.push_back("file " + path);
        expect.insert(expect.end(), got.begin(), got.end());
    }
    // Both files in one run of the walker: the interpreter's start-up dwarfs a walk.
    const svtest::ProcessResult walk = svtest::RunProcess(args);
    ASSERT_EQ(walk.exitCode, 0);
    const Lines walked = splitLines(walk.out);
    ASSERT_EQ(walked.size(), expect.size());
    for (std::size_t i = 0; i < expect.size(); ++i)
        ASSERT_EQ(walked[i], expect[i]) << "line " << i;
}

} // namespace sff_records_test
