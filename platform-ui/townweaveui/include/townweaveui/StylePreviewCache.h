#pragma once

#include <map>
#include <utility>

#include <QImage>
#include <QPixmap>
#include <QString>

#include "townweaveui/TownweaveUIExport.h"

namespace Townweave {
namespace APIStyles {
class StyleBase;
} // namespace APIStyles
} // namespace Townweave

namespace orv {

// The previews of the styles, drawn once and kept by (catalogue type, style reference). The key
// is never the style's address: a style removed or reloaded may leave its address to another
// one, which must not inherit the preview.
class TOWNWEAVEUI_EXPORT StylePreviewCache {
public:
    static constexpr int kSide = 64;

    // The style's preview, drawn when missing or when redraw asks for it. The reference stays
    // valid until the entry is dropped or drawn anew.
    const QPixmap& preview(const Townweave::APIStyles::StyleBase& style, bool redraw);
    bool contains(int catalogueType, const QString& styleRef) const;
    void drop(int catalogueType, const QString& styleRef);
    // Every preview of the styles of one catalogue.
    void dropCatalogue(int catalogueType, const QString& catalogueId);
    void clear();
    int size() const { return static_cast<int>(m_previews.size()); }

    // The picture itself: the same style content always gives the same pixels, on any screen.
    static QImage Draw(const Townweave::APIStyles::StyleBase& style);

private:
    std::map<std::pair<int, QString>, QPixmap> m_previews;
};

} // namespace orv
