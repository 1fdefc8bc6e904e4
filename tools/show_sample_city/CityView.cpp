#include "CityView.h"

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "Vesk/Math.h"
#include "svcore/images/IImage.h"
#include "svcore/text/Utf8.h"
#include "svdata/City.h"
#include "svdata/Database.h"
#include "svgenerator/CityGenerator.h"
#include "svgenerator/ContextGenerationView.h"
#include "svgenerator/GenerationContext.h"
#include "svgenerator/TileCacheUpdater.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/VisualizationUtils/VeskImageUtil.h"

namespace stratavo {

struct CityView::Window : orv::IContextWindow {
    Window(int w, int h) : width(w), height(h) {}
    void ClientSize(int& w, int& h) const override {
        w = width;
        h = height;
    }
    void RequestRepaint() override {}
    void* Surface() const override { return nullptr; }
    int width;
    int height;
};

CityView::CityView(int width, int height, const std::wstring& resourceFolder)
    : m_width(width), m_height(height), m_resources(resourceFolder),
      m_window(std::make_unique<Window>(width, height)),
      m_context(std::make_unique<orv::VeskGraphicsContext>()) {
    m_context->Initialize(m_window.get(), m_resources.c_str(), 1.0, true);
    // A still picture: animated effects stand at time 0 in the window's frames too.
    m_context->SetClock([] { return 0.0; });
    // A hazy daylight sky behind the town.
    m_context->setClearColor(Vesk::vec4<float>(0.62f, 0.75f, 0.90f, 1.0f));
    m_view = std::make_unique<orv::ContextGenerationView>(m_context.get());
}

CityView::~CityView() {
    Close();
    orv::CityGenerator::SetUpdater(nullptr);
}

void CityView::Close() {
    if (m_generation)
        orv::CityGenerator::UnregisterTileCache(m_view.get(), L"");
    // The updater's threads use the model and the view: they end first.
    if (m_updater)
        m_updater->stopUpdateThread();
    m_updater.reset();
    m_generation.reset();
    if (m_db)
        m_db->Close();
    m_db.reset();
}

bool CityView::OpenModel(const std::wstring& modelPath, std::wstring& error) {
    Close();
    // An updater of the view's own (on every core) rather than the process-wide one, so that
    // it ends with the view.
    m_updater = std::make_unique<orv::TileCacheUpdater>(orv::TileCacheUpdater::Settings{});
    orv::CityGenerator::SetUpdater(m_updater.get());
    auto db = std::make_shared<orv::Database>();
    if (!db->Open(modelPath)) {
        error = L"cannot open the model " + modelPath;
        return false;
    }
    m_db = db;
    m_generation = std::make_shared<orv::GenerationContext>(db, m_resources, m_view.get());
    return true;
}

bool CityView::Open(const std::wstring& modelPath, std::wstring& error) {
    if (!OpenModel(modelPath, error))
        return false;
    if (!orv::CityGenerator::RegisterTileCache(m_generation)) {
        error = L"the tile cache of " + modelPath + L" could not be opened";
        return false;
    }
    // A model never tiled has no tile set to show.
    if (m_updater->tileSets().empty()) {
        error = L"the model " + modelPath + L" has not been tiled yet";
        return false;
    }
    return true;
}

bool CityView::Generate(const std::wstring& modelPath, std::wstring& error) {
    if (!OpenModel(modelPath, error))
        return false;
    if (!orv::CityGenerator::GenerateCity(m_generation, true)) {
        error = L"the tile cache of " + modelPath + L" could not be generated";
        return false;
    }
    return true;
}

std::wstring CityView::TileCacheFolder() const {
    return m_generation ? m_generation->CityDataPath() + L"TileCache" : std::wstring();
}

void CityView::LookAt(const orv::Vec<3, double>& eye, const orv::Vec<3, double>& target) {
    orv::Vec<3, float> e, t;
    m_context->TileToScene(e, eye);
    m_context->TileToScene(t, target);
    m_context->Camera()->SetViewPoint(orv::ViewPoint<float>(e, t, orv::Vec<3, float>(0, 0, 1)));
}

void CityView::LookAtOverview() {
    if (!m_db)
        return;
    orv::City city(m_db);
    if (!city.querySequential() || !city.readNext())
        return;
    const orv::BBox<2, double> e = city.getExtent(true);
    const double size = std::max(e.size()[0], e.size()[1]);
    // A little south-west of the centre, on the ground: found on the ground tiles, which a
    // look from straight above loads first.
    orv::Vec<3, double> target((e.minimum()[0] + e.maximum()[0]) / 2 - 0.05 * size,
                               (e.minimum()[1] + e.maximum()[1]) / 2 - 0.05 * size, 0);
    LookAt(orv::Vec<3, double>(target[0], target[1] - 1, size), target);
    RenderUntilSettled(30);
    m_context->FindElevation(target);
    // From the south-west, low enough to see the buildings stand and the streets between
    // them, high enough to see the far side of the town.
    const orv::Vec<3, double> eye(target[0] - 0.30 * size, target[1] - 0.42 * size,
                                  target[2] + 0.22 * size);
    LookAt(eye, target);
}

namespace {

// 8-bit RGBA rows, top row first, whatever the image's channel order.
std::vector<std::uint32_t> RgbaPixels(const orv::IImage& image) {
    const std::uint32_t w = image.width(), h = image.height();
    std::vector<std::uint32_t> pixels(std::size_t(w) * h);
    for (std::uint32_t y = 0; y < h; ++y)
        std::memcpy(&pixels[std::size_t(y) * w], image.lineData(y, 0), std::size_t(w) * 4);
    if (image.format() == orv::IImage::BGRA)
        for (std::uint32_t& p : pixels)
            p = (p & 0xFF00FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu);
    return pixels;
}

// Keeps the last frame of an export.
class LastFrame : public orv::ICaptureFrame {
public:
    bool sendFrame(Vesk::Devices::ATarget* colorTarget) override {
        std::shared_ptr<orv::IImage> image = orv::VeskImageUtil::TextureReadBack(colorTarget);
        if (!image)
            return false;
        pixels = RgbaPixels(*image);
        return true;
    }
    std::vector<std::uint32_t> pixels;
};

} // namespace

bool CityView::RenderUntilSettled(double seconds) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    // Export frames load every tile they show before drawing, so that a frame is complete; a
    // few more frames let the level of detail settle to the camera.
    auto frames = std::make_shared<LastFrame>();
    bool settled = false;
    for (int unchanged = 0; !settled && Clock::now() < end;) {
        std::vector<std::uint32_t> previous;
        previous.swap(frames->pixels);
        // Every export starts its clock at 0, so that animated effects (water) look the same
        // in every frame compared here.
        if (!m_context->startVideoExport(frames, m_width, m_height, 25))
            return false;
        m_context->renderNextVideoFrame();
        m_context->stopVideoExport();
        unchanged = !previous.empty() && previous == frames->pixels ? unchanged + 1 : 0;
        settled = unchanged >= 3;
    }
    m_pixels = frames->pixels;
    if (!settled)
        return false;
    // The window's own frames (which picking reads) follow once the loader has caught up.
    while (Clock::now() < end) {
        std::shared_ptr<orv::IImage> image = m_context->screenShot(nullptr);
        if (!image || int(image->width()) != m_width || int(image->height()) != m_height)
            return false;
        // The two paths may rasterise a few edge pixels apart.
        const std::vector<std::uint32_t> window = RgbaPixels(*image);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < window.size(); ++i)
            differing += window[i] != m_pixels[i];
        if (differing <= std::max<std::size_t>(16, window.size() / 1000))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::vector<std::uint32_t> CityView::Pixels() const {
    return m_pixels;
}

bool CityView::SavePicture(const std::wstring& path, std::wstring& error) const {
    if (m_pixels.empty()) {
        error = L"nothing was rendered";
        return false;
    }
    QImage image(reinterpret_cast<const uchar*>(m_pixels.data()), m_width, m_height, m_width * 4,
                 QImage::Format_RGBA8888);
    if (!image.convertToFormat(QImage::Format_RGB888).save(QString::fromStdWString(path), "PNG")) {
        error = L"cannot write " + path;
        return false;
    }
    return true;
}

} // namespace stratavo
