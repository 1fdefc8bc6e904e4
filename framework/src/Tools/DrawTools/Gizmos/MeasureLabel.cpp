#include "svframework/Tools/DrawTools/Gizmos/MeasureLabel.h"

#include <QCoreApplication>

#include "svcore/coordsys/UnitConverter.h"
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
    if (m_label && m_view != view)
        Remove();
    if (!m_label) {
        m_label = new MeasureLabelGizmo(context);
        m_view = view;
        view->AddCanvasGizmo(m_label);
    }
    m_label->SetText(text.toStdWString(), kTextSize, kTextStyle);
    if (centred) {
        x -= m_label->Width() / 2.0f;
        y -= m_label->Height() / 2.0f;
    }
    m_label->SetPosition(x, y);
}

void MeasureLabel::Remove() {
    if (!m_label)
        return;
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

} // namespace orv
