#pragma once

#include <string>

#include <QPointer>
#include <QString>

#include "svcore/Vec.h"
#include "svframework/SvFrameworkExport.h"
#include "svvisual/GraphicsContext/CanvasButtonGizmo.h"

namespace orv {

class GeometryBuffer;
class VeskView;
class VeskGraphicsContext;

// The text of a measurement label as it was last set.
class SVFRAMEWORK_EXPORT MeasureLabelGizmo : public LabelGizmo {
public:
    explicit MeasureLabelGizmo(VeskGraphicsContext* context);
    void SetText(const std::wstring& text, int fontSize, int style);
    const std::wstring& Text() const { return m_text; }

private:
    std::wstring m_text;
};

// One measurement label of the sketching and editing tools on a view's canvas: made on first
// use, given its text in size 13 and style 8, removed from the view and deleted by Remove or
// with the holder.
class SVFRAMEWORK_EXPORT MeasureLabel {
public:
    MeasureLabel() = default;
    ~MeasureLabel();
    MeasureLabel(const MeasureLabel&) = delete;
    MeasureLabel& operator=(const MeasureLabel&) = delete;

    // The label with its top-left corner at (x, y), or centred on it.
    void Show(VeskView* view, VeskGraphicsContext* context, const QString& text, float x, float y,
              bool centred = false);
    void Remove();
    MeasureLabelGizmo* Gizmo() const { return m_label; }

    // Lengths in the application's length unit: the factor from metres, the unit's
    // abbreviation (translated in the context "orv::UnitConverter"), and a number as shown
    // (fixed, 2 decimals).
    static double LengthFactor();
    static QString UnitText();
    static QString Number(double value);
    // Where a total label sits: the area centroid of a polygon's first ring, else (and for
    // rings without area) the length-weighted centre of the segments; z is 0.
    static Vec<3, double> Centroid(const GeometryBuffer& geometry, bool polygon);

private:
    QPointer<VeskView> m_view;
    MeasureLabelGizmo* m_label = nullptr;
};

} // namespace orv
