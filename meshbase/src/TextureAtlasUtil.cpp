#include "svmeshbase/TextureAtlasUtil.h"

#include <algorithm>
#include <cstring>

#include "svcore/images/IImage.h"
#include "svcore/runtime/Log.h"

namespace orv {

namespace {

// An image to place: its size and its index in the caller's list.
struct Record {
    std::uint32_t width, height, index;
};

// Taller first, then wider, then by index: shelves then hold images of nearly one height,
// and the order is the same on every run.
bool TallerFirst(const Record& a, const Record& b) {
    if (a.height != b.height)
        return a.height > b.height;
    if (a.width != b.width)
        return a.width > b.width;
    return a.index < b.index;
}

// The leftmost slot whose value is at least a given one, in logarithmic time. Slots not yet
// opened hold 0; callers store their values plus one so that 0 stays "no slot". Values
// only ever go down or are set once. It grows with the slots used, so that its few levels
// stay in the cache.
class FirstFit {
public:
    FirstFit() : m_tree(2 * m_leaves, 0) {}
    void set(std::size_t slot, std::uint32_t value) {
        if (slot >= m_leaves)
            grow(slot);
        std::size_t i = slot + m_leaves;
        m_tree[i] = value;
        for (i /= 2; i >= 1; i /= 2) {
            const std::uint32_t larger = std::max(m_tree[2 * i], m_tree[2 * i + 1]);
            if (m_tree[i] == larger)
                break;
            m_tree[i] = larger;
        }
    }
    // The slot, or -1 when none holds that much.
    std::ptrdiff_t find(std::uint32_t atLeast) const {
        if (m_tree[1] < atLeast)
            return -1;
        std::size_t i = 1;
        while (i < m_leaves)
            i = m_tree[2 * i] >= atLeast ? 2 * i : 2 * i + 1;
        return static_cast<std::ptrdiff_t>(i - m_leaves);
    }

private:
    void grow(std::size_t slot) {
        std::size_t leaves = m_leaves;
        while (leaves <= slot)
            leaves *= 2;
        std::vector<std::uint32_t> tree(2 * leaves, 0);
        std::copy(m_tree.begin() + static_cast<std::ptrdiff_t>(m_leaves), m_tree.end(),
                  tree.begin() + static_cast<std::ptrdiff_t>(leaves));
        for (std::size_t i = leaves - 1; i >= 1; --i)
            tree[i] = std::max(tree[2 * i], tree[2 * i + 1]);
        m_tree.swap(tree);
        m_leaves = leaves;
    }

    std::size_t m_leaves = 64;
    std::vector<std::uint32_t> m_tree;
};

// The records in TallerFirst order. Sides up to 2^16 go by counting (by width, then stably
// by height), which is several times quicker than comparing for the thousands of textures
// of a city's folders.
void SortTallerFirst(std::vector<Record>& records) {
    std::uint32_t largest = 0;
    for (const Record& r : records)
        largest = std::max({largest, r.width, r.height});
    if (largest > 65535) {
        std::sort(records.begin(), records.end(), TallerFirst);
        return;
    }
    std::vector<Record> by(records.size());
    std::vector<std::uint32_t> start(std::size_t(largest) + 2);
    auto pass = [&](std::vector<Record>& from, std::vector<Record>& to,
                    std::uint32_t Record::*side) {
        std::fill(start.begin(), start.end(), 0u);
        for (const Record& r : from)
            ++start[largest - r.*side + 1];
        for (std::size_t i = 1; i < start.size(); ++i)
            start[i] += start[i - 1];
        for (const Record& r : from)
            to[start[largest - r.*side]++] = r;
    };
    pass(records, by, &Record::width);
    pass(by, records, &Record::height);
}

// Shelf packing into square pages of one side, each image on the first shelf with room
// for it (shelves are as high as the first, tallest, image on them) or on a new shelf of
// the first page with room for one: later, smaller images fill the ends of shelves and the
// bottoms of pages that an image before them did not fit into. Records come taller first.
class ShelfPacker {
public:
    explicit ShelfPacker(std::uint32_t side) : m_side(side) {}

