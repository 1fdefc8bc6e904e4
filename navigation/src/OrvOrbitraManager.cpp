/*
 * Builds the on-screen navigation parts (view manager, wheel, cube, storyboard, shot editor and
 * optional bar), connects them and takes them down again. startUp stores the settings object and
 * calls initialize, which creates the parts, loads their settings and passes them to the view
 * manager as raw pointers. The manager keeps ownership, so shutDown saves first and then releases
 * the parts in an order that respects those pointers. In between, short entry points forward to
 * whichever part does the work, and many of them do nothing while that part does not exist.
 * Sequence files and coordinate system changes go through m_files, which works on the storyboard
 * it is given during initialize.
 */
#include "svnavui/OrvOrbitraManager.h"

#include <cstdint>

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QWidget>

#include "svcore/runtime/UiPrompt.h"
#include "svnavui/Core/animation/Storyboard.h"
#include "svnavui/Core/animation/StoryboardData.h"
#include "svnavui/Core/dialogs/FacetronPropertiesDialog.h"
#include "svnavui/Core/dialogs/GyrodialPropertiesDialog.h"
#include "svnavui/Core/facetron/Facetron.h"
#include "svnavui/Core/facetron/FacetronObserver.h"
#include "svnavui/Core/math/OrientedBox.h"
#include "svnavui/Core/parameters/ApplicationParameters.h"
#include "svnavui/Core/parameters/FacetronParameters.h"
#include "svnavui/Core/parameters/GyrodialParameters.h"
#include "svnavui/Core/runtime/QtVeskRenderer.h"
#include "svnavui/Core/runtime/VeskRenderer.h"
#include "svnavui/Core/toolbar/NavigationBar.h"
#include "svnavui/Core/tools/CenterTool.h"
#include "svnavui/Core/tools/LookAtTool.h"
#include "svnavui/Core/tools/OrbitTool.h"
#include "svnavui/Core/tools/PanTool.h"
#include "svnavui/Core/tools/ZoomTool.h"
#include "svnavui/Core/view/ViewManager.h"
#include "svnavui/Core/wheel/Gyrodial.h"
#include "svnavui/OrvCameraOperations.h"
#include "svnavui/OrvNavigationBarObserver.h"
#include "svnavui/OrvShotEditor.h"
#include "svnavui/OrvToolTipContent.h"

