// Placing import configurations in an offscreen document view: ghosts follow the terrain, the
// wheel scales, raises and turns them, and a double click writes the placement into every
// configuration.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "NavToolTown.h"
#include "Vesk/RenderList.h"
#include "Vesk/Textures.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/images/IImage.h"
#include "svcoreapi/Import/FbxDataImportConfig.h"
#include "svcoreapi/Import/FdoDataImportConfig.h"
#include "svframework/Tools/ModelPlacementTool.h"
#include "svtest/TempDir.h"
#include "svvisual/VisualizationUtils/FbxMesh.h"

namespace model_placement_test {

using namespace navtown;
using Box3 = orv::BBox<3, double>;
using V3d = orv::Vec<3, double>;

// A configuration of another kind than a 3D model, with the source extent the test gives.
struct BoxConfig : orv::api::FdoDataImportConfig {
    explicit BoxConfig(const Box3& box) : FdoDataImportConfig(nullptr), extent(box) {}
    // Answering from the stored box means the test decides the extent without opening a data
    // source; a default Box3 stands for a source that has none.
    Box3 srcExtent() const override { return extent; }
    Box3 extent;
};

// What the tool may change, to compare before and after.
struct Placement {
    // The members are copies, so a snapshot keeps its values when the tool later writes to the
    // configuration. A field that is not copied here is not covered by the comparisons.
    explicit Placement(const orv::api::DataImportConfig& c)
        : pos(c.position), offset(c.offset), rotation(c.rotation), scaling(c.scaling),
          anchor(c.anchorType), cs(c.posCSCode) {}
    V3d pos, offset, rotation, scaling;
    int anchor;
    std::wstring cs;
};

// Equality is exact because a canceled placement must not write at all; a tolerance would let a
// rewritten, slightly different value pass. The text in what names the configuration in a failure
// message.
void ExpectSame(const Placement& a, const Placement& b, const char* what) {
    for (int i = 0; i < 3; ++i) {
        // The position starts out as not-a-number.
        EXPECT_TRUE(a.pos[i] == b.pos[i] || (a.pos[i] != a.pos[i] && b.pos[i] != b.pos[i])) << what;
        EXPECT_EQ(a.offset[i], b.offset[i]) << what;
        EXPECT_EQ(a.rotation[i], b.rotation[i]) << what;
        EXPECT_EQ(a.scaling[i], b.scaling[i]) << what;
    }
    EXPECT_EQ(a.anchor, b.anchor) << what;
    EXPECT_EQ(a.cs, b.cs) << what;
}

// The delta goes into the angle argument and the pixel delta stays empty. Qt counts angles in
// eighths of a degree, so 120 is one notch of an ordinary wheel and -120 one notch back.
QWheelEvent Wheel(QPoint at, int delta, Qt::KeyboardModifiers m) {
    return QWheelEvent(QPointF(at), QPointF(at), QPoint(), QPoint(0, delta), Qt::NoButton, m,
                       Qt::NoScrollPhase, false);
}

// The button is given twice because Qt wants both the button that caused the event and the set of
// buttons held down during it.
QMouseEvent Twice(QPoint at, Qt::MouseButton b = Qt::LeftButton,
                  Qt::KeyboardModifiers m = Qt::NoModifier) {
    return QMouseEvent(QEvent::MouseButtonDblClick, at, b, b, m);
}

// The content under a ghost: the node its lighting group holds.
Vesk::Graphics::ARenderNode* Content(orv::ModelPlacementGizmo& ghost) {
    // A null result means the chain of group, lighting node and content does not have exactly one
    // child at each step. Callers compare the pointer or assert on it before using it, so a
    // changed structure fails the test instead of crashing it.
    Vesk::Graphics::GroupNode* group = ghost.GetGroupNode();
    if (!group || group->ChildCount() != 1)
        return nullptr;
    auto* lit = dynamic_cast<orv::CustomLightingNode*>(group->Child(0));
    if (!lit || lit->ChildCount() != 1)
        return nullptr;
    return lit->Child(0);
}

// The lambdas capture this, so the object must stay where it was constructed and must be alive
// whenever the tool emits one of the two signals.
struct Signals {
    explicit Signals(orv::Tool& tool) {
        QObject::connect(&tool, &orv::Tool::actionFinished,
                         [this](orv::Tool*) { seen.push_back("finished"); });
        QObject::connect(&tool, &orv::Tool::actionCanceled,
                         [this](orv::Tool*) { seen.push_back("canceled"); });
    }
    // Swapping empties the log, so each check sees just the signals sent since the previous one.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(seen);
        return out;
    }
    std::vector<std::string> seen;
};

