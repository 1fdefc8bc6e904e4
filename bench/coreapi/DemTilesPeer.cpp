// The peer of the DEM import benchmark: one GDAL process cutting a raster into square tiles
// of 32-bit floats, GeoTIFF each, as gdal_translate -srcwin cuts one.
//   dem_tiles_peer <source> <output folder> <tile side>
// Prints "peak_kb <its peak resident size>" at the end.
#include <gdal.h>
#include <gdal_utils.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool Cut(GDALDatasetH source, const std::string& out, int x, int y, int w, int h) {
    std::vector<std::string> args = {"-q",
                                     "-ot",
                                     "Float32",
                                     "-srcwin",
                                     std::to_string(x),
                                     std::to_string(y),
                                     std::to_string(w),
                                     std::to_string(h)};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    GDALTranslateOptions* options = GDALTranslateOptionsNew(argv.data(), nullptr);
    if (!options)
        return false;
    int failed = 0;
    GDALDatasetH tile = GDALTranslate(out.c_str(), source, options, &failed);
    GDALTranslateOptionsFree(options);
    if (!tile)
        return false;
    GDALClose(tile);
    return !failed;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: dem_tiles_peer <source> <output folder> <tile side>\n");
        return 2;
    }
    const int side = std::atoi(argv[3]);
    GDALAllRegister();
    GDALDatasetH source = GDALOpen(argv[1], GA_ReadOnly);
    if (!source || side <= 0) {
        std::fprintf(stderr, "dem_tiles_peer: cannot open %s\n", argv[1]);
        return 1;
    }
    const int width = GDALGetRasterXSize(source), height = GDALGetRasterYSize(source);
    bool ok = true;
    for (int y = 0; ok && y < height; y += side)
        for (int x = 0; ok && x < width; x += side)
            ok = Cut(source,
                     std::string(argv[2]) + "/" + std::to_string(x) + "_" + std::to_string(y) +
                         ".tif",
                     x, y, std::min(side, width - x), std::min(side, height - y));
    GDALClose(source);
    // Its own peak resident size, for the benchmark: the one the parent reads at the child's
    // end also counts the parent's, whose memory the child shared until it started this program.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0)
            std::printf("peak_kb %ld\n", std::atol(line.c_str() + 6));
    return ok ? 0 : 1;
}
