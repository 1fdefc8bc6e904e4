// Rubber-band selection in an offscreen document view over a new model, with real ID-buffer
// picks of boxes drawn with the identities of the model's rows.

#include <algorithm>
#include <cstdint>
#include <vector>

#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "NavToolTown.h"
#include "svframework/Tools/RectSelectionManipulator.h"
#include "svvisual/Gizmos/RectGizmo.h"

namespace rect_selection_test {

using namespace navtown;

class RectTool : public orv::RectSelectionManipulator {
public:
    using RectSelectionManipulator::EndSelection;
    using RectSelectionManipulator::IsInclusiveSelection;
    using RectSelectionManipulator::isSelecting;
    using RectSelectionManipulator::rectangleGizmo;
};

// The screen rectangle around the projections of the points, grown by a margin.
std::pair<QPoint, QPoint> Around(orv::VeskGraphicsContext& gc, std::vector<V3f> points,
                                 int margin) {
    QPoint lo(1 << 20, 1 << 20), hi(-(1 << 20), -(1 << 20));
    for (const V3f& p : points) {
        const QPoint s = OnScreen(gc, p);
        lo = QPoint(std::min(lo.x(), s.x()), std::min(lo.y(), s.y()));
        hi = QPoint(std::max(hi.x(), s.x()), std::max(hi.y(), s.y()));
    }
    return {lo - QPoint(margin, margin), hi + QPoint(margin, margin)};
}

// A press at one corner, moves to the middle and the other corner, and a release there.
void Drag(orv::NavToolBase& tool, std::pair<QPoint, QPoint> r,
          Qt::KeyboardModifiers m = Qt::NoModifier) {
    QMouseEvent press = Press(r.first, Qt::LeftButton, m);
    EXPECT_TRUE(tool.OnMouseButtonDown(&press));
    for (const QPoint& p : {(r.first + r.second) / 2, r.second}) {
        QMouseEvent move = Move(p, Qt::LeftButton, m);
        EXPECT_TRUE(tool.OnMousePosition(&move));
    }
    QMouseEvent release = Release(r.second, Qt::LeftButton, m);
    EXPECT_TRUE(tool.OnMouseButtonUp(&release));
}

TEST(RectSelection, SelectsAndTogglesWhatTheRectangleShows) {
    fwtest::RunIsolated([] {
        Town town;
        RectTool tool;
        orv_view_support::TestView view;
        view.startTool = &tool;
        Town::Shown shown{town, view};
        town.show(view, tool);
        ASSERT_NE(tool.rectangleGizmo(), nullptr) << "the rubber band is made at attach";

        // D and the two parts of C stand in front of A and B, low on the screen.
        const ObjectInfo A = town.A, B = town.B, M = town.M;
        const ObjectInfo D(town.buildings, town.generated.featureID() - 4);
        const ObjectInfo C(town.buildings, town.generated.featureID() - 3);
        ObjectInfo roof = C, wall = C;
        roof.setBuildingPart(ObjectInfo::BuildingPart(1), 0);
        wall.setBuildingPart(ObjectInfo::BuildingPart(2), 0);
        const auto extra = fwscene::AddSolids(*town.gc,
                                              {{D, 8, -28, 0, 14, -22, 4},
                                               {roof, -14, -28, 0, -11, -22, 4},
                                               {wall, -9, -28, 0, -6, -22, 4}},
                                              3);
        town.gc->Render();

        const auto overABM =
            Around(*town.gc, {V3f(-12.5f, -2.5f, 15), V3f(12.5f, 2.5f, 25), V3f(0, 20, 10)}, 2);
        const auto overAB = Around(*town.gc, {V3f(-12.5f, -10, 3), V3f(12.5f, -5, 3)}, 1);
        const auto overC = Around(*town.gc, {V3f(-12.5f, -25, 4), V3f(-7.5f, -25, 4)}, 1);
        const auto overGround = std::make_pair(town.onGround, town.onGround + QPoint(3, 2));

        // Without Control: exactly the three features; earlier selections are gone.
        town.select({D});
        Drag(tool, overABM);
        EXPECT_EQ(town.selected(), town.ids({A, B, M}));
        EXPECT_FALSE(tool.isSelecting());

        // Empty ground: the press alone empties the selection, the release leaves it empty.
        town.select({A});
        QMouseEvent press = Press(overGround.first, Qt::LeftButton);
        EXPECT_TRUE(tool.OnMouseButtonDown(&press));
        EXPECT_EQ(town.selected(), Ids()) << "after the press";
        EXPECT_EQ(tool.rectangleGizmo()->PositionStart(),
                  orv::Vec2f(float(overGround.first.x()), float(overGround.first.y())));
        QMouseEvent move = Move(overGround.second, Qt::LeftButton);
        EXPECT_TRUE(tool.OnMousePosition(&move));
        EXPECT_EQ(tool.rectangleGizmo()->PositionEnd(),
                  orv::Vec2f(float(overGround.second.x()), float(overGround.second.y())));
        QMouseEvent release = Release(overGround.second, Qt::LeftButton);
        EXPECT_TRUE(tool.OnMouseButtonUp(&release));
        EXPECT_EQ(town.selected(), Ids());

        // Control toggles A off and B on and keeps D; over nothing it changes nothing.
        town.select({A, D});
        Drag(tool, overAB, Qt::ControlModifier);
        EXPECT_TRUE(tool.IsInclusiveSelection());
        EXPECT_EQ(town.selected(), town.ids({B, D}));
        Drag(tool, overGround, Qt::ControlModifier);
        EXPECT_EQ(town.selected(), town.ids({B, D}));

        // Two visible parts of C select C once.
        Drag(tool, overC);
        EXPECT_EQ(town.selected(), town.ids({C}));
        town.select({});
        tool.EndSelection({roof, wall});
        EXPECT_EQ(town.selected(), town.ids({C}));

        // A right-button drag navigates.
        town.select({A});
        Gesture(tool, overABM.first, Qt::RightButton, {QPoint(20, 12), QPoint(30, 20)});
        EXPECT_FALSE(tool.isSelecting());
        EXPECT_EQ(town.selected(), town.ids({A}));

        // Escape while dragging ends the drag and keeps the selection, also through the
        // release that follows; Escape while idle clears.
        town.select({A});
        QMouseEvent controlPress = Press(overAB.first, Qt::LeftButton, Qt::ControlModifier);
        EXPECT_TRUE(tool.OnMouseButtonDown(&controlPress));
        QMouseEvent controlMove = Move(overAB.second, Qt::LeftButton, Qt::ControlModifier);
        tool.OnMousePosition(&controlMove);
        Key(tool, true, Qt::Key_Escape);
        EXPECT_FALSE(tool.isSelecting());
        EXPECT_EQ(town.selected(), town.ids({A}));
        QMouseEvent controlRelease = Release(town.onB, Qt::LeftButton, Qt::ControlModifier);
        tool.OnMouseButtonUp(&controlRelease);
        EXPECT_EQ(town.selected(), town.ids({A})) << "the release after Escape";
        Key(tool, true, Qt::Key_Escape);
        EXPECT_EQ(town.selected(), Ids());
        Key(tool, true, Qt::Key_Escape);

        // Classes that are not selectable are never picked.
        std::vector<std::int16_t> buildingsOnly = {town.buildings};
        orv::FeedFromContainer<std::int16_t, std::vector<std::int16_t>> feed(&buildingsOnly);
        town.document->GetSelectionSet()->setSelectableClassIDs(feed);
        Drag(tool, overABM);
        EXPECT_EQ(town.selected(), town.ids({A, B}));
    });
}

} // namespace rect_selection_test
