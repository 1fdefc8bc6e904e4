#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "svcore/Vec.h"

namespace orv {
class ContextGenerationView;
class Database;
class GenerationContext;
class TileCacheUpdater;
class VeskGraphicsContext;
} // namespace orv

namespace stratavo {

// One headless 3D view of a city model: a graphics context with tile caches drawing off-screen,
// the model's tile cache generated beside the model and shown in it. Call StartUp() first.
class CityView {
public:
    // resourceFolder holds the program's resources (the "shaders" folder).
    CityView(int width, int height, const std::wstring& resourceFolder);
    ~CityView();
    CityView(const CityView&) = delete;
    CityView& operator=(const CityView&) = delete;

    // Opens the model and tiles it anew into "<model>.files/TileCache/", which the view then
    // shows. False with a message on failure.
    bool Generate(const std::wstring& modelPath, std::wstring& error);
    // Opens the model and shows the tile cache it was tiled into before, as it is: tiles that
    // are missing are made as the view asks for them. False with a message on failure (also
    // when the model was never tiled).
    bool Open(const std::wstring& modelPath, std::wstring& error);
    // The folder of the generated tile cache.
    std::wstring TileCacheFolder() const;

    // The camera from a world point towards another (z up).
    void LookAt(const orv::Vec<3, double>& eye, const orv::Vec<3, double>& target);
    // An overview: from the south-west, above the model's extent, at the whole town (renders
    // once to find the ground).
    void LookAtOverview();
    // Renders until the picture has stopped changing (the tiles in view are loaded at their
    // level of detail) and the window shows the same; false when the time ran out first.
    bool RenderUntilSettled(double seconds);
    // The last frame as 8-bit RGBA rows, top row first.
    std::vector<std::uint32_t> Pixels() const;
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // PNG; false with a message when it cannot be written.
    bool SavePicture(const std::wstring& path, std::wstring& error) const;

    orv::VeskGraphicsContext& Context() { return *m_context; }
    const std::shared_ptr<orv::Database>& Model() const { return m_db; }

private:
    void Close();
    // Closes what was open and opens the model with a generation context on the view.
    bool OpenModel(const std::wstring& modelPath, std::wstring& error);

    struct Window;
    int m_width;
    int m_height;
    std::wstring m_resources;
    std::unique_ptr<Window> m_window;
    std::unique_ptr<orv::VeskGraphicsContext> m_context;
    std::unique_ptr<orv::ContextGenerationView> m_view;
    std::unique_ptr<orv::TileCacheUpdater> m_updater;
    std::shared_ptr<orv::Database> m_db;
    std::shared_ptr<orv::GenerationContext> m_generation;
    std::vector<std::uint32_t> m_pixels;
};

} // namespace stratavo