    // The page the record went to, or -1 (only when one page cannot take it, or `maxPages`
    // pages are full).
    std::ptrdiff_t place(const Record& r, std::vector<TextureAtlasUtil::AtlasLayout>& pages,
                         std::size_t maxPages) {
        if (r.width > m_side || r.height > m_side)
            return -1;
        std::ptrdiff_t s = m_shelfRoom.find(r.width + 1);
        if (s < 0) {
            std::ptrdiff_t p = m_pageRoom.find(r.height + 1);
            if (p < 0) {
                if (pages.size() >= maxPages)
                    return -1;
                p = static_cast<std::ptrdiff_t>(pages.size());
                pages.emplace_back();
                pages.back().width = pages.back().height = m_side;
                m_used.push_back(0);
            }
            s = static_cast<std::ptrdiff_t>(m_shelves.size());
            m_shelves.push_back({static_cast<std::size_t>(p), m_used[p], 0});
            m_used[p] += r.height;
            m_pageRoom.set(static_cast<std::size_t>(p), m_side - m_used[p] + 1);
        }
        Shelf& shelf = m_shelves[static_cast<std::size_t>(s)];
        TextureAtlasUtil::AtlasLayout& page = pages[shelf.page];
        page.regions.emplace_back(
            static_cast<std::int32_t>(shelf.x), static_cast<std::int32_t>(shelf.y),
            static_cast<std::int32_t>(r.width), static_cast<std::int32_t>(r.height));
        page.imageIndices.push_back(r.index);
        shelf.x += r.width;
        m_shelfRoom.set(static_cast<std::size_t>(s), m_side - shelf.x + 1);
        return static_cast<std::ptrdiff_t>(shelf.page);
    }

private:
    struct Shelf {
        std::size_t page;
        std::uint32_t y, x;
    };

