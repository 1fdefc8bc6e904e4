// Shows what the system makes of a city model without a window: tiles the model into its tile
// cache beside it and renders the cache from the overview camera into a picture. With --tiled it
// shows the tile cache an earlier run left beside the model instead of tiling the model anew.
//
//   show_sample_city <model file> <picture.png> [--size WxH] [--tiled]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CityView.h"
#include "Startup.h"
#include "svcore/files/File.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"

namespace {

// The folder of this program, where its resources are.
std::wstring ProgramFolder() {
    const std::wstring folder = orv::File::ApplicationFolder();
    return folder.empty() ? L"." : folder;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: show_sample_city <model file> <picture.png> [--size WxH] [--tiled]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const char* model = nullptr;
    const char* picture = nullptr;
    int width = 1280, height = 720;
    bool tiled = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tiled") == 0) {
            tiled = true;
        } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            char tail = 0;
            if (std::sscanf(argv[++i], "%dx%d%c", &width, &height, &tail) != 2 || width < 1 ||
                height < 1 || width > 8192 || height > 8192)
                return Usage();
        } else if (argv[i][0] == '-') {
            return Usage();
        } else if (!model) {
            model = argv[i];
        } else if (!picture) {
            picture = argv[i];
        } else {
            return Usage();
        }
    }
    if (!model || !picture)
        return Usage();

    // The libraries' log lines would bury the two lines this program has to say.
    orv::Log::initialize(nullptr);
    orv::Log::setSilent(true);
    stratavo::StartUp();
    stratavo::CityView view(width, height, ProgramFolder());
    std::wstring error;
    if (!(tiled ? view.Open(orv::A2W_SLOW(model), error)
                : view.Generate(orv::A2W_SLOW(model), error))) {
        std::fprintf(stderr, "show_sample_city: %s\n", orv::W2A_SLOW(error).c_str());
        return 1;
    }
    std::printf("The tile cache is in %s\n", orv::W2A_SLOW(view.TileCacheFolder()).c_str());
    // The level of detail follows the camera: the picture is taken once the tiles in view are
    // loaded at their level and the frames stop changing.
    const auto start = std::chrono::steady_clock::now();
    view.LookAtOverview();
    const bool settled = view.RenderUntilSettled(60);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (settled)
        std::printf("The view settled in %.1f s\n", seconds);
    else
        std::fprintf(stderr,
                     "show_sample_city: the picture did not settle in %.1f s; writing the last "
                     "frame\n",
                     seconds);
    if (!view.SavePicture(orv::A2W_SLOW(picture), error)) {
        std::fprintf(stderr, "show_sample_city: %s\n", orv::W2A_SLOW(error).c_str());
        return 1;
    }
    std::printf("The picture of the town from the overview camera is %s\n", picture);
    return 0;
}
