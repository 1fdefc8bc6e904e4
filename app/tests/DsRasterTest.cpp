// The raster page: which panel and band boxes a selection shows, the band list of several
// sources, the colour mode and the colour mask written into every configuration.

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringList>
#include <QtTest/QTest>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DataSources/DsRaster.h"
#include "DsPagesTown.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcoreapi/Import/RasterDataImportConfig.h"
#include "svtest/RasterFiles.h"
#include "svtest/ScriptedPrompt.h"
#include "ui_DsRaster.h"

namespace ds_raster_test {

using namespace apptest;
using Raster = orv::api::RasterDataImportConfig;

// Adds what the raster tests share: configurations aimed at either raster class, and images of a
// given band count. The tests never show the page, so they ask isHidden(), which reports an
// explicit hide; isVisible() would be false for the whole form.
class DsRasterTest : public DsPagesTown {
public:
    // The raster classes in the order the configuration offers them: surface, then texture.
    static std::vector<std::wstring> Classes() {
        struct Into : orv::IEnumerate<const wchar_t*> {
            std::vector<std::wstring> got;
            bool Enumerate(const wchar_t* const& name) override {
                got.emplace_back(name ? name : L"");
                return true;
            }
        } into;
        raster()->potentialTargetClasses(into);
        return into.got;
    }
    // Sets only the target class, surface for true and texture for false; colour mode, bands and
    // mask are left to the test.
    static std::shared_ptr<Raster> Make(bool surface) {
        auto config = std::dynamic_pointer_cast<Raster>(raster());
        EXPECT_TRUE(config);
        const std::vector<std::wstring> classes = Classes();
        EXPECT_EQ(classes.size(), 2u);
        // Leans on the order Classes() returns. The size check above records a failure but goes
        // on, and at() then throws if the entry is absent.
        config->targetClassName = classes.at(surface ? 0 : 1);
        return config;
    }
    static QStringList Items(const QComboBox* box) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items.append(box->itemText(i));
        return items;
    }
    // An n-band image written by gdal_translate, made once.
    static std::shared_ptr<Raster> Image(int bands) {
        // The band count is part of the name, so Image(3) and Image(4) use image3.tif and
        // image4.tif, and a second call with the same count finds its file and skips the writing.
        const std::string name = "image" + std::to_string(bands) + ".tif";
        if (!QFile::exists(QString::fromStdWString(file(name)))) {
            svtest::RasterSpec spec;
            spec.width = spec.height = 2;
            spec.bands = bands;
            spec.type = "Byte";
            spec.srs = "EPSG:32632";
            spec.ulx = 500000;
            spec.uly = 5000000;
            EXPECT_TRUE(svtest::MakeGeoTiff(path(name), spec));
        }
        return std::dynamic_pointer_cast<Raster>(connect(orv::api::RasterDataProvider(), name));
    }
};

TEST_F(DsRasterTest, TerrainSurfaceShowsOnlyClipNoDataAndHeight) {
    orv::DsRaster page;
    EXPECT_EQ(page.title(), "Raster");
    EXPECT_EQ(page.order(), 10);
    Ui_DsRaster* ui = page.form();
    std::shared_ptr<Raster> surface = Make(true);
    // NaN stands for no value: the box must stay empty and show its placeholder instead of a
    // number.
    surface->noHeightValues = std::numeric_limits<float>::quiet_NaN();
    ConfigList list = {surface};
    ASSERT_TRUE(page.setConfigs(list));
    EXPECT_TRUE(page.isComplete());
    EXPECT_FALSE(ui->boxClip->isHidden());
    EXPECT_FALSE(ui->wgtTerrain->isHidden());
    EXPECT_TRUE(ui->wgtTexture->isHidden());
    EXPECT_EQ(ui->boxClip->text(), "Clip to Model Extent");
    EXPECT_EQ(ui->label_3->text(), "No Data Value");
    EXPECT_EQ(ui->label_12->text(), "Height Band");
    EXPECT_EQ(ui->edtNoData->text(), "");
    EXPECT_EQ(ui->edtNoData->placeholderText(), "<Empty>");

    // The page keeps working on the object it was given, so after a direct change update() is
    // enough to show the new value, without a second setConfigs().
    surface->noHeightValues = -9999.0f;
    ASSERT_TRUE(page.update());
    EXPECT_EQ(ui->edtNoData->text(), "-9999");

    // A configuration of another kind anywhere in the list, and the page does not apply.
    ConfigList mixed = {surface, vector()};
    EXPECT_FALSE(page.setConfigs(mixed));
    ConfigList mixed2 = {model3d(), surface};
    EXPECT_FALSE(page.setConfigs(mixed2));
}