    std::uint32_t m_side;
    std::vector<Shelf> m_shelves;
    std::vector<std::uint32_t> m_used; // per page, the height its shelves take
    FirstFit m_shelfRoom;              // per shelf, the width left
    FirstFit m_pageRoom;               // per page, the height left
};

double FillRatio(const TextureAtlasUtil::AtlasLayout& page) {
    double used = 0;
    for (const auto& r : page.regions)
        used += double(std::uint32_t(r.width)) * double(std::uint32_t(r.height));
    return used / (double(page.width) * double(page.height));
}

std::uint32_t Shrunk(std::uint32_t side, std::uint32_t extent) {
    if (extent == 0)
        return 0;
    while (side >= 2 * std::uint64_t(extent))
        side /= 2;
    return side;
}

void Shrink(TextureAtlasUtil::AtlasLayout& page) {
    std::uint32_t right = 0, bottom = 0;
    for (const TextureAtlasUtil::Region& r : page.regions) {
        right = std::max(right, static_cast<std::uint32_t>(r.x + r.width));
        bottom = std::max(bottom, static_cast<std::uint32_t>(r.y + r.height));
    }
    page.width = Shrunk(page.width, right);
    page.height = Shrunk(page.height, bottom);
}

// A page filled to the ratio or less is packed again on the smallest square page (halving
// the side) that holds all its images, unless that page, shrunk, is larger: a square keeps
// the few images of a last page close together instead of in one long strip.
void Compact(TextureAtlasUtil::AtlasLayout& page, const std::vector<Record>& byIndex,
             float minFillRatio) {
    if (FillRatio(page) > minFillRatio)
        return;
    double area = 0;
    std::vector<Record> records;
    records.reserve(page.imageIndices.size());
    for (std::uint32_t index : page.imageIndices) {
        records.push_back(byIndex[index]);
        area += double(byIndex[index].width) * byIndex[index].height;
    }
    std::uint32_t side = page.width;
    while (side / 2 >= 4 && double(side / 2) * double(side / 2) >= area)
        side /= 2;
    TextureAtlasUtil::AtlasLayout best = page;
    Shrink(best);
    for (; side < page.width; side *= 2) {
        std::vector<TextureAtlasUtil::AtlasLayout> trial;
        ShelfPacker packer(side);
        bool all = true;
        for (const Record& r : records)
            if (packer.place(r, trial, 1) < 0) {
                all = false;
                break;
            }
        if (!all)
            continue;
        Shrink(trial.front());
        if (std::uint64_t(trial.front().width) * trial.front().height <=
            std::uint64_t(best.width) * best.height)
            best = std::move(trial.front());
        break;
    }
    page = std::move(best);
}

} // namespace

const TextureAtlasUtil::Region& TextureAtlasUtil::Region::UndefinedRegion() {
    static const Region undefined(-1, -1, -1, -1);
    return undefined;
}

void TextureAtlasUtil::CreateAtlasLayouts(std::vector<AtlasLayout>& layouts,
                                          std::vector<std::uint32_t>& unplaced,
                                          const IDataArray<const ImageUtil::Size>& sizes,
                                          float minFillRatio, std::uint32_t maxSize) {
    if (sizes.empty())
        return;
    // Regions are signed: a page side beyond 2^30 could not be told.
    const std::uint32_t side = std::min(maxSize, std::uint32_t(1) << 30);
    std::vector<Record> byIndex(sizes.size());
    std::vector<Record> records, left;
    records.reserve(sizes.size());
    for (std::uint32_t i = 0; i < sizes.size(); ++i) {
        // A negative side reads as too large.
        byIndex[i] = {static_cast<std::uint32_t>(sizes[i].width),
                      static_cast<std::uint32_t>(sizes[i].height), i};
        (byIndex[i].width > side || byIndex[i].height > side ? left : records)
            .push_back(byIndex[i]);
    }
    SortTallerFirst(records);

    std::vector<AtlasLayout> pages;
    ShelfPacker packer(side);
    for (const Record& r : records)
        if (packer.place(r, pages, records.size()) < 0)
            left.push_back(r);
    for (AtlasLayout& page : pages) {
        // A page of one image saves nothing over the image itself.
        if (page.imageIndices.size() == 1) {
            left.push_back(byIndex[page.imageIndices.front()]);
            continue;
        }
        Compact(page, byIndex, minFillRatio);
        layouts.push_back(std::move(page));
    }
    for (AtlasLayout& page : layouts)
        Shrink(page);
    // Smaller images first, as they were ordered before packing.
    std::sort(left.begin(), left.end(), [](const Record& a, const Record& b) {
        const std::uint32_t la = std::max(a.width, a.height), lb = std::max(b.width, b.height);
        return la != lb ? la < lb : a.index < b.index;
    });
    for (const Record& r : left)
        unplaced.push_back(r.index);
}

std::shared_ptr<IImage>
TextureAtlasUtil::ComposeAtlas(const IDataArray<const std::shared_ptr<IImage>>& images,
                               const AtlasLayout& layout) {
    if (images.empty() || layout.imageIndices.empty())
        return nullptr;
    const std::uint32_t firstIndex = layout.imageIndices.front();
    if (firstIndex >= images.size() || !images[firstIndex])
        return nullptr;
    auto page =
        ImageUtil::CreateImage(layout.width, layout.height, images[firstIndex]->format(), 1);
    if (!page)
        return nullptr;
    // Texels no region covers end up in texture files: give them a defined value.
    if (page->height() > 0)
        std::memset(page->lineData(0, 0), 0, static_cast<std::size_t>(page->sizeInBytes()));
    const std::uint32_t bpp = page->bitsPerPixel();
    unsigned char* pageBytes = page->lineData(0, 0);
    for (std::size_t i = 0; i < layout.imageIndices.size() && i < layout.regions.size(); ++i) {
        const std::uint32_t index = layout.imageIndices[i];
        const Region& r = layout.regions[i];
        const IImage* source = index < images.size() ? images[index].get() : nullptr;
        if (!source || source->isCompressed() || page->isCompressed() ||
            source->bitsPerPixel() != bpp || r.x < 0 || r.y < 0 ||
            std::uint64_t(r.x) + source->width() > page->width() ||
            std::uint64_t(r.y) + source->height() > page->height()) {
            ORV_LOG_WARN("Atlas image " << index << " does not fit its region (" << r.x << ", "
                                        << r.y << ") of the " << page->width() << "x"
                                        << page->height() << " page; skipped");
            continue;
        }
        const std::size_t rowBytes = std::size_t(source->width()) * bpp / 8;
        const unsigned char* sourceBytes = source->lineData(0, 0);
        for (std::uint32_t row = 0; row < source->height(); ++row) {
            const std::size_t target =
                ((std::size_t(r.y) + row) * page->width() + std::size_t(r.x)) * bpp / 8;
            std::memcpy(pageBytes + target, sourceBytes + row * rowBytes, rowBytes);
        }
    }
    return page;
}

void TextureAtlasUtil::Region2TransformParams(const Region& region, std::uint32_t atlasWidth,
                                              std::uint32_t atlasHeight, Vec<2, float>& scale,
                                              Vec<2, float>& offset) {
    const double w = atlasWidth, h = atlasHeight;
    scale = Vec<2, float>(static_cast<float>((double(std::uint32_t(region.width)) - 1.0) / w),
                          static_cast<float>((double(std::uint32_t(region.height)) - 1.0) / h));
    offset = Vec<2, float>(static_cast<float>((double(std::uint32_t(region.x)) + 0.5) / w),
                           static_cast<float>((double(std::uint32_t(region.y)) + 0.5) / h));
}

void TextureAtlasUtil::UnifyImageFormats(std::vector<std::shared_ptr<IImage>>& images) {
    if (images.empty() || !images.front())
        return;
    IImage::Format target = images.front()->format();
    if (IImage::IsCompressed(target))
        target = IImage::BGRA;
    for (auto& image : images) {
        if (!image)
            continue;
        const IImage::Format format = image->format();
        if (IImage::IsCompressed(format))
            image = ImageUtil::DecompressImage(image, target);
        else if ((format == IImage::RGBA && target == IImage::BGRA) ||
                 (format == IImage::BGRA && target == IImage::RGBA))
            image = ImageUtil::SwizzleRBChannels(image);
    }
}

} // namespace orv
