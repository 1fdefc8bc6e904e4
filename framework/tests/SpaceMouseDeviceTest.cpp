// The 3D mouse: finding devices among hidraw nodes, its lamp, and the motion and buttons decoded
// from recorded reports. The recorded reports go through named pipes that stand where the
// device nodes would, so they take the same open, read and decode path as a device's; the
// nodes' sysfs records are written by the tests. One case drives a virtual device through
// /dev/uhid where the machine has it.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/uhid.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QString>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "OrvViewSupport.h"
#include "svcore/runtime/Clock.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvView.h"
#include "svframework/SpaceMouseDevice/SpaceMouseDevice.h"
#include "svframework/SpaceMouseDevice/SpaceMouseParameters.h"
#include "svframework/Tools/EventHandlers.h"
#include "svframework/Tools/Tool.h"
#include "svframework/Tools/ToolManager.h"
#include "svframework/VeskView.h"
#include "svnavui/OrvCameraOperations.h"
#include "svnavui/OrvOrbitraManager.h"
#include "svtest/LogCapture.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"
#include "svtest/Threads.h"

namespace space_mouse_device_test {

using Bytes = std::vector<std::uint8_t>;
using Axes = std::array<float, 6>;

constexpr std::uint16_t kVendor = 0x046D; // 1133

// A multi-axis controller as the devices describe themselves: an application collection of
// usage page 1, usage 8, holding a physical collection.
const Bytes kMultiAxis = {0x05, 0x01, 0x09, 0x08, 0xA1, 0x01, 0xA1,
                          0x00, 0x09, 0x30, 0x81, 0x02, 0xC0, 0xC0};
// The same usage written as one 4-byte usage that carries its page.
const Bytes kMultiAxisLongUsage = {0x0B, 0x08, 0x00, 0x01, 0x00, 0xA1, 0x01, 0xC0};
const Bytes kMouse = {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0xC0};
// A mouse with a multi-axis application collection inside it: not top-level.
const Bytes kNestedMultiAxis = {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01,
                                0x09, 0x08, 0xA1, 0x01, 0xC0, 0xC0};
// Cut off inside the usage item.
const Bytes kTruncated = {0x05, 0x01, 0x0A, 0x08};

// A report: its id, then each value as signed 16 bits, low byte first.
Bytes Report(std::uint8_t id, std::initializer_list<int> values) {
    Bytes out{id};
    for (int value : values) {
        const auto bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
        out.push_back(static_cast<std::uint8_t>(bits & 0xFF));
        out.push_back(static_cast<std::uint8_t>(bits >> 8));
    }
    return out;
}

Bytes Buttons(std::uint32_t mask) {
    return {3, std::uint8_t(mask), std::uint8_t(mask >> 8), std::uint8_t(mask >> 16),
            std::uint8_t(mask >> 24)};
}

// Hidraw nodes made by the test: a sysfs record per node (its HID_ID line and report
// descriptor) and a named pipe as the node, which the test keeps open to write reports into and
// to read what the device wrote.
class FakeHidRaw {
public:
    FakeHidRaw() {
        m_dir.mkdir("class");
        m_dir.mkdir("dev");
        use();
    }
    // Devices are looked for here (again).
    void use() const {
        orv::SpaceMouseDevice::SetDeviceFolders(QString::fromStdString(m_dir.sub("class")),
                                                QString::fromStdString(m_dir.sub("dev")));
    }
    ~FakeHidRaw() {
        for (int fd : m_fds)
            ::close(fd);
        orv::SpaceMouseDevice::SetDeviceFolders(QString(), QString());
    }
    FakeHidRaw(const FakeHidRaw&) = delete;
    FakeHidRaw& operator=(const FakeHidRaw&) = delete;

