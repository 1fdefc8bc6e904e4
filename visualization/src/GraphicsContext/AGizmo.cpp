#include "svvisual/GraphicsContext/AGizmo.h"

#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

namespace orv {

AGizmo::AGizmo(VeskGraphicsContext* context)
    : m_context(context), m_node(new Vesk::Graphics::GroupNode) {}

AGizmo::~AGizmo() = default;

void AGizmo::ContextDestroyed() {
    m_context = nullptr;
}

AGizmo2D::AGizmo2D(VeskGraphicsContext* context) : AGizmo(context) {}

AGizmo2D::~AGizmo2D() {
    if (m_context)
        m_context->RemoveGizmo(this);
}

void AGizmo2D::Show() {
    if (m_context)
        m_context->AddGizmo(this);
}

void AGizmo2D::Hide() {
    if (m_context)
        m_context->RemoveGizmo(this);
}

AGizmo3D::AGizmo3D(VeskGraphicsContext* context) : AGizmo(context) {}

AGizmo3D::~AGizmo3D() {
    if (m_context)
        m_context->RemoveGizmo(this);
}

void AGizmo3D::Show() {
    if (m_context)
        m_context->AddGizmo(this);
}

void AGizmo3D::Hide() {
    if (m_context)
        m_context->RemoveGizmo(this);
}

} // namespace orv
