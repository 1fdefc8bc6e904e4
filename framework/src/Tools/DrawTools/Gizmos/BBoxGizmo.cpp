/*
 * Draws a wire box with turning, scaling and moving handles around the selected objects and turns
 * a drag on one handle into one transform. The constructor gathers the objects and decides whether
 * they may be scaled, Build lays out box and handles, and Update keeps the handles at a steady
 * screen size. A press opens a live edit on the graphics context, mouse moves change only matrices
 * as a preview, and the release closes the edit before EditTool::TransformFeatures writes the
 * result. Escape ends the edit early, and the release that follows then writes nothing.
 */
#include "svframework/Tools/DrawTools/Gizmos/BBoxGizmo.h"

#include <algorithm>
#include <cmath>

#include <QStringList>

#include "Vesk/Buffers.h"
#include "Vesk/Mesh.h"
#include "Vesk/RenderList.h"
#include "Vesk/SceneNodes.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcoreapi/Data/SelectionSet.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svframework/MarkupSelector.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvView.h"
#include "svframework/Stylization/StyleModel.h"
#include "svframework/Tools/DrawTools/EditTool.h"
#include "svframework/Tools/DrawTools/Gizmos/Grips.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/TownweaveUIWrapper.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/Renderer/ORVSolidEffect.h"
#include "svvisual/VeskHelpers/VeskUtil.h"

