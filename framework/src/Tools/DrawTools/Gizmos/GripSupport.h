#pragma once

#include <cstdlib>

#include <QApplication>
#include <QString>

#include "svframework/Tools/DrawTools/Gizmos/GripOwner.h"
#include "svframework/Tools/DrawTools/Gizmos/MeasureLabel.h"
#include "svframework/VeskView.h"
#include "svvisual/GraphicsContext/AGizmo.h"

namespace orv {
namespace grips {

constexpr std::int16_t kGizmoClassId = -42;
constexpr int kSegments = 10;
// A press followed by no more than this much motion (Manhattan, pixels) moves nothing.
constexpr int kClickSlop = 3;

inline bool Moved(const float press[2], const MouseEvent& e) {
    return std::abs(e.x - press[0]) + std::abs(e.y - press[1]) > float(kClickSlop);
}

// Labels sit 10 pixels right of and 5 below the mouse.
inline void ShowLabel(MeasureLabel& label, IGripOwner* owner, const QString& text,
                      const MouseEvent& e) {
    if (owner)
        label.Show(owner->GripView(), owner->GripContext(), text, e.x + 10.0f, e.y + 5.0f);
}

inline QString Length(double metres) {
    return MeasureLabel::Number(metres * MeasureLabel::LengthFactor());
}

inline QWidget* ViewWidget(IGripOwner* owner) {
    return owner ? owner->GripView() : nullptr;
}

} // namespace grips
} // namespace orv
