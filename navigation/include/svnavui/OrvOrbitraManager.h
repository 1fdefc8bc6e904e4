#pragma once

#include <memory>

#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>

#include "svnavui/Core/parameters/CameraParameters.h"
#include "svnavui/Core/runtime/ResourceIds.h"

#include "svcore/BBox.h"
#include "svcore/Vec.h"
#include "svnavui/StoryboardFiles.h"
#include "svnavui/SvNavUiExport.h"

class QHelpEvent;
class QKeyEvent;
class QMouseEvent;
class QSettings;
class QWheelEvent;
class QWidget;

namespace Orbitra {
struct LookAtShotParameters;
class DynamicIcon2D;
class Facetron;
class FacetronObserver;
class Gyrodial;
class NavigationBar;
class OrvShotEditor;
class Renderer;
class Storyboard;
class ViewManager;
class VeskRenderer;
} // namespace Orbitra

namespace orv {

class OrvCameraOperations;
class OrvNavigationBarObserver;
class OrvToolTipContent;
class SRSCoordSys;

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
    Orbitra::ViewManager* viewManager() const { return m_viewManager.get(); }
    Orbitra::Gyrodial* gyrodial() const { return m_gyrodial.get(); }
    Orbitra::Facetron* facetron() const { return m_facetron.get(); }
    Orbitra::Storyboard* storyboard() const { return m_storyboard.get(); }
    Orbitra::Storyboard* getStoryBoard() const { return m_storyboard.get(); }
    Orbitra::NavigationBar* navigationBarWidget() const { return m_navigationBar.get(); }
    OrvNavigationBarObserver* navigationBarObserver() const { return m_barObserver.get(); }
    Orbitra::OrvShotEditor* shotEditor() const { return m_shotEditor.get(); }
    QSettings* settings() const { return m_settings; }
    bool isNavigationBarVisible() const;
    // Display units of the shot editor.
    void setUIUnits(int lengthUnit, int speedUnit);
    bool isFlythreadAuthoringMode() const;
    bool isFlythreadPresentationMode() const;
    bool isFlythreadVisible() const;
    // True in authoring mode while the story holds no sequence.
    bool isFlythreadEmpty() const;
    QPixmap generatePixmapFromDynamicIcon(const Orbitra::DynamicIcon2D* icon);
    bool isPersistSettingsEnabled() const { return m_persistSettings; }
    bool isStarted() const { return m_started; }

    // The override replaces the view's world extent as the scene bounds.
    void setGlobalBoundsOverride(const orv::BBox<3, float>& box);
    // Leaves box untouched and returns false while no override is set.
    bool globalBoundsOverride(orv::BBox<3, float>& box) const;
    void clearGlobalBoundsOverride();

    // Input from the host view; each is true when the navigation component took it.
    bool mousePressEvent(QMouseEvent* event);
    bool mouseMoveEvent(QMouseEvent* event);
    bool mouseReleaseEvent(QMouseEvent* event);
    bool mouseDoubleClickEvent(QMouseEvent* event);
    bool wheelEvent(QWheelEvent* event);
    bool keyPressEvent(QKeyEvent* event);
    bool keyReleaseEvent(QKeyEvent* event);
    bool toolTipEvent(QHelpEvent* event);
    void viewResized(int width, int height);
    void setCursorPosition(const QPoint& point);
    bool showContextMenu(Orbitra::MenuID id);
    // Queues a flight that looks at target from the side direction points to.
    void flyTo(const float target[3], const float direction[3]);
    void panZoomTo(float right, float forward, float up);

    // The look-at shot of a flight from the camera to target; false when the target is closer
    // than 10 units and nothing should move.
    static bool ComputeFlyTo(const Orbitra::CameraParameters& camera, const float target[3],
                             const float direction[3], Orbitra::LookAtShotParameters& shot);

    // Storyboard files hold cameras in the model's coordinate system; the mapping from the
    // view's render coordinates outlives shut-downs and is replaced when the model's systems
    // change.
    bool coordinateSystemChanged(const std::shared_ptr<SRSCoordSys>& worldSystem,
                                 const std::shared_ptr<SRSCoordSys>& renderSystem,
                                 const Vec<3, double>& offset) const;
    // Replaces the mapping (drops it without both systems) and empties the storyboard.
    void resetStoryBoard(const std::shared_ptr<SRSCoordSys>& worldSystem,
                         const std::shared_ptr<SRSCoordSys>& renderSystem,
                         const Vec<3, double>& offset);
    bool isCoordinateSystemValid() const { return m_files.isCoordinateSystemValid(); }
    // Sequence index -1 writes the whole story. False, with the reason logged, when the file
    // cannot be written or read, and before start-up.
    bool writeFlythreadState(const QString& fileName, int sequenceIndex);
    bool readFlythreadState(const QString& fileName, bool clearFirst);

public slots:
    // Shows the navigation bar when hidden and hides it when shown.
    void navigationBar();
    void beginFlyTo();
    void gyrodialProperties();
    void facetronProperties();
    void flythreadAuthoringMode();
    void flythreadPresentationMode();
    void setFlythreadVisible(bool visible);
    void flythreadClearAll();
    void flythreadCloseShotEditor();
    // Asks for a file and writes that one sequence to it; -1 only remembers the chosen folder.
    void saveSequenceAs(int sequenceIndex);
    // The folder the save question starts in, shared by all views.
    static QString GetSequenceStorageFolder();
    static void SetSequenceStorageFolder(const QString& folder);

protected:
    bool initialize(Orbitra::Renderer* renderer);
    void postInitialize();
    // The input router; tests put a recording one in its place.
    virtual std::unique_ptr<Orbitra::ViewManager> createViewManager();
    QRect onscreenRect() const;
    QPoint wrapCursor(const QPoint& point);
    // Set by a press whose taker drags with relative motion; cleared by the release.
    void setCursorWrapping(bool on) { m_cursorWrapping = on; }
    OrvToolTipContent* loadToolTipContent(const QString& id);
    int viewHeight() const;

private:
    void loadWheelSettings();
    void loadCubeSettings();
    void saveSettings();

    QWidget* m_view;
    QWidget* m_mainWindow;
    bool m_started = false;
    bool m_persistSettings = false;
    QSettings* m_settings = nullptr;
    bool m_boundsOverrideSet = false;
    orv::BBox<3, float> m_boundsOverride;
    std::unique_ptr<OrvCameraOperations> m_cameraOperations;
    std::unique_ptr<OrvNavigationBarObserver> m_barObserver;
    std::unique_ptr<Orbitra::OrvShotEditor> m_shotEditor;
    Orbitra::VeskRenderer* m_renderer = nullptr;
    std::unique_ptr<Orbitra::NavigationBar> m_navigationBar;
    std::unique_ptr<Orbitra::Gyrodial> m_gyrodial;
    std::unique_ptr<Orbitra::Facetron> m_facetron;
    std::unique_ptr<Orbitra::FacetronObserver> m_facetronObserver;
    std::unique_ptr<Orbitra::ViewManager> m_viewManager;
    std::unique_ptr<Orbitra::Storyboard> m_storyboard;
    bool m_cursorWrapping = false;
    QPoint m_wrapOffset;
    std::unique_ptr<OrvToolTipContent> m_tooltipContent;
    QString m_tooltipId;
    float m_flyToTarget[3] = {0, 0, 0};
    float m_flyToDirection[3] = {0, 0, 0};
    StoryboardFiles m_files;
};

} // namespace orv
