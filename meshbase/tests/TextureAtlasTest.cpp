/*
 * Checks the packing of image sizes into atlas pages and the copying of images into such a page.
 * The layout tests only pass sizes: Pack collects the pages and the indices left unplaced, and the
 * results are compared with layouts worked out by hand or tested for general soundness on
 * generated sizes. ShelfFill gives a simple packer's fill as the lower bound for the real one. The
 * compose tests use small solid images and compare bytes, with a layout written by hand, so they
 * do not depend on the packer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "ImageFixtures.h"
#include "MeshTestSupport.h"
#include "svmeshbase/TextureAtlasUtil.h"

namespace texture_atlas_test {

using orv::IImage;
using orv::ImageUtil;
using orv::TextureAtlasUtil;
using Region = TextureAtlasUtil::Region;
using Layout = TextureAtlasUtil::AtlasLayout;

namespace {

// Each page lists its images as indices into the size list passed in; unplaced holds the indices
// of images that got no page.
struct Packed {
    std::vector<Layout> layouts;
    std::vector<std::uint32_t> unplaced;
};

Packed Pack(const std::vector<ImageUtil::Size>& sizes, float ratio = 0.25f,
            std::uint32_t maxSize = 1024) {
    Packed p;
    TextureAtlasUtil::CreateAtlasLayouts(p.layouts, p.unplaced, sizes, ratio, maxSize);
    return p;
}

// Flattens regions to {x, y, width, height}, so that a whole page compares with one == in the
// order the images were placed.
std::vector<std::vector<int>> Regions(const Layout& page) {
    std::vector<std::vector<int>> out;
    for (const auto& r : page.regions)
        out.push_back({r.x, r.y, r.width, r.height});
    return out;
}

TEST(TextureAtlasLayouts, NothingAndOneImage) {
    Packed none = Pack({});
    EXPECT_TRUE(none.layouts.empty());
    EXPECT_TRUE(none.unplaced.empty());
    Packed one = Pack({ImageUtil::Size(16, 16)});
    EXPECT_TRUE(one.layouts.empty());
    // A lone image gets no page although it would fit; its index comes back as unplaced instead.
    EXPECT_EQ(one.unplaced, (std::vector<std::uint32_t>{0}));
}

TEST(TextureAtlasLayouts, FourQuartersFillAShrunkPage) {
    // The images cover 4 * 256 * 256 = 262144 pixels, exactly a 512 x 512 page. The 2 x 2 grid
    // expected below shows that the page side itself shrank: at 1024 all four would fit in one
    // row.
    Packed p = Pack(std::vector<ImageUtil::Size>(4, ImageUtil::Size(256, 256)));
    ASSERT_EQ(p.layouts.size(), 1u);
    const Layout& page = p.layouts[0];
    EXPECT_EQ(page.width, 512u);
    EXPECT_EQ(page.height, 512u);
    EXPECT_EQ(page.imageIndices, (std::vector<std::uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(Regions(page),
              (std::vector<std::vector<int>>{
                  {0, 0, 256, 256}, {256, 0, 256, 256}, {0, 256, 256, 256}, {256, 256, 256, 256}}));
    EXPECT_TRUE(p.unplaced.empty());
    orv::Vec<2, float> scale, offset;
    TextureAtlasUtil::Region2TransformParams(page.regions[1], page.width, page.height, scale,
                                             offset);
    // The mapping is inset by half a pixel on each side, so it runs from the centre of the first
    // pixel to that of the last. Scale is (256 - 1) / 512 = 0.498046875, the x offset (256 + 0.5)
    // / 512 = 0.5009765625 and the y offset 0.5 / 512.
    EXPECT_EQ(scale, (orv::Vec<2, float>(0.498046875f, 0.498046875f)));
    EXPECT_EQ(offset, (orv::Vec<2, float>(0.5009765625f, 0.0009765625f)));
}

TEST(TextureAtlasLayouts, TooEmptyPageRetriedSmaller) {
    Packed p = Pack({ImageUtil::Size(64, 64), ImageUtil::Size(64, 64)});
    ASSERT_EQ(p.layouts.size(), 1u);
    // On a 1024 x 1024 page the two images would fill 8192 / 1048576, under 1 percent and far
    // below the ratio of 0.25; a 128 x 64 page holds them with no space left.
    EXPECT_EQ(p.layouts[0].width, 128u);
    EXPECT_EQ(p.layouts[0].height, 64u);
    EXPECT_EQ(Regions(p.layouts[0]),
              (std::vector<std::vector<int>>{{0, 0, 64, 64}, {64, 0, 64, 64}}));
}

TEST(TextureAtlasLayouts, OversizedImagesUnplacedSmallerFirst) {
    // By longer side: the 2000-wide image comes last, the 1500 one before it.
    Packed p =
        Pack({ImageUtil::Size(2000, 10), ImageUtil::Size(128, 128), ImageUtil::Size(1500, 4),
              ImageUtil::Size(128, 128), ImageUtil::Size(128, 128), ImageUtil::Size(128, 128)});
    ASSERT_EQ(p.layouts.size(), 1u);
    EXPECT_EQ(p.layouts[0].imageIndices.size(), 4u);
    // Neither side limit nor order depends on area: 1500 x 4 and 2000 x 10 are small, but longer
    // than 1024. The four squares are still packed without them.
    EXPECT_EQ(p.unplaced, (std::vector<std::uint32_t>{2, 0}));
    Packed alone = Pack({ImageUtil::Size(2000, 10), ImageUtil::Size(2000, 10)});
    EXPECT_TRUE(alone.layouts.empty());
    // Equal sizes keep their index order.
    EXPECT_EQ(alone.unplaced, (std::vector<std::uint32_t>{0, 1}));
}

TEST(TextureAtlasLayouts, LaterSmallerImagesFillShelfEndsAndPageBottoms) {
    // Two 40 x 32 images leave 24 pixels at the end of each shelf of a 64-pixel page, which
    // the two 24 x 16 images after them take.
    Packed shelves = Pack({ImageUtil::Size(40, 32), ImageUtil::Size(40, 32),
                           ImageUtil::Size(24, 16), ImageUtil::Size(24, 16)},
                          0.25f, 64);
    ASSERT_EQ(shelves.layouts.size(), 1u);
    EXPECT_EQ(shelves.layouts[0].width, 64u);
    EXPECT_EQ(shelves.layouts[0].height, 64u);
    EXPECT_EQ(shelves.layouts[0].imageIndices, (std::vector<std::uint32_t>{0, 1, 2, 3}));
    // 40 + 40 = 80 exceeds 64, so the second image opens a shelf at y = 32. The small ones then go
    // back to x = 40 on each shelf, where 40 + 24 = 64 just fits.
    EXPECT_EQ(Regions(shelves.layouts[0]),
              (std::vector<std::vector<int>>{
                  {0, 0, 40, 32}, {0, 32, 40, 32}, {40, 0, 24, 16}, {40, 32, 24, 16}}));
    EXPECT_TRUE(shelves.unplaced.empty());
    // Two 64 x 40 images take a page each; the 64 x 24 images after them fill both bottoms.
    Packed bottoms = Pack({ImageUtil::Size(64, 24), ImageUtil::Size(64, 40),
                           ImageUtil::Size(64, 24), ImageUtil::Size(64, 40)},
                          0.25f, 64);
    // 40 + 40 = 80 exceeds the page height of 64, but 40 + 24 = 64 fills it exactly. The taller
    // images are placed first, so indices 1 and 3 lead their pages although they come later in the
    // input.
    ASSERT_EQ(bottoms.layouts.size(), 2u);
    EXPECT_EQ(bottoms.layouts[0].imageIndices, (std::vector<std::uint32_t>{1, 0}));
    EXPECT_EQ(bottoms.layouts[1].imageIndices, (std::vector<std::uint32_t>{3, 2}));
    for (const Layout& page : bottoms.layouts) {
        EXPECT_EQ(page.height, 64u);
        EXPECT_EQ(Regions(page), (std::vector<std::vector<int>>{{0, 0, 64, 40}, {0, 40, 64, 24}}));
    }
}

TEST(TextureAtlasLayouts, TallerFirstThenWiderThenByIndexAtAnySide) {
    // Sides to 2^16 are sorted by counting, larger ones by comparing: the same order.
    struct Case {
        std::vector<ImageUtil::Size> sizes;
        std::uint32_t maxSize, width, height;
        std::vector<std::vector<int>> regions;
    };
    // In both cases the height 6 image goes first, then the widest of height 4, then the equal
    // pair by index. At side 16, 5 + 8 = 13 leaves no room for 7, so the pair shares a shelf at y
    // = 6, as 7 + 7 = 14 fits. At 131072, 70000 + 70000 = 140000 does not fit and the last image
    // takes its own shelf at y = 10. The used heights, 10 and 14, both round up to 16.
    const Case cases[] = {
        {{ImageUtil::Size(7, 4), ImageUtil::Size(7, 4), ImageUtil::Size(8, 4),
          ImageUtil::Size(5, 6)},
         16,
         16,
         16,
         {{0, 0, 5, 6}, {5, 0, 8, 4}, {0, 6, 7, 4}, {7, 6, 7, 4}}},
        {{ImageUtil::Size(70000, 4), ImageUtil::Size(70000, 4), ImageUtil::Size(80000, 4),
          ImageUtil::Size(50000, 6)},
         131072,
         131072,
         16,
         {{0, 0, 50000, 6}, {50000, 0, 80000, 4}, {0, 6, 70000, 4}, {0, 10, 70000, 4}}},
    };
    for (const Case& c : cases) {
        Packed p = Pack(c.sizes, 0.25f, c.maxSize);
        ASSERT_EQ(p.layouts.size(), 1u) << c.maxSize;
        EXPECT_EQ(p.layouts[0].imageIndices, (std::vector<std::uint32_t>{3, 2, 0, 1}));
        EXPECT_EQ(Regions(p.layouts[0]), c.regions) << c.maxSize;
        EXPECT_EQ(p.layouts[0].width, c.width);
        EXPECT_EQ(p.layouts[0].height, c.height);
    }
}

// Every image once, in a page or in unplaced; every region inside its page, of its image's
// size, and apart from the others.
void ExpectSoundPacking(const std::vector<ImageUtil::Size>& sizes, const Packed& p) {
    std::vector<int> seen(sizes.size(), 0);
    for (const auto& page : p.layouts) {
        // Regions and indices are parallel lists. A failed ASSERT leaves only this helper, not the
        // calling test, and needs the helper to return void.
        ASSERT_EQ(page.imageIndices.size(), page.regions.size());
        for (std::size_t i = 0; i < page.regions.size(); ++i) {
            const Region& a = page.regions[i];
            ++seen[page.imageIndices[i]];
            EXPECT_EQ(a.width, sizes[page.imageIndices[i]].width);
            EXPECT_EQ(a.height, sizes[page.imageIndices[i]].height);
            EXPECT_LE(std::uint32_t(a.x + a.width), page.width);
            EXPECT_LE(std::uint32_t(a.y + a.height), page.height);
            for (std::size_t j = i + 1; j < page.regions.size(); ++j) {
                const Region& b = page.regions[j];
                // Touching edges count as apart: a region ending at x = 256 and one starting there
                // share no pixel.
                const bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x ||
                                   a.y + a.height <= b.y || b.y + b.height <= a.y;
                EXPECT_TRUE(apart);
            }
        }
    }
    // Added to the same counters as the placed images, so an image both placed and unplaced shows
    // up as 2 and a lost one as 0.
    for (std::uint32_t i : p.unplaced)
        ++seen[i];
    for (int count : seen)
        EXPECT_EQ(count, 1);
}

// Texture-like sides, powers of two and others mixed, as the atlas builder meets them.
std::vector<ImageUtil::Size> MixedSizes(int count, std::uint32_t seed) {
    std::vector<ImageUtil::Size> sizes;
    for (int i = 0; i < count; ++i) {
        // A linear congruential step with unsigned wrap-around, so a given seed yields the same
        // sizes on every run. The low bits of such a sequence repeat soon, which is why the values
        // are taken from bit 8 up.
        seed = seed * 1103515245u + 12345u;
        const std::uint32_t r = seed >> 8;
        // The lowest bit picks the kind and the other bits the sides. Both kinds span 4 to 256:
        // the shifts run from 2 to 8, and 4 + 252 = 256.
        if (r % 2)
            sizes.emplace_back(1 << (2 + r / 2 % 7), 1 << (2 + r / 16 % 7));
        else
            sizes.emplace_back(int(4 + r / 2 % 253), int(4 + r / 512 % 253));
    }
    return sizes;
}

// The image area over the page area of a plain shelf packer: tallest first, shelves filled
// left to right, a new page when the next shelf does not fit; the last page as high as it
// is used, rounded up to a power of two as the packer's pages are.
double ShelfFill(const std::vector<ImageUtil::Size>& sizes, std::uint32_t side) {
    // Needs at least one image, since the halving at the end stops at a used height above 0, and a
    // side that is a power of two.
    std::vector<ImageUtil::Size> order = sizes;
    // Only the height counts here; images of equal height stay in input order.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.height > b.height; });
    double placed = 0, pages = 0;
    std::uint32_t x = 0, y = 0, shelf = 0;
    for (const auto& s : order) {
        const std::uint32_t w = std::uint32_t(s.width), h = std::uint32_t(s.height);
        // The row is full: the next shelf starts below the tallest image of this one. This has to
        // come before the page check, which must see the new y.
        if (x + w > side) {
            y += shelf;
            x = shelf = 0;
        }
        if (y + h > side) {
            // A page that is left counts with its full area, however much of its bottom is unused.
            pages += double(side) * side;
            x = y = shelf = 0;
        }
        x += w;
        shelf = std::max(shelf, h);
        placed += double(w) * h;
    }
    // Halves the height while the used part still fits: with 300 of 1024 rows used, 512 is
    // accepted and 256 is not, so the last page counts as 512 high.
    std::uint32_t last = side;
    while (last / 2 >= y + shelf)
        last /= 2;
    return placed / (pages + double(side) * last);
}

TEST(TextureAtlasLayouts, FillsPagesAtLeastAsWellAsAPlainShelfPacker) {
    for (std::uint32_t seed : {11u, 12u, 13u}) {
        const std::vector<ImageUtil::Size> sizes = MixedSizes(1500, seed);
        Packed p = Pack(sizes, 0.25f, 1024);
        ExpectSoundPacking(sizes, p);
        // No side exceeds 256, so each image fits a 1024 page and none may be left over. Otherwise
        // the packer could raise its fill by leaving out awkward images.
        EXPECT_TRUE(p.unplaced.empty());
        double placed = 0, pages = 0;
        for (const auto& page : p.layouts) {
            // Uses each page's own size, so pages that were shrunk count with their smaller area,
            // as the last page does in ShelfFill.
            pages += double(page.width) * page.height;
            for (const auto& r : page.regions)
                placed += double(r.width) * r.height;
        }
        EXPECT_GE(placed / pages, ShelfFill(sizes, 1024)) << "seed " << seed;
    }
}

TEST(TextureAtlasLayouts, EveryImageOncePagesDisjointAndInside) {
    std::vector<ImageUtil::Size> sizes;
    std::uint32_t seed = 7;
    for (int i = 0; i < 300; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Widths run from 4 to 203 and heights from 4 to 123, all within the 512 page.
        sizes.emplace_back(int(4 + (seed >> 8) % 200), int(4 + (seed >> 16) % 120));
    }
    Packed p = Pack(sizes, 0.25f, 512);
    ExpectSoundPacking(sizes, p);
}

TEST(TextureAtlasCompose, HandMadeLayoutClearedBackgroundAndSkippedRegion) {
    std::vector<std::shared_ptr<IImage>> images = {
        meshtest::FilledImage(2, 2, IImage::RGBA, 10, 20, 30, 40),
        meshtest::FilledImage(2, 1, IImage::RGBA, 50, 60, 70, 80),
        meshtest::FilledImage(4, 4, IImage::RGBA, 1, 1, 1, 1)};
    Layout layout;
    // A layout with no size and no images yields no page.
    EXPECT_FALSE(TextureAtlasUtil::ComposeAtlas(images, layout));
    layout.width = 4;
    layout.height = 3;
    layout.imageIndices = {0, 1, 2};
    // The region sizes are not used: the images' own sizes are copied.
    layout.regions = {Region(0, 0, 0, 0), Region(2, 2, 9, 9), Region(1, 1, 4, 4)};
    meshtest::LogCapture log;
    auto page = TextureAtlasUtil::ComposeAtlas(images, layout);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->width(), 4u);
    EXPECT_EQ(page->height(), 3u);
    EXPECT_EQ(page->format(), IImage::RGBA);
    const unsigned char* row0 = page->lineData(0, 0);
    const unsigned char* row2 = page->lineData(2, 0);
    // 16 bytes are one row of four RGBA pixels. The two pixels no image covers must be 0 in all
    // channels, alpha included.
    EXPECT_EQ(std::vector<int>(row0, row0 + 16),
              (std::vector<int>{10, 20, 30, 40, 10, 20, 30, 40, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::vector<int>(row2, row2 + 16),
              (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 50, 60, 70, 80, 50, 60, 70, 80}));
    EXPECT_EQ(log.warnings().size(), 1u); // the 4 x 4 image does not fit at (1, 1)
    // An empty image list gives no page, even with a layout that names images.
    EXPECT_FALSE(TextureAtlasUtil::ComposeAtlas({}, layout));
}

TEST(TextureAtlasUtil, UnifyFormatsAndUndefinedRegion) {
    std::vector<std::shared_ptr<IImage>> images = {
        meshtest::FilledImage(4, 4, IImage::BGRA, 1, 2, 3, 255),
        meshtest::FilledImage(4, 4, IImage::RGBA, 1, 2, 3, 255)};
    TextureAtlasUtil::UnifyImageFormats(images);
    EXPECT_EQ(images[0]->format(), IImage::BGRA);
    EXPECT_EQ(images[1]->format(), IImage::BGRA);
    // Blue is the first byte in BGRA, so the value 3 shows that the pixels were reordered and not
    // just relabelled.
    EXPECT_EQ(images[1]->lineData(0, 0)[0], 3);
    std::vector<std::shared_ptr<IImage>> none;
    // An empty list must be accepted, as there is no first image to take a format from.
    TextureAtlasUtil::UnifyImageFormats(none);

    // An undefined region is marked by a width of -1, while a region at the origin is a valid
    // place.
    EXPECT_FALSE(Region::UndefinedRegion().defined());
    EXPECT_EQ(Region::UndefinedRegion().width, -1);
    EXPECT_TRUE(Region(0, 0, 1, 1).defined());
}

} // namespace

} // namespace texture_atlas_test
