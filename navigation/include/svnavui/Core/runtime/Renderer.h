/*
 * Defines the interface between the navigation widgets and whatever draws for them and answers
 * their questions. Drawing runs in passes: BeginRender sets viewport, camera and mode, the
 * RenderGeometry and Render overloads draw under them, and EndRender closes the pass. BeginPick,
 * PickQuads and EndPick bracket hit testing in the same way, with GetPickedId giving the result.
 * Use counts for textures and string icons live in the base, while loading, drawing and freeing
 * are left to subclasses through the pure virtuals.
 */
#pragma once

#include <map>
#include <string>

#include "svnavui/Core/math/Box2.h"
#include "svnavui/Core/math/Vector.h"
#include "svnavui/Core/parameters/CameraParameters.h"
#include "svnavui/Core/runtime/ResourceIds.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

class DynamicIcon2D;
class PixelIcon2D;
class ResourceIcon2D;
class ResourceIcon3D;

// The drawing and query surface through which every navigation widget draws its overlays
// and asks the host about the scene, strings and cursors. The base keeps reference-counted
// texture uses, a cache of shared text icons per string id, quad picking and the cursor
// hold; the graphics-system and Qt renderers and the host supply the rest.
class SVNAVUI_EXPORT Renderer {
public:
    enum RenderMode {
        RenderModeScreen = 0,
        RenderModePerspective = 1,
        RenderModeScene = 2,
    };

    enum DrawMode {
        DrawFilled = 0,
        DrawWire = 1,
        DrawFilledOnTop = 2,
        DrawWireOnTop = 3,
        DrawFilledNoDepthWrite = 4,
        DrawFilledNoDepth = 5,
        DrawFilledTwoSidedOnTop = 6,
    };

    struct MaterialParams {
        float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        // Zero cannot mean untextured, because texture ids run from 0 to 191; kNoTexture (193)
        // lies outside that range.
        TextureID texture = kNoTexture;
        DrawMode drawMode = DrawFilled;
        float lineWidth = 1.0f;
    };

    Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    // The derived part is already gone when this body runs, so ReleaseTexture and DestroyIcon can
    // no longer reach a subclass. Textures and icons have to be given back earlier, while the
    // subclass is still alive.
    virtual ~Renderer();

    virtual bool Create() = 0;
    virtual bool Destroy() = 0;
    virtual void UpdateResources();
    virtual bool LoadTexture(TextureID id) = 0;
    virtual void ReleaseTexture(TextureID id) = 0;
    virtual bool BeginRender(const Box2& viewport, const CameraParameters& camera,
                             RenderMode mode) = 0;
    virtual bool EndRender() = 0;
    virtual bool RenderGeometry(unsigned count, const float* positions, const float* texcoords,
                                const MaterialParams* material) = 0;
    // The mode is a plain int here: a RenderMode converts to it implicitly, but turning it back
    // needs a cast.
    virtual bool BeginPick(const Vector2& point, const Box2& viewport,
                           const CameraParameters& camera, int mode);
    virtual bool EndPick();
    virtual bool PickQuads(unsigned count, const float* vertices, int id);
    virtual int GetPickedId();
    virtual bool Render(ResourceIcon3D* icon) = 0;
    virtual bool Render(DynamicIcon2D* icon) = 0;
    virtual bool Render(ResourceIcon2D* icon) = 0;
    virtual std::wstring LoadStringResource(int id) = 0;
    virtual PixelIcon2D* CreateImageData(TextureID id) = 0;
    virtual DynamicIcon2D* CreateSceneScreenshot(int width, int height,
                                                 const CameraParameters& camera) = 0;
    virtual DynamicIcon2D* CreateTextLabel(const wchar_t* text, float pixelSize, int width,
                                           int height) = 0;
    virtual DynamicIcon2D* CreateTooltip(const wchar_t* text) = 0;
    virtual DynamicIcon2D* CreateTooltipHUD(const wchar_t* text) = 0;
    virtual DynamicIcon2D* CreateMessageHUD(const wchar_t* text) = 0;
    virtual DynamicIcon2D* CreatePivotLabel(const wchar_t* text) = 0;
    virtual DynamicIcon2D* CreateMiniWheelLabel(const wchar_t* text) = 0;
    virtual DynamicIcon2D* CreateUCSMenuLabel(const wchar_t* text, const wchar_t* badge,
                                              bool highlighted, int width) = 0;
    // Taking the pointer by reference lets an implementation null the caller's variable; further
    // copies of the pointer are not reached and must not be used afterwards.
    virtual bool DestroyIcon(DynamicIcon2D*& icon) = 0;
    virtual bool QueryRaySceneIntersection(const Vector3& origin, const Vector3& direction,
                                           Vector3& hit) = 0;
    virtual bool QueryMouseRaySceneIntersection(int x, int y, const Vector3& origin,
                                                const Vector3& direction, Vector3& hit);
    virtual bool ReservedQuery(int left, int bottom, int right, int top, Vector3& point);
    virtual bool BeginMouseoverComponent(bool highlight);
    virtual bool GetMouseoverComponent(Vector2 point, Vector3& position, Vector3& normal);
    virtual bool EndMouseoverComponent();
    virtual bool SetCursor(CursorID id);
    virtual bool SetCursorPosition(int x, int y) = 0;
    virtual bool OpenMenu(MenuID id) = 0;
    virtual bool OpenUCSMenu(int x, int y) = 0;
    virtual bool ProjectToScreen(Vector3 point, Vector2& out);

    void AddTextureReference(TextureID id);
    void RemoveTextureReference(TextureID id);
    void SetTextureReference(TextureID id, bool add);

    // Holders of the same string id share one icon, so each gives it back with ReleaseStringIcon.
    // Passing it to DestroyIcon would take it away from the others.
    DynamicIcon2D* AcquireStringIcon(int stringId);
    // Always null, so that a holder can clear its pointer with the result.
    DynamicIcon2D* ReleaseStringIcon(int stringId);
    DynamicIcon2D* SetStringIconReference(int stringId, bool acquire);

    // A literal 0 selects this overload and nullptr the text one. A subclass that overrides only
    // the text version hides this one, so call it through a Renderer pointer or add a using
    // declaration.
    DynamicIcon2D* CreateTooltip(int stringId);
    DynamicIcon2D* CreateTooltipHUD(int stringId);
    DynamicIcon2D* CreateMessageHUD(int stringId);
    DynamicIcon2D* CreatePivotLabel(int stringId);
    DynamicIcon2D* CreateMiniWheelLabel(int stringId);

    void LockCursor(bool hold);
    CursorID CurrentCursor() const { return m_currentCursor; }

protected:
    // Protected, so code outside the class hierarchy has to go through SetCursor and cannot bypass
    // the tracked cursor state.
    virtual bool SetCursorIcon(CursorID id) = 0;

private:
    double m_bestPickDistance;
    int m_pickedId = -1;
    Vector3 m_pickOrigin;
    Vector3 m_pickDirection;
    CursorID m_currentCursor = kArrowCursor;
    bool m_cursorHeld = false;
    // kNoCursor (27) differs from kArrowCursor (26), so a waiting request for the arrow is not
    // mistaken for no request.
    CursorID m_pendingCursor = kNoCursor;
    std::map<TextureID, int> m_textureUses;
    std::map<TextureID, bool> m_textureLoaded;
    // These are raw pointers, so erasing an entry frees no icon. Keep the entries in step with the
    // counts in m_stringIconUses.
    std::map<int, DynamicIcon2D*> m_stringIcons;
    std::map<int, int> m_stringIconUses;
};

} // namespace Orbitra
