/*
 * Shows a translucent or modelled ghost for each import configuration and lets the user place them
 * all together. attachView builds the ghosts in the order of the configurations, mouse moves carry
 * them over the scene, and the wheel with a modifier scales, raises or turns them. A left double
 * click on the scene writes the result back into the configurations, which are shared with the
 * caller, and finishes the tool. Until then the configurations are only read. Ghost and
 * configuration are matched by index, so neither list may change its order in between.
 */
#include "svframework/Tools/ModelPlacementTool.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include "Vesk/DrawContext.h"
#include "Vesk/GraphicScheme.h"
#include "Vesk/RenderList.h"
#include "svcore/BBox.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcoreapi/Import/DataImportConfig.h"
#include "svcoreapi/Import/FbxDataImportConfig.h"
#include "svframework/Utils/CRSHelper.h"
#include "svvisual/GraphicsContext/VeskGeometry.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/VisualizationUtils/FbxMesh.h"

namespace orv {

namespace {

using Vesk::Objects::AutoPtr;
namespace vg = Vesk::Graphics;

const Vec<4, float> kUnloadableColour(1.0f, 0.7f, 0.0f, 0.5f);
const Vec<4, float> kExtentColour(1.0f, 0.7f, 0.0f, 0.1f);
constexpr double kPi = 3.14159265358979323846;
// One wheel notch (120) raises by half a scene unit and turns by four degrees.
constexpr float kRaisePerDelta = 0.004166667f;
constexpr float kTurnPerDelta = 0.033333335f;

bool EmptyOnAnyAxis(const BBox<3, double>& box) {
    // The negated test also treats NaN bounds as empty. Equal bounds are not empty, so flat data
    // keeps its real extent.
    for (int i = 0; i < 3; ++i)
        if (!(box.minimum()[i] <= box.maximum()[i]))
            return true;
    return false;
}

} // namespace

// ---- CustomLightingNode ----

CustomLightingNode::CustomLightingNode(Vesk::Devices::GraphicScheme* lighting)
    : m_lighting(lighting) {}

CustomLightingNode::~CustomLightingNode() = default;

// Without a lighting scheme the context keeps the one already set.
void CustomLightingNode::RealizeNode(Vesk::Devices::ADrawContext& ctx, vg::TraversalState*,
                                     Vesk::Objects::IWorldIterator**) {
    // The content below is drawn with this lighting.
    if (m_lighting)
        ctx.GlobalGraphicScheme(m_lighting.Get());
}

Vesk::Devices::GraphicScheme* CustomLightingNode::Lighting() const {
    return m_lighting.Get();
}

// ---- ModelPlacementGizmo ----

ModelPlacementGizmo::ModelPlacementGizmo(VeskGraphicsContext* context,
                                         const Vec<3, float>& position)
    : AGizmo3D(context, position, false) {}

ModelPlacementGizmo::ModelPlacementGizmo(const ModelPlacementGizmo& other) = default;

ModelPlacementGizmo& ModelPlacementGizmo::operator=(const ModelPlacementGizmo& other) = default;

ModelPlacementGizmo::~ModelPlacementGizmo() = default;

void ModelPlacementGizmo::AddChild(vg::ARenderNode* node) {
    if (vg::GroupNode* group = GetGroupNode())
        group->AddChild(node);
}

// ---- ModelPlacementTool ----

ModelPlacementTool::ModelPlacementTool(QObject* parent) : NavToolBase(parent) {
    setObjectName(QStringLiteral("ModelPlacementTool"));
}

ModelPlacementTool::~ModelPlacementTool() = default;

// attachView builds the ghosts from this list, so it has to be set before the tool is attached to
// a view.
void ModelPlacementTool::setConfigs(const Configs& configs) {
    m_configs = configs;
}

bool ModelPlacementTool::isOneShot() {
    return true;
}

// The result keeps the order of toolGizmos, which the placement relies on to find the
// configuration of each ghost.
std::vector<ModelPlacementGizmo*> ModelPlacementTool::ghosts() {
    std::vector<ModelPlacementGizmo*> all;
    for (AGizmo* gizmo : toolGizmos())
        if (auto* ghost = dynamic_cast<ModelPlacementGizmo*>(gizmo))
            all.push_back(ghost);
    return all;
}

bool ModelPlacementTool::attachView(IView* newView) {
    if (!Tool::attachView(newView))
        return false;
    VeskGraphicsContext* gc = graphicsContext();
    // The tool still counts as attached when there is nothing to show or nowhere to draw it.
    if (m_configs.empty() || !gc)
        return true;
    std::vector<BBox<3, double>> extents;
    // The union of all extents must be complete before the first ghost is made, because every
    // ghost's place is measured from its minimum. That is why the configurations are walked twice.
    BBox<3, double> all;
    for (const std::shared_ptr<api::DataImportConfig>& config : m_configs) {
        BBox<3, double> extent = config ? config->srcExtent() : BBox<3, double>();
        // A missing configuration or an empty extent becomes a unit box at the origin. It takes
        // part in the union like the others and keeps the extents in step with the configurations.
        if (EmptyOnAnyAxis(extent))
            extent = BBox<3, double>(Vec<3, double>(0.0, 0.0, 0.0), Vec<3, double>(1.0, 1.0, 1.0));
        extents.push_back(extent);
        all.extend(extent);
    }
    for (std::size_t i = 0; i < m_configs.size(); ++i) {
        const std::shared_ptr<api::DataImportConfig>& config = m_configs[i];
        const BBox<3, double>& extent = extents[i];
        // A null configuration gets a ghost as well, otherwise the later ones would be matched
        // with the wrong configuration.
        auto* ghost = new ModelPlacementGizmo(gc, Vec<3, float>(0.0f, 0.0f, 0.0f));
        toolGizmos().push_back(ghost);
        // The offset inside the group: with extents starting at x = 100 and x = 130, the ghosts
        // get 0 and 30. This keeps the arrangement of the data while the whole group follows the
        // mouse.
        const Vec<3, float> initial(float(extent.minimum()[0] - all.minimum()[0]),
                                    float(extent.minimum()[1] - all.minimum()[1]),
                                    float(extent.minimum()[2] - all.minimum()[2]));
        ghost->SetInitialPos(initial);
        AutoPtr<vg::ARenderNode> content;
        // Only configurations of the FBX provider are shown as meshes; all others appear as a box
        // of their extent.
        const bool model =
            config && config->providerGuid() &&
            std::wstring(config->providerGuid()) == api::FbxDataImportConfig::PROVIDER_GUID;
        if (model) {
            const auto* fbx = dynamic_cast<const api::FbxDataImportConfig*>(config.get());
            if (std::shared_ptr<FbxMesh> mesh =
                    FbxMeshCache::Get(config->connectionString.c_str(), true)) {
                // The import options are applied before the render node is requested, so that the
                // ghost is built with the settings the import will use.
                if (fbx) {
                    mesh->setFlipYZ(fbx->flipYZ);
                    mesh->setInvertAxisSign(fbx->invertAxisSign);
                    mesh->setInvertWindingOrder(fbx->invertOrientation);
                    mesh->setOverrideTextureBlendMode(OverrideTextureBlendMode(fbx->texBlendMode));
                }
                // The same anchor is written to the configuration on placement, so the model lands
                // where its ghost stood.
                mesh->setAnchorType(LowerLeftFront);
                content = mesh->getRenderNode();
            }
            // A mesh that cannot be loaded is replaced by a unit cube in a stronger colour, so
            // there is still something to place.
            if (!content)
                content = VeskGeometry::CreateCubeNode(gc, Vec<3, float>(0.0f, 0.0f, 0.0f),
                                                       Vec<3, float>(1.0f, 1.0f, 1.0f),
                                                       kUnloadableColour);
        } else {
            const Vec<3, float> size(float(extent.maximum()[0] - extent.minimum()[0]),
                                     float(extent.maximum()[1] - extent.minimum()[1]),
                                     float(extent.maximum()[2] - extent.minimum()[2]));
            content = VeskGeometry::CreateCubeNode(gc, initial, size, kExtentColour);
        }
        AutoPtr<vg::ARenderList> list(new vg::ARenderList);
        if (content)
            list->Insert(content.Get());
        // The content hangs below the lighting node through its list, so it is drawn after the
        // scene's lighting has been set.
        AutoPtr<CustomLightingNode> lit(new CustomLightingNode(gc->GetSceneLighting()));
        lit->World(list.Get());
        ghost->AddChild(lit.Get());
        if (config) {
            ghost->SetOffsetZ(float(config->offset[2]));
            // Ghost and configuration turn in opposite directions. A configured 30 degrees becomes
            // 330 here, and the placement turns 330 back into 30.
            ghost->SetRotateZ(float(360.0 - config->rotation[2]));
            ghost->SetSize(Vec<3, float>(float(config->scaling[0]), float(config->scaling[1]),
                                         float(config->scaling[2])));
        }
        ghost->Show();
    }
    return true;
}

void ModelPlacementTool::detachView() {
    Tool::detachView();
}

bool ModelPlacementTool::OnMousePosition(QMouseEvent* event) {
    Vec<3, float> hit;
    if (VeskGraphicsContext* gc = graphicsContext())
        if (gc->RayIntersectBVH(hit, Vec<2, int>(event->x(), event->y())))
            for (ModelPlacementGizmo* ghost : ghosts())
                ghost->SetPosition(hit);
    return NavToolBase::OnMousePosition(event);
}

bool ModelPlacementTool::OnMouseWheel(QWheelEvent* event) {
    // Other modifier bits, such as the keypad's, are masked out. The comparisons below are exact,
    // so Control with Shift matches none of them and goes to navigation.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // With Alt some platforms turn the vertical wheel into a horizontal one.
    const int delta =
        event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (modifiers == Qt::ControlModifier) {
        // Each wheel event applies one fixed factor, whatever the size of its delta. The two
        // factors are not inverse: one step up and one down leave 1.2 * 0.8 = 0.96 of the size.
        const float factor = delta > 0 ? 1.2f : 0.8f;
        for (ModelPlacementGizmo* ghost : ghosts()) {
            const Vec<3, float> size = ghost->Size();
            ghost->SetSize(Vec<3, float>(size[0] * factor, size[1] * factor, size[2] * factor));
        }
    } else if (modifiers == Qt::ShiftModifier) {
        for (ModelPlacementGizmo* ghost : ghosts())
            ghost->SetOffsetZ(ghost->OffsetZ() + float(delta) * kRaisePerDelta);
    } else if (modifiers == Qt::AltModifier) {
        for (ModelPlacementGizmo* ghost : ghosts())
            ghost->SetRotateZ(ghost->RotateZ() + float(delta) * kTurnPerDelta);
    } else {
        return NavToolBase::OnMouseWheel(event);
    }
    // Accepting the event keeps it from travelling on to the parent widget, which might scroll as
    // well.
    event->accept();
    return true;
}

// Any double click ends the tool. It finishes only for the left button without modifiers and over
// the scene; every other case is a cancel.
bool ModelPlacementTool::OnMouseButtonDoubleClick(QMouseEvent* event) {
    VeskGraphicsContext* gc = graphicsContext();
    Vec<3, float> hit;
    // The ray is cast again for the click itself, so the placement does not depend on the last
    // mouse move.
    const bool placed = event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier &&
                        gc && gc->RayIntersectBVH(hit, Vec<2, int>(event->x(), event->y()));
    if (placed) {
        const CRSHelper converter;
        const std::vector<ModelPlacementGizmo*> all = ghosts();
        for (std::size_t i = 0; i < m_configs.size() && i < all.size(); ++i) {
            api::DataImportConfig* config = m_configs[i].get();
            ModelPlacementGizmo* ghost = all[i];
            if (!config)
                continue;
            // Without a database coordinate system the code is left empty.
            config->posCSCode =
                converter.DatabaseCRS() ? converter.DatabaseCRS()->GetCode() : std::wstring();
            config->anchorType = LowerLeftFront;
            config->offset[2] = ghost->OffsetZ();
            const Vec<3, float> size = ghost->Size();
            config->scaling = Vec3d(size[0], size[1], size[2]);
            // Reverses the conversion made in attachView. The value is needed again below for the
            // angle, so it must be written first.
            config->rotation[2] = 360.0 - double(ghost->RotateZ());
            // The ghost's place in the group, scaled and turned as the group is.
            const Vec<3, float>& initial = ghost->InitialPos();
            // The offset is scaled first and then turned about the hit point. An initial offset of
            // (10, 0, 0) with size 2 and a rotation of 90 degrees becomes (0, 20, 0), so the model
            // lands 20 units along y from the click.
            const double sx = double(initial[0]) * size[0], sy = double(initial[1]) * size[1],
                         sz = double(initial[2]) * size[2];
            const double angle = config->rotation[2] * kPi / 180.0;
            const Vec<3, float> scene(float(hit[0] + sx * std::cos(angle) - sy * std::sin(angle)),
                                      float(hit[1] + sx * std::sin(angle) + sy * std::cos(angle)),
                                      float(hit[2] + sz));
            Vec<3, double> database;
            // The hit is in scene coordinates, while the configuration stores its position in the
            // database's system.
            converter.TransformWorld2DB(scene, database);
            config->position = database;
        }
    }
    // Nothing placed leaves the configurations as they were: the caller must not take them
    // for placed ones.
    if (placed)
        emit actionFinished(this);
    else
        emit actionCanceled(this);
    return true;
}

bool ModelPlacementTool::OnKeyDown(QKeyEvent* event) {
    // Escape leaves the configurations untouched, since they are written only on placement.
    if (event->key() == Qt::Key_Escape) {
        emit actionCanceled(this);
        return true;
    }
    return Tool::OnKeyDown(event);
}

} // namespace orv
