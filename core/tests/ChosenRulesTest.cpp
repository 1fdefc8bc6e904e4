// Rules the core chose where nothing else fixed the behaviour, each stated once by a test of
// its own so that a change to one is a deliberate change.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ImageTestTools.h"
#include "SffTestSupport.h"
#include "svcore/files/File.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/geometry/PointInPolygonChecker.h"
#include "svcore/images/ImageUtil.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/sff/SffWriter.h"
#include "svcore/text/StringUtils.h"
#include "svtest/TempDir.h"

namespace chosen_rules_test {

using orv::GeometryBuffer;
using orv::IImage;
using orv::Vec2d;

TEST(ChosenRule, PngRowsLoadTopDown) {
    svtest::TempDir dir;
    const std::string path = dir.sub("two-rows.png");
    // Row 0 red, row 1 blue, as ImageMagick lays them out from the top.
    ASSERT_EQ(svtest::RunTool(
                  {"convert", "-size", "1x1", "xc:red", "-size", "1x1", "xc:blue", "-append", path})
                  .exitCode,
              0);
    auto image = orv::ImageUtil::Load(svtest::WidenUtf8(path), IImage::RGBA);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->height(), 2u);
    EXPECT_EQ(svtest::RgbaBytes(*image), std::string("\xFF\x00\x00\xFF\x00\x00\xFF\xFF", 8));
}

TEST(ChosenRule, CopyLineBufferStartsANewGeometryPerSourceGeometry) {
    GeometryBuffer src;
    src.SetGeometryType(FdoGeometryType_MultiLineString);
    for (int g = 0; g < 3; ++g) {
        if (g > 0)
            src.NewGeometry();
        src.MoveTo(g, 0);
        src.LineTo(g, 1);
    }
    GeometryBuffer dst;
    GeometryBuffer::CopyLineBuffer(&dst, &src);
    ASSERT_EQ(dst.geom_count(), 3);
    for (int g = 0; g < 3; ++g)
        EXPECT_EQ(dst.geom_size(g), 1) << "geometry " << g;
}

TEST(ChosenRule, MatchingEntriesSortsAndDoesNotDescendIntoLinkedFolders) {
    svtest::TempDir dir;
    // Made out of order; the linked folder holds a file that must not be listed.
    for (const char* name : {"root/c.txt", "root/a.txt", "root/b/z.txt", "elsewhere/x.txt"})
        dir.write(name, "");
    std::filesystem::create_directory_symlink(dir.sub("elsewhere"), dir.sub("root/link"));
    std::vector<std::wstring> found; // in the order the sink receives them
    orv::EnumerateIntoStdWStringPushBackContainer<std::vector<std::wstring>> sink(&found);
    orv::File::MatchingEntries(sink, dir.wsub("root"), L"*",
                               orv::File::MatchFiles | orv::File::MatchFolders |
                                   orv::File::MatchRecursive);
    EXPECT_EQ(found, (std::vector<std::wstring>{L"a.txt", L"b", L"b/z.txt", L"c.txt", L"link"}));
}

TEST(ChosenRule, UrlEncodeEscapesU0100ToU0FFFAsUtf8Bytes) {
    using orv::StringUtils;
    // Below U+0100 one escape carries the character; from U+0100 on its UTF-8 bytes are
    // escaped one by one (U+02FF, U+0600 and U+0FFF are no letters in any locale).
    EXPECT_EQ(StringUtils::urlEncode(L"\u00F7"), "%F7");
    EXPECT_EQ(StringUtils::urlEncode(L"\u02FF"), "%CB%BF");
    EXPECT_EQ(StringUtils::urlEncode(L"\u0600"), "%D8%80");
    EXPECT_EQ(StringUtils::urlEncode(L"\u0FFF"), "%E0%BF%BF");
}

TEST(ChosenRule, PointInPolygonCheckerClosesOpenRings) {
    // A square ring from (10, 5) round to (10, 4) that does not repeat its first point: only
    // the closing edge from (10, 4) to (10, 5) lies to the right of (5, 4.5).
    for (int perSide : {1, 6}) { // 6 points (the plain test) and 26 (the edge index)
        SCOPED_TRACE(perSide);
        auto ring = std::make_shared<GeometryBuffer>(32, FdoDimensionality_XY, true);
        ring->MoveTo(10, 5);
        const Vec2d corners[] = {Vec2d(10, 10), Vec2d(0, 10), Vec2d(0, 0), Vec2d(10, 0)};
        Vec2d from(10, 5);
        for (const Vec2d& to : corners) {
            for (int i = 1; i <= perSide; ++i)
                ring->LineTo(from[0] + (to[0] - from[0]) * i / perSide,
                             from[1] + (to[1] - from[1]) * i / perSide);
            from = to;
        }
        ring->LineTo(10, 4);
        ring->SetGeometryType(FdoGeometryType_Polygon);
        ring->RecomputeBBox();
        orv::PointInPolygonChecker checker(ring);
        EXPECT_EQ(checker.IsIndexed(), perSide > 1);
        EXPECT_TRUE(checker.PointInPolygon(Vec2d(5, 4.5)));
        EXPECT_TRUE(checker.PointInPolygon(Vec2d(5, 7)));
        EXPECT_FALSE(checker.PointInPolygon(Vec2d(11, 4.5)));
    }
}

TEST(ChosenRule, ATruncatedCompressedSffBodyIsAnError) {
    sfftest::MemorySink sink;
    {
        sff_writer w(sink, true);
        w.begin_model();
        w.end_object();
    }
    // Cut anywhere before its zlib stream ends, a compressed body is damaged, not shorter,
    // even where the cut falls between records.
    for (std::size_t keep = 5; keep < sink.bytes.size(); ++keep) {
        const sfftest::Bytes cut(sink.bytes.begin(), sink.bytes.begin() + keep);
        EXPECT_EQ(sfftest::readError(cut), "Inflate error.") << keep << " bytes";
    }
    EXPECT_EQ(sfftest::readError(sink.bytes), "");
}

} // namespace chosen_rules_test
