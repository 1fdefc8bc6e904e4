/*
 * Turns the style's parameters into a stored picture, which painting then merely copies to the
 * screen. The work is in updatePreview: it reads the parameters, fetches the mesh, sets its
 * options, swaps its node into the graphics context, aims the camera, renders, reads the pixels
 * back and draws grid and box over them. Style changes and resizes reach it through a queued call
 * that merges several requests into one, while a drag or a viewpoint reset draws at once. The
 * context is created only when there is a first model to draw.
 */
#include "townweaveui/InstancedModelPreviewWidget.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

#include "Vesk/RenderList.h"
#include "svcore/BBox.h"
#include "svcore/Vec.h"
#include "svdata/AnchorType.h"
#include "svframework/OrvApplication.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/GraphicsContext.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/VisualizationUtils/FbxMesh.h"

namespace orv {

const wchar_t* const InstancedModelPreviewWidget::kModelFile = L"modelFile";
const wchar_t* const InstancedModelPreviewWidget::kFlipYZ = L"flipYZ";
const wchar_t* const InstancedModelPreviewWidget::kInvertAxisSign = L"invertAxisSign";
const wchar_t* const InstancedModelPreviewWidget::kInvertOrientation = L"invertOrientation";
const wchar_t* const InstancedModelPreviewWidget::kAnchorType = L"anchorType";
const wchar_t* const InstancedModelPreviewWidget::kTexBlendMode = L"texBlendMode";

namespace {

using Townweave::APIStyles::StyleParameter;

// The first viewing direction: from the front left, a little above.
constexpr float kAzimuth = 200.0f;
constexpr float kElevation = 20.0f;
constexpr double kPi = 3.14159265358979323846;
// Whole bytes, so that the cleared frame and the empty one are the same colour.
constexpr int kBackground[3] = {217, 221, 226};

// A missing style and a missing parameter both read as an empty string, so Flag gives false and
// Number gives 0 for them.
std::wstring Text(const InstancedModelPreviewWidget::Style* style, const wchar_t* name) {
    const StyleParameter* p = style ? style->parameter(name) : nullptr;
    return p ? p->value : std::wstring();
}

// The comparison is exact: "True" or "yes" counts as false.
bool Flag(const InstancedModelPreviewWidget::Style* style, const wchar_t* name) {
    const std::wstring v = Text(style, name);
    return v == L"true" || v == L"1";
}

// std::stoi throws on text without a leading number and on overflow, and both end as 0; trailing
// text is ignored, so "2x" gives 2. The range is left to the caller to limit.
int Number(const InstancedModelPreviewWidget::Style* style, const wchar_t* name) {
    const std::wstring v = Text(style, name);
    try {
        return v.empty() ? 0 : std::stoi(v);
    } catch (...) {
        return 0;
    }
}

} // namespace

struct InstancedModelPreviewWidget::Private {
    // The graphics context's window: the widget's size, and repaints left to the widget.
    struct Window : IContextWindow {
        explicit Window(QWidget* w) : widget(w) {}
        void ClientSize(int& w, int& h) const override {
            w = widget->width();
            h = widget->height();
        }
        void RequestRepaint() override {}
        void* Surface() const override { return nullptr; }
        QWidget* widget;
    };

    explicit Private(QWidget* w) : window(w) {}
    // Runs before any member is destroyed, so the node leaves the context while both the context
    // and the mesh still exist.
    ~Private() { detach(); }

    // Harmless when nothing is shown. Call it before d->mesh is released or replaced, because
    // shown is a raw pointer obtained from that mesh.
    void detach() {
        if (gc && shown)
            gc->ObjectManager()->RemoveNode(shown);
        shown = nullptr;
    }

    // Creates the context on the first call and reuses it later. Resources come from the
    // application's data path or, when that is empty or there is no application object, from the
    // executable's folder.
    bool ensureContext() {
        if (gc)
            return true;
        std::wstring resources;
        if (OrvApplication* app = OrvApplication::Instance())
            resources = app->GetResourceDataPath().toStdWString();
        if (resources.empty())
            resources = QCoreApplication::applicationDirPath().toStdWString();
        gc = std::make_unique<VeskGraphicsContext>();
        gc->Initialize(&window, resources.c_str(), 1.0, false);
        // A still picture: effects that move stand at time 0.
        gc->SetClock([] { return 0.0; });
        gc->setClearColor(Vesk::vec4<float>(kBackground[0] / 255.0f, kBackground[1] / 255.0f,
                                            kBackground[2] / 255.0f, 1.0f));
        // Remembers the size the context starts with, so that updatePreview resizes it only after
        // a real change.
        width = window.widget->width();
        height = window.widget->height();
        return true;
    }

