#pragma once

#include <vector>

#include "Vesk/Camera.h"
#include "Vesk/Math.h"
#include "Vesk/World.h"
#include "svcore/Vec.h"

namespace orv {

// Picks the surfaces under a pixel of a view that shows no tile caches: the ray through the
// pixel is tested against the triangles of every geometry node of the world, each in its own
// space, and every node it meets gives one hit, nearest first.
class RayIntersection {
public:
    struct Parameters {
        int width = 0;
        int height = 0;
        Vesk::Objects::IWorld* world = nullptr;
        Vesk::Devices::IRenderCamera* camera = nullptr;
    };

    // Hit points in scene coordinates, appended to hits. The hint (whether the caller wants
    // the selection sped up) changes nothing in this picking path.
    void intersect(const Parameters& parameters, const Vec<2, int>& pixel, bool hint,
                   std::vector<Vec<3, float>>& hits);

    // Picks made so far (for tests).
    unsigned picks() const { return m_picks; }

private:
    unsigned m_picks = 0;
};

} // namespace orv
