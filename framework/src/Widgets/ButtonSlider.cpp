/*
 * Couples a stack of tool buttons with a slider, so that a slider position stands for a button's
 * value or, between two interpolated buttons, for a blend of their values. m_buttons maps an id to
 * its type and value, the button group maps ids to widgets, and the layout holds the order:
 * interpolated buttons first, fixed ones after them. Index 0 is the first button and matches the
 * high end of the slider. Slider moves and button clicks both end in valueChanged, with the value
 * recomputed from the slider position. Insertion and removal must keep map, group and layout in
 * step.
 */
#include "svframework/Widgets/ButtonSlider.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFrame>
#include <QLayoutItem>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "svcore/runtime/Log.h"
#include "ui_ButtonSlider.h"

namespace orv {

ButtonSlider::ButtonSlider(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::ButtonSlider>()) {
    m_ui->setupUi(this);
    m_ui->slider->setRange(0, 99);
    m_group = new QButtonGroup(this);
    connect(m_ui->slider, &QSlider::sliderReleased, this, &ButtonSlider::sliderReleased);
    connect(m_ui->slider, &QSlider::valueChanged, this, &ButtonSlider::sliderValueChanged);
    // The cast picks the pointer overload; Qt 5 also has a buttonClicked that takes an int.
    connect(m_group, qOverload<QAbstractButton*>(&QButtonGroup::buttonClicked), this,
            &ButtonSlider::sliderButtonClicked);
}

// Defined here because unique_ptr needs the complete Ui::ButtonSlider type to delete it, and that
// type comes from the generated header.
ButtonSlider::~ButtonSlider() = default;

bool ButtonSlider::addButton(ButtonType type, int id, const QString& text, int value,
                             const QIcon& icon) {
    return insertButton(type, -1, id, text, value, icon);
}

// The index counts within the buttons of the same type, and -1 appends. No widget is created until
// the arguments pass, so a false return leaves the stack as it was.
bool ButtonSlider::insertButton(ButtonType type, int index, int id, const QString& text, int value,
                                const QIcon& icon) {
    // Negative ids are refused because QButtonGroup reports -1 for an unknown button and picks an
    // id itself when given -1.
    if (id < 0 || text.isEmpty() || index < -1 || index > buttonCount(type)) {
        ORV_LOG_ERROR("ButtonSlider::insertButton : Invalid argument for Id = " << id);
        return false;
    }
    if (m_group->button(id)) {
        ORV_LOG_ERROR("ButtonSlider::insertButton : Button id already used = " << id);
        return false;
    }
    const int interpolated = buttonCount(InterpolatedButton);
    // With stops 100 and 50, inserting 70 at index 1 passes, as 100 > 70 > 50; inserting 100 there
    // fails on the equal neighbour above. Index 0 has no neighbour above, and an appended stop has
    // none below.
    if (type == InterpolatedButton && interpolated > 0) {
        // Interpolated stops must keep decreasing from the top.
        const int before = index == -1 ? interpolated - 1 : index - 1;
        if (before >= 0) {
            const int neighbour = buttonId(buttonAt(InterpolatedButton, before));
            if (buttonValue(neighbour) <= value) {
                ORV_LOG_ERROR("ButtonSlider::insertButton : Button id = "
                              << neighbour
                              << " must have a value less than button value proceeding it.");
                return false;
            }
        }
        if (index >= 0 && index < interpolated) {
            const int neighbour = buttonId(buttonAt(InterpolatedButton, index));
            if (buttonValue(neighbour) >= value) {
                ORV_LOG_ERROR("ButtonSlider::insertButton : Button id = "
                              << neighbour
                              << " must have a value greater than button value following it.");
                return false;
            }
        }
    }

    auto* separator = new QFrame(this);
    if (type == FixedButton) {
        separator->setFrameShape(QFrame::HLine);
        separator->setFrameShadow(QFrame::Sunken);
    } else {
        separator->setFrameShape(QFrame::NoFrame);
    }
    auto* button = new QToolButton(this);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setText(text);
    if (!icon.isNull())
        button->setIcon(icon);

    const int ofType = index == -1 ? buttonCount(type) : index;
    const int position = type == InterpolatedButton ? ofType : interpolated + ofType;
    // A button takes two layout slots, its separator at 2p and itself at 2p + 1. With three
    // interpolated buttons and one fixed, a second fixed button appended gets position 4 and slots
    // 8 and 9.
    m_ui->verticalLayoutButtons->insertWidget(2 * position, separator);
    m_ui->verticalLayoutButtons->insertWidget(2 * position + 1, button);
    m_group->addButton(button, id);
    m_buttons[id] = {type, value};
    return true;
}

void ButtonSlider::removeButton(int id) {
    QAbstractButton* gone = m_group->button(id);
    if (!gone)
        return;
    // Must run before the group and the map forget the id, since positionOf reads both.
    const int position = positionOf(id);
    m_group->removeButton(gone);
    m_buttons.erase(id);
    if (position >= 0) {
        QLayoutItem* separator = m_ui->verticalLayoutButtons->itemAt(2 * position);
        QWidget* line = separator ? separator->widget() : nullptr;
        m_ui->verticalLayoutButtons->removeWidget(gone);
        if (line) {
            m_ui->verticalLayoutButtons->removeWidget(line);
            delete line;
        }
    }
    delete gone;
}

int ButtonSlider::buttonCount(ButtonType type) const {
    int count = 0;
    for (const auto& entry : m_buttons)
        if (entry.second.first == type)
            ++count;
    return count;
}

// An unknown id yields 0, which a caller cannot tell from a stored value of 0.
int ButtonSlider::buttonValue(int id) const {
    const auto found = m_buttons.find(id);
    return found == m_buttons.end() ? 0 : found->second.second;
}

int ButtonSlider::buttonId(QAbstractButton* button) const {
    return button ? m_group->id(button) : -1;
}

// click() raises the group's buttonClicked, so this takes the same path as a mouse click.
void ButtonSlider::clickButton(int id) {
    if (QAbstractButton* b = button(id))
        b->click();
}

QAbstractButton* ButtonSlider::button(int id) const {
    return m_group->button(id);
}

QAbstractButton* ButtonSlider::buttonAt(int position) const {
    if (position < 0 || position >= totalButtonCount())
        return nullptr;
    QLayoutItem* item = m_ui->verticalLayoutButtons->itemAt(2 * position + 1);
    return item ? qobject_cast<QAbstractButton*>(item->widget()) : nullptr;
}

QAbstractButton* ButtonSlider::buttonAt(ButtonType type, int index) const {
    if (index < 0 || index >= buttonCount(type))
        return nullptr;
    return buttonAt(type == InterpolatedButton ? index : buttonCount(InterpolatedButton) + index);
}

ButtonSlider::ButtonType ButtonSlider::buttonType(int id) const {
    const auto found = m_buttons.find(id);
    return found == m_buttons.end() ? FixedButton : found->second.first;
}

int ButtonSlider::totalButtonCount() const {
    return static_cast<int>(m_buttons.size());
}

int ButtonSlider::positionOf(int id) const {
    for (int i = 0; i < totalButtonCount(); ++i)
        if (buttonId(buttonAt(i)) == id)
            return i;
    return -1;
}

// Spreads the buttons evenly over the slider. The range 0 to 99 counts as 100 wide, so five
// buttons have a step of 25 and sit at 99, 75, 50, 25 and 0; qMin caps the first, which would
// otherwise be 100. The result counts from 0, which relies on the minimum set in the constructor.
int ButtonSlider::buttonIndex2SliderValue(int index) const {
    const int n = totalButtonCount();
    if (n < 2 || index < 0 || index >= n)
        return 0;
    const int lo = m_ui->slider->minimum();
    const int hi = m_ui->slider->maximum();
    const float step = static_cast<float>(hi - lo + 1) / static_cast<float>(n - 1);
    return qMin(hi, static_cast<int>(step * static_cast<float>(n - 1 - index)));
}

// Finds the button nearest to a slider position. With five buttons, index 0 starts at 86.5, index
// 4 lies below 12.5, and 60 gives 3 - int(47.5 / 25) = 2. An empty stack also yields 0, so callers
// check the result against the count.
int ButtonSlider::sliderValue2ButtonIndex(int value) const {
    const int n = totalButtonCount();
    const int lo = m_ui->slider->minimum();
    const int hi = m_ui->slider->maximum();
    if (n < 2 || value < lo || value > hi)
        return 0;
    const float step = static_cast<float>(hi - lo + 1) / static_cast<float>(n - 1);
    const float half = step * 0.5f;
    if (static_cast<float>(value) >= static_cast<float>(hi) - half)
        return 0;
    if (static_cast<float>(value) < half)
        return n - 1;
    return n - 2 - static_cast<int>((static_cast<float>(value) - half) / step);
}

int ButtonSlider::value() const {
    const int v = m_ui->slider->value();
    const int i = sliderValue2ButtonIndex(v);
    const int n = totalButtonCount();
    if (i < 0 || i >= n) {
        ORV_LOG_ERROR("ButtonSlider::value : Unable to find button index for slider value = " << v);
        return 0;
    }
    const int id = buttonId(buttonAt(i));
    const int interpolated = buttonCount(InterpolatedButton);
    // A fixed button returns its own value over its whole zone, and a lone interpolated stop has
    // no partner to blend with.
    if (buttonType(id) == FixedButton || interpolated < 2)
        return buttonValue(id);
    if (i >= interpolated) {
        ORV_LOG_ERROR("ButtonSlider::value : Interpolated button index is not valid.");
        return 0;
    }
    int upper = i;
    int lower = i + 1;
    // Chooses the two stops around v. With interpolated stops 100, 80, 60, 40, 20 and the slider
    // at 60, the nearest is index 2 at 50, below v, so the pair is 1 and 2 and the result is 60 +
    // 20 * 10 / 25 = 68.
    if (buttonIndex2SliderValue(i) < v) {
        if (i == 0)
            return buttonValue(id);
        upper = i - 1;
        lower = i;
    } else if (i == interpolated - 1) {
        // Past the last interpolated stop a following button would be fixed, and its value must
        // not enter the blend.
        return buttonValue(id);
    }
    QAbstractButton* u = buttonAt(upper);
    QAbstractButton* l = buttonAt(lower);
    if (!u || !l)
        return 0;
    const float valueU = static_cast<float>(buttonValue(buttonId(u)));
    const float valueL = static_cast<float>(buttonValue(buttonId(l)));
    const float posU = static_cast<float>(buttonIndex2SliderValue(upper));
    const float posL = static_cast<float>(buttonIndex2SliderValue(lower));
    return static_cast<int>(valueL +
                            (valueU - valueL) * (static_cast<float>(v) - posL) / (posU - posL));
}

// An exact match with a button of either type wins, the one nearest the top first. Other values
// are placed between interpolated stops; one outside their span leaves the slider where it is.
void ButtonSlider::setValue(int value) {
    const int n = totalButtonCount();
    for (int i = 0; i < n; ++i) {
        if (buttonValue(buttonId(buttonAt(i))) == value) {
            m_ui->slider->setValue(buttonIndex2SliderValue(i));
            return;
        }
    }
    const int interpolated = buttonCount(InterpolatedButton);
    if (interpolated < 2)
        return;
    for (int a = 0; a + 1 < interpolated; ++a) {
        QAbstractButton* upper = buttonAt(a);
        QAbstractButton* lower = buttonAt(a + 1);
        if (!upper || !lower)
            return;
        const int valueA = buttonValue(buttonId(upper));
        const int valueB = buttonValue(buttonId(lower));
        if (valueB >= valueA) {
            ORV_LOG_ERROR("ButtonSlider::setValue : Button id = "
                          << buttonId(upper) << " has a value <= button Id = " << buttonId(lower));
            return;
        }
        // With 80 at position 75 and 60 at 50, the value 70 has a share of 0.5 and lands on 62.5,
        // truncated to 62.
        if (valueA >= value && value >= valueB) {
            const float posA = static_cast<float>(buttonIndex2SliderValue(a));
            const float posB = static_cast<float>(buttonIndex2SliderValue(a + 1));
            const float share =
                static_cast<float>(value - valueB) / static_cast<float>(valueA - valueB);
            m_ui->slider->setValue(static_cast<int>(posB + share * (posA - posB)));
        }
    }
}

void ButtonSlider::sliderValueChanged(int value) {
    const int i = sliderValue2ButtonIndex(value);
    if (i < 0 || i >= totalButtonCount())
        return;
    emit valueChanged(this->value(), buttonId(buttonAt(i)));
}

void ButtonSlider::sliderButtonClicked(QAbstractButton* button) {
    const int id = buttonId(button);
    if (id == -1)
        return;
    setValue(buttonValue(id));
    emit buttonClicked(id);
    // If the slider moved, setValue has already raised valueChanged through sliderValueChanged.
    // This one also covers a click on the stop where the slider already stands.
    emit valueChanged(value(), id);
}

} // namespace orv
