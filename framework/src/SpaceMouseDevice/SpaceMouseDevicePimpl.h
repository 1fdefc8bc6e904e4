#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HidRawNode.h"
#include "svframework/SpaceMouseDevice/SpaceMouseParameters.h"

class QSocketNotifier;

namespace orv {

// The 3D mouse's state between reports: its settings, the time of the last motion step, and per
// attached device the motion waiting to be delivered and the buttons held.
class SpaceMouseDevicePimpl {
public:
    // One device's motion in raw device units: translation x, y, z, rotation x, y, z.
    struct Motion {
        int countdown = 0;
        bool newData = false;
        std::array<float, 6> axes{};
    };
    // A device button changed: its code, and whether it went down.
    struct ButtonChange {
        int code = 0;
        bool down = false;
    };
    // What one report asks of the device object.
    struct ReportResult {
        bool motion = false;
        std::vector<ButtonChange> buttons;
    };
    // One step's delivery: the six values of one device.
    using Step = std::vector<std::array<float, 6>>;

    SpaceMouseDevicePimpl();
    ~SpaceMouseDevicePimpl();
    SpaceMouseDevicePimpl(const SpaceMouseDevicePimpl&) = delete;
    SpaceMouseDevicePimpl& operator=(const SpaceMouseDevicePimpl&) = delete;

    // The code of a device button (1 to 32) on a device of the product; 0 for none.
    static int ButtonCode(std::uint16_t product, int button);

    // Decodes one report of the device of that key.
    ReportResult Parse(const std::string& device, std::uint16_t product, const std::uint8_t* data,
                       std::size_t size);
    // Turns the waiting motion into one step's values, at the tick count given; hasWindow false
    // stops every device.
    Step MotionStep(std::uint64_t now, bool hasWindow);

    SpaceMouseParameters parameters;
    // Tick count of the previous step in milliseconds; 0 for none.
    std::int64_t previousStep = 0;
    std::map<std::string, Motion> motion;
    std::map<std::string, std::uint32_t> buttons;

    // The open nodes and what watches them.
    struct Source {
        std::unique_ptr<HidRawNode> node;
        std::unique_ptr<QSocketNotifier> notifier;
    };
    std::vector<Source> sources;
};

} // namespace orv