TEST(ModelPlacement, GhostsArePlacedScaledRaisedAndTurned) {
    fwtest::RunIsolated([] {
        // Both boxes measure 10 x 10 x 5 and their lower corners are 100 apart along x. That
        // distance is what the ghosts and the written positions have to preserve.
        auto first = std::make_shared<BoxConfig>(Box3(V3d(0, 0, 0), V3d(10, 10, 5)));
        auto second = std::make_shared<BoxConfig>(Box3(V3d(100, 0, 0), V3d(110, 10, 5)));
        orv::ModelPlacementTool tool;
        tool.setConfigs({first, second});
        EXPECT_TRUE(tool.isOneShot());
        EXPECT_EQ(tool.objectName(), QStringLiteral("ModelPlacementTool"));
        Signals events(tool);
        Scene scene(tool);
        Ground ground;
        std::vector<orv::ModelPlacementGizmo*> ghosts = tool.ghosts();
        ASSERT_EQ(ghosts.size(), 2u);
        // The initial position is the box's lower corner relative to that of the whole group: 0 -
        // 0 for the first and 100 - 0 for the second.
        EXPECT_EQ(ghosts[0]->InitialPos(), V3f(0, 0, 0));
        EXPECT_EQ(ghosts[1]->InitialPos(), V3f(100, 0, 0));
        // The ghost's angle starts at a full turn, not at zero. The written rotation is 360 minus
        // this angle, so an untouched ghost gives 0.
        EXPECT_EQ(ghosts[0]->RotateZ(), 360.0f);

        // The ghosts follow the terrain; a double click there places them 100 apart.
        const QPoint p = scene.at(3, 4);
        QMouseEvent hover = Move(p, Qt::NoButton);
        tool.OnMousePosition(&hover);
        // Both ghosts report the same terrain point as their position; the distance between them
        // is carried by their initial positions alone.
        const V3f hit = ground.last;
        EXPECT_EQ(ghosts[0]->Position(), hit);
        EXPECT_EQ(ghosts[1]->Position(), hit);
        QMouseEvent twice = Twice(p);
        EXPECT_TRUE(tool.OnMouseButtonDoubleClick(&twice));
        EXPECT_EQ(events.take(), std::vector<std::string>{"finished"});
        const V3d at = scene.db(hit);
        // The first configuration gets the terrain point in database coordinates, and the second
        // the same point moved by 100 in x and by nothing in y and z.
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(first->position[i], at[i], 1e-3) << i;
            EXPECT_NEAR(second->position[i] - first->position[i], i == 0 ? 100.0 : 0.0, 1e-3);
            EXPECT_EQ(first->scaling[i], 1.0);
        }
        EXPECT_EQ(first->anchorType, orv::LowerLeftFront);
        EXPECT_EQ(first->rotation[2], 0.0);
        EXPECT_EQ(first->posCSCode, scene.town.db->GetCoordinateSystem()->GetCode());

        // Escape, and double clicks that place nothing, cancel and change nothing.
        const Placement before(*first), beforeSecond(*second);
        QMouseEvent right = Twice(p, Qt::RightButton);
        QMouseEvent control = Twice(p, Qt::LeftButton, Qt::ControlModifier);
        EXPECT_TRUE(tool.OnMouseButtonDoubleClick(&right));
        EXPECT_TRUE(tool.OnMouseButtonDoubleClick(&control));
        // With sky set, the same left double click that placed the models before now cancels. It
        // still returns true, so the event counts as handled.
        ground.sky = true;
        EXPECT_TRUE(tool.OnMouseButtonDoubleClick(&twice));
        ground.sky = false;
        Key(tool, true, Qt::Key_Escape);
        // Right button, Control click, sky and Escape give one signal apiece, and no "finished" is
        // mixed in.
        EXPECT_EQ(events.take(),
                  std::vector<std::string>({"canceled", "canceled", "canceled", "canceled"}));
        ExpectSame(Placement(*first), before, "first");
        ExpectSame(Placement(*second), beforeSecond, "second");
        QKeyEvent other(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
        EXPECT_FALSE(tool.OnKeyDown(&other)) << "no navigation by keys while placing";

        // Control and the wheel: up then down is 1.2 x 0.8; with Shift as well it navigates.
        QWheelEvent up = Wheel(p, 120, Qt::ControlModifier),
                    down = Wheel(p, -120, Qt::ControlModifier);
        EXPECT_TRUE(tool.OnMouseWheel(&up));
        EXPECT_TRUE(tool.OnMouseWheel(&down));
        // The return value is left unchecked because navigation decides it. What counts is that
        // the size stays at 1 x 1.2 x 0.8 = 0.96 and that the height below is 0.5 and not 1.0, so
        // this notch neither scaled nor raised.
        QWheelEvent both = Wheel(p, 120, Qt::ControlModifier | Qt::ShiftModifier);
        tool.OnMouseWheel(&both);
        for (orv::ModelPlacementGizmo* ghost : ghosts)
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(ghost->Size()[i], 0.96f, 1e-6f);
        // Shift raises by half a unit a notch; Alt turns by four degrees a notch.
        QWheelEvent raise = Wheel(p, 120, Qt::ShiftModifier);
        EXPECT_TRUE(tool.OnMouseWheel(&raise));
        // Three notches of four degrees take the angle from 360 to 372. The angle is not wrapped
        // back into one turn.
        QWheelEvent turn = Wheel(p, 120, Qt::AltModifier);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(tool.OnMouseWheel(&turn));
        EXPECT_NEAR(ghosts[0]->OffsetZ(), 0.5f, 1e-5f);
        EXPECT_NEAR(ghosts[0]->RotateZ(), 372.0f, 1e-3f);
        tool.OnMouseButtonDoubleClick(&twice);
        EXPECT_EQ(events.take(), std::vector<std::string>{"finished"});
        // 360 - 372 gives -12: the written rotation has the opposite sign to the ghost's own
        // angle.
        EXPECT_NEAR(first->rotation[2], 360.0 - 372.0, 1e-3);
        EXPECT_NEAR(first->offset[2], 0.5, 1e-5);
        EXPECT_NEAR(first->scaling[0], 0.96, 1e-6);
        // The second source's corner, 96 along x once scaled, turned by the committed -12
        // degrees (counter-clockwise seen from above).
        const double a = -12.0 * 3.14159265358979 / 180.0;
        // Scaling and rotation act on the group as a whole, so the distance between the models
        // changes too: 100 x 0.96 = 96, turned by -12 degrees, is about 93.9 along x and -20.0
        // along y.
        EXPECT_NEAR(second->position[0] - first->position[0], 96.0 * std::cos(a), 1e-2);
        EXPECT_NEAR(second->position[1] - first->position[1], 96.0 * std::sin(a), 1e-2);
    });
}

