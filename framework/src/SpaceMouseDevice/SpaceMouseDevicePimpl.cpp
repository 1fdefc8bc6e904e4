/*
 * Decodes the raw reports of the 3D mouse and turns them into scaled motion. Parse files the axes
 * and held buttons under the device's key and returns button changes at once, while motion stays
 * in the map until MotionStep collects it. MotionStep scales by the time since the previous step,
 * so the speed does not hang on how often reports arrive. The countdown and newData fields link
 * the two: Parse sets them, MotionStep uses them up.
 */
#include "SpaceMouseDevicePimpl.h"

#include <cstdlib>
#include <iterator>

#include <QSocketNotifier>

namespace orv {

namespace {

// Steps a device may go without a report before its motion is stopped.
constexpr int kSpaceMouseCountdown = 5;
// Output per raw unit and millisecond at middle speed: an axis of 350 over a step of 8 ms gives
// 350 * 1.0 * 0.000008 * 8 = 0.0224.
constexpr double kSpaceMouseStepScale = 0.000008;
constexpr double kSpaceMouseSpeedFactors[] = {0.25, 0.5, 1.0, 2.0, 4.0};
// Without a previous step, or after a long pause, a step counts this many milliseconds.
constexpr std::int64_t kSpaceMouseDefaultStep = 10;
constexpr std::int64_t kSpaceMouseLongestStep = 500;

// Codes of the buttons 1, 2, ... of the two products with a fixed layout; further buttons map
// to 0.
constexpr int kButtonsC625[] = {13, 14, 15, 16, 17, 18, 3,  4,  5,  6,
                                23, 24, 25, 26, 2,  1,  30, 31, 29, 27};
// Read by button number minus one: here button 12 gives code 1 and button 11 gives code 2.
constexpr int kButtonsC627[] = {13, 14, 3, 4, 5, 6, 23, 24, 25, 26, 2, 1, 30, 31, 27};

// Low byte first, in two's complement: 0x5E 0x01 gives 350, 0xFF 0xFF gives -1. The caller checks
// that offset + 1 lies within the report.
float Int16At(const std::uint8_t* data, std::size_t offset) {
    return static_cast<float>(static_cast<std::int16_t>(std::uint16_t(data[offset]) |
                                                        std::uint16_t(data[offset + 1]) << 8));
}

} // namespace

SpaceMouseDevicePimpl::SpaceMouseDevicePimpl() = default;
SpaceMouseDevicePimpl::~SpaceMouseDevicePimpl() = default;

int SpaceMouseDevicePimpl::ButtonCode(std::uint16_t product, int button) {
    if (button < 1 || button > 32)
        return 0;
    const std::size_t index = static_cast<std::size_t>(button - 1);
    switch (product) {
    case 0xC625:
        return index < std::size(kButtonsC625) ? kButtonsC625[index] : 0;
    case 0xC627:
        return index < std::size(kButtonsC627) ? kButtonsC627[index] : 0;
    default:
        return button;
    }
}

SpaceMouseDevicePimpl::ReportResult SpaceMouseDevicePimpl::Parse(const std::string& device,
                                                                 std::uint16_t product,
                                                                 const std::uint8_t* data,
                                                                 std::size_t size) {
    ReportResult result;
    // A report too short for what its id carries is dropped rather than read past its end.
    if (size < 1)
        return result;
    switch (data[0]) {
    case 1: {
        // One id byte and three 16-bit axes make 7 bytes; all six axes need 13. After a shorter
        // report the translation waits, without newData, until report 2 brings the rotation.
        if (size < 7)
            return result;
        Motion& m = motion[device];
        m.countdown = kSpaceMouseCountdown;
        for (std::size_t axis = 0; axis < 3; ++axis)
            m.axes[axis] = Int16At(data, 1 + 2 * axis);
        // Newer devices send all six axes in one report; older ones the rotation apart.
        if (size > 12) {
            for (std::size_t axis = 0; axis < 3; ++axis)
                m.axes[3 + axis] = Int16At(data, 7 + 2 * axis);
            m.newData = true;
            result.motion = true;
        }
        return result;
    }
    case 2: {
        if (size < 7)
            return result;
        Motion& m = motion[device];
        m.countdown = kSpaceMouseCountdown;
        for (std::size_t axis = 0; axis < 3; ++axis)
            m.axes[3 + axis] = Int16At(data, 1 + 2 * axis);
        m.newData = true;
        result.motion = true;
        return result;
    }
    case 3: {
        if (size < 5)
            return result;
        // One bit per button, button 1 in the lowest bit of the first byte.
        const std::uint32_t mask = std::uint32_t(data[1]) | std::uint32_t(data[2]) << 8 |
                                   std::uint32_t(data[3]) << 16 | std::uint32_t(data[4]) << 24;
        const auto held = buttons.find(device);
        const std::uint32_t before = held == buttons.end() ? 0u : held->second;
        // A device with no button held has no entry, which reads back as mask 0.
        if (mask == 0) {
            if (held != buttons.end())
                buttons.erase(held);
        } else {
            buttons[device] = mask;
        }
        // The report carries the whole state, so changes come from comparing: before 0101 and now
        // 0110 differ in 0011, so button 1 went up and button 2 went down.
        const std::uint32_t changed = before ^ mask;
        for (int bit = 0; bit < 32; ++bit) {
            if (!(changed & (1u << bit)))
                continue;
            if (const int code = ButtonCode(product, bit + 1))
                result.buttons.push_back({code, (mask & (1u << bit)) != 0});
        }
        return result;
    }
    default:
        return result;
    }
}

SpaceMouseDevicePimpl::Step SpaceMouseDevicePimpl::MotionStep(std::uint64_t now, bool hasWindow) {
    Step step;
    if (!hasWindow) {
        // Marking the zeros as new sends each device through the loop below once: it delivers a
        // stop and is then erased.
        for (auto& entry : motion) {
            entry.second.axes.fill(0.0f);
            entry.second.newData = true;
        }
    }
    const std::int64_t current = static_cast<std::int64_t>(now);
    std::int64_t dt = std::llabs(current - previousStep);
    // Two steps within one tick still count 1 ms; otherwise the motion would be multiplied by
    // zero.
    if (dt == 0)
        dt = 1;
    if (dt > kSpaceMouseLongestStep || previousStep == 0)
        dt = kSpaceMouseDefaultStep;
    const int speed = parameters.SpeedLevel();
    // An unknown level yields no step and leaves newData and previousStep as they were.
    if (speed < 0 || speed >= static_cast<int>(std::size(kSpaceMouseSpeedFactors)))
        return step;
    const double factor = kSpaceMouseSpeedFactors[speed] * kSpaceMouseStepScale;
    const bool panZoom = parameters.IsPanZoom();
    const bool rotate = parameters.IsRotate();
    const bool camera = parameters.NavigationMode() == SpaceMouseParameters::kCameraMode;
    for (auto it = motion.begin(); it != motion.end();) {
        Motion& m = it->second;
        // Parse puts this back to 5 with each motion report. The step after the last report leaves
        // 4; the next three are skipped, and the one that reaches 0 delivers zeros.
        --m.countdown;
        if (m.countdown <= 0) {
            // Reports stopped coming: the device stops once more.
            m.axes.fill(0.0f);
        } else if (!m.newData) {
            ++it;
            continue;
        }
        // Cleared so that the same axes are not delivered again by a later step.
        m.newData = false;
        std::array<float, 6> values = m.axes;
        for (std::size_t axis = 0; axis < 6; ++axis) {
            const bool used = axis < 3 ? panZoom : rotate;
            const double value = used ? double(values[axis]) * factor * double(dt) : 0.0;
            values[axis] = static_cast<float>(camera ? -value : value);
        }
        // Judged on the raw axes, not the scaled values, so a device that moves only in a
        // switched-off group keeps its entry.
        bool still = true;
        for (float axis : m.axes)
            still = still && axis == 0.0f;
        it = still ? motion.erase(it) : std::next(it);
        step.push_back(values);
    }
    // When nothing moves any more the clock is forgotten, and the next motion starts with the
    // default step.
    previousStep = motion.empty() ? 0 : current;
    return step;
}

} // namespace orv
