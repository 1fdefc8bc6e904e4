#pragma once

#include <cstdint>

#include "Vesk/Camera.h"
#include "Vesk/SceneNodes.h"
#include "Vesk/World.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// A hash of what a render of a world shows: node identities, flags and matrices (by value),
// meshes, buffer versions, instance counts and the visible ranges of editable meshes. Equal keys
// draw equal pictures, so a picture may be kept for as long as its key stays the same. A world
// that holds a node or mesh whose drawing may change without a change the key sees makes the
// key unknown: such a picture must be drawn anew every time.
class SVVISUAL_EXPORT WorldKey {
public:
    // False when the key is unknown (see above); it stays unknown from then on.
    bool addWorld(Vesk::Objects::IWorld* world);
    // The camera's view and projection matrices; a NaN element makes the key unknown, as a NaN
    // never equals itself.
    bool addCamera(const Vesk::Devices::IRenderCamera& camera);
    void addWord(std::uint64_t word) { mix(word); }

    bool known() const { return m_known; }
    std::uint64_t value() const { return m_hash; }

private:
    void mix(std::uint64_t word) {
        m_hash = (m_hash ^ word) * 0x100000001B3ull;
        m_hash ^= m_hash >> 29;
    }
    void addMatrix(const Vesk::Objects::SharedMatrix* m);
    bool addMesh(const Vesk::Devices::SimpleMesh* mesh);
    bool addNodes(Vesk::Objects::IWorld* world, int depth);

    std::uint64_t m_hash = 0xCBF29CE484222325ull;
    bool m_known = true;
};

} // namespace orv
