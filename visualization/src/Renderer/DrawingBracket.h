#pragma once
// The device's drawing bracket around one pass. Passes run inside each other (the main
// renderer's frame holds the scene, the sky and the post-processing passes), and the device
// refuses a second bracket, so only the pass that opened it closes it.

#include "Vesk/Device.h"

namespace orv {
namespace detail {

class DrawingBracket {
public:
    explicit DrawingBracket(Vesk::Devices::AVirtualDevice* device)
        : m_device(device), m_opened(device && !device->Drawing() && device->BeginDrawing()) {}
    ~DrawingBracket() {
        if (m_opened)
            m_device->EndDrawing();
    }
    DrawingBracket(const DrawingBracket&) = delete;
    DrawingBracket& operator=(const DrawingBracket&) = delete;

private:
    Vesk::Devices::AVirtualDevice* m_device;
    bool m_opened;
};

} // namespace detail
} // namespace orv
