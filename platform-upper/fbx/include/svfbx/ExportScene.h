#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "svfbx/ExportMesh.h"

namespace orv {

// The geometry of one model export as the writers take it: classes in the order they first
// had an object, each with its objects in arrival order. Positions are final file coordinates.
struct ExportScene {
    struct Object {
        std::int64_t id = 0;
        std::vector<ExportMesh> meshes;
    };
    struct ClassGroup {
        std::int16_t classId = -1;
        // UTF-8; may be empty.
        std::string name;
        std::vector<Object> objects;
    };
    std::vector<ClassGroup> classes;

    std::size_t triangleCount() const {
        std::size_t n = 0;
        for (const ClassGroup& c : classes)
            for (const Object& o : c.objects)
                for (const ExportMesh& m : o.meshes)
                    n += m.triangleCount();
        return n;
    }
};

} // namespace orv