    void record(const std::string& name, std::uint16_t vendor, std::uint16_t product,
                const Bytes& descriptor) {
        const std::string device = "class/" + name + "/device";
        m_dir.mkdir(device);
        char id[64];
        std::snprintf(id, sizeof(id), "HID_ID=0003:%08X:%08X\n", unsigned(vendor),
                      unsigned(product));
        m_dir.write(device + "/uevent",
                    std::string("DRIVER=hid-generic\n") + id + "HID_NAME=Test Device\n");
        m_dir.write(device + "/report_descriptor",
                    std::string(descriptor.begin(), descriptor.end()));
    }
    // A node with its record; the test's end of the pipe.
    int add(const std::string& name, std::uint16_t vendor, std::uint16_t product,
            const Bytes& descriptor = kMultiAxis) {
        record(name, vendor, product, descriptor);
        const std::string node = nodePath(name);
        EXPECT_EQ(::mkfifo(node.c_str(), 0600), 0) << std::strerror(errno);
        const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(fd, 0) << std::strerror(errno);
        m_fds.push_back(fd);
        return fd;
    }
    // Empties every pipe: the lamp report a new device wrote would run into the next report.
    void clear() const {
        for (int fd : m_fds)
            while (!take(fd).empty()) {
            }
    }
    std::string nodePath(const std::string& name) const { return m_dir.sub("dev/" + name); }
    const svtest::TempDir& dir() const { return m_dir; }

