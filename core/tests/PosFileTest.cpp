/*
 * Exercises PosFile::Load and PosFile::save through real files in a temporary folder. The format
 * is text: a fixed header line, then "key = value" lines in which "#" starts a comment. Load fills
 * an object the caller supplies, so many checks set fields beforehand and look at which of them
 * survive. Reading is pinned with hand-written bytes and writing with exact file contents, and
 * round trips then join the two.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "svcore/files/PosFile.h"
#include "svtest/TempDir.h"

namespace pos_file_test {

using namespace orv;

namespace {

class PosFileTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to build paths
    // from an empty folder name.
    void SetUp() override { ASSERT_FALSE(m_tmp.path().empty()); }
    std::wstring Path(const std::string& name) { return m_tmp.wsub(name); }
    // Returns the wide path of the file just written, so that the call can be nested directly
    // inside PosFile::Load.
    std::wstring Write(const std::string& name, const std::string& bytes) {
        m_tmp.write(name, bytes);
        return Path(name);
    }
    // Narrows the path one character at a time, which relies on the temporary path holding plain
    // ASCII.
    static std::string Read(const std::wstring& path) {
        return svtest::ReadText(std::string(path.begin(), path.end()));
    }

    svtest::TempDir m_tmp;
    // Initialised from m_tmp, so it must stay declared after it: members are constructed in
    // declaration order.
    const std::string m_dir = m_tmp.path();
};

} // namespace

TEST_F(PosFileTest, DefaultsAndHeaderOnly) {
    PosFile rec;
    EXPECT_EQ(PosFile::Version1_0, rec.getVersion());
    EXPECT_EQ(Vec3d(0, 0, 0), rec.offset);
    EXPECT_TRUE(rec.srs.empty());

    rec.offset = Vec3d(1, 2, 3);
    rec.srs = L"LL84";
    // Moved away from the default so that the check after loading proves Load itself set the
    // version. The header-only file has no line end and no keys, so offset and srs keep what was
    // put in above.
    rec.version = PosFile::VersionNone;
    EXPECT_TRUE(PosFile::Load(Write("h.pos", "#ZTV_ModelSettings_V1.0"), rec));
    EXPECT_EQ(PosFile::Version1_0, rec.getVersion());
    EXPECT_EQ(Vec3d(1, 2, 3), rec.offset);
    EXPECT_EQ(L"LL84", rec.srs);
}

TEST_F(PosFileTest, RefusesWrongHeadersAndMissingFiles) {
    // The header must be the exact first line: a trailing or leading blank, a byte order mark,
    // another version or an earlier line is refused. The last entry gives its length, 23 header
    // characters plus a zero byte and a newline, because otherwise the string would end at the
    // zero and become a valid header.
    const std::string bad[] = {
        "",
        "#ZTV_ModelSettings_V1.0 \r\nSRS = X\r\n",
        "\xEF\xBB\xBF#ZTV_ModelSettings_V1.0\r\nSRS = X\r\n",
        "#ZTV_ModelSettings_V2.0\n",
        "SRS = X\n#ZTV_ModelSettings_V1.0\n",
        " #ZTV_ModelSettings_V1.0\n",
        std::string("#ZTV_ModelSettings_V1.0\0\n", 25),
    };
    int n = 0;
    for (const std::string& bytes : bad) {
        PosFile rec;
        rec.srs = L"kept";
        // A refused file still changes the record: the version drops to VersionNone, while srs
        // keeps its old text.
        EXPECT_FALSE(PosFile::Load(Write("bad" + std::to_string(n++) + ".pos", bytes), rec));
        EXPECT_EQ(PosFile::VersionNone, rec.getVersion());
        EXPECT_EQ(L"kept", rec.srs);
    }
    // A fresh record starts at Version1_0, so VersionNone below shows that a file that cannot be
    // opened resets the version too.
    PosFile rec;
    EXPECT_FALSE(PosFile::Load(Path("missing.pos"), rec));
    EXPECT_EQ(PosFile::VersionNone, rec.getVersion());
    EXPECT_FALSE(PosFile::Load(L"", rec));
    EXPECT_FALSE(PosFile::Load(std::wstring(m_dir.begin(), m_dir.end()), rec)) << "a folder";
}

TEST_F(PosFileTest, LineRules) {
    PosFile rec;
    // The file gives two offset components, so the 99 in z shows that a missing third one is left
    // alone.
    rec.offset = Vec3d(0, 0, 99);
    // Blanks around keys and values and a trailing comment are dropped, and LF and CRLF endings
    // may be mixed. Lines without an equals sign, with an empty key or with an unknown key are
    // skipped. Keys are case-sensitive, so "srs" does not count, and the second SRS line replaces
    // EPSG:1.
    ASSERT_TRUE(PosFile::Load(Write("l.pos", "#ZTV_ModelSettings_V1.0\n"
                                             " Offset = 10, 20.5 # shifted\n"
                                             "no equals sign here\n"
                                             " = orphan value\n"
                                             "# SRS = commented\n"
                                             "Other = ignored\n"
                                             "srs = wrong case\n"
                                             "SRS = EPSG:1\r\n"
                                             "SRS =\tEPSG:31467 # last one wins\r\n"
                                             "\n\n"),
                              rec));
    EXPECT_EQ(Vec3d(10, 20.5, 99), rec.offset);
    EXPECT_EQ(L"EPSG:31467", rec.srs);

    PosFile broken;
    broken.offset = Vec3d(7, 8, 9);
    ASSERT_TRUE(
        PosFile::Load(Write("b.pos", "#ZTV_ModelSettings_V1.0\nOffset = abc\nSRS\n"), broken))
        << "an unreadable offset keeps the old values, it does not fail";
    EXPECT_EQ(Vec3d(7, 8, 9), broken.offset);
    EXPECT_TRUE(broken.srs.empty());

    PosFile latin;
    ASSERT_TRUE(PosFile::Load(Write("x.pos", "#ZTV_ModelSettings_V1.0\nSRS = Gau\xDF\n"), latin));
    EXPECT_EQ(L"Gau\x00DF", latin.srs) << "one character per byte";
}

TEST_F(PosFileTest, SaveTexts) {
    PosFile rec;
    rec.srs = L"EPSG:31467";
    const std::wstring p = Path("s.pos");
    ASSERT_TRUE(rec.save(p));
    // A zero offset gets no line at all, and lines end in CRLF.
    EXPECT_EQ("#ZTV_ModelSettings_V1.0\r\nSRS = EPSG:31467\r\n", Read(p));

    rec.offset = Vec3d(1, 2, 3);
    ASSERT_TRUE(rec.save(p));
    // Saving to the same path replaces the old content, and SRS comes before Offset.
    EXPECT_EQ("#ZTV_ModelSettings_V1.0\r\nSRS = EPSG:31467\r\nOffset = 1, 2, 3\r\n", Read(p));

    PosFile empty;
    ASSERT_TRUE(empty.save(p));
    EXPECT_EQ("#ZTV_ModelSettings_V1.0\r\n", Read(p));

    PosFile precise;
    // Numbers are written with up to 15 significant digits: 3500123.123456789 has seven digits
    // before the point, so eight remain after it and the text ends in .12345679. The zero z is
    // still written because the other components are not zero.
    precise.offset = Vec3d(3500123.123456789, -0.1, 0);
    ASSERT_TRUE(precise.save(p));
    EXPECT_EQ("#ZTV_ModelSettings_V1.0\r\nOffset = 3500123.12345679, -0.1, 0\r\n", Read(p));
    PosFile back;
    ASSERT_TRUE(PosFile::Load(p, back));
    EXPECT_DOUBLE_EQ(3500123.12345679, back.offset.x());
    EXPECT_EQ(-0.1, back.offset.y());
}

TEST_F(PosFileTest, RoundTripAndUnwritableSrs) {
    PosFile rec;
    rec.srs = L"PROJCS[\"Gau\x00DF-Kr\x00FCger\"]";
    // These values need no more than 15 significant digits, so the offset can be compared for
    // exact equality after the round trip.
    rec.offset = Vec3d(-5.25, 1e-7, 123456789012.5);
    const std::wstring p = Path("r.pos");
    ASSERT_TRUE(rec.save(p));
    PosFile back;
    ASSERT_TRUE(PosFile::Load(p, back));
    EXPECT_EQ(rec.srs, back.srs);
    EXPECT_EQ(rec.offset, back.offset);

    rec.srs = L"A#B";
    ASSERT_TRUE(rec.save(p));
    ASSERT_TRUE(PosFile::Load(p, back));
    EXPECT_EQ(L"A", back.srs) << "a comment sign cuts the text on reading";

    const std::string before = Read(p);
    // The first text has no single-byte form, and the other two would break the SRS line apart.
    // All are refused, and the existing file must not have been truncated by then.
    for (const wchar_t* bad : {L"\x4E2D", L"two\nlines", L"cr\r"}) {
        rec.srs = bad;
        EXPECT_FALSE(rec.save(p));
        EXPECT_EQ(before, Read(p)) << "the file is left as it was";
    }
    PosFile ok;
    // Saving does not create missing folders.
    EXPECT_FALSE(ok.save(std::wstring(m_dir.begin(), m_dir.end()) + L"/no/such/dir/x.pos"));
}

TEST_F(PosFileTest, RandomBodiesNeverFail) {
    // The fixed seed repeats the same bodies in each run, so a failing round can be reproduced.
    std::mt19937 rng(3);
    const std::wstring p = Path("rand.pos");
    for (int round = 0; round < 200; ++round) {
        std::string body = "#ZTV_ModelSettings_V1.0\r\n";
        for (int n = rng() % 80; n > 0; --n) {
            // The pool ends in an explicit zero byte followed by the literal's own terminator.
            // Subtracting one drops the terminator but keeps the explicit zero among the choices.
            const char pool[] = "SRS Offset=#,\r\n 1.5e+300abc\xFF\x00";
            body += pool[rng() % (sizeof pool - 1)];
        }
        m_tmp.write("rand.pos", body);
        PosFile rec;
        // After a valid header no body content may make Load fail, whatever the broken lines look
        // like.
        EXPECT_TRUE(PosFile::Load(p, rec));
        EXPECT_EQ(PosFile::Version1_0, rec.getVersion());
    }
}

} // namespace pos_file_test
