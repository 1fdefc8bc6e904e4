#include "svframework/Widgets/FDO2Bookmarks/CreateSequenceFromBookmarks.h"

#include <algorithm>
#include <cmath>

#include "svnavui/Core/animation/StoryboardData.h"
#include "svnavui/Core/math/Quaternion.h"

namespace Orbitra {

namespace {

// Bookmarks closer than this horizontally give no direction to look in.
constexpr double kMinimumOffset = 0.00001;

bool UsableDirection(double dx, double dy) {
    return std::max(std::fabs(dx), std::fabs(dy)) > kMinimumOffset;
}

// Rotating by the quaternion's inverse turns by minus the angle: a positive tilt lowers the
// view, a positive rotation turns it clockwise seen from above.
Vector3 RotateByInverse(const Vector3& axis, double degrees, const Vector3& v) {
    Quaternion q(axis, degrees * kDegreesToRadians);
    q.Normalize();
    return q.Rotate(v);
}

} // namespace

Sequence* CreateSequenceFromBookmarks(const std::vector<BookmarkInfo>& bookmarks,
                                      const std::wstring& name, const CameraParameters& camera) {
    const size_t n = bookmarks.size();
    if (n < 2)
        return nullptr;
    auto* sequence = new Sequence;
    sequence->name = name;
    sequence->type = 1;

    // Carried from one bookmark to the next, so that a bookmark on top of its successor keeps
    // looking the way the path went before.
    double rememberedX = 0.0;
    double rememberedY = 0.0;
    bool remembered = false;
    std::vector<ShotData*> shots;
    shots.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const BookmarkInfo& bookmark = bookmarks[i];
        auto* shot = new ShotData;
        shot->type = ShotPathKeyframe;
        shot->waitingTime = bookmark.pause;
        shot->viewTransition = 0;
        if (bookmark.useDuration) {
            shot->speedControl = 1;
            shot->duration = bookmark.speedOrDuration;
        } else {
            shot->speedControl = 2;
            shot->speed = bookmark.speedOrDuration;
        }
        shot->transitionType = i == 0 ? FadeFromBlack : Cut;
        shot->name = bookmark.name;

        CameraParameters start = camera;
        start.eye = bookmark.position;
        const Vector3& here = bookmark.position;
        const Vector3& other = i + 1 < n ? bookmarks[i + 1].position : bookmarks[i - 1].position;
        double dx = i + 1 < n ? other.x - here.x : here.x - other.x;
        double dy = i + 1 < n ? other.y - here.y : here.y - other.y;
        if (UsableDirection(dx, dy)) {
            rememberedX = dx;
            rememberedY = dy;
            remembered = true;
        } else {
            if (!remembered) {
                // The last usable one of the later bookmarks wins.
                for (size_t j = i + 2; j < n; ++j) {
                    const double ex = bookmarks[j].position.x - here.x;
                    const double ey = bookmarks[j].position.y - here.y;
                    if (UsableDirection(ex, ey)) {
                        rememberedX = ex;
                        rememberedY = ey;
                        remembered = true;
                    }
                }
            }
            dx = remembered ? rememberedX : 1.0;
            dy = remembered ? rememberedY : 0.0;
        }

        Vector3 view(dx, dy, 0.0);
        Vector3 side = view.Cross(Vector3(0.0, 0.0, 1.0));
        side.Normalize();
        view = RotateByInverse(side, bookmark.tilt, view);
        view = RotateByInverse(Vector3(0.0, 0.0, 1.0), bookmark.rotation, view);

        start.center = start.eye + view;
        start.up = Vector3(0.0, 0.0, 1.0);
        start.pivot = start.center;
        shot->camera = start;
        shots.push_back(shot);
    }
    sequence->AddShots(shots);
    return sequence;
}

} // namespace Orbitra