namespace orv {

using Orbitra::Vector3;

namespace {

// The cube needs an observer; the application reacts to none of its notices.
class SilentFacetronObserver : public Orbitra::FacetronObserver {
public:
    void OnRegionClicked(int) override {}
    void OnDragStarted(int) override {}
    void OnDragEnded() override {}
    void OnScreenLocationChanged(int) override {}
};

// These prefixes are part of the stored settings format: loading and saving both build their keys
// from them, so changing one orphans the values already stored under it.
const char* const kWheel = "Orbitra/Gyrodials/";
const char* const kCube = "Orbitra/Facetron/";

// Joins prefix and name, so "miniWheelSize" becomes "Orbitra/Gyrodials/miniWheelSize". QSettings
// reads the slashes as nested groups.
QString WheelKey(const char* name) {
    return QString::fromLatin1(kWheel) + name;
}
QString CubeKey(const char* name) {
    return QString::fromLatin1(kCube) + name;
}

// Taking the array by reference with its size makes the compiler reject anything but a
// three-component colour.
void SetColour(float (&colour)[3], float r, float g, float b) {
    colour[0] = r;
    colour[1] = g;
    colour[2] = b;
}

void SetPair(float (&pair)[2], float a, float b) {
    pair[0] = a;
    pair[1] = b;
}

} // namespace

// Only records the widgets. The navigation parts come into being in startUp, so until then the
// member pointers tested by the methods below are empty.
OrvOrbitraManager::OrvOrbitraManager(QWidget* view, QWidget* mainWindow, QObject* parent)
    : QObject(parent), m_view(view), m_mainWindow(mainWindow) {}

// shutDown returns at once when nothing is running, so an earlier explicit call does no harm here.
OrvOrbitraManager::~OrvOrbitraManager() {
    shutDown();
}

// Returns false and changes nothing when already running; shutDown must come first. The persist
// flag governs only the writing at shutDown, and stored values are loaded either way. A settings
// object passed in is not adopted, so it has to outlive the run, because shutDown may write
// through it.
bool OrvOrbitraManager::startUp(Orbitra::Renderer* renderer, bool persist, QSettings* settings) {
    if (m_started)
        return false;
    m_persistSettings = persist;
    // Without a settings object from the caller, one is created as a QObject child of the manager,
    // which deletes it with itself.
    if (!settings)
        settings = new QSettings(this);
    // Must be set before initialize, which reads the wheel, cube and bar settings through
    // m_settings.
    m_settings = settings;
    initialize(renderer);
    m_started = true;
    return true;
}

bool OrvOrbitraManager::initialize(Orbitra::Renderer* renderer) {
    // Gives null when the renderer is null or of another type. toolTipEvent and
    // generatePixmapFromDynamicIcon allow for that.
    m_renderer = dynamic_cast<Orbitra::VeskRenderer*>(renderer);
    // Has to exist before loadWheelSettings, because two of the wheel's keys are kept in the
    // application parameters that this object holds.
    m_cameraOperations = std::make_unique<OrvCameraOperations>(this);

    Orbitra::ApplicationParameters& parameters = m_cameraOperations->GetApplicationParameters();
    // Z points up and Y points to the front, for the world and the local frame alike. The cube,
    // the wheel and the tools are set up after this convention is in place.
    parameters.worldUp = Vector3(0, 0, 1);
    parameters.localUp = Vector3(0, 0, 1);
    parameters.worldFront = Vector3(0, 1, 0);
    parameters.localFront = Vector3(0, 1, 0);
    parameters.sceneRadius = 100.0;
    parameters.globalRadius = 100.0;
    parameters.sceneBox = Orbitra::OrientedBox(Vector3(0, 0, 0), Vector3(100, 100, 100));
    parameters.globalBox = parameters.sceneBox;
    parameters.SetWalkSpeed(10.0);

    m_gyrodial = std::make_unique<Orbitra::Gyrodial>();
    loadWheelSettings();
    m_facetron = std::make_unique<Orbitra::Facetron>();
    loadCubeSettings();
    m_facetronObserver = std::make_unique<SilentFacetronObserver>();
    // The cube gets a bare pointer to the observer, so shutDown unregisters it before either of
    // the two is destroyed.
    m_facetron->AddObserver(m_facetronObserver.get());

    m_storyboard = std::make_unique<Orbitra::Storyboard>();
    m_viewManager = createViewManager();
    // The view manager owns the tools from here on and frees them when it goes.
    m_viewManager->AddTool(19, new Orbitra::PanTool);
    auto* zoom = new Orbitra::ZoomTool;
    zoom->SetDragThreshold(4);
    m_viewManager->AddTool(21, zoom);
    m_viewManager->AddTool(37, new Orbitra::RectZoomTool);
    m_viewManager->AddTool(15, new Orbitra::OrbitTool);
    // The orbit tool is registered twice: a free one under 15 and this turntable one under 16.
    // They are separate objects, so setting one up does not affect the other.
    auto* constrained = new Orbitra::OrbitTool;
    constrained->SetTurntable(true);
    m_viewManager->AddTool(16, constrained);
    m_viewManager->AddTool(14, new Orbitra::LookAtTool);
    m_viewManager->AddTool(38, new Orbitra::CenterTool(40));

    // The bar is off unless the settings say otherwise: with no stored entry "disable" reads as
    // true. Both bar pointers then stay null, and the code that uses them checks for it.
    if (!m_settings->value("Orbitra/NavigationBar/disable", true).toBool()) {
        m_navigationBar = std::make_unique<Orbitra::NavigationBar>();
        m_barObserver = std::make_unique<OrvNavigationBarObserver>(m_navigationBar.get(),
                                                                   m_viewManager.get(), this);
        m_barObserver->LoadSettings();
        m_navigationBar->AddObserver(m_barObserver.get());
    }

    // The view manager receives plain pointers here while the unique_ptr members keep ownership.
    // It must therefore be gone before the parts are, which is the order shutDown follows.
    m_viewManager->SetCameraOperations(m_cameraOperations.get());
    m_viewManager->SetRenderer(m_renderer);
    m_viewManager->SetNavigationBar(m_navigationBar.get());
    m_viewManager->SetGyrodial(m_gyrodial.get());
    m_viewManager->SetFacetron(m_facetron.get());
    m_viewManager->SetStoryboard(m_storyboard.get());
    m_files.SetStoryboard(m_storyboard.get());

    m_shotEditor =
        std::make_unique<Orbitra::OrvShotEditor>(m_mainWindow, m_renderer, m_gyrodial.get());
    m_shotEditor->SetStoryboard(m_storyboard.get());
    // The callback captures this. The editor holding it is a member that shutDown destroys, so the
    // callback does not outlive the manager.
    m_shotEditor->SetThumbnailSource(
        [this](Orbitra::DynamicIcon2D* icon) { return generatePixmapFromDynamicIcon(icon); });
    // The link runs both ways: the editor knows the storyboard and the storyboard knows the
    // editor. shutDown cuts this direction before it frees the editor.
    m_storyboard->SetShotEditor(m_shotEditor.get());

    // Comes last, once the camera operations, renderer, wheel, cube and storyboard have been
    // handed over.
    m_viewManager->Initialize();
    return true;
}

// Runs the view manager's initialization once more, after the one in initialize. Before startUp
// and after shutDown it does nothing.
void OrvOrbitraManager::postInitialize() {
    if (m_viewManager)
        m_viewManager->Initialize();
}

// Passes the current value of a parameter as the fallback, so a missing key leaves that parameter
// as it was. Needs m_settings, m_gyrodial and m_cameraOperations. A key added here needs its
// counterpart in saveSettings, or the value is lost between runs.
void OrvOrbitraManager::loadWheelSettings() {
    Orbitra::GyrodialParameters& p = m_gyrodial->Parameters();
    // Sets the fallback for the read further down, so the welcome stays off unless a stored
    // alwaysShowWelcome turns it on. suppressWelcome has no key and is fixed here.
    p.alwaysShowWelcome = false;
    p.suppressWelcome = true;
    QSettings& s = *m_settings;
    Orbitra::ApplicationParameters& app = m_cameraOperations->GetApplicationParameters();
    p.largeWheelSize = s.value(WheelKey("largeWheelSize"), p.largeWheelSize).toInt();
    p.largeWheelOpacityFactor =
        s.value(WheelKey("largeWheelOpacityFactor"), p.largeWheelOpacityFactor).toDouble();
    p.miniWheelSize = s.value(WheelKey("miniWheelSize"), p.miniWheelSize).toInt();
    p.miniWheelOpacityFactor =
        s.value(WheelKey("miniWheelOpacityFactor"), p.miniWheelOpacityFactor).toDouble();
    p.showHUDMessages = s.value(WheelKey("showHUDMessages"), p.showHUDMessages).toBool();
    p.showToolTips = s.value(WheelKey("showToolTips"), p.showToolTips).toBool();
    p.showToolCursorText = s.value(WheelKey("showToolCursorText"), p.showToolCursorText).toBool();
    p.alwaysShowWelcome = s.value(WheelKey("alwaysShowWelcome"), p.alwaysShowWelcome).toBool();
    p.haveShownWelcome = s.value(WheelKey("haveShownWelcome"), p.haveShownWelcome).toBool();
    p.invertVerticalAxis = s.value(WheelKey("invertVerticalAxis"), p.invertVerticalAxis).toBool();
    // Kept in the application parameters and not in the wheel's, although its key sits under the
    // wheel prefix.
    app.flyPlanarMotion = s.value(WheelKey("flyPlanarMotion"), app.flyPlanarMotion).toBool();
    p.speedFactor = s.value(WheelKey("speedFactor"), p.speedFactor).toDouble();
    p.incrementalZoom = s.value(WheelKey("incrementalZoom"), p.incrementalZoom).toBool();
    p.preserveSceneUp = s.value(WheelKey("preserveSceneUp"), p.preserveSceneUp).toBool();
    app.toolSelectionSensitivity =
        s.value(WheelKey("toolSelectionSensitivity"), app.toolSelectionSensitivity).toBool();
    // The wheel takes 0 to 6 only; the default 8 leaves its own type.
    m_gyrodial->SetDefaultWheelType(s.value(WheelKey("defaultWheelType"), 8).toInt());
}

// Fallbacks come from a fresh parameter object adjusted to the application's preferences, not from
// the cube's present state. A missing key therefore resets the value to that default, unlike in
// loadWheelSettings.
void OrvOrbitraManager::loadCubeSettings() {
    Orbitra::FacetronParameters defaults;
    defaults.dragSnap = false;
    defaults.drawCompass = true;
    defaults.zoomToFitScene = false;
    defaults.separateFaceText = false;
    Orbitra::FacetronParameters& p = m_facetron->Parameters();
    p.dragSnap = defaults.dragSnap;
    p.drawCompass = defaults.drawCompass;
    p.zoomToFitScene = defaults.zoomToFitScene;
    p.separateFaceText = defaults.separateFaceText;

    QSettings& s = *m_settings;
    p.compassAngle =
        float(s.value(CubeKey("compassAngle"), double(defaults.compassAngle)).toDouble());
    p.dragSnap = s.value(CubeKey("dragSnap"), defaults.dragSnap).toBool();
    p.drawCompass = s.value(CubeKey("drawCompass"), defaults.drawCompass).toBool();
    p.drawUCSMenu = s.value(CubeKey("drawUCSMenu"), defaults.drawUCSMenu).toBool();
    p.minOpacity = float(s.value(CubeKey("minOpacity"), double(defaults.minOpacity)).toDouble());
    p.orientToUCS = s.value(CubeKey("orientToUCS"), defaults.orientToUCS).toBool();
    p.preserveSceneUp = s.value(CubeKey("preserveSceneUp"), defaults.preserveSceneUp).toBool();
    p.screenLocation = s.value(CubeKey("screenLocation"), defaults.screenLocation).toInt();
    p.size = s.value(CubeKey("size"), defaults.size).toInt();
    p.transitionDuration = float(
        s.value(CubeKey("transitionDuration"), double(defaults.transitionDuration)).toDouble());
    p.visible = s.value(CubeKey("visible"), defaults.visible).toBool();
    p.zoomToFitScene = s.value(CubeKey("zoomToFitScene"), defaults.zoomToFitScene).toBool();

    // The application's darker cube.
    SetColour(p.faceColour, 0.168f, 0.168f, 0.168f);
    // Components run from 0 to 1, so the 8-bit values are divided by 255: 181 becomes about 0.71,
    // 214 about 0.84 and 242 about 0.95.
    SetColour(p.hoverColour, 181.0f / 255.0f, 214.0f / 255.0f, 242.0f / 255.0f);
    SetColour(p.currentColour, 0.3f, 0.3f, 0.3f);
    SetColour(p.outlineColour, 0.6f, 0.6f, 0.6f);
    SetColour(p.textColour, 0.6f, 0.6f, 0.6f);
    SetColour(p.compassColour, 0.6f, 0.6f, 0.6f);
    // The face names as their own layer in the text colour: the face map's names, tinted by the
    // dark face colour, were as dark as the faces and could not be read.
    p.separateFaceText = true;
    // The home size and positions, like the colours above, have no settings keys and are applied
    // again on each load. The locked x of 0.265 equals the unlocked 0.125 plus this size of 0.14,
    // so changing the size alone breaks that relation.
    p.homeSize = 0.14f;
    SetPair(p.homePosition, 0.125f, 0.125f);
    SetPair(p.homePositionCompass, 0.125f, 0.125f);
    SetPair(p.homePositionLocked, 0.265f, 0.125f);
    SetPair(p.homePositionCompassLocked, 0.265f, 0.125f);
}

// The counterpart of the two load methods, using the same keys. It reads the live wheel, cube and
// camera objects without checking them, so it may run only between initialize and the resets in
// shutDown.
void OrvOrbitraManager::saveSettings() {
    QSettings& s = *m_settings;
    const Orbitra::GyrodialParameters& p = m_gyrodial->Parameters();
    const Orbitra::ApplicationParameters& app = m_cameraOperations->GetApplicationParameters();
    s.setValue(WheelKey("largeWheelSize"), p.largeWheelSize);
    s.setValue(WheelKey("largeWheelOpacityFactor"), p.largeWheelOpacityFactor);
    s.setValue(WheelKey("miniWheelSize"), p.miniWheelSize);
    s.setValue(WheelKey("miniWheelOpacityFactor"), p.miniWheelOpacityFactor);
    s.setValue(WheelKey("showHUDMessages"), p.showHUDMessages);
    s.setValue(WheelKey("showToolTips"), p.showToolTips);
    s.setValue(WheelKey("showToolCursorText"), p.showToolCursorText);
    s.setValue(WheelKey("alwaysShowWelcome"), p.alwaysShowWelcome);
    s.setValue(WheelKey("haveShownWelcome"), p.haveShownWelcome);
    s.setValue(WheelKey("invertVerticalAxis"), p.invertVerticalAxis);
    s.setValue(WheelKey("flyPlanarMotion"), app.flyPlanarMotion);
    s.setValue(WheelKey("speedFactor"), p.speedFactor);
    s.setValue(WheelKey("incrementalZoom"), p.incrementalZoom);
    s.setValue(WheelKey("preserveSceneUp"), p.preserveSceneUp);
    s.setValue(WheelKey("toolSelectionSensitivity"), app.toolSelectionSensitivity);
    s.setValue(WheelKey("defaultWheelType"), m_gyrodial->DefaultWheelType());

    const Orbitra::FacetronParameters& c = m_facetron->Parameters();
    s.setValue(CubeKey("compassAngle"), c.compassAngle);
    s.setValue(CubeKey("dragSnap"), c.dragSnap);
    s.setValue(CubeKey("drawCompass"), c.drawCompass);
    s.setValue(CubeKey("drawUCSMenu"), c.drawUCSMenu);
    s.setValue(CubeKey("minOpacity"), c.minOpacity);
    s.setValue(CubeKey("orientToUCS"), c.orientToUCS);
    s.setValue(CubeKey("preserveSceneUp"), c.preserveSceneUp);
    s.setValue(CubeKey("screenLocation"), c.screenLocation);
    s.setValue(CubeKey("size"), c.size);
    s.setValue(CubeKey("transitionDuration"), c.transitionDuration);
    s.setValue(CubeKey("visible"), c.visible);
    s.setValue(CubeKey("zoomToFitScene"), c.zoomToFitScene);

    // The bar is optional; without it there is no observer, and the bar's stored settings stay as
    // they are.
    if (m_barObserver)
        m_barObserver->SaveSettings();
}

// The order matters: settings are read from live objects first, then the view manager goes because
// it points at the others, and observers are unregistered before they are freed. The bounds
// override is not touched and survives a restart.
void OrvOrbitraManager::shutDown() {
    if (!m_started)
        return;
    if (m_persistSettings)
        saveSettings();
    m_viewManager->Shutdown();
    m_viewManager.reset();
    if (m_facetronObserver)
        m_facetron->RemoveObserver(m_facetronObserver.get());
    m_facetron.reset();
    m_facetronObserver.reset();
    if (m_storyboard)
        m_storyboard->SetShotEditor(nullptr);
    // m_files is a plain member that lives on after this run, so it must let go of the storyboard
    // before that is destroyed.
    m_files.SetStoryboard(nullptr);
    m_shotEditor.reset();
    m_storyboard.reset();
    if (m_navigationBar && m_barObserver)
        m_navigationBar->RemoveObserver(m_barObserver.get());
    m_navigationBar.reset();
    m_barObserver.reset();
    m_cameraOperations.reset();
    m_gyrodial.reset();
    m_tooltipContent.reset();
    m_tooltipId.clear();
    // Ends any drag in progress, so that a later run does not begin with the cursor still
    // wrapping.
    m_cursorWrapping = false;
    m_started = false;
}

bool OrvOrbitraManager::isNavigationBarVisible() const {
    return m_navigationBar && m_navigationBar->IsVisible();
}

// Toggles through the view manager, so the request is ignored while nothing is running.
void OrvOrbitraManager::navigationBar() {
    if (m_viewManager)
        m_viewManager->SetNavigationBarVisible(!m_viewManager->IsNavigationBarVisible());
}

// The dialog lives on the stack, so the prompt has to be finished with it by the time its dialog
// call returns. The same holds for the cube's dialog below.
void OrvOrbitraManager::gyrodialProperties() {
    if (!m_viewManager || !m_viewManager->GetGyrodial())
        return;
    Orbitra::GyrodialPropertiesDialog dialog(m_viewManager.get(), m_view);
    orv::UiPrompt::Current()->dialog(
        {static_cast<QWidget*>(&dialog), "Orbitra::GyrodialPropertiesDialog", 0, 0});
}

void OrvOrbitraManager::facetronProperties() {
    if (!m_viewManager || !m_viewManager->GetFacetron())
        return;
    Orbitra::FacetronPropertiesDialog dialog(m_viewManager.get(), m_view);
    orv::UiPrompt::Current()->dialog(
        {static_cast<QWidget*>(&dialog), "Orbitra::FacetronPropertiesDialog", 0, 0});
}

// The units go straight to the shot editor and are not remembered here: a call made before startUp
// has no effect and must be repeated afterwards.
void OrvOrbitraManager::setUIUnits(int lengthUnit, int speedUnit) {
    if (m_shotEditor)
        m_shotEditor->SetUnits(lengthUnit, speedUnit);
}

// Undoes flythreadPresentationMode in both places. The two calls belong together, since
// isFlythreadAuthoringMode looks only at the storyboard's mode, where 0 is authoring and 1 is
// presenting.
void OrvOrbitraManager::flythreadAuthoringMode() {
    if (m_viewManager)
        m_viewManager->SetPresentation(false);
    if (m_storyboard)
        m_storyboard->SetPresentationMode(0);
}

// Presenting hides the wheel, cube and bar as well as the storyboard's editing strip.
void OrvOrbitraManager::flythreadPresentationMode() {
    if (m_viewManager)
        m_viewManager->SetPresentation(true);
    if (m_storyboard)
        m_storyboard->SetPresentationMode(1);
}

// False without a storyboard, as is the presentation query below, so a false answer from one does
// not imply the other.
bool OrvOrbitraManager::isFlythreadAuthoringMode() const {
    return m_storyboard && m_storyboard->PresentationMode() == 0;
}

bool OrvOrbitraManager::isFlythreadPresentationMode() const {
    return m_storyboard && m_storyboard->PresentationMode() == 1;
}

void OrvOrbitraManager::setFlythreadVisible(bool visible) {
    if (m_storyboard)
        m_storyboard->SetVisible(visible);
}

bool OrvOrbitraManager::isFlythreadVisible() const {
    return m_storyboard && m_storyboard->IsVisible();
}

// True only in authoring mode, when there is no first story or it has no sequences. While
// presenting, or without a storyboard, the answer is false even though nothing may be there.
bool OrvOrbitraManager::isFlythreadEmpty() const {
    if (!isFlythreadAuthoringMode())
        return false;
    const Orbitra::Story* story = m_storyboard->FirstStory();
    return !story || story->SequenceCount() == 0;
}

void OrvOrbitraManager::flythreadClearAll() {
    if (m_storyboard)
        m_storyboard->ResetStory();
}

void OrvOrbitraManager::flythreadCloseShotEditor() {
    if (m_storyboard)
        m_storyboard->CloseShotEditor();
}

// Needs the Qt flavour of the renderer; with any other, or with none, the caller gets a null
// pixmap. The shot editor's thumbnails come through here.
QPixmap OrvOrbitraManager::generatePixmapFromDynamicIcon(const Orbitra::DynamicIcon2D* icon) {
    auto* renderer = dynamic_cast<Orbitra::QtVeskRenderer*>(m_renderer);
    return renderer ? renderer->GeneratePixmapFromDynamicIcon(icon) : QPixmap();
}

// A separate flag records that a box was given, so no particular box value has to stand for "not
// set".
void OrvOrbitraManager::setGlobalBoundsOverride(const orv::BBox<3, float>& box) {
    m_boundsOverride = box;
    m_boundsOverrideSet = true;
}

// Leaves the caller's box untouched when it returns false, so a default placed there beforehand
// survives.
bool OrvOrbitraManager::globalBoundsOverride(orv::BBox<3, float>& box) const {
    if (!m_boundsOverrideSet)
        return false;
    box = m_boundsOverride;
    return true;
}

void OrvOrbitraManager::clearGlobalBoundsOverride() {
    m_boundsOverrideSet = false;
}

bool OrvOrbitraManager::coordinateSystemChanged(const std::shared_ptr<SRSCoordSys>& worldSystem,
                                                const std::shared_ptr<SRSCoordSys>& renderSystem,
                                                const Vec<3, double>& offset) const {
    return m_files.coordinateSystemChanged(worldSystem, renderSystem, offset);
}

void OrvOrbitraManager::resetStoryBoard(const std::shared_ptr<SRSCoordSys>& worldSystem,
                                        const std::shared_ptr<SRSCoordSys>& renderSystem,
                                        const Vec<3, double>& offset) {
    m_files.resetStoryBoard(worldSystem, renderSystem, offset);
}

// The m_started test comes first, so a stopped manager reports failure without touching the file.
bool OrvOrbitraManager::writeFlythreadState(const QString& fileName, int sequenceIndex) {
    return m_started && m_files.writeFlythreadState(fileName, sequenceIndex);
}

bool OrvOrbitraManager::readFlythreadState(const QString& fileName, bool clearFirst) {
    return m_started && m_files.readFlythreadState(fileName, clearFirst);
}

// Asks for a file name and writes one sequence to it. The context menu calls this with an index of
// zero or more.
void OrvOrbitraManager::saveSequenceAs(int sequenceIndex) {
    if (!m_storyboard)
        return;
    // Two entries joined by double semicolons. Untranslated, this reads "Flythread XML Files
    // (*.xml);;All Files (*.*)".
    const QString filter =
        tr("Flythread XML Files") + QStringLiteral(" (*.xml);;") + tr("All Files (*.*)");
    const QString file = QString::fromStdWString(
        orv::UiPrompt::SaveFileName(L"Save Sequence", GetSequenceStorageFolder().toStdWString(),
                                    filter.toStdWString(), m_view));
    // An empty name means no file was chosen, and the remembered folder stays as it was.
    if (file.isEmpty())
        return;
    // Stored before the write, so the next save starts in this folder even if this one fails.
    SetSequenceStorageFolder(QFileInfo(file).absolutePath());
    // The write logs why it failed; the user, who expects the file, is told that it is not
    // there.
    if (sequenceIndex != -1 && !writeFlythreadState(file, sequenceIndex)) {
        orv::UiPrompt::Message box;
        box.icon = orv::UiPrompt::Icon::Warning;
        box.title = tr("Save Sequence").toStdWString();
        box.text = tr("The sequence could not be saved to \"%1\". See the log for details.")
                       .arg(QDir::toNativeSeparators(file))
                       .toStdWString();
        box.buttons = orv::UiPrompt::Ok;
        box.parent = m_view;
        orv::UiPrompt::Ask(box);
    }
}

QString OrvOrbitraManager::GetSequenceStorageFolder() {
    return StoryboardFiles::GetSequenceStorageFolder();
}

void OrvOrbitraManager::SetSequenceStorageFolder(const QString& folder) {
    StoryboardFiles::SetSequenceStorageFolder(folder);
}

} // namespace orv