TEST(ModelPlacement, ModelsShowAsGhostsAndUnloadableOnesAsCubes) {
    fwtest::RunIsolated([] {
        svtest::TempDir dir;
        const std::string obj = dir.sub("cube.obj");
        {
            // The inner block closes the stream, which flushes the file to disk before the tool
            // loads it. The shape is a cube of side 4 with one corner at the origin, made of
            // twelve triangles; OBJ counts vertices from 1.
            std::ofstream out(obj);
            out << "v 0 0 0\nv 4 0 0\nv 4 4 0\nv 0 4 0\nv 0 0 4\nv 4 0 4\nv 4 4 4\nv 0 4 4\n"
                   "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\n"
                   "f 2 3 7\nf 2 7 6\nf 3 4 8\nf 3 8 7\nf 4 1 5\nf 4 5 8\n";
        }
        auto model = std::make_shared<orv::api::FbxDataImportConfig>(nullptr);
        model->connectionString = svtest::WidenUtf8(obj);
        auto missing = std::make_shared<orv::api::FbxDataImportConfig>(nullptr);
        // No file is written under this name, so loading has to fail.
        missing->connectionString = svtest::WidenUtf8(dir.sub("missing.obj"));
        auto empty = std::make_shared<BoxConfig>(Box3());
        orv::ModelPlacementTool tool;
        tool.setConfigs({model, missing, empty});
        Scene scene(tool);
        Ground ground;
        const std::vector<orv::ModelPlacementGizmo*> ghosts = tool.ghosts();
        ASSERT_EQ(ghosts.size(), 3u);

        // The model's own node is the ghost's content.
        const std::shared_ptr<orv::FbxMesh> mesh =
            orv::FbxMeshCache::Get(model->connectionString.c_str(), false);
        ASSERT_TRUE(mesh);
        ASSERT_NE(mesh->getRenderNode(), nullptr);
        // Comparing node addresses proves that the ghost uses the mesh held by the cache and not a
        // second copy of it.
        EXPECT_EQ(Content(*ghosts[0]), mesh->getRenderNode());
        // An unloadable model is a unit cube at the ghost's origin; a source without extent
        // a unit box at its place in the group.
        using SBox = Vesk::Objects::SBox3;
        using VV = Vesk::vec3<float>;
        Vesk::Graphics::ARenderNode* orange = Content(*ghosts[1]);
        ASSERT_NE(orange, nullptr);
        EXPECT_TRUE(orange->WorldBox() == SBox(VV(0, 0, 0), VV(1, 1, 1)));
        const V3f at = ghosts[2]->InitialPos();
        Vesk::Graphics::ARenderNode* unit = Content(*ghosts[2]);
        ASSERT_NE(unit, nullptr);
        // This box is moved by the initial position, whereas the cube of the unloadable model
        // above spans 0 to 1 from the ghost's own origin.
        EXPECT_TRUE(unit->WorldBox() ==
                    SBox(VV(at[0], at[1], at[2]), VV(at[0] + 1, at[1] + 1, at[2] + 1)));
        EXPECT_EQ(ghosts[1]->InitialPos(), at) << "both have the unit box as extent";

        // The model is drawn where the pointer puts it.
        ghosts[1]->Hide();
        ghosts[2]->Hide();
        QMouseEvent hover = Move(scene.at(0, 0), Qt::NoButton);
        tool.OnMousePosition(&hover);
        const QPoint corner = OnScreen(*scene.town.gc, ground.last);
        // Gizmos are drawn into the view's frames, not into screenshots.
        auto frame = [&] {
            scene.town.gc->Render();
            Vesk::Devices::ATarget* target = scene.town.gc->WindowColorTarget();
            EXPECT_NE(target, nullptr);
            // Without a target the buffer is empty. Two empty buffers would pass the equality
            // check, so the size check after it is what stops the test before pixels are read.
            return target ? target->PresentedPixels() : std::vector<uint8_t>();
        };
        const std::vector<uint8_t> with = frame();
        ghosts[0]->Hide();
        const std::vector<uint8_t> without = frame();
        ASSERT_EQ(with.size(), without.size());
        ASSERT_GE(with.size(), std::size_t(160 * 120 * 4));
        // The bounds start inverted, so the first differing pixel sets all four. If nothing
        // differs they stay inverted and the corner check fails as well.
        int changed = 0, x0 = 999, y0 = 999, x1 = -1, y1 = -1;
        for (std::size_t i = 0; i < with.size(); i += 4) {
            // A pixel is four bytes in rows of 160. Byte 1300 is pixel 325, which is column 325 %
            // 160 = 5 in row 325 / 160 = 2.
            const bool differs = std::memcmp(&with[i], &without[i], 4) != 0;
            changed += differs;
            if (differs) {
                x0 = std::min(x0, int(i / 4 % 160));
                x1 = std::max(x1, int(i / 4 % 160));
                y0 = std::min(y0, int(i / 4 / 160));
                y1 = std::max(y1, int(i / 4 / 160));
            }
        }
        EXPECT_GT(changed, 0) << "the ghost is drawn";
        // The model's corner sits on the point under the pointer; the model is small.
        EXPECT_TRUE(x0 - 2 <= corner.x() && corner.x() <= x1 + 2 && y0 - 2 <= corner.y() &&
                    corner.y() <= y1 + 2)
            << corner.x() << "," << corner.y() << " in " << x0 << "," << y0 << " " << x1 << ","
            << y1;
        EXPECT_LT(x1 - x0, 30);
        EXPECT_LT(y1 - y0, 30);

        // A double click writes the placement into the model's configuration.
        model->offset = V3d(0, 0, 2);
        QMouseEvent twice = Twice(scene.at(0, 0));
        EXPECT_TRUE(tool.OnMouseButtonDoubleClick(&twice));
        const V3d placed = scene.db(ground.last);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(model->position[i], placed[i], 1e-3) << i;
            EXPECT_EQ(model->scaling[i], 1.0) << i;
            EXPECT_EQ(model->rotation[i], 0.0) << i;
        }
        EXPECT_EQ(model->offset[2], 0.0) << "the ghost's offset, read at attach";
        EXPECT_EQ(model->anchorType, orv::LowerLeftFront);
        EXPECT_FALSE(model->posCSCode.empty());

        // Escape cancels; as a one-shot tool it then leaves the stack.
        Signals events(tool);
        ghosts[0]->Show();
        // The stack is emptied first so that the tool is pushed afresh and has nothing beneath it
        // when it leaves.
        scene.view.EmptyToolManager();
        ASSERT_TRUE(scene.view.GetToolManager()->PushTool(&tool, true));
        Key(tool, true, Qt::Key_Escape);
        // The recorder was connected after the double click above, so that "finished" is not in
        // the list.
        EXPECT_EQ(events.take(), std::vector<std::string>{"canceled"});
        EXPECT_EQ(tool.view(), nullptr);
        // The tool has let go of its ghosts here, so the pointers copied into the local list must
        // not be used from this point on.
        EXPECT_TRUE(tool.ghosts().empty());
    });
}

} // namespace model_placement_test
