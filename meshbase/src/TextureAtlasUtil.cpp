#include "svmeshbase/TextureAtlasUtil.h"

#include <algorithm>
#include <cstring>

#include "svcore/images/IImage.h"
#include "svcore/runtime/Log.h"

namespace orv {

namespace {

// The packer's own rectangle: unsigned throughout.
struct PackRect {
    PackRect() = default;
    PackRect(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h)
        : x(x), y(y), width(w), height(h) {}

    bool contains(const PackRect& o) const {
        return o.x >= x && o.y >= y && std::uint64_t(o.x) + o.width <= std::uint64_t(x) + width &&
               std::uint64_t(o.y) + o.height <= std::uint64_t(y) + height;
    }
    bool overlaps(const PackRect& o) const {
        return x < std::uint64_t(o.x) + o.width && o.x < std::uint64_t(x) + width &&
               y < std::uint64_t(o.y) + o.height && o.y < std::uint64_t(y) + height;
    }
    static bool WidthLess(const PackRect& a, const PackRect& b) { return a.width < b.width; }

    std::uint32_t x = 0, y = 0, width = 0, height = 0;
};

// Shorter longer side first, then nearer the origin.
bool FreeRectLess(const PackRect& a, const PackRect& b) {
    const std::uint32_t la = std::max(a.width, a.height), lb = std::max(b.width, b.height);
    if (la != lb)
        return la < lb;
    return std::min(a.x, a.y) < std::min(b.x, b.y);
}

struct Record {
    PackRect rect;
    std::uint32_t index;
};

class PageFiller {
public:
    // Fills the page with side s from record c on; the number of records placed.
    std::size_t fill(TextureAtlasUtil::AtlasLayout& page, std::uint32_t side,
                     std::vector<Record>& records, std::size_t first) {
        page.width = page.height = side;
        page.imageIndices.clear();
        page.regions.clear();
        m_free.assign(1, PackRect(0, 0, side, side));
        std::size_t placed = 0;
        for (std::size_t i = first; i < records.size(); ++i) {
            if (!insert(records[i].rect))
                break;
            const PackRect& r = records[i].rect;
            page.regions.emplace_back(
                static_cast<std::int32_t>(r.x), static_cast<std::int32_t>(r.y),
                static_cast<std::int32_t>(r.width), static_cast<std::int32_t>(r.height));
            page.imageIndices.push_back(records[i].index);
            ++placed;
        }
        return placed;
    }

private:
    bool insert(PackRect& rect) {
        auto spot = std::find_if(m_free.begin(), m_free.end(), [&](const PackRect& f) {
            return f.width >= rect.width && f.height >= rect.height;
        });
        if (spot == m_free.end())
            return false;
        rect.x = spot->x;
        rect.y = spot->y;
        const PackRect& p = rect;
        std::vector<PackRect> kept, pieces;
        for (const PackRect& f : m_free) {
            if (!f.overlaps(p)) {
                kept.push_back(f);
                continue;
            }
            if (f.x < p.x)
                pieces.emplace_back(f.x, f.y, p.x - f.x, f.height);
            if (f.y < p.y)
                pieces.emplace_back(f.x, f.y, f.width, p.y - f.y);
            if (p.x + p.width < f.x + f.width)
                pieces.emplace_back(p.x + p.width, f.y, f.x + f.width - p.x - p.width, f.height);
            if (p.y + p.height < f.y + f.height)
                pieces.emplace_back(f.x, p.y + p.height, f.width, f.y + f.height - p.y - p.height);
        }
        m_free.swap(kept);
        for (const PackRect& piece : pieces) {
            const bool inside = std::any_of(m_free.begin(), m_free.end(),
                                            [&](const PackRect& f) { return f.contains(piece); });
            if (!inside)
                m_free.push_back(piece);
        }
        std::stable_sort(m_free.begin(), m_free.end(), FreeRectLess);
        return true;
    }

    std::vector<PackRect> m_free;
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
    const float f = minFillRatio;
    const std::uint32_t M = maxSize;
    std::vector<Record> records;
    records.reserve(sizes.size());
    for (std::uint32_t i = 0; i < sizes.size(); ++i)
        records.push_back({PackRect(0, 0, static_cast<std::uint32_t>(sizes[i].width),
                                    static_cast<std::uint32_t>(sizes[i].height)),
                           i});
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return FreeRectLess(a.rect, b.rect); });

    PageFiller filler;
    std::size_t c = 0;
    bool retry = false;
    while (c < records.size()) {
        layouts.emplace_back();
        const std::size_t d = filler.fill(layouts.back(), M, records, c);
        if (d <= 1) {
            layouts.pop_back();
            break;
        }
        if (FillRatio(layouts.back()) >= f) {
            c += d;
            continue;
        }
        // Too empty: try smaller square pages.
        std::uint64_t areaLimit = std::uint64_t(M) * M;
        if (f > 0) {
            std::uint32_t area = 0;
            for (std::size_t i = c; i < c + d; ++i)
                area += records[i].rect.width * records[i].rect.height;
            areaLimit = std::min<std::uint64_t>(areaLimit, static_cast<std::uint64_t>(area / f));
        }
        bool taken = false;
        std::size_t onPage = d;
        for (std::uint32_t s = M / 2; s >= 4; s /= 2) {
            if (!retry && std::uint64_t(s) * s > areaLimit)
                continue;
            AtlasLayout trial;
            const std::size_t m = filler.fill(trial, s, records, c);
            if (m == 1)
                break;
            if (!retry) {
                if (FillRatio(trial) >= f) {
                    layouts.back() = std::move(trial);
                    c += m;
                    taken = true;
                    break;
                }
                continue;
            }
            if (m < d)
                break;
            layouts.back() = std::move(trial);
            onPage = m;
        }
        if (taken)
            continue;
        if (retry) {
            c += onPage;
            continue;
        }
        layouts.pop_back();
        std::stable_sort(
            records.begin() + static_cast<std::ptrdiff_t>(c), records.end(),
            [](const Record& a, const Record& b) { return PackRect::WidthLess(a.rect, b.rect); });
        retry = true;
    }

    for (AtlasLayout& page : layouts) {
        std::uint32_t right = 0, bottom = 0;
        for (const Region& r : page.regions) {
            right = std::max(right, static_cast<std::uint32_t>(r.x + r.width));
            bottom = std::max(bottom, static_cast<std::uint32_t>(r.y + r.height));
        }
        page.width = Shrunk(page.width, right);
        page.height = Shrunk(page.height, bottom);
    }
    for (std::size_t i = c; i < records.size(); ++i)
        unplaced.push_back(records[i].index);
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
