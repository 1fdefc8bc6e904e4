#pragma once

#include <cstdint>

#include "Vesk/Buffers.h"
#include "svcore/DynamicBuffer.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// Identities of drawn objects. This part holds the class-wide coding of local object ids as
// 32-bit colour codes and the per-vertex id field that carries them; the managers of loaded
// tiles and gizmos build on it.
class SVVISUAL_EXPORT ObjectInfoManager {
public:
    // The colour code of a local id for a table of side tableSize: with v = id + 1, x = v mod
    // size and y = v div size, the bytes from the lowest up are y low, x high, x low, y high.
    // The undefined local id (orv::TriangleMesh::UndefLocalID) gives 0, the code of no object.
    static std::uint32_t LocalID2ColorCode(std::uint32_t localID, std::uint32_t tableSize);
    static std::uint32_t ColorCode2LocalID(std::uint32_t code, std::uint32_t tableSize);

    // The per-vertex id field: type, usage and usage index (4, 0x705, 7 at first).
    static void SetIDVertexField(std::uint32_t type, std::uint32_t usage, int usageIndex);
    static std::uint32_t GetIDVertexFieldType();
    static std::uint32_t GetIDVertexFieldUsage();
    // Adds the id field in the highest word no field uses (or appended after the last); returns
    // its offset in 32-bit words.
    static unsigned AddVertexIDField(Vesk::Devices::VertexFormat& format);
    // Writes the colour code of each vertex's local id into the buffer's id field; a buffer
    // without that field is left alone with a warning. flag has no effect.
    static void SetIDColors(Vesk::Devices::AVertexBuffer* buffer,
                            const DynamicBuffer<unsigned int>& localIDs, std::uint32_t tableSize,
                            bool flag);
};

} // namespace orv