    // Declared before gc, which is given its address: members are destroyed in reverse order, so
    // the window outlives the context.
    Window window;
    std::unique_ptr<VeskGraphicsContext> gc;
    std::shared_ptr<FbxMesh> mesh;
    Vesk::Graphics::ARenderNode* shown = nullptr;
    int width = 0;
    int height = 0;
    bool interactive = false;
    bool bbox = false;
    bool grid = false;
    double gridSpacing = 1.0;
    float azimuth = kAzimuth;
    float elevation = kElevation;
    QPoint dragFrom;
    QImage image;
    // True from the queuing of a redraw until the next draw, whichever way that draw comes about.
    bool redrawPending = false;
};

InstancedModelPreviewWidget::InstancedModelPreviewWidget(QWidget* parent, bool interactive)
    : GenericStylePreviewWidget<Style>(parent), d(std::make_unique<Private>(this)) {
    d->interactive = interactive;
}

InstancedModelPreviewWidget::~InstancedModelPreviewWidget() = default;

void InstancedModelPreviewWidget::SetModel(Style& style, const std::wstring& file, bool flipYZ,
                                           bool invertAxisSign, bool invertOrientation,
                                           int anchorType, int texBlendMode) {
    style.setParameter(kModelFile, StyleParameter::File, file);
    style.setParameter(kFlipYZ, StyleParameter::Boolean, flipYZ ? L"true" : L"false");
    style.setParameter(kInvertAxisSign, StyleParameter::Boolean,
                       invertAxisSign ? L"true" : L"false");
    style.setParameter(kInvertOrientation, StyleParameter::Boolean,
                       invertOrientation ? L"true" : L"false");
    style.setParameter(kAnchorType, StyleParameter::Integer, std::to_wstring(anchorType));
    style.setParameter(kTexBlendMode, StyleParameter::Integer, std::to_wstring(texBlendMode));
}

// Takes effect with the next draw; like showGrid, it asks for none itself.
void InstancedModelPreviewWidget::showBBox(bool show) {
    d->bbox = show;
}

void InstancedModelPreviewWidget::showGrid(bool show, double spacing) {
    d->grid = show;
    // Zero, negative, infinite and NaN spacings leave the earlier value in place, as the grid code
    // divides by it; the show flag is applied regardless.
    if (spacing > 0 && std::isfinite(spacing))
        d->gridSpacing = spacing;
}

void InstancedModelPreviewWidget::resetViewPoint() {
    d->azimuth = kAzimuth;
    d->elevation = kElevation;
    updatePreview();
}

const QImage& InstancedModelPreviewWidget::image() const {
    return d->image;
}

QColor InstancedModelPreviewWidget::backgroundColor() {
    return QColor(kBackground[0], kBackground[1], kBackground[2]);
}

void InstancedModelPreviewWidget::styleChanged() {
    // Callers usually set a viewpoint next, which draws: one frame for both.
    scheduleRedraw();
}

void InstancedModelPreviewWidget::scheduleRedraw() {
    if (d->redrawPending)
        return;
    d->redrawPending = true;
    // The widget is the call's context object, so Qt drops the queued call if the widget is
    // destroyed first. When a direct draw came in between, the flag is already cleared and the
    // call does nothing.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (d->redrawPending)
                updatePreview();
        },
        Qt::QueuedConnection);
}

