/*
 * Connects a 3D mouse to the view: the constructor builds the settings menu, lights the lamp,
 * opens the nodes and sets a notifier on each. A notifier's wake-up runs readInput, which hands
 * every report to the pimpl's Parse, acts on button changes at once and then asks MotionStep for
 * the motion, passed on through handleMotion. The menu slots write into the pimpl's parameters,
 * which the next MotionStep reads. All devices share the LiveSpaceMouse pointer, and only the one
 * it names acts on reports. Handlers may end in the destruction of the device, so readInput checks
 * for that after each of them.
 */
#include "svframework/SpaceMouseDevice/SpaceMouseDevice.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QMenu>
#include <QPoint>
#include <QSocketNotifier>
#include <QVariant>
#include <QWidget>

#include "HidRawNode.h"
#include "SpaceMouseDevicePimpl.h"
#include "svcore/runtime/Clock.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svframework/Tools/EventHandlers.h"
#include "svframework/VeskView.h"

namespace orv {

namespace {

// The device that takes the input: the one made last. Others read their nodes dry and drop what
// they read, so that one report never moves two views.
SpaceMouseDevice*& LiveSpaceMouse() {
    // A function-local static handed out by reference, so the constructor, the destructor and
    // readInput work on one shared pointer.
    static SpaceMouseDevice* device = nullptr;
    return device;
}

// Report id of the lamp; the byte after it is 1 for on and 0 for off, so {4, 1} lights it.
constexpr std::uint8_t kLampReport = 4;
// These are codes as ButtonCode returns them, not button numbers: on product 0xC625 button 16
// gives code 1, on a product without a table button 1 does.
constexpr int kMenuCode = 1;
constexpr int kFitCode = 2;
// Reports taken from one node per wake-up; the rest wakes the next one, so that a flooding node
// cannot hold the GUI thread.
constexpr int kReportsPerWake = 256;

// The index is the speed level stored in the parameters, so order and length must match
// kSpaceMouseSpeedFactors.
const char* const kSpeedNames[] = {
    QT_TRANSLATE_NOOP("orv::SpaceMouseDevice", "Low Speed"),
    QT_TRANSLATE_NOOP("orv::SpaceMouseDevice", "Slower Speed"),
    QT_TRANSLATE_NOOP("orv::SpaceMouseDevice", "Mid Speed"),
    QT_TRANSLATE_NOOP("orv::SpaceMouseDevice", "Faster Speed"),
    QT_TRANSLATE_NOOP("orv::SpaceMouseDevice", "High Speed"),
};

// The notifier's signal, whose last parameter type is private to the notifier.
template <class... Private>
auto NotifierActivated(void (QSocketNotifier::*signal)(QSocketDescriptor, QSocketNotifier::Type,
                                                       Private...)) {
    return signal;
}

} // namespace

SpaceMouseDevice::SpaceMouseDevice(QWidget* parent, I3DEventHandler* handler)
    : QObject(parent), m_pimpl(std::make_shared<SpaceMouseDevicePimpl>()), m_handler(handler) {
    // The ticks below are set from the stored parameters. QAction emits triggered on activation
    // but not on setChecked, so setting them up calls no slot.
    const SpaceMouseParameters& parameters = m_pimpl->parameters;
    m_menu = new QMenu(parent);

    QAction* rotate = m_menu->addAction(tr("Rotate"));
    rotate->setCheckable(true);
    rotate->setChecked(parameters.IsRotate());
    connect(rotate, &QAction::triggered, this, &SpaceMouseDevice::onMenuIsRotateChanged);
    QAction* panZoom = m_menu->addAction(tr("PanZoom"));
    panZoom->setCheckable(true);
    panZoom->setChecked(parameters.IsPanZoom());
    connect(panZoom, &QAction::triggered, this, &SpaceMouseDevice::onMenuIsPanZoomChanged);
    m_menu->addSeparator();

    QMenu* speedMenu = m_menu->addMenu(tr("Speed"));
    auto* speeds = new QActionGroup(speedMenu);
    speeds->setExclusive(true);
    for (int level = 0; level < static_cast<int>(std::size(kSpeedNames)); ++level) {
        QAction* action = speedMenu->addAction(tr(kSpeedNames[level]));
        action->setCheckable(true);
        // The level travels with the action; onMenuSpeedChanged reads it back from data(), so the
        // translated text plays no part.
        action->setData(level);
        action->setChecked(level == parameters.SpeedLevel());
        speeds->addAction(action);
    }
    connect(speeds, &QActionGroup::triggered, this, &SpaceMouseDevice::onMenuSpeedChanged);
    m_menu->addSeparator();

    auto* modes = new QActionGroup(m_menu);
    modes->setExclusive(true);
    const std::array<std::pair<QString, int>, 2> modeActions = {
        std::make_pair(tr("Object Mode"), int(SpaceMouseParameters::kObjectMode)),
        std::make_pair(tr("Camera Mode"), int(SpaceMouseParameters::kCameraMode))};
    for (const auto& mode : modeActions) {
        QAction* action = m_menu->addAction(mode.first);
        action->setCheckable(true);
        action->setData(mode.second);
        action->setChecked(mode.second == parameters.NavigationMode());
        modes->addAction(action);
    }
    connect(modes, &QActionGroup::triggered, this, &SpaceMouseDevice::onNavigationModeChanged);

    // SetDeviceLed opens nodes of its own and lets them go before the loop below opens the ones
    // that stay.
    SetDeviceLed(true);
    for (std::unique_ptr<HidRawNode>& node : HidRawNode::OpenSpaceMice()) {
        auto notifier = std::make_unique<QSocketNotifier>(node->fd(), QSocketNotifier::Read);
        connect(notifier.get(), NotifierActivated(&QSocketNotifier::activated), this,
                [this] { readInput(); });
        // Source declares the node before the notifier, so the notifier is destroyed first, while
        // the descriptor it watches is still held by the node.
        m_pimpl->sources.push_back({std::move(node), std::move(notifier)});
    }
    // From here on an older device only drains its nodes.
    LiveSpaceMouse() = this;
}

SpaceMouseDevice::~SpaceMouseDevice() {
    SetDeviceLed(false);
    // Only the live device clears the pointer; destroying an older one must not cut off the newer
    // one. An earlier device does not take over again.
    if (LiveSpaceMouse() == this)
        LiveSpaceMouse() = nullptr;
    delete m_menu.data();
    // Gives up this object's share only. A readInput still on the stack holds another, which keeps
    // the sources it is looping over alive.
    m_pimpl.reset();
}

// Opens the nodes and closes them again, so a device whose node cannot be opened counts as absent.
bool SpaceMouseDevice::IsDevicePresent() {
    return !HidRawNode::OpenSpaceMice().empty();
}

// Works on freshly opened nodes, not on the pimpl's sources. The result is that of the last node
// written, and false when there is none.
bool SpaceMouseDevice::SetDeviceLed(bool on) {
    bool written = false;
    for (const std::unique_ptr<HidRawNode>& node : HidRawNode::OpenSpaceMice()) {
        const std::uint8_t report[2] = {kLampReport, std::uint8_t(on ? 1 : 0)};
        written = node->Write(report, sizeof(report));
    }
    return written;
}

void SpaceMouseDevice::SetDeviceFolders(const QString& classFolder, const QString& nodeFolder) {
    HidRawNode::SetFolders(QFile::encodeName(classFolder).toStdString(),
                           QFile::encodeName(nodeFolder).toStdString());
}

void SpaceMouseDevice::readInput() {
    // A button may open the menu, and the view may be closed while it is open: the state stays
    // alive until this call has unwound, and nothing of the object is touched once it is gone.
    const std::shared_ptr<SpaceMouseDevicePimpl> d = m_pimpl;
    const QPointer<SpaceMouseDevice> alive(this);
    const bool live = LiveSpaceMouse() == this;
    // Motion is only noted while reading and delivered once after the loop: three waiting motion
    // reports of one device become a single step with the axes of the last one.
    bool moved = false;
    std::uint8_t buffer[1024];
    for (SpaceMouseDevicePimpl::Source& source : d->sources) {
        // Switched off by an earlier failed read; the source stays in the list so that the loop is
        // never changed while it runs.
        if (!source.notifier->isEnabled())
            continue;
        HidRawNode& node = *source.node;
        for (int count = 0; count < kReportsPerWake; ++count) {
            const long size = node.Read(buffer, sizeof(buffer));
            if (size == 0)
                break;
            if (size < 0) {
                // An unplugged node stays readable for ever; it is not watched any more.
                ORV_LOG_ERROR("SpaceMouse: reading " << node.path() << " failed with error code "
                                                     << errno);
                source.notifier->setEnabled(false);
                break;
            }
            // The report has been taken off the node by now, which keeps the notifier from firing
            // for it again.
            if (!live)
                continue;
            const SpaceMouseDevicePimpl::ReportResult result =
                d->Parse(node.path(), node.product(), buffer, static_cast<std::size_t>(size));
            moved = moved || result.motion;
            for (const SpaceMouseDevicePimpl::ButtonChange& change : result.buttons) {
                if (change.down)
                    handleKeyDown(change.code);
                else
                    handleKeyUp(change.code);
                if (!alive)
                    return;
            }
        }
    }
    if (!moved)
        return;
    // With no active window of this application the step carries zeros, so the view does not move
    // while another program is in front.
    const SpaceMouseDevicePimpl::Step step =
        d->MotionStep(Clock::TickCount(), QApplication::activeWindow() != nullptr);
    for (const std::array<float, 6>& values : step) {
        handleMotion(values[0], values[1], values[2], values[3], values[4], values[5]);
        if (!alive)
            return;
    }
}

void SpaceMouseDevice::onMenuSpeedChanged(QAction* action) {
    if (action)
        m_pimpl->parameters.SetSpeedLevel(action->data().toInt());
}

void SpaceMouseDevice::onMenuIsRotateChanged(bool on) {
    m_pimpl->parameters.SetIsRotate(on);
}

void SpaceMouseDevice::onMenuIsPanZoomChanged(bool on) {
    m_pimpl->parameters.SetIsPanZoom(on);
}

void SpaceMouseDevice::onNavigationModeChanged(QAction* action) {
    if (action)
        m_pimpl->parameters.SetNavigationMode(action->data().toInt());
}

void SpaceMouseDevice::handleMotion(float tx, float ty, float tz, float rx, float ry, float rz) {
    if (!m_handler)
        return;
    float values[6] = {tx, ty, tz, rx, ry, rz};
    m_handler->OnMove3D(values);
}

void SpaceMouseDevice::handleKeyDown(int code) {
    if (code == kMenuCode && m_menu) {
        // The prompt can run until the menu closes, and this object may be gone by then; the
        // signal below must not be emitted from a destroyed object.
        const QPointer<SpaceMouseDevice> alive(this);
        UiPrompt::Dialog request;
        request.widget = static_cast<QWidget*>(m_menu.data());
        request.className = "orv::SpaceMouseDevice";
        const QPoint at = QCursor::pos();
        request.x = at.x();
        request.y = at.y();
        UiPrompt::Current()->dialog(request);
        if (!alive)
            return;
    } else if (code == kFitCode) {
        handleFit();
    }
    // Sent for the menu and fit codes too, after their own action.
    emit spaceMouseKeyDown(code);
}

void SpaceMouseDevice::handleKeyUp(int code) {
    emit spaceMouseKeyUp(code);
}

void SpaceMouseDevice::handleFit() {
    // The parent is any QWidget; when it is not a VeskView, the fit button only emits its signal.
    if (auto* view = dynamic_cast<VeskView*>(parent()))
        view->goHome();
}

} // namespace orv
