// The 3D preview of an instanced-model style, drawn on llvmpipe: the same style gives the same
// pixels, the options place the model as the import does, the box is drawn when asked and a
// model that does not load gives the empty frame.

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QRect>
#include <QtTest/QTest>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "TownweaveUITestScene.h"
#include "svtest/TempDir.h"
#include "townweaveui/InstancedModelPreviewWidget.h"

namespace instanced_model_preview_test {

using orv::InstancedModelPreviewWidget;
using Style = InstancedModelPreviewWidget::Style;

// A box 2 wide, 10 high (along the file's Y, the up axis of OBJ files) and 2 deep.
const char* const kTower =
    "v 0 0 0\nv 2 0 0\nv 2 10 0\nv 0 10 0\nv 0 0 2\nv 2 0 2\nv 2 10 2\nv 0 10 2\n"
    "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";

class InstancedModelPreview : public ::testing::Test {
public:
    static void SetUpTestSuite() { twuitest::App(); }

    InstancedModelPreview() {
        dir.write("tower.obj", kTower);
        dir.write("broken.obj", "this is not a model\n");
    }

    // A preview of 160 x 128 with the tower (or the given file).
    std::unique_ptr<InstancedModelPreviewWidget> preview(Style& style, bool flipYZ = false,
                                                         const std::string& file = "tower.obj") {
        InstancedModelPreviewWidget::SetModel(style, dir.wsub(file), flipYZ, false, false, 3, 0);
        auto widget = std::make_unique<InstancedModelPreviewWidget>(nullptr, false);
        widget->resize(160, 128);
        widget->setStyle(&style);
        widget->resetViewPoint();
        return widget;
    }

    // The box of the pixels that differ from the background.
    static QRect Drawn(const QImage& image) {
        const QRgb background = InstancedModelPreviewWidget::backgroundColor().rgb();
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFFu) != (background & 0xFFFFFFu))
                    box |= QRect(x, y, 1, 1);
        return box;
    }
    static int Count(const QImage& image, QRgb colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += (image.pixel(x, y) & 0xFFFFFFu) == (colour & 0xFFFFFFu);
        return n;
    }

    svtest::TempDir dir{"modelpreview"};
};

TEST_F(InstancedModelPreview, SameStyleSamePixelsAndTheModelInView) {
    Style style(L"", L"");
    auto first = preview(style);
    const QImage a = first->image();
    ASSERT_EQ(a.size(), QSize(160, 128));
    const QRect drawn = Drawn(a);
    ASSERT_FALSE(drawn.isEmpty()) << "nothing but background";
    // Stood up, the tower is taller than wide, and wholly inside the frame.
    EXPECT_GT(drawn.height(), 2 * drawn.width());
    EXPECT_GT(drawn.top(), 0);
    EXPECT_LT(drawn.bottom(), a.height() - 1);
    // Drawn again, and by another widget: the same pixels.
    first->updatePreview();
    EXPECT_EQ(first->image(), a);
    Style same(L"", L"");
    auto second = preview(same);
    EXPECT_EQ(second->image(), a);

    // Y and Z swapped, the tower lies down.
    InstancedModelPreviewWidget::SetModel(style, dir.wsub("tower.obj"), true, false, false, 3, 0);
    first->updatePreview();
    const QRect lying = Drawn(first->image());

    ASSERT_FALSE(lying.isEmpty());
    EXPECT_GT(lying.width(), 2 * lying.height());
}

TEST_F(InstancedModelPreview, TheBoxIsDrawnOnlyWhenAsked) {
    Style style(L"", L"");
    auto widget = preview(style);
    const QRgb boxColour = qRgb(200, 40, 40);
    EXPECT_EQ(Count(widget->image(), boxColour), 0);
    widget->showBBox(true);
    widget->updatePreview();
    const QImage boxed = widget->image();
    // Twelve edges of a box around the model: many pixels, around the model's own.
    EXPECT_GT(Count(boxed, boxColour), 40);
    widget->showBBox(false);
    widget->updatePreview();
    EXPECT_EQ(Count(widget->image(), boxColour), 0);

    // The ground grid likewise.
    const QRgb gridColour = qRgb(140, 140, 140);
    const int before = Count(widget->image(), gridColour);
    widget->showGrid(true, 1.0);
    widget->updatePreview();
    EXPECT_GT(Count(widget->image(), gridColour), before + 40);
    widget->showGrid(false, 1.0);
    widget->updatePreview();
    EXPECT_EQ(Count(widget->image(), gridColour), before);
}

TEST_F(InstancedModelPreview, OnlyAnInteractivePreviewTurnsWithADrag) {
    for (bool interactive : {false, true}) {
        Style style(L"", L"");
        InstancedModelPreviewWidget::SetModel(style, dir.wsub("tower.obj"), true, false, false, 3,
                                              0);
        InstancedModelPreviewWidget widget(nullptr, interactive);
        widget.resize(96, 96);
        widget.setStyle(&style);
        widget.resetViewPoint();
        const QImage before = widget.image();
        QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(20, 48));
        QMouseEvent move(QEvent::MouseMove, QPointF(80, 48), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&widget, &move);
        QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(80, 48));
        EXPECT_EQ(widget.image() != before, interactive) << interactive;
        // A fresh viewpoint brings the first picture back.
        widget.resetViewPoint();
        EXPECT_EQ(widget.image(), before) << interactive;
    }
}

TEST_F(InstancedModelPreview, AModelThatDoesNotLoadGivesTheEmptyFrame) {
    for (const char* file : {"broken.obj", "missing.obj"}) {
        Style style(L"", L"");
        auto widget = preview(style, false, file);
        const QImage frame = widget->image();
        ASSERT_EQ(frame.size(), QSize(160, 128)) << file;
        EXPECT_TRUE(Drawn(frame).isEmpty()) << file;
    }
    // No style at all, and a style naming no file.
    InstancedModelPreviewWidget widget(nullptr, false);
    widget.resize(64, 64);
    widget.updatePreview();
    EXPECT_TRUE(Drawn(widget.image()).isEmpty());
    Style empty(L"", L"");
    widget.setStyle(&empty);
    widget.updatePreview();
    EXPECT_TRUE(Drawn(widget.image()).isEmpty());
    EXPECT_EQ(widget.image().size(), QSize(64, 64));
}

} // namespace instanced_model_preview_test
