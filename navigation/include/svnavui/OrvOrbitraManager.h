#pragma once

#include <memory>

#include <QObject>

#include "svcore/BBox.h"
#include "svnavui/SvNavUiExport.h"

class QSettings;
class QWidget;

namespace Orbitra {
class Renderer;
class VeskRenderer;
} // namespace Orbitra

namespace orv {

class OrvCameraOperations;

// Binds the navigation component to one 3D view: started on the view's overlay renderer, it
// creates the component's objects and loads their settings, and shutting down writes them back
// and frees everything it made.
class SVNAVUI_EXPORT OrvOrbitraManager : public QObject {
    Q_OBJECT
public:
    OrvOrbitraManager(QWidget* view, QWidget* mainWindow, QObject* parent = nullptr);
    ~OrvOrbitraManager() override;

    // False when already started. Without a store the application's default one is used.
    bool startUp(Orbitra::Renderer* renderer, bool persist, QSettings* settings);
    void shutDown();

    QWidget* view() const { return m_view; }
    Orbitra::VeskRenderer* renderer() { return m_renderer; }
    const Orbitra::VeskRenderer* renderer() const { return m_renderer; }
    OrvCameraOperations* cameraOperations() const { return m_cameraOperations.get(); }
    bool isPersistSettingsEnabled() const { return m_persistSettings; }
    bool isStarted() const { return m_started; }

    // The override replaces the view's world extent as the scene bounds.
    void setGlobalBoundsOverride(const orv::BBox<3, float>& box);
    // Leaves box untouched and returns false while no override is set.
    bool globalBoundsOverride(orv::BBox<3, float>& box) const;
    void clearGlobalBoundsOverride();

protected:
    bool initialize(Orbitra::Renderer* renderer);

private:
    QWidget* m_view;
    QWidget* m_mainWindow;
    bool m_started = false;
    bool m_persistSettings = false;
    QSettings* m_settings = nullptr;
    bool m_boundsOverrideSet = false;
    orv::BBox<3, float> m_boundsOverride;
    std::unique_ptr<OrvCameraOperations> m_cameraOperations;
    Orbitra::VeskRenderer* m_renderer = nullptr;
};

} // namespace orv
