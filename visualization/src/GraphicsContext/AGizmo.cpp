/*
 * Keeps the placement of gizmos and turns it into the world matrix of their render node. The
 * setters for position, size, rotation, dock state and z offset end in the virtual OnGeomChanged,
 * which composes the matrix and tells the context when the picture has changed. A gizmo attaches
 * to its context on construction and detaches on destruction, while Show and Hide separately put
 * it into the view or take it out. The flat kind can dock to the right and bottom edges; the
 * spatial kind can be registered for picking.
 */
#include "svvisual/GraphicsContext/AGizmo.h"

#include <cstring>

#include "Vesk/RenderList.h"
#include "svvisual/GraphicsContext/FixedRenderList.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/ObjectInfoManager.h"

namespace vg = Vesk::Graphics;
using Vesk::Objects::ADevMatrix;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::SharedMatrix;

namespace orv {

// ---- AGizmo ----

AGizmo::AGizmo(VeskGraphicsContext* context, const Vec<3, float>& position)
    : m_context(context), m_position(position) {
    if (m_context)
        m_context->AttachGizmo(this);
}

// The copy attaches under its own address, but nothing here adds it to the view; that takes a call
// to Show.
AGizmo::AGizmo(const AGizmo& o)
    : m_context(o.m_context), m_position(o.m_position), m_size(o.m_size),
      m_userVector(o.m_userVector), m_done(o.m_done), m_offsetZ(o.m_offsetZ),
      m_rotateZ(o.m_rotateZ) {
    if (m_context)
        m_context->AttachGizmo(this);
}

AGizmo& AGizmo::operator=(const AGizmo& o) {
    if (this == &o)
        return *this;
    // Attachment goes by the address of the gizmo, so it changes only when the two contexts
    // differ.
    if (m_context != o.m_context) {
        if (m_context)
            m_context->DetachGizmo(this);
        m_context = o.m_context;
        if (m_context)
            m_context->AttachGizmo(this);
    }
    m_position = o.m_position;
    m_size = o.m_size;
    m_userVector = o.m_userVector;
    m_done = o.m_done;
    m_offsetZ = o.m_offsetZ;
    m_rotateZ = o.m_rotateZ;
    return *this;
}

AGizmo::~AGizmo() {
    if (m_context)
        m_context->DetachGizmo(this);
}

// Clearing the pointer makes the null checks in the destructor, Show and Hide skip a context that
// is gone.
void AGizmo::ContextDestroyed() {
    m_context = nullptr;
}

bool AGizmo::Is3D() const {
    return false;
}

VeskGraphicsContext* AGizmo::GC() const {
    return m_context;
}

Vec<3, float> AGizmo::Position() {
    return m_position;
}

void AGizmo::SetPosition(const Vec<3, float>& position) {
    m_position = position;
    OnGeomChanged();
}

Vec<3, float> AGizmo::Size() {
    return m_size;
}

void AGizmo::SetSize(Vec<3, float> size) {
    m_size = size;
    OnGeomChanged();
}

float AGizmo::RotateZ() const {
    return m_rotateZ;
}

void AGizmo::SetRotateZ(float degrees) {
    m_rotateZ = degrees;
    OnGeomChanged();
}

void AGizmo::SetDone() {
    m_done = true;
}

// The base handlers return false, which tells the caller that the event was not used and may be
// offered elsewhere.
bool AGizmo::OnMouseButtonDown(const MouseEvent&) {
    return false;
}
bool AGizmo::OnMousePosition(const MouseEvent&) {
    return false;
}
bool AGizmo::OnMouseButtonUp(const MouseEvent&) {
    return false;
}
bool AGizmo::OnMouseButtonDoubleClick(const MouseEvent&) {
    return false;
}
bool AGizmo::IsMouseOver(const MouseEvent&) {
    return false;
}
bool AGizmo::KeyTest(int) {
    return false;
}
bool AGizmo::Update(float, float, double) {
    return true;
}

void AGizmo::OnGeomChanged() {
    vg::ARenderNode* node = GetRenderNode();
    if (!node)
        return;
    // Made on demand, since AGizmo3D gives its node no matrix in init.
    if (!node->WorldMatrix())
        node->WorldMatrix(AutoPtr<SharedMatrix>(new SharedMatrix).Get());
    const ADevMatrix t =
        ADevMatrix::Translation(m_position.x(), m_position.y(), m_position.z() + m_offsetZ);
    const ADevMatrix s = ADevMatrix::Scaling(m_size.x(), m_size.y(), m_size.z());
    // The angle is kept in degrees and converted here: 90 becomes about 1.5708 radians.
    const ADevMatrix r =
        ADevMatrix::Rotation(Vesk::vec3<float>(0.0f, 0.0f, 1.0f), m_rotateZ * 0.017453292f);
    // Scaling applies first, then the rotation about z, then the translation. A unit square with
    // size (30, 40), position (10, 20) and no rotation covers x 10 to 40 and y 20 to 60.
    const ADevMatrix placed = s * (r * t);
    // Hosts place their gizmos again on every tick: only a real move changes the picture.
    const bool moved =
        std::memcmp(placed.Data(), node->WorldMatrix()->Matrix().Data(), sizeof(float) * 16) != 0;
    // Must follow the comparison, which needs the node's old matrix.
    node->WorldMatrix()->SetMatrix(placed);
    // The node's box follows its new matrix when next asked for.
    node->SetFlags(vg::eNodeBoxValid, false);
    if (moved && m_context)
        m_context->SceneChanged();
}

// ---- AGizmo2D ----

AGizmo2D::AGizmo2D(VeskGraphicsContext* context) : AGizmo(context, Vec<3, float>(0.0f)) {
    init();
}

AGizmo2D::AGizmo2D(VeskGraphicsContext* context, const Vec<2, float>& position)
    : AGizmo(context, Vec<3, float>(position.x(), position.y(), 0.0f)) {
    init();
}

AGizmo2D::AGizmo2D(const AGizmo2D& o)
    : AGizmo(o), m_groupNode(o.m_groupNode), m_dockState(o.m_dockState) {}

AGizmo2D& AGizmo2D::operator=(const AGizmo2D& o) {
    if (this == &o)
        return *this;
    // A copy is a gizmo of its own: this one leaves its view before it takes the other's node.
    if (m_context)
        m_context->RemoveGizmo(this);
    // This may replace m_context, so the removal from the old view has to come first. The gizmo is
    // not added again here; call Show for that.
    AGizmo::operator=(o);
    m_groupNode = o.m_groupNode;
    m_dockState = o.m_dockState;
    return *this;
}

// The gizmo leaves the view here, while GetRenderNode still answers with this class's node; the
// base destructor detaches it afterwards.
AGizmo2D::~AGizmo2D() {
    if (m_context)
        m_context->RemoveGizmo(this);
}

void AGizmo2D::init() {
    m_groupNode = new vg::GroupNode;
    // The children are drawn through a fixed list, so an overlay is never culled away.
    m_groupNode->World(AutoPtr<FixedRenderList>(new FixedRenderList).Get());
    m_groupNode->SetFlags(vg::eNodeNoCulling, true);
    m_groupNode->WorldMatrix(AutoPtr<SharedMatrix>(new SharedMatrix).Get());
}

bool AGizmo2D::Is3D() const {
    return false;
}

vg::ARenderNode* AGizmo2D::GetRenderNode() {
    return m_groupNode.Get();
}

void AGizmo2D::Show() {
    if (m_context)
        m_context->AddGizmo(this);
}

void AGizmo2D::Hide() {
    if (m_context)
        m_context->RemoveGizmo(this);
}

// The state is a set of bits, so right and bottom can be combined to hold a corner.
void AGizmo2D::SetDock(int state) {
    if (state == m_dockState)
        return;
    m_dockState = state;
    OnGeomChanged();
}

AGizmo2D::DockState AGizmo2D::Dock() {
    return DockState(m_dockState);
}

float AGizmo2D::DockWidth() const {
    return m_size.x();
}

float AGizmo2D::DockHeight() const {
    return m_size.y();
}

void AGizmo2D::SetPosition(float x, float y) {
    SetPosition(Vec<3, float>(x, y, 0.0f));
}

// A depth of 1 keeps the z scale of the matrix from becoming zero.
void AGizmo2D::SetSize(float width, float height) {
    SetSize(Vec<3, float>(width, height, 1.0f));
}

// Docking overwrites m_position itself, so a gizmo whose dock bit is cleared stays at the edge
// until it is moved. In a view 800 wide, a dock width of 100 puts x at 700.
void AGizmo2D::OnGeomChanged() {
    if (!GetRenderNode())
        return;
    // Without a context there is no view to dock to; the gizmo keeps its position.
    if (m_context) {
        if (m_dockState & DockRight)
            m_position.x() = float(m_context->DeviceWidth()) - DockWidth();
        if (m_dockState & DockBottom)
            m_position.y() = float(m_context->DeviceHeight()) - DockHeight();
    }
    AGizmo::OnGeomChanged();
}

// ---- AGizmo3D ----

AGizmo3D::AGizmo3D(VeskGraphicsContext* context, const Vec<3, float>& position, bool pickable)
    : AGizmo(context, position) {
    init(pickable);
}

AGizmo3D::AGizmo3D(const AGizmo3D& o)
    : AGizmo(o), m_groupNode(o.m_groupNode), m_selectionID(o.m_selectionID) {}

AGizmo3D& AGizmo3D::operator=(const AGizmo3D& o) {
    if (this == &o)
        return *this;
    if (m_context)
        m_context->RemoveGizmo(this);
    AGizmo::operator=(o);
    m_groupNode = o.m_groupNode;
    m_selectionID = o.m_selectionID;
    return *this;
}

AGizmo3D::~AGizmo3D() {
    if (m_context) {
        m_context->RemoveGizmo(this);
        // Only a gizmo with a registered id is unregistered, and this needs m_groupNode, which is
        // released afterwards.
        if (m_selectionID.classID() == ObjectInfoManager::GizmoClassID)
            m_context->UnregisterGizmo(m_groupNode.Get());
    }
    m_groupNode.Reset();
}

// Without a context the gizmo gets the empty ObjectInfo even if pickable is true, and the
// destructor then has nothing to unregister.
void AGizmo3D::init(bool pickable) {
    m_groupNode = new vg::GroupNode;
    m_groupNode->World(AutoPtr<vg::ARenderList>(new vg::ARenderList).Get());
    if (pickable && m_context)
        m_selectionID = m_context->RegisterGizmo(m_groupNode.Get());
    else
        m_selectionID = ObjectInfo();
}

bool AGizmo3D::Is3D() const {
    return true;
}

vg::ARenderNode* AGizmo3D::GetRenderNode() {
    return m_groupNode.Get();
}

void AGizmo3D::Show() {
    if (m_context)
        m_context->AddGizmo(this);
}

void AGizmo3D::Hide() {
    if (m_context)
        m_context->RemoveGizmo(this);
}

float AGizmo3D::OffsetZ() const {
    return m_offsetZ;
}

// The offset enters the matrix alone: with z at 5 and an offset of 2 the node sits at 7, while
// Position still returns 5.
void AGizmo3D::SetOffsetZ(float offset) {
    m_offsetZ = offset;
    OnGeomChanged();
}

} // namespace orv
