/*
 * Puts one text label on a view's canvas and supplies unit, number and centre helpers for building
 * and placing its text. Show creates the gizmo on first use and reuses it afterwards; Remove,
 * which the destructor also runs, takes it down again. The gizmo is owned here, while the view is
 * only told about it, so both pointers are set and cleared together.
 */
#include "svframework/Tools/DrawTools/Gizmos/MeasureLabel.h"

#include <cmath>

#include <QCoreApplication>

#include "svcore/coordsys/UnitConverter.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svframework/OrvApplication.h"
#include "svframework/VeskView.h"

namespace orv {

namespace {

constexpr int kTextSize = 13;
constexpr int kTextStyle = 8;

Unit LengthUnit() {
    const OrvApplication* app = OrvApplication::Instance();
    return app ? app->GetLengthUnit() : Meters;
}

} // namespace

MeasureLabelGizmo::MeasureLabelGizmo(VeskGraphicsContext* context) : LabelGizmo(nullptr, context) {}

void MeasureLabelGizmo::SetText(const std::wstring& text, int fontSize, int style) {
    m_text = text;
    LabelGizmo::SetText(text, fontSize, style);
}

MeasureLabel::~MeasureLabel() {
    Remove();
}

void MeasureLabel::Show(VeskView* view, VeskGraphicsContext* context, const QString& text, float x,
                        float y, bool centred) {
    if (!view || !context)
        return;
    // The gizmo is registered with one view, so showing in another view needs a fresh one.
    if (m_label && m_view != view)
        Remove();
    if (!m_label) {
        m_label = new MeasureLabelGizmo(context);
        m_view = view;
        view->AddCanvasGizmo(m_label);
    }
    m_label->SetText(text.toStdWString(), kTextSize, kTextStyle);
    // The size depends on the text, so centring has to come after SetText.
    if (centred) {
        x -= m_label->Width() / 2.0f;
        y -= m_label->Height() / 2.0f;
    }
    m_label->SetPosition(x, y);
}

void MeasureLabel::Remove() {
    if (!m_label)
        return;
    // The view lets go of the gizmo before the delete, or it would be left with a dangling
    // pointer.
    if (m_view)
        m_view->RemoveCanvasGizmo(m_label);
    delete m_label;
    m_label = nullptr;
    m_view = nullptr;
}

double MeasureLabel::LengthFactor() {
    return UnitConverter::MetersToUnit(LengthUnit(), 1.0);
}

QString MeasureLabel::UnitText() {
    const char* abbreviation = UnitConverter::UnitToEnglishAbbr(LengthUnit());
    return QCoreApplication::translate("orv::UnitConverter", abbreviation ? abbreviation : "");
}

QString MeasureLabel::Number(double value) {
    return QString::number(value, 'f', 2);
}

Vec<3, double> MeasureLabel::Centroid(const GeometryBuffer& g, bool polygon) {
    const int n = g.point_count();
    // Shoelace sum relative to the first point, which keeps the products small for large
    // coordinates. Edges touching that point add zero, so a ring gives the same result with or
    // without its closing point. The sum a is twice the signed area: a square of side 2 gives a =
    // 8 and cx = 24, so x = 24 / (3 * 8) = 1.
    if (polygon && n >= 3) {
        double a = 0.0, cx = 0.0, cy = 0.0;
        const Vec<3, double> o = g.GetPoint(0);
        for (int i = 0; i + 1 < n; ++i) {
            const Vec<3, double> p = g.GetPoint(i), q = g.GetPoint(i + 1);
            const double px = p[0] - o[0], py = p[1] - o[1], qx = q[0] - o[0], qy = q[1] - o[1];
            const double c = px * qy - qx * py;
            a += c;
            cx += (px + qx) * c;
            cy += (py + qy) * c;
        }
        if (a != 0.0)
            return Vec<3, double>(o[0] + cx / (3.0 * a), o[1] + cy / (3.0 * a), 0.0);
    }
    // Lines and polygons of zero area use the segment midpoints weighted by length: segments of 1
    // and 3 count one to three.
    double length = 0.0, cx = 0.0, cy = 0.0;
    for (int i = 0; i + 1 < n; ++i) {
        const Vec<3, double> p = g.GetPoint(i), q = g.GetPoint(i + 1);
        const double l = std::hypot(q[0] - p[0], q[1] - p[1]);
        length += l;
        cx += (p[0] + q[0]) * 0.5 * l;
        cy += (p[1] + q[1]) * 0.5 * l;
    }
    if (length > 0.0)
        return Vec<3, double>(cx / length, cy / length, 0.0);
    // When all points coincide the first one is returned, with its own height; an empty geometry
    // gives the origin.
    return n > 0 ? g.GetPoint(0) : Vec<3, double>(0.0, 0.0, 0.0);
}

} // namespace orv