void InstancedModelPreviewWidget::updatePreview() {
    d->redrawPending = false;
    const int w = width(), h = height();
    // At least one pixel each way, because a QImage with a zero side is null and cannot be filled
    // or painted on.
    QImage frame(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
    frame.fill(backgroundColor());
    const Style* s = style();
    const std::wstring file = Text(s, kModelFile);
    std::shared_ptr<FbxMesh> mesh;
    if (!file.empty() && w > 0 && h > 0)
        mesh = FbxMeshCache::Get(file.c_str(), true);
    Vesk::Graphics::ARenderNode* node = mesh ? mesh->getRenderNode() : nullptr;
    // No style, no file name, an empty widget or a failed load all end here: the old model is let
    // go, node first and mesh second, and the bare background becomes the picture.
    if (!node) {
        d->detach();
        d->mesh.reset();
        d->image = frame;
        update();
        return;
    }
    // The model cache hands the model with its options reset: they are set for every frame.
    mesh->setFlipYZ(Flag(s, kFlipYZ));
    mesh->setInvertAxisSign(Flag(s, kInvertAxisSign));
    mesh->setInvertWindingOrder(Flag(s, kInvertOrientation));
    // Clamped before the cast so that a stray number still names a listed mode: 7 becomes 2 and -1
    // becomes 0.
    mesh->setOverrideTextureBlendMode(
        OverrideTextureBlendMode(std::clamp(Number(s, kTexBlendMode), 0, 2)));
    mesh->setAnchorType(AnchorType(std::clamp(Number(s, kAnchorType), 0, 3)));
    // Taken after the options are set; the camera, the grid and the box drawing all work from
    // these bounds.
    const BBox<3, double> box = mesh->getBounds();

    d->ensureContext();
    VeskGraphicsContext* gc = d->gc.get();
    // The same node stays in the context from frame to frame. On a change the old one is detached
    // here, while d->mesh still holds the old mesh.
    if (node != d->shown) {
        d->detach();
        gc->ObjectManager()->AddNode(node);
        d->shown = node;
    }
    d->mesh = mesh;
    if (w != d->width || h != d->height) {
        gc->Resize(w, h);
        d->width = w;
        d->height = h;
    }

    // The whole model in view, seen from the current direction.
    Vec<3, double> centre, extent;
    for (int i = 0; i < 3; ++i) {
        centre[i] = (box.minimum()[i] + box.maximum()[i]) / 2;
        extent[i] = box.maximum()[i] - box.minimum()[i];
    }
    // Half the box's diagonal, the radius of a sphere around the whole model: a box of 3 x 4 x 12
    // has diagonal 13 and radius 6.5. The floor keeps a model without extent from giving zero.
    const double radius = std::max(
        0.5 * std::sqrt(extent[0] * extent[0] + extent[1] * extent[1] + extent[2] * extent[2]),
        1e-3);
    const double fovY = double(gc->getVisOptions().fieldOfView) * kPi / 180.0;
    const double aspect = double(w) / double(h);
    // The narrower angle decides the distance, so the sphere fits both ways. With fovY 90 degrees
    // and aspect 0.5, fovX is about 53 degrees and is the one used. A sphere of radius r fits a
    // cone of angle a from r / sin(a / 2), and 5 percent is added as a margin: radius 6.5 at 60
    // degrees gives 13.65.
    const double fovX = 2.0 * std::atan(std::tan(fovY / 2) * aspect);
    // The near plane stays at least a unit from the eye.
    const double distance =
        std::max(radius / std::sin(std::min(fovX, fovY) / 2) * 1.05, radius + 2.0);
    // Azimuth turns about the Z axis and elevation lifts the eye from the ground plane. At the
    // starting 200 and 20 degrees the eye lies from the centre by about (-0.88, -0.32, 0.34) times
    // the distance.
    const double az = d->azimuth * kPi / 180.0, el = d->elevation * kPi / 180.0;
    const Vec<3, float> target{float(centre[0]), float(centre[1]), float(centre[2])};
    const Vec<3, float> eye(float(centre[0] + distance * std::cos(el) * std::cos(az)),
                            float(centre[1] + distance * std::cos(el) * std::sin(az)),
                            float(centre[2] + distance * std::sin(el)));
    gc->Camera()->SetViewPoint(ViewPoint<float>(eye, target, Vec<3, float>(0, 0, 1)));
    gc->Render();
    if (Vesk::Devices::ATarget* target = gc->WindowColorTarget()) {
        const std::vector<uint8_t>& pixels = target->PresentedPixels();
        const int tw = int(target->Width()), th = int(target->Height());
        // The pixels are used only when the target has the widget's size and holds four bytes per
        // pixel, 20000 for 100 x 50; otherwise the frame stays plain background. This QImage
        // merely wraps the buffer, and the conversion to another format gives the frame memory of
        // its own.
        if (tw == w && th == h && pixels.size() >= std::size_t(w) * std::size_t(h) * 4)
            frame = QImage(pixels.data(), w, h, w * 4, QImage::Format_RGBA8888)
                        .convertToFormat(QImage::Format_RGB32);
    }

    // Uses the camera set above, so it must come after SetViewPoint. Grid and box are painted on
    // the finished picture, which means the model does not hide them.
    auto project = [gc](double x, double y, double z) {
        Vec<3, float> screen;
        gc->SceneToScreen(Vec<3, float>(float(x), float(y), float(z)), screen);
        return QPointF(screen[0], screen[1]);
    };
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (d->grid) {
        // Lines on the plane of the model's base, over its footprint and a spacing beyond.
        const double step = d->gridSpacing;
        // Snaps outwards to multiples of the spacing: with step 1, a model from 0.3 to 4.2 gets
        // lines from -1 to 6.
        const double x0 = std::floor(box.minimum()[0] / step - 1) * step;
        const double x1 = std::ceil(box.maximum()[0] / step + 1) * step;
        const double y0 = std::floor(box.minimum()[1] / step - 1) * step;
        const double y1 = std::ceil(box.maximum()[1] / step + 1) * step;
        const double z = box.minimum()[2];
        // A spacing that is tiny against the model would mean a flood of lines; beyond 200 steps
        // in either direction no grid is drawn at all.
        if ((x1 - x0) / step <= 200 && (y1 - y0) / step <= 200) {
            painter.setPen(QPen(QColor(140, 140, 140), 1));
            // The half step of slack keeps the last line when repeated addition has drifted
            // slightly past x1.
            for (double x = x0; x <= x1 + step / 2; x += step)
                painter.drawLine(project(x, y0, z), project(x, y1, z));
            for (double y = y0; y <= y1 + step / 2; y += step)
                painter.drawLine(project(x0, y, z), project(x1, y, z));
        }
    }
    if (d->bbox) {
        QPointF corner[8];
        // Bits 0, 1 and 2 of the index choose the maximum in X, Y and Z: corner 5 has the largest
        // X and Z and the smallest Y.
        for (int i = 0; i < 8; ++i)
            corner[i] = project(i & 1 ? box.maximum()[0] : box.minimum()[0],
                                i & 2 ? box.maximum()[1] : box.minimum()[1],
                                i & 4 ? box.maximum()[2] : box.minimum()[2]);
        // Each pair differs in exactly one bit, so each line runs along one axis: four along X,
        // then four along Y, then four along Z.
        static const int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                          {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
        painter.setPen(QPen(QColor(200, 40, 40), 1));
        for (const auto& edge : kEdges)
            painter.drawLine(corner[edge[0]], corner[edge[1]]);
    }
    // Painting has to end before the frame is shared with d->image.
    painter.end();
    d->image = frame;
    update();
}

// Never renders: it shows the last finished picture, or the plain background before the first
// draw.
void InstancedModelPreviewWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (d->image.isNull())
        painter.fillRect(rect(), backgroundColor());
    else
        painter.drawImage(0, 0, d->image);
}

void InstancedModelPreviewWidget::resizeEvent(QResizeEvent* event) {
    GenericStylePreviewWidget<Style>::resizeEvent(event);
    // A drawn picture follows the new size once the resizing of this pass is over.
    if (!d->image.isNull())
        scheduleRedraw();
}

void InstancedModelPreviewWidget::mousePressEvent(QMouseEvent* event) {
    // Noted for every button; mouseMoveEvent then measures each step from the previous position,
    // not from the start of the drag.
    d->dragFrom = event->pos();
    GenericStylePreviewWidget<Style>::mousePressEvent(event);
}

void InstancedModelPreviewWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!d->interactive || !(event->buttons() & Qt::LeftButton))
        return GenericStylePreviewWidget<Style>::mouseMoveEvent(event);
    const QPoint delta = event->pos() - d->dragFrom;
    d->dragFrom = event->pos();
    // Half a degree per pixel: dragging 40 pixels to the right takes the azimuth from 200 to 180.
    // std::fmod keeps the sign, so the value stays between -360 and 360.
    d->azimuth = std::fmod(d->azimuth - 0.5f * float(delta.x()), 360.0f);
    // Stops short of 90 degrees, where the viewing direction would be parallel to the camera's up
    // vector (0, 0, 1).
    d->elevation = std::clamp(d->elevation + 0.5f * float(delta.y()), -89.0f, 89.0f);
    updatePreview();
}

} // namespace orv
