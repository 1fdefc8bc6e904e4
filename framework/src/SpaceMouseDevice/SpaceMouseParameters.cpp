/*
 * Plain getters and setters for the four settings that the menu slots write and MotionStep reads;
 * values are stored unchecked.
 */
#include "svframework/SpaceMouseDevice/SpaceMouseParameters.h"

namespace orv {

bool SpaceMouseParameters::IsPanZoom() const {
    return m_panZoom;
}

void SpaceMouseParameters::SetIsPanZoom(bool on) {
    m_panZoom = on;
}

bool SpaceMouseParameters::IsRotate() const {
    return m_rotate;
}

void SpaceMouseParameters::SetIsRotate(bool on) {
    m_rotate = on;
}

int SpaceMouseParameters::SpeedLevel() const {
    return m_speed;
}

// MotionStep returns an empty step for levels outside 0 to 4.
void SpaceMouseParameters::SetSpeedLevel(int level) {
    m_speed = level;
}

int SpaceMouseParameters::NavigationMode() const {
    return m_mode;
}

void SpaceMouseParameters::SetNavigationMode(int mode) {
    m_mode = mode;
}

} // namespace orv
