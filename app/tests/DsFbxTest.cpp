// The 3D-model page: the options of several configurations, the blend mode, and the preview,
// which draws the first model 100 ms after the page is first shown and follows its options.

#include <QCheckBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QRect>
#include <QSignalSpy>
#include <QStringList>
#include <QtTest/QTest>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "DataSources/DsFbx.h"
#include "DsPagesTown.h"
#include "svcoreapi/Import/FbxDataImportConfig.h"
#include "townweaveui/InstancedModelPreviewWidget.h"
#include "ui_DsFbx.h"

namespace ds_fbx_test {

using namespace apptest;
using Fbx = orv::api::FbxDataImportConfig;

// The cast shares ownership with the pointer it came from and gives null for another kind of
// configuration. EXPECT_TRUE only records that failure, so the null still reaches the caller. The
// tests count on each call making a separate object, since they give the results different
// options.
std::shared_ptr<Fbx> Model() {
    auto config = std::dynamic_pointer_cast<Fbx>(DsPagesTown::model3d());
    EXPECT_TRUE(config);
    return config;
}

using DsFbxTest = DsPagesTown;

TEST_F(DsFbxTest, BlendModeAndOptionsOfOneConfiguration) {
    orv::DsFbx page;
    EXPECT_EQ(page.title(), "3D Model");
    EXPECT_EQ(page.order(), 10);
    Ui_DsFbx* ui = page.form();
    QStringList modes;
    for (int i = 0; i < ui->boxBlendMode->count(); ++i)
        modes.append(ui->boxBlendMode->itemText(i));
    // The order matters as well as the texts, because texBlendMode is the index into this list: 0
    // is Original, 1 Modulate and 2 Decal.
    EXPECT_EQ(modes, QStringList({"Original", "Modulate", "Decal"}));

    std::shared_ptr<Fbx> model = Model();
    model->texBlendMode = 2;
    model->invertAxisSign = true;
    ConfigList list = {model};
    ASSERT_TRUE(page.setConfigs(list));
    EXPECT_TRUE(page.isComplete());
    EXPECT_EQ(ui->boxBlendMode->currentText(), "Decal");
    EXPECT_EQ(ui->boxInvertAxis->checkState(), Qt::Checked);
    EXPECT_EQ(ui->boxFlipYZ->checkState(), Qt::Unchecked);
    // isHidden() reports an explicit hide, so it can be asked although the page itself was never
    // shown; isVisible() would be false in either case.
    EXPECT_FALSE(page.preview()->isHidden());

    QSignalSpy modified(&page, &orv::DsCfgWidget::modified);
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the test
    // emits it itself. The count of 1 below shows that the two steps together are announced once.
    ui->boxBlendMode->setCurrentIndex(1);
    emit ui->boxBlendMode->activated(1);
    EXPECT_EQ(model->texBlendMode, 1);
    EXPECT_EQ(modified.count(), 1);

    // Any other kind in the selection, and the page does not apply.
    ConfigList mixed = {model, raster()};
    EXPECT_FALSE(page.setConfigs(mixed));
    ConfigList mixed2 = {vector(), model};
    EXPECT_FALSE(page.setConfigs(mixed2));
}

TEST_F(DsFbxTest, SeveralConfigurationsShareOptionsAndHideThePreview) {
    orv::DsFbx page;
    Ui_DsFbx* ui = page.form();
    QSignalSpy modified(&page, &orv::DsCfgWidget::modified);
    std::shared_ptr<Fbx> a = Model(), b = Model();
    a->flipYZ = true;
    b->flipYZ = false;
    a->invertOrientation = b->invertOrientation = true;
    ConfigList two = {a, b};
    ASSERT_TRUE(page.setConfigs(two));
    // flipYZ is true in one model and false in the other, which gives the third state;
    // invertOrientation is true in both and shows as a plain check.
    EXPECT_EQ(ui->boxFlipYZ->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(ui->boxInvertOrientation->checkState(), Qt::Checked);
    EXPECT_TRUE(page.preview()->isHidden());

    // One click: one value in both.
    QTest::mouseClick(ui->boxFlipYZ, Qt::LeftButton);
    // Whether the click turns the option on or off is left open. What counts is that both models
    // get the same value and that the box shows it.
    EXPECT_EQ(a->flipYZ, b->flipYZ);
    EXPECT_NE(ui->boxFlipYZ->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(ui->boxFlipYZ->checkState() == Qt::Checked, a->flipYZ);
    EXPECT_EQ(modified.count(), 1);
    EXPECT_TRUE(a->invertOrientation && b->invertOrientation);

    // Equal options: the common values; the preview stays hidden, also for one model later.
    std::shared_ptr<Fbx> c = Model(), d = Model();
    c->texBlendMode = d->texBlendMode = 2;
    ConfigList equal = {c, d};
    ASSERT_TRUE(page.setConfigs(equal));
    EXPECT_EQ(ui->boxFlipYZ->checkState(), Qt::Unchecked);
    EXPECT_EQ(ui->boxBlendMode->currentText(), "Decal");
    EXPECT_TRUE(page.preview()->isHidden());
    ConfigList one = {c};
    ASSERT_TRUE(page.setConfigs(one));
    EXPECT_TRUE(page.preview()->isHidden());
}

// Draws (the preview's graphics context): runs in a process of its own.
class DsFbxPreview : public DsPagesTown {
public:
    // The box of the pixels that differ from the preview's background.
    static QRect Drawn(const QImage& image) {
        // Only the lower 24 bits are compared below, so a different alpha value does not make a
        // background pixel count as drawn.
        const QRgb background = orv::InstancedModelPreviewWidget::backgroundColor().rgb();
        // Starts as a null rectangle, which a union ignores, so the box begins at the first
        // differing pixel and stays empty if there is none. Pixels at (3, 4) and (5, 9) give a box
        // 3 wide and 6 high.
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFFu) != (background & 0xFFFFFFu))
                    box |= QRect(x, y, 1, 1);
        return box;
    }
};

TEST_F(DsFbxPreview, ShowsTheFirstModelAndFollowsItsOptions) {
    // A tower 2 wide and 10 high along the file's up axis (Y).
    svtest::WriteText(path("tower.obj"),
                      "v 0 0 0\nv 2 0 0\nv 2 10 0\nv 0 10 0\nv 0 0 2\nv 2 0 2\nv 2 10 2\n"
                      "v 0 10 2\nf 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\n"
                      "f 4 1 5 8\n");
    auto model = std::dynamic_pointer_cast<Fbx>(connect(orv::api::FbxDataProvider(), "tower.obj"));
    ASSERT_TRUE(model);
    // Set explicitly so that the first frame shows the tower upright and the click further down
    // turns the option on.
    model->flipYZ = false;
    orv::DsFbx page;
    orv::InstancedModelPreviewWidget* preview = page.preview();
    // Small frames on llvmpipe.
    preview->setMinimumSize(1, 1);
    preview->setMaximumSize(200, 160);
    page.resize(420, 320);
    QSignalSpy modified(&page, &orv::DsCfgWidget::modified);
    ConfigList list = {model};
    ASSERT_TRUE(page.setConfigs(list));
    EXPECT_TRUE(preview->image().isNull()) << "drawn before the page was shown";

    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QElapsedTimer clock;
    clock.start();
    // qWait runs the event loop, without which the timer of the preview could not fire. The loop
    // ends at the first frame or after 5 seconds.
    while (preview->image().isNull() && clock.elapsed() < 5000)
        QTest::qWait(20);
    ASSERT_FALSE(preview->image().isNull()) << "no frame after the page was shown";
    // The clock starts only after the window is exposed, when part of the 100 ms may already be
    // over, so the lower limit leaves some room.
    EXPECT_GE(clock.elapsed(), 60);
    ASSERT_LE(preview->width(), 256);
    ASSERT_LE(preview->height(), 256);
    const QRect standing = Drawn(preview->image());
    ASSERT_FALSE(standing.isEmpty()) << "the frame shows only the background";
    EXPECT_GT(standing.height(), standing.width());

    QTest::mouseClick(page.form()->boxFlipYZ, Qt::LeftButton);
    EXPECT_TRUE(model->flipYZ);
    EXPECT_EQ(modified.count(), 1);
    // Read straight after the click with no waiting: unlike the first frame, the changed one has
    // to be there at once. With the axes swapped the 10 unit side lies flat, so the box is wider
    // than high.
    const QRect lying = Drawn(preview->image());
    ASSERT_FALSE(lying.isEmpty());
    EXPECT_GT(lying.width(), lying.height());
    page.hide();
}

} // namespace ds_fbx_test
