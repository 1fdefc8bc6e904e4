/*
 * Draws small symbolic pictures for styles and keeps them by catalogue type and style reference. A
 * picture's shape comes from the catalogue type and its colours from a hash of the style's
 * content, so equal content gives an equal picture. The cache doesn't notice when a style changes:
 * a caller has to ask for a redraw or drop the entry, one by one, by catalogue or altogether.
 */
#include "townweaveui/StylePreviewCache.h"

#include <cstdint>
#include <string>

#include <QColor>
#include <QPainter>
#include <QPen>

#include "townweave/styles/CatalogueCollection.h"
#include "townweave/styles/StyleBase.h"

namespace orv {

using namespace Townweave::APIStyles;

namespace {

QString Wide(const std::wstring& text) {
    return QString::fromStdWString(text);
}

// FNV-1a over the style's content: stable across runs and machines, unlike Qt's seeded hash.
std::uint32_t Mix(std::uint32_t hash, const std::wstring& text) {
    for (wchar_t c : text) {
        // The hash takes in a whole character per step rather than single bytes.
        hash ^= static_cast<std::uint32_t>(c);
        hash *= 16777619u;
    }
    hash ^= 0xFFu; // separates "ab"+"c" from "a"+"bc"
    return hash * 16777619u;
}

// Covers type, reference, name and parameter values, so a change to one of them normally changes
// the colours. Each field passes through Mix() in a fixed order, and a new order would recolour
// the existing styles.
std::uint32_t ContentHash(const StyleBase& style) {
    std::uint32_t hash = 2166136261u;
    hash = Mix(hash, std::to_wstring(static_cast<int>(style.catalogueType())));
    hash = Mix(hash, style.getRefID());
    hash = Mix(hash, style.name);
    for (const auto& entry : style.parameters()) {
        hash = Mix(hash, entry.first);
        hash = Mix(hash, entry.second.value);
    }
    return hash;
}

// Turns three neighbouring bytes of the hash, starting at bit shift, into red, green and blue
// within low to high. For low 40 and high 220 the span is 181, so a byte of 200 gives 40 + 200 %
// 181 = 59. A shift above 8 would leave the last channel fewer than 8 bits.
QColor Shade(std::uint32_t hash, int shift, int low, int high) {
    const int span = high - low + 1;
    return QColor(low + int((hash >> shift) & 0xFF) % span,
                  low + int((hash >> (shift + 8)) & 0xFF) % span,
                  low + int((hash >> (shift + 16)) & 0xFF) % span);
}

} // namespace

// Draws on the first request and later returns the stored picture, even if the style has changed,
// unless redraw is set. The reference points into the cache, so it must not be used after the
// entry is dropped or the cache cleared; a redraw replaces the picture behind it.
const QPixmap& StylePreviewCache::preview(const StyleBase& style, bool redraw) {
    const std::pair<int, QString> key(static_cast<int>(style.catalogueType()),
                                      Wide(style.getRefID()));
    auto found = m_previews.find(key);
    if (found == m_previews.end())
        found = m_previews.emplace(key, QPixmap::fromImage(Draw(style))).first;
    else if (redraw)
        found->second = QPixmap::fromImage(Draw(style));
    return found->second;
}

bool StylePreviewCache::contains(int catalogueType, const QString& styleRef) const {
    return m_previews.count({catalogueType, styleRef}) != 0;
}

void StylePreviewCache::drop(int catalogueType, const QString& styleRef) {
    m_previews.erase({catalogueType, styleRef});
}

// The key holds the full style reference, so the catalogue part is split off it for the
// comparison. This walks the whole cache, and erase() supplies the next position because the
// erased iterator is no longer valid.
void StylePreviewCache::dropCatalogue(int catalogueType, const QString& catalogueId) {
    for (auto it = m_previews.begin(); it != m_previews.end();) {
        if (it->first.first == catalogueType &&
            Wide(CatalogueCollection::SplitID(it->first.second.toStdWString()).first) ==
                catalogueId)
            it = m_previews.erase(it);
        else
            ++it;
    }
}

void StylePreviewCache::clear() {
    m_previews.clear();
}

QImage StylePreviewCache::Draw(const StyleBase& style) {
    const std::uint32_t hash = ContentHash(style);
    const QColor main = Shade(hash, 0, 40, 220);
    // Starts at bit 5 and uses a brighter range than main, so the two colours usually differ
    // although they share bits of the hash.
    const QColor second = Shade(hash, 5, 90, 250);
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(236, 236, 230));
    QPainter p(&image);
    // Keeps the edges of these small shapes on whole pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    switch (style.catalogueType()) {
    case Catalogue_Street: // a road band with a dashed centre line
        p.fillRect(0, 0, kSide, kSide, QColor(120, 160, 90));
        p.fillRect(0, 18, kSide, 28, main);
        for (int x = 2; x < kSide; x += 12)
            p.fillRect(x, 31, 7, 2, second);
        break;
    case Catalogue_Railway: // two rails over sleepers
        p.fillRect(0, 0, kSide, kSide, QColor(150, 140, 120));
        for (int x = 2; x < kSide; x += 8)
            p.fillRect(x, 16, 4, 32, main);
        p.fillRect(0, 22, kSide, 3, second);
        p.fillRect(0, 39, kSide, 3, second);
        break;
    case Catalogue_Facade:
    case Catalogue_FacadeTheme: // a wall with a grid of windows
        p.fillRect(6, 4, 52, 60, main);
        // Windows are 8 pixels wide in steps of 16 by 13: the last one starts at x 12 + 2 * 16 =
        // 44 and y 10 + 3 * 13 = 49, which still lies within the wall.
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 3; ++col)
                p.fillRect(12 + col * 16, 10 + row * 13, 8, 8, second);
        // A theme gets the facade's picture plus a dark strip along the top, to tell the two types
        // apart. The material group below does the same.
        if (style.catalogueType() == Catalogue_FacadeTheme)
            p.fillRect(6, 4, 52, 4, second.darker(150));
        break;
    case Catalogue_Material:
    case Catalogue_MaterialGroup: // a tiled surface
        // Neighbouring tiles alternate: at (0, 0) the sum is 0 and second is used, at (16, 0) it
        // is 1 and main is used.
        for (int y = 0; y < kSide; y += 16)
            for (int x = 0; x < kSide; x += 16)
                p.fillRect(x, y, 16, 16, ((x + y) / 16) % 2 ? main : second);
        if (style.catalogueType() == Catalogue_MaterialGroup)
            p.fillRect(0, 0, kSide, 6, main.darker(160));
        break;
    case Catalogue_WaterArea: // water with wave lines
        // The hash also varies the green of the water, between 90 and 149.
        p.fillRect(0, 0, kSide, kSide, QColor(40, 90 + int(hash % 60), 170));
        p.setPen(QPen(second, 2));
        for (int y = 10; y < kSide; y += 14)
            for (int x = 0; x < kSide; x += 16) {
                // Each wave rises 3 pixels over 8 and falls back over the next 8, so it joins the
                // one that starts at x + 16.
                p.drawLine(x, y, x + 8, y - 3);
                p.drawLine(x + 8, y - 3, x + 16, y);
            }
        break;
    case Catalogue_InstancedModel: // a model standing on the ground
        p.fillRect(0, 48, kSide, 16, QColor(120, 160, 90));
        p.setBrush(main);
        p.drawEllipse(14, 8, 36, 36);
        p.fillRect(29, 40, 6, 14, second.darker(180));
        break;
    case Catalogue_Barrier: // fence posts and rails
        for (int x = 4; x < kSide; x += 12)
            p.fillRect(x, 14, 4, 40, main);
        p.fillRect(0, 22, kSide, 4, second);
        p.fillRect(0, 40, kSide, 4, second);
        break;
    case Catalogue_Pipeline: // a pipe with joints
        p.fillRect(0, 24, kSide, 16, main);
        for (int x = 10; x < kSide; x += 20)
            p.fillRect(x, 20, 4, 24, second);
        break;
    case Catalogue_PipeConnector: // a joint of three pipes
        p.fillRect(0, 26, kSide, 12, main);
        p.fillRect(26, 0, 12, 32, main);
        p.setBrush(second);
        p.drawEllipse(22, 22, 20, 20);
        break;
    default:
        p.fillRect(8, 8, 48, 48, main);
        break;
    }
    p.setPen(QPen(QColor(60, 60, 60), 1));
    // Some cases leave a brush set, and without this reset the frame would be filled and cover the
    // picture.
    p.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel beyond the given width and height, hence kSide - 1 to
    // keep the right and bottom edges inside the image.
    p.drawRect(0, 0, kSide - 1, kSide - 1);
    return image;
}

} // namespace orv