TEST_F(DsRasterTest, ColourModeDecidesTheBandBoxesAndRefreshesThem) {
    orv::DsRaster page;
    Ui_DsRaster* ui = page.form();
    // Made before the first setConfigs(), so the count of exactly 1 after the first pick also
    // shows that filling the page reports no change.
    QSignalSpy modified(&page, &orv::DsCfgWidget::modified);
    std::shared_ptr<Raster> texture = Make(false);
    texture->colorMode = Raster::GrayColorMode;
    ConfigList list = {texture};
    ASSERT_TRUE(page.setConfigs(list));
    EXPECT_TRUE(ui->wgtTerrain->isHidden());
    EXPECT_FALSE(ui->wgtTexture->isHidden());
    EXPECT_EQ(ui->boxType->currentText(), "Gray");
    EXPECT_TRUE(ui->boxGray->isEnabled());
    EXPECT_FALSE(ui->boxRed->isEnabled());
    EXPECT_FALSE(ui->boxGreen->isEnabled());
    EXPECT_FALSE(ui->boxBlue->isEnabled());
    EXPECT_FALSE(ui->boxAlpha->isEnabled());
    EXPECT_EQ(Items(ui->boxType),
              (QStringList{"Undefined", "Gray", "Gray + Alpha", "RGB", "RGB + Alpha"}));
    EXPECT_EQ(Items(ui->boxClass),
              (QStringList{"Undefined", "Aerial", "Satellite", "Topographic Map", "Smooth Colors",
                           "Discrete Colors"}));

    // The user picks "RGB + Alpha".
    ui->boxType->setCurrentIndex(4);
    emit ui->boxType->activated(4);
    EXPECT_EQ(texture->colorMode, Raster::RgbaColorMode);
    EXPECT_EQ(modified.count(), 1);
    EXPECT_FALSE(ui->boxGray->isEnabled());
    EXPECT_TRUE(ui->boxRed->isEnabled());
    EXPECT_TRUE(ui->boxGreen->isEnabled());
    EXPECT_TRUE(ui->boxBlue->isEnabled());
    EXPECT_TRUE(ui->boxAlpha->isEnabled());
    EXPECT_EQ(ui->boxType->currentText(), "RGB + Alpha");

    // "Gray + Alpha": gray and alpha only.
    ui->boxType->setCurrentIndex(2);
    emit ui->boxType->activated(2);
    EXPECT_EQ(texture->colorMode, Raster::GrayAlphaColorMode);
    EXPECT_EQ(modified.count(), 2);
    EXPECT_TRUE(ui->boxGray->isEnabled());
    EXPECT_FALSE(ui->boxRed->isEnabled());
    EXPECT_TRUE(ui->boxAlpha->isEnabled());
}

TEST_F(DsRasterTest, BandListKeepsOnlyWhatEverySourceShares) {
    orv::DsRaster page;
    Ui_DsRaster* ui = page.form();
    const QString multi = "<Multiple Values>";
    // The band names of two sources and the entries each band box must then offer. The marker for
    // differing values comes last, and only when the two lists are not the same.
    struct Case {
        std::vector<std::wstring> first, second;
        QStringList expected;
    } cases[] = {
        {{L"A", L"B"}, {L"A", L"B", L"C"}, {"A", "B", multi}},
        {{L"A", L"B", L"C"}, {L"A", L"B"}, {"A", "B", multi}},
        {{L"A", L"B"}, {L"A", L"D"}, {"A", multi}},
        {{L"A", L"B"}, {L"A", L"B"}, {"A", "B"}},
    };
    // One page serves all the cases, so each setConfigs() must replace the earlier entries and not
    // append to them. The first two cases swap the longer list, to show that the order of the
    // sources does not matter. In the third, B and D differ, so A alone remains beside the marker.
    for (const Case& c : cases) {
        std::shared_ptr<Raster> a = Make(false), b = Make(false);
        a->bandDescriptions = c.first;
        b->bandDescriptions = c.second;
        ConfigList list = {a, b};
        ASSERT_TRUE(page.setConfigs(list));
        // The casts give the braced list a single element type, which the loop needs when the
        // form's boxes are of different classes. The height box is filled as well, even though
        // both sources are textures.
        for (QComboBox* box :
             {static_cast<QComboBox*>(ui->boxGray), static_cast<QComboBox*>(ui->boxRed),
              static_cast<QComboBox*>(ui->boxGreen), static_cast<QComboBox*>(ui->boxBlue),
              static_cast<QComboBox*>(ui->boxAlpha), static_cast<QComboBox*>(ui->boxHeight)})
            EXPECT_EQ(Items(box), c.expected) << box->objectName().toStdString();
    }

    // A 3-band and a 4-band image as the provider reads them: the fourth band is not shared.
    std::shared_ptr<Raster> three = Image(3), four = Image(4);
    ASSERT_TRUE(three && four);
    ASSERT_EQ(three->bandDescriptions.size(), 3u);
    ASSERT_EQ(four->bandDescriptions.size(), 4u);
    ConfigList images = {three, four};
    ASSERT_TRUE(page.setConfigs(images));
    const QStringList bands = Items(ui->boxRed);
    // Three shared bands and the marker make four entries; the assertion also guards the read at
    // index 3.
    ASSERT_EQ(bands.size(), 4);
    EXPECT_EQ(bands[3], multi);
    // Their colour modes differ: the type shows the marker; the last (RGB + alpha) decides.
    EXPECT_EQ(ui->boxType->lineEdit()->text(), "");
    EXPECT_EQ(ui->boxType->lineEdit()->placeholderText(), multi);
    EXPECT_TRUE(ui->boxAlpha->isEnabled());
    EXPECT_FALSE(ui->boxGray->isEnabled());
}

