#pragma once

#include <string>

#include <QImage>
#include <QList>

#include "Vesk/Camera.h"
#include "Vesk/Textures.h"
#include "svcore/BBox.h"
#include "svframework/SvFrameworkExport.h"
#include "svnavui/Core/runtime/QtVeskRenderer.h"

namespace orv {

class OrvOrbitraManager;
class OrvResources;
class VeskView;

// The navigation component's renderer in one 3D view: the overlay drawing of the Qt renderer,
// plus everything that needs the host view: its camera, ray casts into its scene, scene
// thumbnails, cursor placement and icons, menus, tooltips, repaint requests, the world extent
// and the component's strings and images.
//
// Navigation pixels count rows from the bottom of the view, the widget and the graphics context
// from the top; every crossing uses row = view height - 1 - row.
class SVFRAMEWORK_EXPORT OrvVeskRenderer : public Orbitra::QtVeskRenderer {
public:
    // Neither the manager nor the view is owned; the view owns the renderer.
    OrvVeskRenderer(OrvOrbitraManager* manager, VeskView* view,
                    Vesk::Devices::AVirtualDevice* device);
    ~OrvVeskRenderer() override;
    OrvVeskRenderer(const OrvVeskRenderer&) = delete;
    OrvVeskRenderer& operator=(const OrvVeskRenderer&) = delete;

    // Without a navigation manager nothing is made: false.
    bool Create() override;
    bool Destroy() override;
    std::wstring LoadStringResource(int id) override;
    // A shot thumbnail seen by camera; null when the view cannot render one of that size.
    Orbitra::DynamicIcon2D* CreateSceneScreenshot(int width, int height,
                                                  const Orbitra::CameraParameters& camera) override;
    // The nearest triangle of any mesh of the scene along the ray.
    bool QueryRaySceneIntersection(const Orbitra::Vector3& origin,
                                   const Orbitra::Vector3& direction,
                                   Orbitra::Vector3& hit) override;
    // The loaded tiles under navigation pixel (x, y); origin and direction are not needed.
    bool QueryMouseRaySceneIntersection(int x, int y, const Orbitra::Vector3& origin,
                                        const Orbitra::Vector3& direction,
                                        Orbitra::Vector3& hit) override;
    bool BeginMouseoverComponent(bool highlight) override;
    // The scene point under the navigation position and the unit vector from it to the eye.
    bool GetMouseoverComponent(Orbitra::Vector2 position, Orbitra::Vector3& point,
                               Orbitra::Vector3& towardEye) override;
    bool EndMouseoverComponent() override;
    bool SetCursorPosition(int x, int y) override;
    bool OpenMenu(Orbitra::MenuID id) override;
    // There is no user-coordinate-system menu.
    bool OpenUCSMenu(int x, int y) override;
    void ShowTooltip(int x, int y, const wchar_t* text) override;
    void HideTooltip() override;
    void postUpdate() override;
    void suspendAnimation(bool suspend) override;
    void worldExtent(BBox<3, float>& extent) override;
    // The view keeps its own projection: only eye, centre and up are applied. A record with eye
    // on the centre or up along the view changes nothing.
    void ApplyCamera(const Orbitra::CameraParameters& camera) override;
    // Fills eye, centre, up, pivot and the half-angles; the other fields keep the caller's.
    void QueryCamera(Orbitra::CameraParameters& camera) override;

    // Loads a camera record into a graphics-system camera: the record's projection (near 1,
    // far 10000) and its view matrix. Nothing without a graphics context or either pointer.
    void setCameraParameters(Vesk::Devices::IRenderCamera* camera,
                             const Orbitra::CameraParameters* parameters);
    // The scene seen by the record, width x height; null without graphics, for a size larger
    // than the view or when the upload fails.
    TexturePtr createSceneThumbnail(const Orbitra::CameraParameters* camera, int width, int height);

    // The navigation resources between Create and Destroy, else null.
    OrvResources* resources() const { return m_resources; }

protected:
    bool SetCursorIcon(Orbitra::CursorID id) override;
    QList<QImage> AcquireImages(Orbitra::TextureID id) override;

private:
    bool QueryIntersection(const Orbitra::Vector3& origin, const Orbitra::Vector3& direction,
                           Orbitra::Vector3& hit, Orbitra::Vector3& normal);
    int viewHeight() const;

    OrvOrbitraManager* m_manager;
    VeskView* m_view;
    OrvResources* m_resources = nullptr;
};

} // namespace orv
