#pragma once

#include <memory>

#include <QObject>
#include <QPointer>
#include <QString>

#include "svframework/SvFrameworkExport.h"

class QAction;
class QMenu;
class QWidget;

namespace orv {

class I3DEventHandler;
class SpaceMouseDevicePimpl;

// A six-axis 3D mouse feeding a view: the device's HID reports are read on the GUI thread as
// they arrive, turned into per-step motion scaled by the speed setting and the time since the
// previous step, and handed to the view's 3D event handler. Device buttons open the device's
// settings menu, fly the view home and are re-emitted as signals. The device's lamp is on while
// the object lives.
class SVFRAMEWORK_EXPORT SpaceMouseDevice : public QObject {
    Q_OBJECT

public:
    // The parent widget owns the object and hosts its menu; motion goes to the handler (none:
    // motion is dropped).
    SpaceMouseDevice(QWidget* parent, I3DEventHandler* handler);
    ~SpaceMouseDevice() override;

    // Whether a 3D mouse is attached that this process may open.
    static bool IsDevicePresent();
    // Switches the lamp of every attached 3D mouse; true when the last write went through.
    static bool SetDeviceLed(bool on);
    // Where the devices are looked for: the hidraw class folder of sysfs and the folder of the
    // device nodes ("/sys/class/hidraw" and "/dev", which empty names put back).
    static void SetDeviceFolders(const QString& classFolder, const QString& nodeFolder);

signals:
    void fit();
    void spaceMouseKeyDown(int code);
    void spaceMouseKeyUp(int code);

public slots:
    void onMenuSpeedChanged(QAction* action);
    void onMenuIsRotateChanged(bool on);
    void onMenuIsPanZoomChanged(bool on);
    void onNavigationModeChanged(QAction* action);

public:
    // One motion step: translation x, y, z and rotation x, y, z.
    virtual void handleMotion(float tx, float ty, float tz, float rx, float ry, float rz);
    // A device button by its code: 1 opens the menu, 2 flies home.
    virtual void handleKeyDown(int code);
    virtual void handleKeyUp(int code);
    // Flies the parent view to its home view.
    virtual void handleFit();

private:
    void readInput();

    std::shared_ptr<SpaceMouseDevicePimpl> m_pimpl;
    QPointer<QMenu> m_menu;
    I3DEventHandler* m_handler;
};

} // namespace orv
