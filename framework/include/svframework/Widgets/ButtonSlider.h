#pragma once

#include <map>
#include <memory>
#include <utility>

#include <QIcon>
#include <QString>
#include <QWidget>

#include "svframework/SvFrameworkExport.h"

class QAbstractButton;
class QButtonGroup;

namespace Ui {
class ButtonSlider;
}

namespace orv {

// A vertical slider with a column of buttons, each marking one stop. Interpolated stops (at the
// top, values decreasing downwards) let the slider report values between them; fixed stops
// below them stand for their own value only and the slider snaps to the nearest.
class SVFRAMEWORK_EXPORT ButtonSlider : public QWidget {
    Q_OBJECT

public:
    enum ButtonType { InterpolatedButton = 0, FixedButton = 1 };
    Q_ENUM(ButtonType)

    explicit ButtonSlider(QWidget* parent = nullptr);
    ~ButtonSlider() override;

    bool addButton(ButtonType type, int id, const QString& text, int value,
                   const QIcon& icon = QIcon());
    // The index counts among the buttons of the type; -1 puts the button after the last of them.
    bool insertButton(ButtonType type, int index, int id, const QString& text, int value,
                      const QIcon& icon = QIcon());
    void removeButton(int id);

    // Moves the slider to the stop of that value, or between two interpolated stops.
    void setValue(int value);
    int value() const;

    int buttonCount(ButtonType type) const;
    int buttonValue(int id) const;
    int buttonId(QAbstractButton* button) const;
    void clickButton(int id);

signals:
    void valueChanged(int value, int id);
    void buttonClicked(int id);
    void sliderReleased();

protected slots:
    void sliderValueChanged(int value);
    void sliderButtonClicked(QAbstractButton* button);

protected:
    QAbstractButton* button(int id) const;
    QAbstractButton* buttonAt(int position) const;
    QAbstractButton* buttonAt(ButtonType type, int index) const;
    ButtonType buttonType(int id) const;
    int totalButtonCount() const;
    int sliderValue2ButtonIndex(int value) const;
    int buttonIndex2SliderValue(int index) const;

private:
    int positionOf(int id) const;

    std::unique_ptr<Ui::ButtonSlider> m_ui;
    QButtonGroup* m_group = nullptr;
    std::map<int, std::pair<ButtonType, int>> m_buttons; // id -> (type, value)
};

} // namespace orv
