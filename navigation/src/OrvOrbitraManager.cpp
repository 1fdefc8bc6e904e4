#include "svnavui/OrvOrbitraManager.h"

#include <QSettings>
#include <QWidget>

#include "svnavui/Core/math/OrientedBox.h"
#include "svnavui/Core/parameters/ApplicationParameters.h"
#include "svnavui/Core/runtime/VeskRenderer.h"
#include "svnavui/OrvCameraOperations.h"

namespace orv {

using Orbitra::Vector3;

OrvOrbitraManager::OrvOrbitraManager(QWidget* view, QWidget* mainWindow, QObject* parent)
    : QObject(parent), m_view(view), m_mainWindow(mainWindow) {}

OrvOrbitraManager::~OrvOrbitraManager() {
    shutDown();
}

bool OrvOrbitraManager::startUp(Orbitra::Renderer* renderer, bool persist, QSettings* settings) {
    if (m_started)
        return false;
    m_persistSettings = persist;
    if (!settings)
        settings = new QSettings(this);
    m_settings = settings;
    initialize(renderer);
    m_started = true;
    return true;
}

bool OrvOrbitraManager::initialize(Orbitra::Renderer* renderer) {
    m_renderer = dynamic_cast<Orbitra::VeskRenderer*>(renderer);
    m_cameraOperations = std::make_unique<OrvCameraOperations>(this);

    Orbitra::ApplicationParameters& parameters = m_cameraOperations->GetApplicationParameters();
    parameters.worldUp = Vector3(0, 0, 1);
    parameters.localUp = Vector3(0, 0, 1);
    parameters.worldFront = Vector3(0, 1, 0);
    parameters.localFront = Vector3(0, 1, 0);
    parameters.sceneRadius = 100.0;
    parameters.globalRadius = 100.0;
    parameters.sceneBox = Orbitra::OrientedBox(Vector3(0, 0, 0), Vector3(100, 100, 100));
    parameters.globalBox = parameters.sceneBox;
    parameters.SetWalkSpeed(10.0);
    return true;
}

void OrvOrbitraManager::shutDown() {
    if (!m_started)
        return;
    m_cameraOperations.reset();
    m_started = false;
}

void OrvOrbitraManager::setGlobalBoundsOverride(const orv::BBox<3, float>& box) {
    m_boundsOverride = box;
    m_boundsOverrideSet = true;
}

bool OrvOrbitraManager::globalBoundsOverride(orv::BBox<3, float>& box) const {
    if (!m_boundsOverrideSet)
        return false;
    box = m_boundsOverride;
    return true;
}

void OrvOrbitraManager::clearGlobalBoundsOverride() {
    m_boundsOverrideSet = false;
}

} // namespace orv
