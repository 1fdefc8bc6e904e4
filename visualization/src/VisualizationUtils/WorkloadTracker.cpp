/*
 * Keeps running totals of triangles, vertices, textures and memory and compares them with a
 * budget. Named resources are reference counted through Acquire and Release: the first
 * registration adds the cost and the last unregistration takes it off. A null name bypasses the
 * counting, so each such call changes the totals. Shapes and textures share one reference map,
 * while GPU and main memory have their own.
 */
#include "svvisual/VisualizationUtils/WorkloadTracker.h"

#include "svvisual/Base/ConsoleWarning.h"

namespace orv {

namespace {

// The counters wrap rather than overflow (no guard, as before).
void add(int32_t& field, uint32_t amount) {
    // Unsigned arithmetic wraps modulo 2^32, where the same sum on int32_t would be undefined
    // behaviour on overflow.
    field = static_cast<int32_t>(static_cast<uint32_t>(field) + amount);
}
void subtract(int32_t& field, uint32_t amount) {
    field = static_cast<int32_t>(static_cast<uint32_t>(field) - amount);
}

} // namespace

WorkloadTracker::Budget WorkloadTracker::Budget::Default() {
    Budget b;
    b.triCount = 3000000;
    b.textureCount = 300;
    b.vertexCount = 3000000;
    // 256 MiB, that is 256 * 1024 * 1024 bytes; main memory below gets twice as much.
    b.gpuMemory = 268435456;
    b.mainMemory = 536870912;
    return b;
}

WorkloadTracker::WorkloadTracker(const Budget& budget) : m_budget(budget) {}

// The result turns negative once the budget is passed: with a budget of 300 and 310 in use, the
// same subtraction for textures gives -10.
int32_t WorkloadTracker::availableTriangles() const {
    return static_cast<int32_t>(uint32_t(m_budget.triCount) - uint32_t(m_current.triCount));
}
int32_t WorkloadTracker::availableTextures() const {
    return static_cast<int32_t>(uint32_t(m_budget.textureCount) - uint32_t(m_current.textureCount));
}
int32_t WorkloadTracker::availableVertices() const {
    return static_cast<int32_t>(uint32_t(m_budget.vertexCount) - uint32_t(m_current.vertexCount));
}
int32_t WorkloadTracker::availableGPUMemory() const {
    return static_cast<int32_t>(uint32_t(m_budget.gpuMemory) - uint32_t(m_current.gpuMemory));
}
int32_t WorkloadTracker::availableMainMemory() const {
    // Main memory is subtracted in 64 bits and then reduced to the low 32 bits for the return
    // type.
    return static_cast<int32_t>(
        static_cast<uint32_t>(uint64_t(m_budget.mainMemory) - uint64_t(m_current.mainMemory)));
}

bool WorkloadTracker::gpuMemoryExceeded() const {
    // The comparison is strict, here and in the other checks: a total equal to the budget does not
    // exceed it.
    return m_current.gpuMemory > m_budget.gpuMemory;
}
bool WorkloadTracker::mainMemoryExceeded() const {
    return m_current.mainMemory > m_budget.mainMemory;
}
bool WorkloadTracker::renderBudgetExcceded() const {
    return m_current.triCount > m_budget.triCount ||
           m_current.textureCount > m_budget.textureCount ||
           m_current.vertexCount > m_budget.vertexCount;
}
bool WorkloadTracker::workloadExceeded() const {
    return renderBudgetExcceded() || gpuMemoryExceeded() || mainMemoryExceeded();
}

bool WorkloadTracker::Acquire(References& refs, const std::wstring* name) {
    if (!name)
        return true;
    // operator[] creates a missing name with count 0, and the post-increment returns the old
    // count. The first call therefore gives true and leaves 1, the second gives false and leaves
    // 2.
    return refs[*name]++ == 0;
}

bool WorkloadTracker::Release(References& refs, const std::wstring* name) {
    if (!name)
        return true;
    auto it = refs.find(*name);
    // A count of 2 becomes 1 and is stored, a count of 1 becomes 0 and releases the cost, and an
    // unknown name gives -1 and ends in the warning.
    const int32_t numRefs = (it == refs.end() ? 0 : it->second) - 1;
    if (numRefs < 0) {
        ConsoleWarning("numRefs>=0",
                       L"tried to unregister a resource that has not registered before.", __FILE__,
                       __LINE__);
        // Leave the name unknown, so that its next registration counts again.
        if (it != refs.end())
            refs.erase(it);
        return false;
    }
    if (numRefs != 0) {
        it->second = numRefs;
        return false;
    }
    // Erasing at zero makes the next registration of this name a first one again.
    refs.erase(it);
    return true;
}

void WorkloadTracker::registerShapeRendering(unsigned triangles, unsigned vertices,
                                             const std::wstring* name) {
    // One reference covers both amounts, so a repeated registration under the same name ignores
    // the amounts it passes.
    if (Acquire(m_renderingRefs, name)) {
        add(m_current.triCount, triangles);
        add(m_current.vertexCount, vertices);
    }
}

void WorkloadTracker::registerTextureRendering(const std::wstring* name) {
    if (Acquire(m_renderingRefs, name))
        add(m_current.textureCount, 1);
}

void WorkloadTracker::registerGPUMemory(unsigned bytes, const std::wstring* name) {
    if (Acquire(m_gpuMemoryRefs, name))
        add(m_current.gpuMemory, bytes);
}

void WorkloadTracker::registerMainMemory(unsigned bytes, const std::wstring* name) {
    if (Acquire(m_mainMemoryRefs, name))
        m_current.mainMemory =
            static_cast<int64_t>(static_cast<uint64_t>(m_current.mainMemory) + bytes);
}

void WorkloadTracker::unregisterShapeRendering(unsigned triangles, unsigned vertices,
                                               const std::wstring* name) {
    // The map stores counts, not costs: the last caller must pass the amounts that the first
    // registration added, or the totals drift.
    if (Release(m_renderingRefs, name)) {
        subtract(m_current.triCount, triangles);
        subtract(m_current.vertexCount, vertices);
    }
}

void WorkloadTracker::unregisterTextureRendering(const std::wstring* name) {
    if (Release(m_renderingRefs, name))
        subtract(m_current.textureCount, 1);
}

void WorkloadTracker::unregisterGPUMemory(unsigned bytes, const std::wstring* name) {
    if (Release(m_gpuMemoryRefs, name))
        subtract(m_current.gpuMemory, bytes);
}

void WorkloadTracker::unregisterMainMemory(unsigned bytes, const std::wstring* name) {
    if (Release(m_mainMemoryRefs, name))
        m_current.mainMemory =
            static_cast<int64_t>(static_cast<uint64_t>(m_current.mainMemory) - bytes);
}

std::wostream& operator<<(std::wostream& out, const WorkloadTracker::Budget& b) {
    out << L"\ttriCount    = " << b.triCount << L"\n";
    out << L"\tvertexCount = " << b.vertexCount << L"\n";
    out << L"\ttextureCount = " << b.textureCount << L"\n";
    out << L"\tgpuMemory   = " << b.gpuMemory << L"\n";
    out << L"\tmainMemory  = " << b.mainMemory << L"\n";
    return out;
}

} // namespace orv
