/*
 * Drives the visual effects panel in three settings: with no document view, with a device whose
 * multisample modes are made up, and with a real view that renders frames. The tests operate the
 * panel's controls through Qt object names and then read back the user settings, the view's
 * VisOptions or the pixels of a screenshot. The panel takes its starting state while it is
 * constructed, so settings, device and active view have to be in place before a Panel is created.
 * The application instance is shared state: it supplies the settings and, through ViewApp, the
 * active view.
 */
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "FrameworkTestApp.h"
#include "OrvViewSupport.h"
#include "Panels/VisualEffectsWidget.h"
#include "Vesk/Buffers.h"
#include "Vesk/Device.h"
#include "Vesk/Mesh.h"
#include "Vesk/RenderList.h"
#include "Vesk/SceneNodes.h"
#include "Vesk/StockEffects.h"
#include "svcore/images/IImage.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/GraphicsContext/VeskGraphicsShare.h"

namespace visual_effects_widget_test {

// The panel's controls by their object names.
struct Panel {
    Panel() : widget(std::make_unique<orv::VisualEffectsWidget>()) {}
    // Looks a control up by type and object name. A failed lookup records a test failure carrying
    // the name and returns null, and the callers dereference the result at once, so the names used
    // here must match those set in the widget.
    template <class W> W* get(const char* name) const {
        W* w = widget->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QCheckBox* box(const char* name) const { return get<QCheckBox>(name); }
    QComboBox* combo(const char* name) const { return get<QComboBox>(name); }
    QStringList items(const char* name) const {
        QStringList out;
        for (int i = 0; i < combo(name)->count(); ++i)
            out << combo(name)->itemText(i);
        return out;
    }
    std::unique_ptr<orv::VisualEffectsWidget> widget;
};

// Needs a running application instance, so each test creates its application before calling this.
QSettings* Settings() {
    return orv::OrvApplication::Instance()->UserSettings();
}

// Without a document view the panel keeps its working copy and the two settings.
TEST(VisualEffectsWithoutView, DefaultsFiltersSlidersAndReset) {
    apptest::App();
    // Values left in the settings would replace the defaults checked below, so both keys are
    // removed before the panel is built.
    Settings()->remove("View/ShowBackFaces");
    Settings()->remove("View/Antialiasing");
    Panel p;
    EXPECT_EQ(p.widget->windowTitle(), "Visual Effects");
    EXPECT_EQ(p.items("comboAmbientOcclusion"),
              (QStringList{"Off", "Low Quality", "Medium Quality", "High Quality"}));
    EXPECT_EQ(p.combo("comboAmbientOcclusion")->currentText(), "Off");
    for (const char* name : {"sliderBrightness", "sliderContrast"})
        EXPECT_EQ(p.get<QSlider>(name)->value(), 50) << name;
    for (const char* name : {"spinBoxBrightness", "spinBoxContrast"})
        EXPECT_EQ(p.get<QSpinBox>(name)->value(), 50) << name;
    for (const char* name :
         {"cbWireframeMode", "cbShowWideAngle", "cbShowBackfaces", "cbSepia", "cbGreyScaleMode"})
        EXPECT_FALSE(p.box(name)->isChecked()) << name;
    // Nothing was applied yet: no control changed.
    EXPECT_FALSE(Settings()->contains("View/ShowBackFaces"));

    // The two colour filters exclude each other: checking either one clears the other, tested in
    // both directions.
    p.box("cbGreyScaleMode")->setChecked(true);
    p.box("cbSepia")->setChecked(true);
    EXPECT_FALSE(p.box("cbGreyScaleMode")->isChecked());
    p.box("cbGreyScaleMode")->setChecked(true);
    EXPECT_FALSE(p.box("cbSepia")->isChecked());

    // Slider and spin box mirror each other. Contrast is changed through the spin box and
    // brightness through the slider, which covers both directions of the link.
    p.get<QSpinBox>("spinBoxContrast")->setValue(75);
    EXPECT_EQ(p.get<QSlider>("sliderContrast")->value(), 75);
    p.get<QSlider>("sliderBrightness")->setValue(10);
    EXPECT_EQ(p.get<QSpinBox>("spinBoxBrightness")->value(), 10);

    // Changing a single control stores both settings: the antialiasing key, removed above, now
    // holds its default of 2 although its combo box was not touched.
    p.box("cbShowBackfaces")->setChecked(true);
    EXPECT_TRUE(Settings()->value("View/ShowBackFaces").toBool());
    EXPECT_EQ(Settings()->value("View/Antialiasing").toInt(), 2);
    // Reset also writes to the settings: the back face key goes from true to false and
    // antialiasing stays at 2.
    p.get<QPushButton>("bttReset")->click();
    EXPECT_FALSE(Settings()->value("View/ShowBackFaces").toBool());
    EXPECT_EQ(Settings()->value("View/Antialiasing").toInt(), 2);
    EXPECT_FALSE(p.box("cbShowBackfaces")->isChecked());
    EXPECT_FALSE(p.box("cbGreyScaleMode")->isChecked());
    EXPECT_EQ(p.get<QSlider>("sliderContrast")->value(), 50);
    EXPECT_EQ(p.get<QSlider>("sliderBrightness")->value(), 50);
}

// An application whose active document view is the test's.
class ViewApp : public fwtest::TestApp {
public:
    using TestApp::TestApp;
    // Not owned. Null means that no document view is active; a test that sets it must clear it
    // before its view is destroyed.
    orv::OrvView* view = nullptr;
    orv::OrvView* ActiveDocumentView() const override { return view; }
    orv::OrvView* ActiveDocumentView() override { return view; }
};

// Qt allows one application object per process, so an existing application of another type is
// destroyed before a ViewApp is requested.
ViewApp& MakeViewApp() {
    if (QCoreApplication::instance() && !dynamic_cast<ViewApp*>(QCoreApplication::instance()))
        svtest::DestroyWidgetApp();
    return svtest::WidgetApp<ViewApp>();
}

// A device that offers one multisample type at two quality levels besides "off".
orv::VeskGraphicsShare::DevicePtr TwoQualityDevice(void*) {
    auto device = Vesk::Devices::Sys::CreateNullDevice();
    // The capabilities are exposed as const. The cast yields a reference to the device's own
    // table, so the edits below are what later readers of this device see.
    auto& caps = const_cast<Vesk::Devices::DeviceCaps&>(device->DeviceCaps());
    caps.MultiSampleModes.clear();
    // Two entries share the count 8 and differ only in quality, which is the duplicate the panel
    // has to merge.
    for (unsigned quality : {0u, 1u}) {
        Vesk::Devices::MultiSampleMode mode;
        mode.count = 8;
        mode.quality = quality;
        caps.MultiSampleModes.push_back(mode);
    }
    Vesk::Devices::MultiSampleMode off;
    off.count = 1;
    off.quality = 0;
    caps.MultiSampleModes.push_back(off);
    return device;
}

TEST(VisualEffectsDevice, OneItemPerMultisampleType) {
    fwtest::RunIsolated([] {
        ViewApp& app = MakeViewApp();
        fwtest::Env().writeIdentity(fwtest::kIdentity);
        ASSERT_TRUE(app.LoadSettings());
        // The creator has to be registered before Initialize, which obtains its device through it.
        orv::VeskGraphicsShare::SetDeviceCreator(&TwoQualityDevice);
        ASSERT_NO_THROW(orv::VeskGraphicsShare::Initialize(nullptr, L""));
        Panel p;
        // The three modes 8/0, 8/1 and 1/0 (count/quality) give two items. The item data holds the
        // sample count, so "Off" carries 1, not 0.
        EXPECT_EQ(p.items("comboAntiAliasing"), (QStringList{"8x", "Off"}));
        EXPECT_EQ(p.combo("comboAntiAliasing")->itemData(0).toInt(), 8);
        EXPECT_EQ(p.combo("comboAntiAliasing")->itemData(1).toInt(), 1);
        // Type 2 is not offered: no item is selected.
        EXPECT_EQ(p.combo("comboAntiAliasing")->currentIndex(), -1);
        // Moving from -1 to 0 is a real index change, so Qt emits the change signal and the panel
        // stores the 8 samples.
        p.combo("comboAntiAliasing")->setCurrentIndex(0);
        EXPECT_EQ(Settings()->value("View/Antialiasing").toInt(), 8);
        orv::VeskGraphicsShare::SetDeviceCreator(nullptr);
    });
}

// A flat solid ground square around the origin, so that the frame has faces to draw.
Vesk::Objects::AutoPtr<Vesk::Graphics::GeometryNode> Ground(Vesk::Devices::AVirtualDevice* device) {
    namespace vd = Vesk::Devices;
    using V3 = Vesk::vec3<float>;
    // The square lies in the plane z = 0. Both triangles run clockwise when seen from positive z,
    // the side on which the frame test places its camera.
    const float a = -200, b = 200;
    vd::VertexBufferBuilder builder(vd::eBitPosition);
    for (const V3& p :
         {V3(a, b, 0), V3(b, b, 0), V3(a, a, 0), V3(b, b, 0), V3(b, a, 0), V3(a, a, 0)})
        builder.AddPosition(p);
    Vesk::Objects::AutoPtr<vd::SimpleMesh> mesh(
        new vd::SimpleMesh(Vesk::Objects::eTriangleList, builder.Build(), nullptr));
    mesh->ModelBox(mesh->ComputeBox());
    Vesk::Objects::AutoPtr<vd::IRenderEffect> solid =
        device->Caches().Effects().AcquireStock(L"Stock_Solid");
    Vesk::Objects::AutoPtr<vd::EffectInstance> instance(solid->NewInstance());
    // The cast is unchecked and relies on Stock_Solid producing a SolidEffectInstance, so the two
    // must be changed together. The three channels differ clearly, which lets the greyscale check
    // tell a filtered frame from an unfiltered one.
    static_cast<vd::SolidEffectInstance*>(instance.Get())->Color(V3(0.9f, 0.5f, 0.1f));
    Vesk::Objects::AutoPtr<Vesk::Graphics::GeometryNode> node(new Vesk::Graphics::GeometryNode);
    node->RenderGeometry(mesh.Get());
    node->EffectInst(instance.Get());
    return node;
}

// The view's frame as RGBA words.
std::vector<std::uint32_t> Frame(orv::VeskGraphicsContext* gc) {
    std::vector<std::uint32_t> out;
    std::shared_ptr<orv::IImage> shot = gc->screenShot(nullptr);
    EXPECT_TRUE(shot);
    if (!shot)
        return out;
    for (std::uint32_t y = 0; y < shot->height(); ++y) {
        const unsigned char* line = shot->lineData(y, 0);
        // Red goes into the low byte, then green and blue; the fourth byte of the pixel is left
        // out, so alpha cannot affect comparisons. Bytes 10, 20, 30 become 0x1E140A.
        for (std::uint32_t x = 0; x < shot->width(); ++x)
            out.push_back(std::uint32_t(line[4 * x]) | std::uint32_t(line[4 * x + 1]) << 8 |
                          std::uint32_t(line[4 * x + 2]) << 16);
    }
    return out;
}

TEST(VisualEffectsView, AppliesToTheActiveViewsGraphicsContext) {
    fwtest::RunIsolated([] {
        ViewApp& app = MakeViewApp();
        orv_view_support::ViewFixture setup;
        auto document = orv_view_support::OpenDocument(setup.path);
        orv_view_support::TestView view;
        view.resize(48, 48);
        // Asking for the id makes Qt create the native window now, before the view is attached and
        // its graphics context is used.
        view.winId();
        ASSERT_TRUE(document->AddView(&view));
        orv::VeskGraphicsContext* gc = view.GetGC();
        ASSERT_NE(gc, nullptr);
        // The panel finds its view through ActiveDocumentView, so this must precede the first
        // Panel.
        app.view = &view;
        auto ground = Ground(gc->Device());
        gc->ObjectManager()->AddNode(ground.Get());

        // A wide angle within one degree of 140 shows as on and is set to 140.
        orv::VisOptions options = gc->getVisOptions();
        options.fieldOfView = 139.5f;
        options.brightness = 0.2f;
        gc->setVisOptions(options);
        {
            // Constructing the panel is the step under test: it alone moves 139.5 to 140. The
            // scope ends this panel before the options are changed for the next one.
            Panel p;
            EXPECT_TRUE(p.box("cbShowWideAngle")->isChecked());
            EXPECT_FLOAT_EQ(gc->getVisOptions().fieldOfView, 140.0f);
            // The options run from -1 to 1 around a slider centre of 50: 50 + 0.2 * 50 = 60. In
            // the same way a contrast of 100 gives 1.0 further down.
            EXPECT_EQ(p.get<QSlider>("sliderBrightness")->value(), 60);
            // llvmpipe: the list is the device's; the corrected type (off) is selected.
            std::vector<orv::VisOptions::AntiAliasingMode> modes;
            orv::VeskGraphicsShare::Instance()->GetAvailableAAModes(modes);
            EXPECT_EQ(p.combo("comboAntiAliasing")->count(), int(modes.size()));
            EXPECT_EQ(p.combo("comboAntiAliasing")->currentData().toInt(),
                      gc->getVisOptions().antiAliasing);
        }
        // Read again because the first panel has changed the options. 138 is two degrees away from
        // 140, so the new panel must leave it alone.
        options = gc->getVisOptions();
        options.fieldOfView = 138.0f;
        gc->setVisOptions(options);
        Panel p;
        EXPECT_FALSE(p.box("cbShowWideAngle")->isChecked());
        EXPECT_FLOAT_EQ(gc->getVisOptions().fieldOfView, 138.0f);

        p.box("cbShowBackfaces")->setChecked(true);
        EXPECT_TRUE(gc->getVisOptions().showBackFaces);
        p.combo("comboAmbientOcclusion")->setCurrentIndex(2);
        EXPECT_EQ(gc->getVisOptions().ssaoQuality, 8);
        p.get<QSpinBox>("spinBoxContrast")->setValue(100);
        EXPECT_FLOAT_EQ(gc->getVisOptions().contrast, 1.0f);

        p.box("cbGreyScaleMode")->setChecked(true);
        p.box("cbSepia")->setChecked(true);
        EXPECT_FALSE(p.box("cbGreyScaleMode")->isChecked());
        EXPECT_EQ(gc->getVisOptions().colorFilter, 2);
        // Clearing sepia leaves no filter at all; the greyscale choice it displaced does not come
        // back.
        p.box("cbSepia")->setChecked(false);
        EXPECT_EQ(gc->getVisOptions().colorFilter, 0);

        p.get<QPushButton>("bttReset")->click();
        EXPECT_FALSE(Settings()->value("View/ShowBackFaces").toBool());
        // Reset asks for two samples, but with a view the stored value is corrected to what the
        // device offers, falling back to 1. The expectation therefore depends on the device's mode
        // list.
        const bool offersTwo = [] {
            std::vector<orv::VisOptions::AntiAliasingMode> modes;
            orv::VeskGraphicsShare::Instance()->GetAvailableAAModes(modes);
            for (const auto& m : modes)
                if (m.samples == 2)
                    return true;
            return false;
        }();
        EXPECT_EQ(Settings()->value("View/Antialiasing").toInt(), offersTwo ? 2 : 1);
        EXPECT_EQ(gc->getVisOptions().ssaoQuality, 0);
        EXPECT_FLOAT_EQ(gc->getVisOptions().contrast, 0.0f);
        EXPECT_FLOAT_EQ(gc->getVisOptions().fieldOfView, 45.0f);

        // Frames: greyscale leaves no colour; wireframe changes the picture. The ground is seen
        // from its back.
        p.box("cbShowBackfaces")->setChecked(true);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // The view settles its own camera while events arrive; the frame looks at the ground
        // once that is done.
        std::vector<std::uint32_t> filled;
        // Events are handled first and the camera is set afterwards, so the view cannot move it
        // again before the shot. More than one colour means the ground shows against the
        // background; after 20 tries the last frame is kept and the check below reports it.
        for (int attempt = 0; attempt < 20; ++attempt) {
            QCoreApplication::processEvents();
            gc->Camera()->SetViewPoint(orv::ViewPoint<float>(orv::Vec<3, float>(0, -300, 100),
                                                             orv::Vec<3, float>(0, 0, 0),
                                                             orv::Vec<3, float>(0, 0, 1)));
            filled = Frame(gc);
            if (std::set<std::uint32_t>(filled.begin(), filled.end()).size() > 1)
                break;
        }
        const std::set<std::uint32_t> colours(filled.begin(), filled.end());
        EXPECT_GT(colours.size(), 1u) << "the ground is not in the frame";
        p.box("cbGreyScaleMode")->setChecked(true);
        const std::vector<std::uint32_t> grey = Frame(gc);
        // An empty frame would pass the count of coloured pixels without testing anything.
        ASSERT_FALSE(grey.empty());
        int coloured = 0;
        for (std::uint32_t px : grey) {
            const int r = px & 0xFF, g = (px >> 8) & 0xFF, b = (px >> 16) & 0xFF;
            // Adds at most one per pixel. Channels may differ by 1 to allow for rounding: 120,
            // 121, 120 counts as grey, 120, 122, 120 as coloured.
            coloured += std::abs(r - g) > 1 || std::abs(g - b) > 1 || std::abs(r - b) > 1;
        }
        EXPECT_EQ(coloured, 0);
        EXPECT_NE(grey, filled);
        // The filled frame was taken without a filter, so greyscale is switched off to leave
        // wireframe as the only difference.
        p.box("cbGreyScaleMode")->setChecked(false);
        p.box("cbWireframeMode")->setChecked(true);
        EXPECT_TRUE(gc->getVisOptions().wireframe);
        const std::vector<std::uint32_t> wire = Frame(gc);
        EXPECT_NE(wire, filled);

        // The view is a local object that is destroyed before the document, so the application's
        // pointer is cleared and the view detached while both still exist.
        app.view = nullptr;
        gc->ObjectManager()->RemoveNode(ground.Get());
        document->RemoveView(&view);
    });
}

} // namespace visual_effects_widget_test
