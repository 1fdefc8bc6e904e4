#pragma once

#include <array>
#include <vector>

#include "svframework/SvFrameworkExport.h"
#include "svframework/Tools/NavToolBase.h"

namespace orv {

namespace SelectionUtil {
// The kinds of contour the user draws; other values draw nothing.
enum SpatialShape { Polygon = 1, Rectangle = 2, Circle = 3 };
} // namespace SelectionUtil

// The tool with which the user draws a closed contour in a view. With selection changes
// switched off it only collects the contour, which its user reads after actionFinished.
class SVFRAMEWORK_EXPORT SpatialSelectionManipulator : public NavToolBase {
    Q_OBJECT
public:
    // Points in the model database's coordinate system.
    using Contour = std::vector<std::array<double, 3>>;

    explicit SpatialSelectionManipulator(QObject* parent = nullptr);
    ~SpatialSelectionManipulator() override;

    void SetAllowSelectionSetChange(bool allow);
    bool AllowSelectionSetChange() const { return m_allowSelectionSetChange; }
    void SetShape(SelectionUtil::SpatialShape shape);
    SelectionUtil::SpatialShape Shape() const { return m_shape; }
    void GetContour(Contour& contour) const;

    // Ends the drawing with the contour the user completed and announces it.
    void FinishContour(const Contour& contour);
    // Ends the drawing without a contour.
    void CancelContour();

private:
    bool m_allowSelectionSetChange = true;
    SelectionUtil::SpatialShape m_shape = SelectionUtil::Rectangle;
    Contour m_contour;
};

} // namespace orv
