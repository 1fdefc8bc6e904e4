#pragma once

#include "Vesk/SceneNodes.h"
#include "svcore/Vec.h"
#include "svcore/runtime/ObjectInfo.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

class VeskGraphicsContext;

// A mouse event as hosts hand it to their gizmos: view pixels (or a container's local
// coordinates), the button that caused it and the buttons held (1 left, 2 right, 4 middle).
struct MouseEvent {
    float x = 0.0f;
    float y = 0.0f;
    int button = 0;
    int buttons = 0;
    int reserved = 0;
};

// An interactive object drawn into one view over its scene: 2D gizmos in view pixels by the
// overlay stage, 3D gizmos in scene coordinates by the gizmo pass. The host that makes a gizmo
// owns it; a context only shows it, and tells it when the context goes away first.
//
// Derived across library boundaries: the order of the virtual operations is part of the
// contract, so new ones go after the last.
class SVVISUAL_EXPORT AGizmo {
public:
    virtual ~AGizmo();
    virtual bool Is3D() const;
    // Null once the context has been destroyed.
    virtual VeskGraphicsContext* GC() const;
    virtual Vec<3, float> Position();
    virtual void SetPosition(const Vec<3, float>& position);
    virtual Vec<3, float> Size();
    virtual void SetSize(Vec<3, float> size);
    // Degrees.
    virtual float RotateZ() const;
    virtual void SetRotateZ(float degrees);
    virtual void SetDone();
    // True consumes the event: the host offers it to no further gizmo.
    virtual bool OnMouseButtonDown(const MouseEvent& e);
    virtual bool OnMousePosition(const MouseEvent& e);
    virtual bool OnMouseButtonUp(const MouseEvent& e);
    virtual bool OnMouseButtonDoubleClick(const MouseEvent& e);
    // A hover test without side effects.
    virtual bool IsMouseOver(const MouseEvent& e);
    virtual bool KeyTest(int key);
    // Once per animation tick; false asks the host to hide and delete the gizmo.
    virtual bool Update(float mouseX, float mouseY, double time);
    virtual Vesk::Graphics::ARenderNode* GetRenderNode() = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;

    // The context is being destroyed: the gizmo is no longer shown and must not call it again.
    void ContextDestroyed();
    bool IsDone() const { return m_done; }

protected:
    AGizmo(VeskGraphicsContext* context, const Vec<3, float>& position);
    // Copies share the context; every copy is known to it as a gizmo of its own.
    AGizmo(const AGizmo& o);
    AGizmo& operator=(const AGizmo& o);

    // Places the render node: scaled by size, rotated about Z, then moved to the position
    // (lifted by the Z offset).
    virtual void OnGeomChanged();

    VeskGraphicsContext* m_context;
    Vec<3, float> m_position;
    Vec<3, float> m_size{1.0f, 1.0f, 1.0f};
    // Kept for derived gizmos; the bases never read it.
    Vec<3, float> m_userVector{0.0f, 0.0f, 0.0f};
    bool m_done = false;
    float m_offsetZ = 0.0f;
    float m_rotateZ = 0.0f;
};

// A gizmo in view pixels (origin top left, y downwards), drawn by the overlay stage; it can
// dock to the right and bottom edges of its view.
class SVVISUAL_EXPORT AGizmo2D : public AGizmo {
public:
    enum DockState { NotDocked = 0, DockRight = 2, DockBottom = 8 };

    explicit AGizmo2D(VeskGraphicsContext* context);
    AGizmo2D(VeskGraphicsContext* context, const Vec<2, float>& position);
    AGizmo2D(const AGizmo2D& o);
    AGizmo2D& operator=(const AGizmo2D& o);
    ~AGizmo2D() override;

    bool Is3D() const override;
    Vesk::Graphics::ARenderNode* GetRenderNode() override;
    void Show() override;
    void Hide() override;

    virtual void SetDock(int state);
    virtual DockState Dock();
    // The extent docking keeps inside the view; containers answer with their own.
    virtual float DockWidth() const;
    virtual float DockHeight() const;

    using AGizmo::SetPosition;
    using AGizmo::SetSize;
    void SetPosition(float x, float y);
    void SetSize(float width, float height);
    Vesk::Graphics::GroupNode* GetGroupNode() const { return m_groupNode.Get(); }

protected:
    void OnGeomChanged() override;

    Vesk::Objects::AutoPtr<Vesk::Graphics::GroupNode> m_groupNode;
    int m_dockState = NotDocked;

private:
    void init();
};

// A gizmo in scene coordinates, drawn by the gizmo pass; a pickable one is known to the view's
// ID-buffer picking under a gizmo identity of its own.
class SVVISUAL_EXPORT AGizmo3D : public AGizmo {
public:
    AGizmo3D(VeskGraphicsContext* context, const Vec<3, float>& position, bool pickable);
    AGizmo3D(const AGizmo3D& o);
    AGizmo3D& operator=(const AGizmo3D& o);
    ~AGizmo3D() override;

    bool Is3D() const override;
    Vesk::Graphics::ARenderNode* GetRenderNode() override;
    void Show() override;
    void Hide() override;

    virtual float OffsetZ() const;
    virtual void SetOffsetZ(float offset);

    const ObjectInfo& SelectionID() const { return m_selectionID; }

protected:
    Vesk::Graphics::GroupNode* GetGroupNode() const { return m_groupNode.Get(); }

    Vesk::Objects::AutoPtr<Vesk::Graphics::GroupNode> m_groupNode;
    ObjectInfo m_selectionID;

private:
    void init(bool pickable);
};

} // namespace orv