    // Writes one report and lets the application run until the device has read it.
    static void send(int fd, const Bytes& report) {
        ASSERT_EQ(::write(fd, report.data(), report.size()), ssize_t(report.size()));
        settle(fd);
    }
    static void settle(int fd) {
        ASSERT_TRUE(svtest::Eventually([fd] {
            QCoreApplication::processEvents();
            int waiting = 0;
            return ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting == 0;
        }));
    }
    // Whatever waits in the pipe (what the device wrote, before the application runs again).
    static Bytes take(int fd) {
        Bytes out(64);
        const ssize_t n = ::read(fd, out.data(), out.size());
        out.resize(n > 0 ? std::size_t(n) : 0);
        return out;
    }

private:
    svtest::TempDir m_dir{"spacemouse"};
    std::vector<int> m_fds;
};

class Recorder : public orv::I3DEventHandler {
public:
    std::vector<Axes> calls;
    bool OnMove3D(float values[6]) override {
        calls.push_back({values[0], values[1], values[2], values[3], values[4], values[5]});
        return true;
    }
};

void ExpectAxes(const Axes& got, const Axes& expected) {
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(got[i], expected[i]) << "axis " << i;
}

// The menu action of that text among the widget's menus.
QAction* MenuAction(QWidget& widget, const QString& text) {
    for (QMenu* menu : widget.findChildren<QMenu*>())
        for (QAction* action : menu->actions())
            if (action->text() == text)
                return action;
    ADD_FAILURE() << "no menu action " << text.toStdString();
    return nullptr;
}

// The application exists before the fixture's widgets.
class WithApp : public ::testing::Test {
protected:
    WithApp() { fwtest::App(); }
};

// An application whose active window is the device's parent, on a manual clock.
class SpaceMouse : public WithApp {
protected:
    SpaceMouse() : scopedClock(clock) {
        window.resize(64, 64);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    ~SpaceMouse() override { QApplication::setActiveWindow(nullptr); }

    orv::ManualClock clock;
    orv::ScopedClock scopedClock;
    QWidget window;
    Recorder recorder;
    FakeHidRaw fake;
};

// ---- finding devices ----

TEST_F(SpaceMouse, ADeviceIsVendor1133WithATopLevelMultiAxisCollection) {
    struct Case {
        const char* what;
        std::uint16_t vendor;
        Bytes descriptor;
        bool present;
    };
    const Case cases[] = {
        {"multi-axis controller", kVendor, kMultiAxis, true},
        {"usage with its page in 4 bytes", kVendor, kMultiAxisLongUsage, true},
        {"another vendor", 0x054C, kMultiAxis, false},
        {"a mouse of the vendor", kVendor, kMouse, false},
        {"multi-axis inside a mouse", kVendor, kNestedMultiAxis, false},
        {"truncated descriptor", kVendor, kTruncated, false},
        {"empty descriptor", kVendor, Bytes(), false},
    };
    for (const Case& c : cases) {
        FakeHidRaw nodes;
        nodes.add("hidraw0", c.vendor, 0xC627, c.descriptor);
        EXPECT_EQ(orv::SpaceMouseDevice::IsDevicePresent(), c.present) << c.what;
    }
    // One matching node among others is enough; none at all is no device.
    fake.use();
    EXPECT_FALSE(orv::SpaceMouseDevice::IsDevicePresent());
    fake.add("hidraw0", kVendor, 0xC627, kMouse);
    fake.add("hidraw1", 0x1234, 0x0001, kMultiAxis);
    EXPECT_FALSE(orv::SpaceMouseDevice::IsDevicePresent());
    fake.add("hidraw2", kVendor, 0xC627);
    EXPECT_TRUE(orv::SpaceMouseDevice::IsDevicePresent());
    // A class folder that does not exist holds no device.
    orv::SpaceMouseDevice::SetDeviceFolders(QString::fromStdString(fake.dir().sub("none")),
                                            QString::fromStdString(fake.dir().sub("dev")));
    EXPECT_FALSE(orv::SpaceMouseDevice::IsDevicePresent());
}

TEST_F(SpaceMouse, AnUnreadableNodeIsNoDeviceAndItsPathIsLogged) {
    // The node is a folder (root may open any file, but never a folder for writing).
    fake.record("hidraw0", kVendor, 0xC627, kMultiAxis);
    fake.dir().mkdir("dev/hidraw0");
    // A keyboard of another maker that cannot be opened is passed over quietly.
    fake.record("hidraw1", 0x1234, 0x0001, kMouse);
    fake.dir().mkdir("dev/hidraw1");
    svtest::LogCapture log;
    EXPECT_FALSE(orv::SpaceMouseDevice::IsDevicePresent());
    EXPECT_FALSE(orv::SpaceMouseDevice::SetDeviceLed(true));
    const std::vector<std::string> warnings = log.warnings();
    ASSERT_FALSE(warnings.empty());
    for (const std::string& warning : warnings) {
        EXPECT_NE(warning.find(fake.nodePath("hidraw0")), std::string::npos) << warning;
        EXPECT_EQ(warning.find(fake.nodePath("hidraw1")), std::string::npos) << warning;
    }
}

// ---- lamp ----

TEST_F(SpaceMouse, TheLampIsOnWhileTheObjectLivesOnEveryDevice) {
    EXPECT_FALSE(orv::SpaceMouseDevice::SetDeviceLed(true)) << "no device, nothing written";
    const int first = fake.add("hidraw0", kVendor, 0xC627);
    const int second = fake.add("hidraw1", kVendor, 0xC625);
    auto device = std::make_unique<orv::SpaceMouseDevice>(&window, &recorder);
    EXPECT_EQ(FakeHidRaw::take(first), (Bytes{4, 1}));
    EXPECT_EQ(FakeHidRaw::take(second), (Bytes{4, 1}));
    device.reset();
    EXPECT_EQ(FakeHidRaw::take(first), (Bytes{4, 0}));
    EXPECT_EQ(FakeHidRaw::take(second), (Bytes{4, 0}));
    EXPECT_TRUE(orv::SpaceMouseDevice::SetDeviceLed(true));
    EXPECT_EQ(FakeHidRaw::take(first), (Bytes{4, 1}));
}

// ---- motion ----

TEST_F(SpaceMouse, ALongReportOneIsOneStepWithBothParts) {
    const int node = fake.add("hidraw0", kVendor, 0xC627);
    orv::SpaceMouseDevice device(&window, &recorder);
    fake.clear();
    // Camera mode, speed 1 x 0.000008, no step before: 10 ms. Each value is
    // -raw x 0.00008.
    FakeHidRaw::send(node, Report(1, {100, -200, 300, 10, 20, -30}));
    ASSERT_EQ(recorder.calls.size(), 1u);
    ExpectAxes(recorder.calls[0], {-0.008f, 0.016f, -0.024f, -0.0008f, -0.0016f, 0.0024f});
    // Longer reports carry the same six axes.
    Bytes longer = Report(1, {1000, 0, 0, 0, 0, 0});
    longer.push_back(0x55);
    clock.Advance(20);
    FakeHidRaw::send(node, longer);
    ASSERT_EQ(recorder.calls.size(), 2u);
    // 1000 x 0.000008 x 20 ms.
    ExpectAxes(recorder.calls[1], {-0.16f, 0, 0, 0, 0, 0});
}

TEST_F(SpaceMouse, AShortReportOneWaitsForReportTwoAndBothAreOneStep) {
    const int node = fake.add("hidraw0", kVendor, 0xC627);
    orv::SpaceMouseDevice device(&window, &recorder);
    fake.clear();
    FakeHidRaw::send(node, Report(1, {100, 200, 300}));
    EXPECT_TRUE(recorder.calls.empty());
    FakeHidRaw::send(node, Report(2, {-50, 0, 25}));
    ASSERT_EQ(recorder.calls.size(), 1u);
    ExpectAxes(recorder.calls[0], {-0.008f, -0.016f, -0.024f, 0.004f, 0, -0.002f});
}

TEST_F(SpaceMouse, MotionIsScaledBySpeedModeAndTheTimeSinceTheLastStep) {
    struct Case {
        const char* speed;
        const char* mode;
        std::uint64_t elapsed; // ms between the two reports
        int rawX;
        float expected;
    };
    // expected = raw x factor x 0.000008 x dt, negated in camera mode, where dt is the elapsed
    // time, 1 ms for none and 10 ms past 500.
    const Case cases[] = {
        {"Mid Speed", "Camera Mode", 10, 100, -0.008f},
        {"Mid Speed", "Object Mode", 10, 100, 0.008f},
        {"High Speed", "Camera Mode", 10, 100, -0.032f},      // x 4
        {"Faster Speed", "Camera Mode", 250, -300, 1.2f},     // x 2
        {"Slower Speed", "Camera Mode", 20, 1000, -0.08f},    // x 0.5
        {"Low Speed", "Camera Mode", 10, 100, -0.002f},       // x 0.25
        {"Mid Speed", "Camera Mode", 0, 100, -0.0008f},       // 1 ms
        {"Mid Speed", "Camera Mode", 500, 100, -0.4f},        // 500 ms
        {"Mid Speed", "Camera Mode", 501, 100, -0.008f},      // 10 ms
        {"Mid Speed", "Camera Mode", 60000, -32768, 2.62144f} // 10 ms
    };
    for (const Case& c : cases) {
        FakeHidRaw nodes;
        const int node = nodes.add("hidraw0", kVendor, 0xC627);
        Recorder calls;
        orv::SpaceMouseDevice device(&window, &calls);
        nodes.clear();
        QAction* speed = MenuAction(window, QString::fromUtf8(c.speed));
        QAction* mode = MenuAction(window, QString::fromUtf8(c.mode));
        ASSERT_TRUE(speed && mode);
        speed->trigger();
        mode->trigger();
        FakeHidRaw::send(node, Report(1, {7, 0, 0, 0, 0, 0}));
        clock.Advance(c.elapsed);
        FakeHidRaw::send(node, Report(1, {c.rawX, 0, 0, 0, 0, 0}));
        ASSERT_EQ(calls.calls.size(), 2u) << c.speed << " " << c.elapsed;
        EXPECT_FLOAT_EQ(calls.calls[1][0], c.expected)
            << c.speed << " " << c.mode << " " << c.elapsed;
    }
}

TEST_F(SpaceMouse, AxesSwitchedOffInTheMenuAreDeliveredAsZero) {
    const int node = fake.add("hidraw0", kVendor, 0xC627);
    orv::SpaceMouseDevice device(&window, &recorder);
    fake.clear();
    QAction* rotate = MenuAction(window, "Rotate");
    QAction* panZoom = MenuAction(window, "PanZoom");
    ASSERT_TRUE(rotate && panZoom);
    EXPECT_TRUE(rotate->isChecked());
    EXPECT_TRUE(panZoom->isChecked());
    rotate->trigger();
    FakeHidRaw::send(node, Report(1, {100, 0, 0, 100, 100, 100}));
    ASSERT_EQ(recorder.calls.size(), 1u);
    ExpectAxes(recorder.calls[0], {-0.008f, 0, 0, 0, 0, 0});
    rotate->trigger();
    panZoom->trigger();
    clock.Advance(10);
    FakeHidRaw::send(node, Report(1, {100, 100, 100, 0, 0, 100}));
    ASSERT_EQ(recorder.calls.size(), 2u);
    ExpectAxes(recorder.calls[1], {0, 0, 0, 0, 0, -0.008f});
}

TEST_F(SpaceMouse, WithoutAnActiveWindowTheNextStepDeliversZeros) {
    const int node = fake.add("hidraw0", kVendor, 0xC627);
    orv::SpaceMouseDevice device(&window, &recorder);
    fake.clear();
    FakeHidRaw::send(node, Report(1, {100, 0, 0, 0, 0, 0}));
    ASSERT_EQ(recorder.calls.size(), 1u);
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    clock.Advance(10);
    FakeHidRaw::send(node, Report(1, {500, 500, 500, 500, 500, 500}));
    ASSERT_EQ(recorder.calls.size(), 2u);
    ExpectAxes(recorder.calls[1], {0, 0, 0, 0, 0, 0});
    // The device stopped, so the next step counts from no step: 10 ms, not the 300 passed.
    QApplication::setActiveWindow(&window);
    clock.Advance(300);
    FakeHidRaw::send(node, Report(1, {100, 0, 0, 0, 0, 0}));
    ASSERT_EQ(recorder.calls.size(), 3u);
    ExpectAxes(recorder.calls[2], {-0.008f, 0, 0, 0, 0, 0});
}

TEST_F(SpaceMouse, TwoDevicesEachHaveTheirMotionAndButtons) {
    const int a = fake.add("hidraw0", kVendor, 0x1234);
    const int b = fake.add("hidraw1", kVendor, 0x1234);
    orv::SpaceMouseDevice device(&window, &recorder);
    QSignalSpy downs(&device, &orv::SpaceMouseDevice::spaceMouseKeyDown);
    QSignalSpy ups(&device, &orv::SpaceMouseDevice::spaceMouseKeyUp);
    fake.clear();
    // Both reports wait when the application looks: one step, a call each.
    const Bytes fromA = Report(1, {100, 0, 0, 0, 0, 0});
    const Bytes fromB = Report(1, {0, 200, 0, 0, 0, 0});
    ASSERT_EQ(::write(a, fromA.data(), fromA.size()), ssize_t(fromA.size()));
    ASSERT_EQ(::write(b, fromB.data(), fromB.size()), ssize_t(fromB.size()));
    FakeHidRaw::settle(a);
    FakeHidRaw::settle(b);
    ASSERT_EQ(recorder.calls.size(), 2u);
    ExpectAxes(recorder.calls[0], {-0.008f, 0, 0, 0, 0, 0});
    ExpectAxes(recorder.calls[1], {0, -0.016f, 0, 0, 0, 0});
    // B goes on alone: A is skipped until its fifth step without a report, which stops it once.
    for (int step = 2; step <= 5; ++step) {
        clock.Advance(10);
        FakeHidRaw::send(b, fromB);
    }
    ASSERT_EQ(recorder.calls.size(), 7u);
    for (std::size_t call = 2; call < 5; ++call)
        ExpectAxes(recorder.calls[call], {0, -0.016f, 0, 0, 0, 0});
    ExpectAxes(recorder.calls[5], {0, 0, 0, 0, 0, 0});
    ExpectAxes(recorder.calls[6], {0, -0.016f, 0, 0, 0, 0});
    clock.Advance(10);
    FakeHidRaw::send(b, fromB);
    EXPECT_EQ(recorder.calls.size(), 8u) << "A is gone";

    // Buttons 3 and 4 of a product without a layout are codes 3 and 4, held per device.
    FakeHidRaw::send(a, Buttons(1u << 2));
    FakeHidRaw::send(b, Buttons(1u << 3));
    FakeHidRaw::send(a, Buttons(0));
    ASSERT_EQ(downs.size(), 2);
    EXPECT_EQ(downs[0][0].toInt(), 3);
    EXPECT_EQ(downs[1][0].toInt(), 4);
    ASSERT_EQ(ups.size(), 1);
    EXPECT_EQ(ups[0][0].toInt(), 3);
    FakeHidRaw::send(b, Buttons(0));
    ASSERT_EQ(ups.size(), 2);
    EXPECT_EQ(ups[1][0].toInt(), 4);
}

TEST_F(SpaceMouse, ReportsOfOtherIdsAndCutShortAreDropped) {
    const int node = fake.add("hidraw0", kVendor, 0x1234);
    orv::SpaceMouseDevice device(&window, &recorder);
    fake.clear();
    QSignalSpy downs(&device, &orv::SpaceMouseDevice::spaceMouseKeyDown);
    for (const Bytes& report :
         {Report(4, {1, 1, 1}), Report(9, {100, 100, 100, 100, 100, 100}), Bytes{1, 100, 0, 100},
          Bytes{2, 100}, Bytes{3, 0xFF, 0xFF}, Bytes{}}) {
        if (report.empty())
            continue;
        FakeHidRaw::send(node, report);
    }
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(downs.size(), 0);
}

// Notes the fit button and still flies home.
class FitDevice : public orv::SpaceMouseDevice {
public:
    using SpaceMouseDevice::SpaceMouseDevice;
    int fits = 0;
    void handleFit() override {
        ++fits;
        SpaceMouseDevice::handleFit();
    }
};

TEST_F(SpaceMouse, ButtonsMapToCodesByProduct) {
    struct Case {
        std::uint16_t product;
        int button;
        int code; // 0: nothing
    };
    const Case cases[] = {
        {0xC627, 1, 13},  {0xC627, 3, 3},   {0xC627, 7, 23}, {0xC627, 13, 30}, {0xC627, 15, 27},
        {0xC627, 16, 0},  {0xC627, 32, 0},  {0xC625, 1, 13}, {0xC625, 7, 3},   {0xC625, 17, 30},
        {0xC625, 19, 29}, {0xC625, 20, 27}, {0xC625, 21, 0}, {0x1234, 5, 5},   {0x1234, 32, 32},
    };
    for (const Case& c : cases) {
        FakeHidRaw nodes;
        const int node = nodes.add("hidraw0", kVendor, c.product);
        orv::SpaceMouseDevice device(&window, &recorder);
        nodes.clear();
        QSignalSpy downs(&device, &orv::SpaceMouseDevice::spaceMouseKeyDown);
        QSignalSpy ups(&device, &orv::SpaceMouseDevice::spaceMouseKeyUp);
        FakeHidRaw::send(node, Buttons(1u << (c.button - 1)));
        FakeHidRaw::send(node, Buttons(0));
        if (c.code == 0) {
            EXPECT_EQ(downs.size(), 0) << c.product << " button " << c.button;
            EXPECT_EQ(ups.size(), 0) << c.product << " button " << c.button;
            continue;
        }
        ASSERT_EQ(downs.size(), 1) << c.product << " button " << c.button;
        EXPECT_EQ(downs[0][0].toInt(), c.code) << c.product << " button " << c.button;
        ASSERT_EQ(ups.size(), 1);
        EXPECT_EQ(ups[0][0].toInt(), c.code);
    }
}

TEST_F(SpaceMouse, TheMenuAndFitButtonsOfBothLayouts) {
    struct Case {
        std::uint16_t product;
        int menuButton;
        int fitButton;
    };
    for (const Case& c : {Case{0xC627, 12, 11}, Case{0xC625, 16, 15}, Case{0x1234, 1, 2}}) {
        FakeHidRaw nodes;
        const int node = nodes.add("hidraw0", kVendor, c.product);
        svtest::ScopedPrompt prompt;
        FitDevice device(&window, &recorder);
        nodes.clear();
        QSignalSpy downs(&device, &orv::SpaceMouseDevice::spaceMouseKeyDown);
        // The menu opens through the prompt service; the user picks the high speed there.
        prompt->answerDialog(0, [this](void* widget, const std::string&) {
            auto* menu = qobject_cast<QMenu*>(static_cast<QWidget*>(widget));
            ASSERT_NE(menu, nullptr);
            EXPECT_EQ(menu->parentWidget(), &window);
            QAction* high = MenuAction(window, "High Speed");
            ASSERT_NE(high, nullptr);
            high->trigger();
        });
        FakeHidRaw::send(node, Buttons(1u << (c.menuButton - 1)));
        ASSERT_EQ(prompt->requests().size(), 1u);
        EXPECT_EQ(prompt->requests()[0].className, "orv::SpaceMouseDevice");
        EXPECT_EQ(device.fits, 0);
        FakeHidRaw::send(node, Buttons(0));
        FakeHidRaw::send(node, Buttons(1u << (c.fitButton - 1)));
        EXPECT_EQ(device.fits, 1);
        EXPECT_EQ(prompt->requests().size(), 1u);
        ASSERT_EQ(downs.size(), 2);
        EXPECT_EQ(downs[0][0].toInt(), 1);
        EXPECT_EQ(downs[1][0].toInt(), 2);
        // The speed picked in the menu moves four times as fast: 100 x 4 x 0.000008 x 10 ms.
        recorder.calls.clear();
        FakeHidRaw::send(node, Report(1, {100, 0, 0, 0, 0, 0}));
        ASSERT_EQ(recorder.calls.size(), 1u);
        EXPECT_FLOAT_EQ(recorder.calls[0][0], -0.032f);
    }
}

// The fit button flies a real view home through its orientation cube.
class HomeView : public orv::VeskView {
protected:
    Orbitra::Renderer* CreateNavigationRenderer() override { return new fwtest::NavRenderer; }
};

TEST_F(SpaceMouse, TheFitButtonFliesTheViewHome) {
    const int node = fake.add("hidraw0", kVendor, 0xC627);
    HomeView view;
    view.resize(200, 150);
    ASSERT_TRUE(view.Initialize(SV_BIN_DIR L"", 1.0, false));
    ASSERT_NE(view.orbitraManager(), nullptr);
    orv::OrvCameraOperations* operations = view.orbitraManager()->cameraOperations();
    ASSERT_FALSE(operations->IsShotActive());
    auto* device = new orv::SpaceMouseDevice(&view, &view);
    fake.clear();
    FakeHidRaw::send(node, Buttons(1u << 10));
    EXPECT_TRUE(operations->IsShotActive());
    operations->EndShot();
    delete device;
    view.EmptyToolManager();
}

// ---- the document view ----

// Notes the 3D mouse's motion that reaches the view's current tool.
class MoveTool : public orv::Tool {
public:
    std::vector<Axes> moves;
    bool OnMove3D(float values[6]) override {
        moves.push_back({values[0], values[1], values[2], values[3], values[4], values[5]});
        return true;
    }
};

TEST(SpaceMouseView, TheDocumentViewMakesADeviceOnlyWhenOneIsAttached) {
    fwtest::RunIsolated([] {
        orv_view_support::ViewFixture setup;
        auto document = orv_view_support::OpenDocument(setup.path);
        FakeHidRaw fake;
        MoveTool tool;
        orv_view_support::TestView view;
        view.startTool = &tool;
        view.winId();
        ASSERT_TRUE(document->AddView(&view));
        EXPECT_TRUE(view.findChildren<orv::SpaceMouseDevice*>().empty());
        document->RemoveView(&view);

        const int node = fake.add("hidraw0", kVendor, 0xC627);
        ASSERT_TRUE(document->AddView(&view));
        const QList<orv::SpaceMouseDevice*> devices = view.findChildren<orv::SpaceMouseDevice*>();
        ASSERT_EQ(devices.size(), 1);
        const QPointer<orv::SpaceMouseDevice> device = devices[0];
        fake.clear();
        view.show();
        QApplication::setActiveWindow(&view);
        FakeHidRaw::send(node, Report(1, {0, 0, 100, 0, 0, 0}));
        ASSERT_FALSE(tool.moves.empty());
        EXPECT_FLOAT_EQ(tool.moves.back()[2], -0.008f);

        document->RemoveView(&view);
        EXPECT_TRUE(device.isNull()) << "the view's shut-down deletes it";
        EXPECT_EQ(FakeHidRaw::take(node), (Bytes{4, 0}));
    });
}

// ---- a virtual device ----

// A multi-axis controller with the reports the device sends and its lamp: report 1 with six
// 16-bit axes, report 3 with 32 buttons, output report 4 with one lamp bit.
const Bytes kVirtualDescriptor = {
    0x05, 0x01, 0x09, 0x08, 0xA1, 0x01,             // generic desktop, multi-axis, application
    0xA1, 0x00, 0x85, 0x01,                         // physical, report 1
    0x16, 0x00, 0x80, 0x26, 0xFF, 0x7F,             // -32768 .. 32767
    0x75, 0x10, 0x95, 0x06,                         // 6 x 16 bits
    0x09, 0x30, 0x09, 0x31, 0x09, 0x32, 0x09, 0x33, // x y z rx
    0x09, 0x34, 0x09, 0x35, 0x81, 0x02, 0xC0,       // ry rz, input
    0x85, 0x03, 0x05, 0x09, 0x19, 0x01, 0x29, 0x20, // report 3, buttons 1 .. 32
    0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x20, 0x81, 0x02, 0x85, 0x04,
    0x05, 0x08, 0x09, 0x4B,                                                 // report 4, a lamp
    0x75, 0x01, 0x95, 0x01, 0x91, 0x02, 0x75, 0x07, 0x95, 0x01, 0x91, 0x03, // output, padding
    0xC0};

// The sysfs name of the hidraw node whose device bears that HID name; empty while none does.
std::string HidRawNamed(const std::string& hidName) {
    std::error_code error;
    for (std::filesystem::directory_iterator it("/sys/class/hidraw", error), end;
         !error && it != end; it.increment(error)) {
        std::ifstream uevent(it->path().string() + "/device/uevent");
        std::string line;
        while (std::getline(uevent, line))
            if (line == "HID_NAME=" + hidName)
                return it->path().filename().string();
    }
    return std::string();
}

class Uhid {
public:
    Uhid() : m_fd(::open("/dev/uhid", O_RDWR | O_CLOEXEC | O_NONBLOCK)), m_error(errno) {}
    ~Uhid() {
        if (m_fd < 0)
            return;
        uhid_event destroy{};
        destroy.type = UHID_DESTROY;
        (void)!::write(m_fd, &destroy, sizeof(destroy));
        ::close(m_fd);
    }
    bool open() const { return m_fd >= 0; }
    std::string error() const { return std::strerror(m_error); }
    bool create(const std::string& name) {
        uhid_event event{};
        event.type = UHID_CREATE2;
        std::snprintf(reinterpret_cast<char*>(event.u.create2.name), sizeof(event.u.create2.name),
                      "%s", name.c_str());
        event.u.create2.rd_size = static_cast<__u16>(kVirtualDescriptor.size());
        event.u.create2.bus = 0x03; // USB
        event.u.create2.vendor = kVendor;
        event.u.create2.product = 0xC627;
        std::memcpy(event.u.create2.rd_data, kVirtualDescriptor.data(), kVirtualDescriptor.size());
        if (::write(m_fd, &event, sizeof(event)) == ssize_t(sizeof(event)))
            return true;
        m_error = errno;
        return false;
    }
    bool input(const Bytes& report) {
        uhid_event event{};
        event.type = UHID_INPUT2;
        event.u.input2.size = static_cast<__u16>(report.size());
        std::memcpy(event.u.input2.data, report.data(), report.size());
        return ::write(m_fd, &event, sizeof(event)) == ssize_t(sizeof(event));
    }
    // The output reports the kernel handed the device so far.
    std::vector<Bytes> outputs() {
        uhid_event event{};
        while (::read(m_fd, &event, sizeof(event)) > 0)
            if (event.type == UHID_OUTPUT) {
                // The event is packed: its bytes are copied, never bound by reference.
                const auto* data = reinterpret_cast<const std::uint8_t*>(&event) +
                                   offsetof(uhid_event, u.output.data);
                const std::size_t size = std::min<std::size_t>(event.u.output.size, UHID_DATA_MAX);
                m_outputs.emplace_back(data, data + size);
            }
        return m_outputs;
    }

private:
    int m_fd;
    int m_error;
    std::vector<Bytes> m_outputs;
};

TEST_F(SpaceMouse, AVirtualDeviceIsFoundMatchedLitAndRead) {
    // The real folders, not the test's.
    orv::SpaceMouseDevice::SetDeviceFolders(QString(), QString());
    Uhid uhid;
    if (!uhid.open())
        GTEST_SKIP() << "no virtual device: /dev/uhid cannot be opened (" << uhid.error() << ")";
    const std::string name = "Stratavo test multi-axis " + std::to_string(::getpid());
    if (!uhid.create(name))
        GTEST_SKIP() << "no virtual device: /dev/uhid refused it (" << uhid.error() << ")";
    std::string node;
    if (!svtest::Eventually([&] { return !(node = HidRawNamed(name)).empty(); }))
        GTEST_SKIP() << "no virtual device: no hidraw node appeared for it";
    ASSERT_TRUE(svtest::Eventually([&] { return ::access(("/dev/" + node).c_str(), R_OK) == 0; }))
        << "/dev/" << node;

    EXPECT_TRUE(orv::SpaceMouseDevice::IsDevicePresent());
    {
        orv::SpaceMouseDevice device(&window, &recorder);
        EXPECT_TRUE(svtest::Eventually([&] {
            for (const Bytes& output : uhid.outputs())
                if (output.size() >= 2 && output[0] == 4 && output[1] == 1)
                    return true;
            return false;
        })) << "the lamp report reaches the device";
        ASSERT_TRUE(uhid.input(Report(1, {100, 0, 0, 0, 0, 0})));
        EXPECT_TRUE(svtest::Eventually([&] {
            QCoreApplication::processEvents();
            return !recorder.calls.empty();
        }));
        if (!recorder.calls.empty()) {
            EXPECT_FLOAT_EQ(recorder.calls.back()[0], -0.008f);
        }
    }
    EXPECT_TRUE(svtest::Eventually([&] {
        const std::vector<Bytes> outputs = uhid.outputs();
        return !outputs.empty() && outputs.back().size() >= 2 && outputs.back()[0] == 4 &&
               outputs.back()[1] == 0;
    })) << "the lamp goes off with the object";
}

} // namespace space_mouse_device_test
