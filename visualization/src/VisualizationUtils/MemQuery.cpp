#include "svvisual/VisualizationUtils/MemQuery.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>

#include <dirent.h>
#include <unistd.h>

#include "svcore/runtime/Log.h"

namespace orv {

namespace {

constexpr int64_t MiB = 1024 * 1024;

// The kernel's display drivers that manage their own video memory publish its size per
// device; a machine with only a software rasteriser has no such file.
int64_t DrmVideoMemory() {
    DIR* dir = ::opendir("/sys/class/drm");
    if (!dir)
        return -1;
    int64_t best = -1;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.compare(0, 4, "card") != 0 || name.find('-') != std::string::npos)
            continue;
        std::ifstream in("/sys/class/drm/" + name + "/device/mem_info_vram_total");
        long long bytes = 0;
        if (in >> bytes && bytes > 0) {
            best = static_cast<int64_t>(bytes);
            break;
        }
    }
    ::closedir(dir);
    return best;
}

} // namespace

int64_t MemQuery::GetDedicatedVideoMemory() {
    const int64_t bytes = DrmVideoMemory();
    // Software rasterisers and drivers that share the system's memory publish no size: the
    // graphics cache then keeps its smallest budget, which is what such a device wants.
    if (bytes < 0) {
        ORV_LOG_INFO(L"Detection of GPU RAM failed.");
        return -1;
    }
    return bytes;
}

int64_t MemQuery::GetSystemMemory() {
    errno = 0;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        ORV_LOG_WARN(L"Detection of System RAM failed. Error Code: " << errno);
        return -1;
    }
    return static_cast<int64_t>(pages) * static_cast<int64_t>(pageSize);
}

int64_t MemQuery::MainCacheBudget(int64_t systemMemory) {
    return std::clamp<int64_t>(systemMemory / 8, 256 * MiB, 512 * MiB);
}

int64_t MemQuery::GPUCacheBudget(int64_t videoMemory) {
    const auto scaled = static_cast<int64_t>(static_cast<double>(videoMemory) * 0.75);
    return std::clamp<int64_t>(scaled, 64 * MiB, 512 * MiB);
}

} // namespace orv