namespace orv {

namespace {

namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using Vesk::Objects::ADevMatrix;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::SharedMatrix;
using VV = Vesk::vec3<float>;
using V3f = Vec<3, float>;

constexpr float kBoxPi = 3.14159265358979f;
// The road and railway styles that may be scaled live in this catalogue type.
constexpr int kScalableRoadCatalogue = 11;

void Empty(vg::GroupNode* group) {
    // Children are removed from the end until none is left; a null group is accepted.
    while (group && group->ChildCount() > 0)
        group->RemoveChild(group->Child(group->ChildCount() - 1));
}

// Twelve edges through the eight corners (corner i: x = bit 2, y = bit 1, z = bit 0).
AutoPtr<vg::GeometryNode> WireBox(vd::AVirtualDevice* device, const VV corners[8]) {
    vd::VertexBufferBuilder vertices(vd::eBitPosition, 8);
    for (int i = 0; i < 8; ++i)
        vertices.AddPosition(corners[i]);
    vd::IndexBufferBuilder edges(24);
    // Each pair of indices is one edge: four around the face at x = 0, four around the face at x =
    // 1, then the four that join them.
    for (std::uint32_t i : {0u, 1u, 2u, 3u, 1u, 3u, 0u, 2u, 4u, 5u, 6u, 7u,
                            5u, 7u, 4u, 6u, 0u, 4u, 1u, 5u, 2u, 6u, 3u, 7u})
        edges.Add(i);
    AutoPtr<ORVSolidEffect> effect(new ORVSolidEffect(device, false));
    AutoPtr<vd::EffectInstance> instance = effect->NewInstance();
    if (auto* solid = static_cast<ORVSolidEffectInstance*>(instance.Get()))
        solid->Color(VV(0.2f, 0.2f, 0.2f));
    AutoPtr<vg::GeometryNode> node(new vg::GeometryNode);
    node->RenderGeometry(
        AutoPtr<vd::SimpleMesh>(new vd::SimpleMesh(Vesk::Objects::eLineList, vertices.Build(device),
                                                   edges.Build(device)))
            .Get());
    node->EffectInst(instance.Get());
    return node;
}

// Takes from to the origin, turns, then puts the origin at to. Equal points turn an object in
// place; different ones also carry it from one coordinate frame to another.
ADevMatrix BoxTurnAbout(const VV& axis, float angle, const VV& from, const VV& to) {
    return ADevMatrix::Translation(-from.x, -from.y, -from.z) * ADevMatrix::Rotation(axis, angle) *
           ADevMatrix::Translation(to.x, to.y, to.z);
}

} // namespace

BBoxGizmo::BBoxGizmo(EditTool* tool, const V3f& position)
    : AGizmo3D(tool ? tool->Vesk() : nullptr, position, false), m_tool(tool) {
    const std::shared_ptr<SelectionSet> selection = tool ? tool->GetSelectionSet() : nullptr;
    const std::shared_ptr<Database> db = tool ? tool->Db() : nullptr;
    if (selection && db) {
        // Has to come before the ids are read, so that the added markups are in m_objects and are
        // transformed as well.
        MarkupSelector(db).SelectMarkup(*selection);
        std::vector<api::SelectionSet::ClassFeatureID> pairs;
        EnumerateIntoPushBackContainer<api::SelectionSet::ClassFeatureID,
                                       std::vector<api::SelectionSet::ClassFeatureID>>
            sink(&pairs);
        selection->queryClassFeatureIDs(sink, -1, -1);
        for (const api::SelectionSet::ClassFeatureID& pair : pairs) {
            m_objects.emplace_back(pair);
            // One object that forbids scaling rules it out for the whole selection, so the
            // remaining ones are only collected.
            if (!m_scalable)
                continue;
            const int classType = db->GetClassType(pair.first);
            // Types 201 and 202 rule scaling out, 205 and 206 depend on the single feature, and
            // other types leave the flag as it is.
            if (classType == 201 || classType == 202)
                m_scalable = false;
            else if (classType == 205 || classType == 206)
                m_scalable = RoadScalable(pair.first, pair.second);
        }
    }
    Build(m_scalable, 0.0f);
}

BBoxGizmo::~BBoxGizmo() {
    // A gizmo destroyed in the middle of a drag must still end its edit, or the context would keep
    // it open and BeginEdit would give no group to the next gizmo.
    CloseEdit();
    m_activeGrip.reset();
    m_rotationGrips.clear();
    m_scalingGrip.reset();
    m_mover.reset();
    m_boxGroup.Reset();
}

// A feature with a visible model of its own can be scaled. Otherwise its style has to be among the
// active document's styles of the scalable catalogue type; whatever is missing on the way there
// means no.
bool BBoxGizmo::RoadScalable(short classId, std::int64_t featureId) const {
    const std::shared_ptr<Database> db = m_tool ? m_tool->Db() : nullptr;
    if (!db)
        return false;
    CityFeature feature(db, classId);
    if (!feature.isValid() || !feature.queryAndRead(featureId))
        return false;
    if (feature.hasProperty(CityFeature::_ModelUri) && !feature.isNull(CityFeature::_ModelUri) &&
        !feature.getModelUri().empty() && feature.isModelVisible())
        return true;
    std::wstring style;
    // The manual style takes precedence, and the rule style is read only while none has been
    // found.
    for (const wchar_t* column : {CityFeature::_ManualStyle, CityFeature::_RuleStyle})
        if (style.empty() && feature.hasProperty(column) && !feature.isNull(column))
            style = feature.getStringValue(column);
    if (style.empty())
        return false;
    TownweaveUIWrapper* wrapper = TownweaveUIWrapper::Instance();
    if (!wrapper)
        return false;
    std::vector<int> types;
    EnumerateIntoPushBackContainer<int, std::vector<int>> sink(&types);
    wrapper->GetCatalogueTypesOfClassType(db->GetClassType(classId), sink);
    if (std::find(types.begin(), types.end(), kScalableRoadCatalogue) == types.end())
        return false;
    OrvApplication* app = OrvApplication::Instance();
    OrvDocument* document = app ? app->ActiveDocument() : nullptr;
    const std::shared_ptr<StyleModel> styles = document ? document->GetStyleModel() : nullptr;
    if (!styles)
        return false;
    QStringList ids;
    styles->getStyleIDs(StyleModel::CatalogueType(kScalableRoadCatalogue), ids);
    return ids.contains(QString::fromStdWString(style));
}

// The box itself is never a target; OnMouseButtonDown asks each handle instead.
bool BBoxGizmo::IsHit(const ObjectInfo&) const {
    return false;
}

// The scaling grip exists even when scaling is not allowed, so its presence says nothing. What
// counts is whether its node hangs in the group.
bool BBoxGizmo::ScalingShown() const {
    if (!m_scalingGrip)
        return false;
    vg::GroupNode* group = GetGroupNode();
    for (unsigned i = 0; i < group->ChildCount(); ++i)
        if (group->Child(i) == m_scalingGrip->GetRenderNode())
            return true;
    return false;
}

void BBoxGizmo::Build(bool showScaling, float angle) {
    VeskGraphicsContext* gc = m_context;
    // An empty box marks a build that did not succeed: Update then tries again and
    // OnMouseButtonDown refuses the press.
    m_box.SetEmpty();
    if (!gc || !gc->Device())
        return;
    // The edit is opened just to get the common world box of the objects and is closed at once. No
    // group comes back while another edit is live.
    if (vg::GroupNode* edit = gc->BeginEdit(m_objects)) {
        m_box = edit->WorldBox();
        gc->EndEdit();
    }
    if (m_box.IsEmpty())
        return;

    Empty(GetGroupNode());
    if (!m_boxGroup) {
        m_boxGroup = new vg::GroupNode;
        m_boxGroup->World(AutoPtr<vg::ARenderList>(new vg::ARenderList).Get());
        m_boxGroup->WorldMatrix(
            AutoPtr<SharedMatrix>(new SharedMatrix(ADevMatrix::Identity())).Get());
    } else {
        Empty(m_boxGroup.Get());
    }
    const VV lo = m_box.Min(), hi = m_box.Max();
    // The corners are laid out from the box's own lower corner at the origin, and the group matrix
    // moves them into the scene.
    const VV size(hi.x - lo.x, hi.y - lo.y, hi.z - lo.z);
    const float c = std::cos(angle), s = std::sin(angle);
    VV corners[8];
    for (int i = 0; i < 8; ++i) {
        const float x = float((i >> 2) & 1) * size.x, y = float((i >> 1) & 1) * size.y,
                    z = float(i & 1) * size.z;
        // Turns x and y about the middle of the base and leaves z alone. For a base of 4 by 2 and
        // a quarter turn, corner (0, 0) goes to (3, -1).
        corners[i] = VV((x - size.x / 2) * c - (y - size.y / 2) * s + size.x / 2,
                        (y - size.y / 2) * c + (x - size.x / 2) * s + size.y / 2, z);
    }
    m_boxGroup->AddChild(WireBox(gc->Device(), corners).Get());
    m_boxGroup->WorldMatrix()->SetMatrix(ADevMatrix::Translation(lo.x, lo.y, lo.z));
    GetGroupNode()->AddChild(m_boxGroup.Get());

    RotationAxis axis;
    // In scene coordinates; the release passes this point to TransformFeatures as the centre of
    // the turn.
    axis.centre = V3f((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2);
    axis.direction = V3f(0.0f, 0.0f, 1.0f);
    // Corners (x, y) of the turned box: (0, 0), (0, 1), (1, 0), (1, 1).
    const struct {
        int corner;
        // Direction in which the grip's corner points, a quarter turn apart from its neighbours: 0
        // at (1, 1), a half turn at (0, 0).
        float start;
    } grips[] = {{0, angle + kBoxPi}, {2, angle + kBoxPi / 2}, {4, angle - kBoxPi / 2}, {6, angle}};
    m_rotationGrips.clear();
    m_activeGrip.reset();
    for (const auto& grip : grips) {
        const VV& at = corners[grip.corner];
        auto rotation =
            std::make_shared<RotationGrip>(m_tool, axis, V3f(at.x, at.y, size.z / 2), grip.start);
        m_rotationGrips.push_back(rotation);
        // Hung in the box group, so the rotation grips turn with the box during a drag. The
        // scaling grip and the mover go into the outer group and are placed in scene coordinates.
        m_boxGroup->AddChild(rotation->GetRenderNode());
    }
    const float cx = (lo.x + hi.x) / 2, cy = (lo.y + hi.y) / 2;
    m_scalingGrip = std::make_shared<ScalingGrip>(m_tool, V3f(cx, cy, hi.z), V3f(cx, cy, lo.z));
    if (showScaling)
        GetGroupNode()->AddChild(m_scalingGrip->GetRenderNode());
    m_mover = std::make_shared<TriadGizmoMover>(m_tool, V3f(lo.x, lo.y, lo.z));
    GetGroupNode()->AddChild(m_mover->GetRenderNode());
    OnGeomChanged();
}

// Returns false once the gizmo is done and true otherwise, even when there is nothing to resize
// yet.
bool BBoxGizmo::Update(float, float, double) {
    if (IsDone())
        return false;
    // The box may have been unavailable earlier, for instance while another edit was open, so the
    // build is repeated until it succeeds.
    if (m_box.IsEmpty()) {
        Build(m_scalable, 0.0f);
        if (m_box.IsEmpty())
            return true;
    }
    VeskGraphicsContext* gc = m_context;
    if (!gc || !m_tool)
        return true;
    const VV centre = m_box.Center();
    Vec<3, double> tile;
    // ComputeGizmoScreenScale expects tile coordinates. The centre is passed as a 3D point, which
    // keeps its own height instead of taking that of the terrain.
    gc->SceneToTile(tile, V3f(centre.x, centre.y, centre.z));
    GeometryBuffer point(1, FdoDimensionality_Z, false);
    point.SetGeometryType(FdoGeometryType_Point);
    point.MoveTo(tile);
    const float s = m_tool->ComputeGizmoScreenScale(point);
    const V3f size(s, s, s);
    for (const std::shared_ptr<RotationGrip>& grip : m_rotationGrips)
        grip->SetSize(size);
    if (m_scalingGrip)
        m_scalingGrip->SetSize(size);
    if (m_mover)
        m_mover->SetSize(size);
    // The inner group comes first because the outer one's bounds include it.
    if (m_boxGroup)
        VeskUtil::UpdateGroupNodeBoundingBox(m_boxGroup.Get());
    VeskUtil::UpdateGroupNodeBoundingBox(GetGroupNode());
    return true;
}

void BBoxGizmo::SetCursor(Qt::CursorShape shape) {
    if (OrvView* view = m_tool ? m_tool->View() : nullptr)
        view->setCursor(shape);
}

// Pairs EndEdit with this gizmo's own BeginEdit. Once the group is reset a further call does
// nothing, so Escape, release and destructor can all call it.
void BBoxGizmo::CloseEdit() {
    if (!m_editGroup)
        return;
    if (m_context)
        m_context->EndEdit();
    m_editGroup.Reset();
}

bool BBoxGizmo::OnMouseButtonDown(const MouseEvent& e) {
    m_press = e;
    m_pressButtons = e.buttons;
    m_cancelled = false;
    m_grabbed = false;
    VeskGraphicsContext* gc = m_context;
    if (m_box.IsEmpty() || !gc)
        return false;
    ObjectInfo object;
    // The handles are recognised by the object id drawn under the cursor.
    gc->getIDAtPixel(Vec<2, int>(int(e.x), int(e.y)), object, false);
    for (const std::shared_ptr<RotationGrip>& grip : m_rotationGrips) {
        if (!grip->IsHit(object))
            continue;
        m_activeGrip = grip;
        if (grip->OnMouseButtonDown(e)) {
            m_grabbed = true;
            break;
        }
    }
    // Rotation grips are asked first, then scaling, then the mover, and the first that accepts the
    // press keeps it.
    if (!m_grabbed) {
        if (m_scalingGrip && m_scalingGrip->IsHit(object) && m_scalingGrip->OnMouseButtonDown(e))
            m_grabbed = true;
        else if (m_mover && m_mover->hit(object) && m_mover->OnMouseButtonDown(e))
            m_grabbed = true;
    }
    if (!m_grabbed)
        return false;
    // Opened only after a handle has taken the press, so a click elsewhere leaves no edit behind.
    m_editGroup = gc->BeginEdit(m_objects);
    if (!m_editGroup) {
        // Another live edit is open: without a group of its own the drag could show nothing,
        // so the handle lets go of the press again.
        if (m_scalingGrip)
            m_scalingGrip->OnMouseButtonUp(e);
        if (m_mover)
            m_mover->OnMouseButtonUp(e);
        if (m_activeGrip)
            m_activeGrip->OnMouseButtonUp(e);
        m_activeGrip.reset();
        m_grabbed = false;
        return false;
    }
    SetCursor(Qt::ClosedHandCursor);
    // A matrix of its own for the preview. Each move sets it anew from the whole drag since the
    // press, so no rounding errors add up.
    m_editGroup->WorldMatrix(AutoPtr<SharedMatrix>(new SharedMatrix(ADevMatrix::Identity())).Get());
    return true;
}

bool BBoxGizmo::OnMousePosition(const MouseEvent& e) {
    if (m_cancelled || !m_editGroup)
        return false;
    const VV lo = m_box.Min(), hi = m_box.Max();
    if (m_scalingGrip && m_scalingGrip->OnMousePosition(e)) {
        // Scales about the base of the box: with the base at 10 and a ratio of 2, a point at
        // height 15 goes to 5, 10 and finally 20, while the base stays at 10.
        m_editGroup->WorldMatrix()->SetMatrix(
            ADevMatrix::Translation(0.0f, 0.0f, -lo.z) *
            ADevMatrix::Scaling(1.0f, 1.0f, m_scalingGrip->HeightRatio()) *
            ADevMatrix::Translation(0.0f, 0.0f, lo.z));
        return true;
    }
    if (m_mover && m_mover->OnMousePosition(e)) {
        const V3f d = m_mover->Delta();
        m_editGroup->WorldMatrix()->SetMatrix(ADevMatrix::Translation(d[0], d[1], d[2]));
    }
    if (m_activeGrip && m_activeGrip->OnMousePosition(e)) {
        const RotationAxis& axis = m_activeGrip->Axis();
        const VV direction(axis.direction[0], axis.direction[1], axis.direction[2]);
        const VV centre((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2);
        const VV half((hi.x - lo.x) / 2, (hi.y - lo.y) / 2, (hi.z - lo.z) / 2);
        // Negated for the preview matrices only; the release hands the angle to TransformFeatures
        // with its sign unchanged.
        const float angle = -m_activeGrip->Angle();
        m_editGroup->WorldMatrix()->SetMatrix(BoxTurnAbout(direction, angle, centre, centre));
        // The box's corners are in its local frame, where the centre is half the size, so it is
        // turned about that point and then set down at the scene centre.
        if (m_boxGroup)
            m_boxGroup->WorldMatrix()->SetMatrix(BoxTurnAbout(direction, angle, half, centre));
        return true;
    }
    return false;
}

bool BBoxGizmo::OnMouseButtonUp(const MouseEvent& e) {
    // The preview must end before the write, because UpdateGizmos below builds a new box gizmo
    // that needs BeginEdit for itself.
    CloseEdit();
    if (!m_cancelled && m_grabbed) {
        m_grabbed = false;
        SetCursor(Qt::ArrowCursor);
        const V3f none(0.0f, 0.0f, 0.0f), unit(1.0f, 1.0f, 1.0f);
        // A handle's release tells whether it has a result to write; at most one of the three
        // branches runs.
        if (m_scalingGrip && m_scalingGrip->OnMouseButtonUp(e)) {
            m_tool->TransformFeatures(m_objects, none, none, none,
                                      V3f(1.0f, 1.0f, m_scalingGrip->HeightRatio()));
            // Marks this gizmo done and creates its successor, so the method returns right after
            // it without touching its own state.
            m_tool->UpdateGizmos();
            return true;
        }
        if (m_mover && m_mover->OnMouseButtonUp(e)) {
            m_tool->TransformFeatures(m_objects, m_mover->Delta(), none, none, unit);
            m_tool->UpdateGizmos();
            return true;
        }
        // A turn of exactly 0 changes nothing and is not written.
        if (m_activeGrip && m_activeGrip->OnMouseButtonUp(e) && m_activeGrip->Angle() != 0.0f) {
            m_tool->TransformFeatures(m_objects, none, V3f(0.0f, 0.0f, m_activeGrip->Angle()),
                                      m_activeGrip->Axis().centre, unit);
            m_tool->UpdateGizmos();
            return true;
        }
    } else if (m_grabbed) {
        // A cancelled drag: the handles let go without anything being written.
        m_grabbed = false;
        SetCursor(Qt::ArrowCursor);
        if (m_scalingGrip)
            m_scalingGrip->OnMouseButtonUp(e);
        if (m_mover)
            m_mover->OnMouseButtonUp(e);
        if (m_activeGrip)
            m_activeGrip->OnMouseButtonUp(e);
    }
    // Reached when nothing was written; the press state is reset so the next press starts afresh.
    m_press = MouseEvent();
    m_pressButtons = 0;
    m_cancelled = false;
    m_activeGrip.reset();
    return false;
}

bool BBoxGizmo::KeyTest(int key) {
    if (key == Qt::Key_Escape) {
        // m_grabbed stays set, so the later release takes the cancelled branch and the handles
        // still let go.
        CloseEdit();
        m_cancelled = true;
        // The mover puts its point back and drops its label.
        if (m_mover)
            m_mover->KeyTest(key);
    }
    // The key is not consumed, even when it cancelled a drag.
    return false;
}

} // namespace orv
