#pragma once

#include <memory>
#include <vector>

#include "Vesk/SceneNodes.h"
#include "svcore/Vec.h"
#include "svframework/SvFrameworkExport.h"
#include "svframework/Tools/NavToolBase.h"
#include "svvisual/GraphicsContext/AGizmo.h"

namespace Vesk {
namespace Devices {
class GraphicScheme;
}
} // namespace Vesk

namespace orv {

namespace api {
struct DataImportConfig;
}

// A group whose content is drawn with a lighting of its own (the view's scene lighting for the
// ghosts of the placement tool), whatever the pass it hangs in would use.
class SVFRAMEWORK_EXPORT CustomLightingNode : public Vesk::Graphics::GroupNode {
public:
    explicit CustomLightingNode(Vesk::Devices::GraphicScheme* lighting);
    ~CustomLightingNode() override;

    void RealizeNode(Vesk::Devices::ADrawContext& ctx, Vesk::Graphics::TraversalState* state,
                     Vesk::Objects::IWorldIterator** iterator) override;
    Vesk::Devices::GraphicScheme* Lighting() const;

private:
    Vesk::Objects::AutoPtr<Vesk::Devices::GraphicScheme> m_lighting;
};

// The ghost of one data source while it is placed: its content hangs under the gizmo's group,
// which carries the position, size, turn and vertical offset. Not pickable.
class SVFRAMEWORK_EXPORT ModelPlacementGizmo : public AGizmo3D {
public:
    ModelPlacementGizmo(VeskGraphicsContext* context, const Vec<3, float>& position);
    ModelPlacementGizmo(const ModelPlacementGizmo& other);
    ModelPlacementGizmo& operator=(const ModelPlacementGizmo& other);
    ~ModelPlacementGizmo() override;

    virtual void AddChild(Vesk::Graphics::ARenderNode* node);

    // Where the source lies in the ghost, relative to the first corner of all placed sources.
    const Vec<3, float>& InitialPos() const { return m_initialPos; }
    void SetInitialPos(const Vec<3, float>& position) { m_initialPos = position; }
    using AGizmo3D::GetGroupNode;

private:
    Vec<3, float> m_initialPos{0.0f, 0.0f, 0.0f};
};

// Places the data of import configurations interactively: each is shown as a ghost (its 3D
// model, else a box of its source extent) that follows the terrain under the pointer; Control,
// Shift and Alt with the wheel scale, raise and turn the ghosts, and a double click on the
// terrain writes position, offset, turn, scale and anchor into every configuration (in memory)
// and finishes. A double click that places nothing, and Escape, cancel without changing any
// configuration. The camera still navigates meanwhile. One-shot; GUI thread only.
class SVFRAMEWORK_EXPORT ModelPlacementTool : public NavToolBase {
    Q_OBJECT
public:
    using Configs = std::vector<std::shared_ptr<api::DataImportConfig>>;

    explicit ModelPlacementTool(QObject* parent = nullptr);
    ~ModelPlacementTool() override;

    // Takes effect at the next attach.
    virtual void setConfigs(const Configs& configs);
    const Configs& configs() const { return m_configs; }

    bool attachView(IView* view) override;
    void detachView() override;
    bool isOneShot() override;

    bool OnMousePosition(QMouseEvent* event) override;
    bool OnMouseWheel(QWheelEvent* event) override;
    bool OnMouseButtonDoubleClick(QMouseEvent* event) override;
    bool OnKeyDown(QKeyEvent* event) override;

    // The ghosts in the order of the configurations.
    std::vector<ModelPlacementGizmo*> ghosts();

private:
    Configs m_configs;
};

} // namespace orv