// The same two kinds are given in both orders, so the panel shown can follow only from the
// position in the list.
TEST_F(DsRasterTest, TheLastConfigurationDecidesThePanel) {
    orv::DsRaster page;
    Ui_DsRaster* ui = page.form();
    ConfigList surfaceThenTexture = {Make(true), Make(false)};
    ASSERT_TRUE(page.setConfigs(surfaceThenTexture));
    EXPECT_TRUE(ui->wgtTerrain->isHidden());
    EXPECT_FALSE(ui->wgtTexture->isHidden());
    ConfigList textureThenSurface = {Make(false), Make(true)};
    ASSERT_TRUE(page.setConfigs(textureThenSurface));
    EXPECT_FALSE(ui->wgtTerrain->isHidden());
    EXPECT_TRUE(ui->wgtTexture->isHidden());
    // A raster into neither class: the clip option alone.
    std::shared_ptr<Raster> other = Make(true);
    other->targetClassName = L"NoSuchClass";
    ConfigList alone = {other};
    ASSERT_TRUE(page.setConfigs(alone));
    EXPECT_TRUE(ui->wgtTerrain->isHidden());
    EXPECT_TRUE(ui->wgtTexture->isHidden());
    EXPECT_FALSE(ui->boxClip->isHidden());
}

TEST_F(DsRasterTest, PickedColourGoesIntoEveryConfiguration) {
    orv::DsRaster page;
    Ui_DsRaster* ui = page.form();
    QSignalSpy modified(&page, &orv::DsCfgWidget::modified);
    std::shared_ptr<Raster> a = Make(false), b = Make(false);
    // A mask of all zeros, alpha included, counts as no mask, and the text box stays empty.
    a->colorMask = b->colorMask = orv::Color4B(0, 0, 0, 0);
    ConfigList list = {a, b};
    ASSERT_TRUE(page.setConfigs(list));
    ASSERT_EQ(ui->edtColorMask->text(), "");
    {
        // The inner scope ends this prompt before the second one below is made, so the request
        // count there starts again at zero.
        svtest::ScopedPrompt prompt;
        // Queued before the click, because the page asks for the colour while the click is
        // handled. False means the chooser was cancelled: no change is reported, and the masks and
        // the text stay as they were.
        prompt->answerColor(false, 0);
        QTest::mouseClick(ui->btnPickColor, Qt::LeftButton);
        ASSERT_EQ(prompt->requests().size(), 1u);
        EXPECT_EQ(prompt->requests()[0].title, L"Pick Color");
        // Without a mask the chooser starts from opaque black; the number is packed as alpha, red,
        // green, blue.
        EXPECT_EQ(prompt->requests()[0].initialColor, 0xFF000000u);
        EXPECT_EQ(modified.count(), 0);
        EXPECT_EQ(a->colorMask, orv::Color4B(0, 0, 0, 0));
        EXPECT_EQ(ui->edtColorMask->text(), "");

        prompt->answerColor(true, 0xFFFF0000u);
        QTest::mouseClick(ui->btnPickColor, Qt::LeftButton);
        EXPECT_EQ(modified.count(), 1);
        // 0xFFFF0000 splits into alpha 255, red 255, green 0 and blue 0, while Color4B takes alpha
        // last. The text shows the colour without its alpha.
        EXPECT_EQ(a->colorMask, orv::Color4B(255, 0, 0, 255));
        EXPECT_EQ(b->colorMask, orv::Color4B(255, 0, 0, 255));
        EXPECT_EQ(ui->edtColorMask->text(), "#ff0000");
        EXPECT_EQ(prompt->pending(), 0u);
    }
    // With a mask shown, the chooser starts from the first configuration's mask.
    a->colorMask = b->colorMask = orv::Color4B(0, 128, 16, 255);
    ASSERT_TRUE(page.update());
    EXPECT_EQ(ui->edtColorMask->text(), "#008010");
    svtest::ScopedPrompt prompt;
    prompt->answerColor(false, 0);
    QTest::mouseClick(ui->btnPickColor, Qt::LeftButton);
    ASSERT_EQ(prompt->requests().size(), 1u);
    // The mask 0, 128, 16 is 00, 80, 10 in hexadecimal, and alpha 255 in front gives 0xFF008010.
    EXPECT_EQ(prompt->requests()[0].initialColor, 0xFF008010u);
    EXPECT_EQ(a->colorMask, orv::Color4B(0, 128, 16, 255));
}

} // namespace ds_raster_test
