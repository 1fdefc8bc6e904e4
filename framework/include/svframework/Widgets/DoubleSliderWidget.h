#pragma once

#include <QGroupBox>
#include <QList>
#include <QString>

#include "svframework/SvFrameworkExport.h"

class QAction;
class QDoubleValidator;
class QLineEdit;
class QSlider;
class QToolButton;

namespace orv {

// A group box editing one value with a fixed number of decimals through a slider and an entry
// field. Two small buttons let the user move the slider's own bounds, from a menu of suggested
// numbers or through an input dialog. The slider works on whole positions: value x 10^decimals.
class SVFRAMEWORK_EXPORT DoubleSliderWidget : public QGroupBox {
    Q_OBJECT

public:
    DoubleSliderWidget(QWidget* parent, double minimum, double maximum, double value,
                       Qt::Orientation orientation, unsigned decimalPlaces, bool showMinimumButton,
                       bool showMaximumButton, int lowerLimit, int upperLimit,
                       const QString& title = QString());
    // Two decimals, no bound buttons; give a range with setRange before use.
    DoubleSliderWidget(QWidget* parent, Qt::Orientation orientation);
    ~DoubleSliderWidget() override;

    double getValue() const;
    double getMinimum() const;
    double getMaximum() const;
    double getDecimalPlaces() const;
    QSlider* slider() const;
    QLineEdit* edit() const;

    void setDecimalPlaces(int decimals);

signals:
    void valueChanged(double value);
    void valueEdited(double value);
    void minimumChanged(double minimum);
    void maximumChanged(double maximum);

public slots:
    // Outside the range: the range grows where its bound button is shown, else the value is
    // clamped.
    void setValue(double value);
    void setValue(const QString& value);
    void modifyValue(double delta);
    void modifyValue(const QString& delta);
    // Ignored unless below the maximum.
    void setMinimum(double minimum);
    void setMinimum(const QString& minimum);
    // Ignored unless above the minimum.
    void setMaximum(double maximum);
    void setMaximum(const QString& maximum);
    // Ignored unless minimum < maximum.
    void setRange(double minimum, double maximum);
    void setRange(const QString& minimum, const QString& maximum);

private slots:
    void updateValue(const QString& text);
    void updateValue(int position);
    void selectMinimum();
    void selectMaximum();
    void setMinimumCommand(QAction* action);
    void setMaximumCommand(QAction* action);

private:
    void init(Qt::Orientation orientation);
    void setToolTips();
    void setSteps();
    int toPosition(double value) const;
    int boundPosition(double bound) const;
    QString valueText(double value) const;
    // Shows the value in the field (unless the user is typing there) and on the slider.
    void placeValue(double value);
    void popUpSuggestions(bool forMinimum);
    // The number the user typed into the bound dialog; false when cancelled or not a number.
    bool askBound(const QString& title, const QString& label, double start, double& entered);

    QSlider* m_slider = nullptr;
    QLineEdit* m_edit = nullptr;
    QDoubleValidator* m_validator = nullptr;
    QToolButton* m_minimumButton = nullptr;
    QToolButton* m_maximumButton = nullptr;
    unsigned m_decimals = 2;
    double m_scale = 100.0;
    bool m_showMinimumButton = false;
    bool m_showMaximumButton = false;
    double m_lowerLimit = 0.0;
    double m_upperLimit = 0.0;
    QList<int> m_suggestions;
};

} // namespace orv
