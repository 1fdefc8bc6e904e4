#include "svframework/Tools/SpatialSelectionManipulator.h"

namespace orv {

SpatialSelectionManipulator::SpatialSelectionManipulator(QObject* parent) : NavToolBase(parent) {
    setObjectName(QStringLiteral("SpatialSelectionManipulator"));
}

SpatialSelectionManipulator::~SpatialSelectionManipulator() = default;

void SpatialSelectionManipulator::SetAllowSelectionSetChange(bool allow) {
    m_allowSelectionSetChange = allow;
}

void SpatialSelectionManipulator::SetShape(SelectionUtil::SpatialShape shape) {
    m_shape = shape;
}

void SpatialSelectionManipulator::GetContour(Contour& contour) const {
    contour = m_contour;
}

void SpatialSelectionManipulator::FinishContour(const Contour& contour) {
    m_contour = contour;
    emit actionFinished(this);
}

void SpatialSelectionManipulator::CancelContour() {
    m_contour.clear();
    emit actionCanceled(this);
}

} // namespace orv
