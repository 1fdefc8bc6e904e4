#pragma once

#include <cstdint>

#include "svcore/runtime/ObjectInfo.h"
#include "svmeshbase/SvMeshbaseExport.h"

namespace orv {

// Turns the object hierarchy of a tile file (class, feature, part: one 64-bit value per
// level) into object identities and back.
class SVMESHBASE_EXPORT ObjectInfoBuilder {
public:
    ObjectInfoBuilder() = default;

    int length() const { return m_depth; }
    bool empty() const { return m_depth == 0; }
    const ObjectInfo& getResult() const { return m_info; }

    // Enters the next level with its value.
    void push(std::uint64_t value);
    // Leaves the innermost level, clearing what it had set.
    void pop();

    // 3 when the identity has a building part or a material hint, else 2.
    static int GetLength(const ObjectInfo& info);
    // Level 0 the class id sign-extended, 1 the feature id, 2 part, facade index and
    // material hint at bits 0, 16 and 32; 0 for any other level.
    static std::uint64_t GetValue(const ObjectInfo& info, int level);

private:
    int m_depth = 0;
    ObjectInfo m_info;
};

} // namespace orv
