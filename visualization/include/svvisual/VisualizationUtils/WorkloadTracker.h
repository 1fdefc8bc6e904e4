#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <unordered_map>

#include "svvisual/SvVisualExport.h"

namespace orv {

// Counts the rendering resources in use against a budget of the same five figures. A resource
// registered under a name counts once however often it is registered, and leaves the count
// with its last withdrawal; an unnamed one counts every time. Used by one thread.
class SVVISUAL_EXPORT WorkloadTracker {
public:
    struct SVVISUAL_EXPORT Budget {
        int32_t triCount = 0;
        int32_t textureCount = 0;
        int32_t vertexCount = 0;
        int32_t gpuMemory = 0;
        int64_t mainMemory = 0;

        // 3M triangles, 300 textures, 3M vertices, 256 MiB GPU and 512 MiB main memory.
        static Budget Default();
    };

    explicit WorkloadTracker(const Budget& budget);

    const Budget& currentWorkload() const { return m_current; }

    // Budget minus current use.
    int32_t availableTriangles() const;
    int32_t availableTextures() const;
    int32_t availableVertices() const;
    int32_t availableGPUMemory() const;
    // The 64-bit difference cut to 32 bits.
    int32_t availableMainMemory() const;

    // Strictly above the budget; a workload equal to it is not exceeded.
    bool gpuMemoryExceeded() const;
    bool mainMemoryExceeded() const;
    bool renderBudgetExcceded() const; // triangles, textures or vertices
    bool workloadExceeded() const;

    // Shapes and textures share one set of names.
    void registerShapeRendering(unsigned triangles, unsigned vertices,
                                const std::wstring* name = nullptr);
    void registerTextureRendering(const std::wstring* name = nullptr);
    void registerGPUMemory(unsigned bytes, const std::wstring* name = nullptr);
    void registerMainMemory(unsigned bytes, const std::wstring* name = nullptr);
    // Withdrawing a name never registered warns on the console and changes nothing.
    void unregisterShapeRendering(unsigned triangles, unsigned vertices,
                                  const std::wstring* name = nullptr);
    void unregisterTextureRendering(const std::wstring* name = nullptr);
    void unregisterGPUMemory(unsigned bytes, const std::wstring* name = nullptr);
    void unregisterMainMemory(unsigned bytes, const std::wstring* name = nullptr);

protected:
    using References = std::unordered_map<std::wstring, int32_t>;
    // Whether a registration under name is the first (or the name is null).
    static bool Acquire(References& refs, const std::wstring* name);
    // Whether a withdrawal under name is the last (or the name is null).
    static bool Release(References& refs, const std::wstring* name);

    Budget m_current;
    Budget m_budget;
    References m_gpuMemoryRefs;
    References m_mainMemoryRefs;
    References m_renderingRefs;
};

// One line per figure: triangles, vertices, textures, GPU memory, main memory.
SVVISUAL_EXPORT std::wostream& operator<<(std::wostream& out, const WorkloadTracker::Budget& b);

} // namespace orv
