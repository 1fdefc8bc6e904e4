#pragma once

#include "Vesk/SceneNodes.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

class VeskGraphicsContext;

// An interactive object drawn into one view over its scene: 2D gizmos in view pixels by the
// overlay stage, 3D gizmos in scene coordinates by the gizmo pass. The host that makes a gizmo
// owns it; a context only shows it, and tells it when the context goes away first.
class SVVISUAL_EXPORT AGizmo {
public:
    virtual ~AGizmo();
    AGizmo(const AGizmo&) = delete;
    AGizmo& operator=(const AGizmo&) = delete;

    // Null once the context has been destroyed.
    VeskGraphicsContext* GC() const { return m_context; }
    virtual bool Is3D() const = 0;
    Vesk::Graphics::GroupNode* GetRenderNode() const { return m_node.Get(); }
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // The context is being destroyed: the gizmo is no longer shown and must not call it again.
    virtual void ContextDestroyed();

protected:
    explicit AGizmo(VeskGraphicsContext* context);

    VeskGraphicsContext* m_context;
    Vesk::Objects::AutoPtr<Vesk::Graphics::GroupNode> m_node;
};

class SVVISUAL_EXPORT AGizmo2D : public AGizmo {
public:
    explicit AGizmo2D(VeskGraphicsContext* context);
    ~AGizmo2D() override;
    bool Is3D() const override { return false; }
    void Show() override;
    void Hide() override;
};

class SVVISUAL_EXPORT AGizmo3D : public AGizmo {
public:
    explicit AGizmo3D(VeskGraphicsContext* context);
    ~AGizmo3D() override;
    bool Is3D() const override { return true; }
    void Show() override;
    void Hide() override;
};

} // namespace orv
