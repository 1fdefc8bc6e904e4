#pragma once

// A renderer for the wheel tests whose colour maps are pictures the tests paint, by default the
// seven wheels' maps painted from their layout tables.

#include <cstring>
#include <map>
#include <vector>

#include <QImage>
#include <QSize>

#include "NavSupport.h"
#include "svnavui/Core/runtime/Icons.h"
#include "svnavui/Core/wheel/WheelLayouts.h"
#include "svnavui/Core/wheel/WheelPictures.h"

namespace navtest {

class MapRenderer : public FakeRenderer {
public:
    std::map<Orbitra::TextureID, QImage> maps;
    std::vector<Orbitra::MenuID> menusOpened;

    bool OpenMenu(Orbitra::MenuID id) override {
        menusOpened.push_back(id);
        return true;
    }

    // The colour maps of the seven wheels at the sizes the resources have them.
    void PaintWheelMaps() {
        for (int w = 0; w < 7; ++w) {
            const int side = w <= 2 ? 256 : 128;
            maps[Orbitra::WheelLayout::kLayouts[w].colorMap] =
                Orbitra::WheelPictures::ColorMap(w, QSize(side, side));
        }
        maps[Orbitra::WheelLayout::kFamiliarWelcomeMap] =
            Orbitra::WheelPictures::WelcomeColorMap(true, QSize(512, 512));
        maps[Orbitra::WheelLayout::kNewWelcomeMap] =
            Orbitra::WheelPictures::WelcomeColorMap(false, QSize(512, 512));
    }

    Orbitra::PixelIcon2D* CreateImageData(Orbitra::TextureID id) override {
        auto it = maps.find(id);
        if (it == maps.end())
            return nullptr;
        const QImage image = it->second.convertToFormat(QImage::Format_ARGB32);
        std::vector<uint8_t> bytes(size_t(image.width()) * image.height() * 4);
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(bytes.data() + size_t(y) * image.width() * 4, image.constScanLine(y),
                        size_t(image.width()) * 4);
        return new Orbitra::PixelIcon2D(image.width(), image.height(), bytes.data(), 1);
    }
};

} // namespace navtest
