/*
 * Paints small facade pictures in memory and keeps them for the life of the process. BuiltInFacade
 * turns a usage into its facade name, looks that up in a shared map and has Draw make the picture
 * on first need. One mutex covers both lookup and drawing, so two threads cannot draw the same
 * facade twice.
 */
#include "FacadeTextures.h"

#include <algorithm>
#include <cwctype>
#include <map>
#include <mutex>

#include "svcore/images/IImage.h"
#include "svcore/images/ImageUtil.h"
#include "townweave/DefaultStyles.h"

namespace Townweave {

namespace {

constexpr int kSize = 128;
constexpr int kCell = 64; // one bay by one storey

std::shared_ptr<orv::IImage> Draw(const std::wstring& usage) {
    auto image = orv::ImageUtil::CreateImage(kSize, kSize, orv::IImage::RGBA, 1);
    if (!image)
        return image;
    std::wstring key(usage);
    for (wchar_t& c : key)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    const orv::Color4B wall = DefaultStyles::WallColor(usage);
    // Three quarters of the wall colour in whole numbers: 226, 214, 190 becomes 169, 160, 142.
    const orv::Color4B frame(static_cast<unsigned char>(wall[0] * 3 / 4),
                             static_cast<unsigned char>(wall[1] * 3 / 4),
                             static_cast<unsigned char>(wall[2] * 3 / 4), 255);
    const orv::Color4B glass(58, 72, 88, 255);
    // Shops and offices have wide windows, homes and public buildings tall ones.
    const bool wide = key == L"commercial" || key == L"office";
    // Bounds of the glass within a cell, upper ones excluded: 52 by 30 texels when wide, 28 by 38
    // when tall.
    const int x0 = wide ? 6 : 18, x1 = wide ? 58 : 46, y0 = wide ? 14 : 10, y1 = wide ? 44 : 48;
    for (int y = 0; y < kSize; ++y) {
        unsigned char* line = image->lineData(static_cast<std::uint32_t>(y), 0);
        for (int x = 0; x < kSize; ++x) {
            const int cx = x % kCell, cy = y % kCell;
            const bool inFrame = cx >= x0 - 2 && cx < x1 + 2 && cy >= y0 - 2 && cy < y1 + 2;
            const bool inGlass = cx >= x0 && cx < x1 && cy >= y0 && cy < y1;
            // A band between the storeys.
            const bool band = cy >= kCell - 4;
            // The order matters: the frame's rectangle also covers the glass, so glass has to be
            // tested first.
            const orv::Color4B& c = inGlass ? glass : (inFrame || band) ? frame : wall;
            std::copy(c.data(), c.data() + 4, line + 4 * x);
        }
    }
    return image;
}

} // namespace

std::shared_ptr<orv::IImage> BuiltInFacade(const std::wstring& usage) {
    static std::mutex lock;
    static std::map<std::wstring, std::shared_ptr<orv::IImage>> made;
    const std::wstring name = DefaultStyles::FacadeTexture(usage);
    std::lock_guard<std::mutex> guard(lock);
    // Usages with the same facade name share one slot, as all those missing from the table do. A
    // slot left null by a failed drawing is tried again on the next call.
    std::shared_ptr<orv::IImage>& slot = made[name];
    if (!slot)
        slot = Draw(usage);
    return slot;
}

// The width is cast first so that the product is formed in double and cannot wrap.
double Texels(const orv::IImage& image) {
    return static_cast<double>(image.width()) * image.height();
}

} // namespace Townweave
