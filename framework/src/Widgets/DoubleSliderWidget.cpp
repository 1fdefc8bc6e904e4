/*
 * Couples an integer slider with a text field so that both show one decimal number. The slider's
 * position is the value times ten to the number of decimals, and the getters divide it back, so
 * the slider is the one store of value and range. User input enters through the updateValue()
 * overloads, calls from code through setValue(); both report valueChanged, and user edits report
 * valueEdited too. Two buttons open menus of suggested bounds, which end in setMinimum() or
 * setMaximum(). A shown button also allows setValue() to widen the range on its side.
 */
#include "svframework/Widgets/DoubleSliderWidget.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <string>

#include <QAction>
#include <QCursor>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include "svcore/runtime/UiPrompt.h"

namespace orv {

namespace {

// The int range as doubles, which hold each int exactly. Numbers are held to it before a cast,
// because casting a double outside the range is undefined.
constexpr double kLowestPosition = -2147483648.0;
constexpr double kHighestPosition = 2147483647.0;

// A black dot on a transparent 10 x 10 square.
QIcon DotIcon() {
    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const QRgb black = qRgba(0, 0, 0, 255);
    // Together the loops draw a 4 x 4 square without its corners.
    for (int x = 4; x <= 5; ++x) {
        image.setPixel(x, 3, black);
        image.setPixel(x, 6, black);
    }
    for (int y = 4; y <= 5; ++y)
        for (int x = 3; x <= 6; ++x)
            image.setPixel(x, y, black);
    return QIcon(QPixmap::fromImage(image));
}

double Power10(long long exponent) {
    // An exponent of 0 gives 1, so without decimals a position equals its value.
    double p = 1.0;
    for (long long i = 0; i < exponent; ++i)
        p *= 10.0;
    return p;
}

// The next power of ten above v (0 and the negative powers included, as the bound menus offer
// them).
long long NextPowerAbove(double v) {
    // Strictly above v: 0 gives 1, 99 gives 100 and 100 gives 1000.
    if (v >= 0) {
        long long p = 1;
        while (static_cast<double>(p) <= v)
            p *= 10;
        return p;
    }
    // From -1 up to 0 the next step is 0, not a fraction such as -0.1.
    if (v >= -1)
        return 0;
    // Finds the first power that is not smaller than -v and goes one step back towards zero: -50
    // reaches 100 and gives -10, while -10 stops at 10 and gives -1.
    long long p = 10;
    while (static_cast<double>(p) < -v)
        p *= 10;
    return -(p / 10);
}

long long NextPowerBelow(double v) {
    // The mirror image, strictly below v: 100 gives 10, 1 gives 0, 0 gives -1 and -10 gives -100.
    if (v > 1) {
        long long p = 1;
        while (static_cast<double>(p) * 10 < v)
            p *= 10;
        return p;
    }
    if (v > 0)
        return 0;
    if (v > -1)
        return -1;
    long long p = 10;
    while (-static_cast<double>(p) >= v)
        p *= 10;
    return -p;
}

} // namespace

DoubleSliderWidget::DoubleSliderWidget(QWidget* parent, double minimum, double maximum,
                                       double value, Qt::Orientation orientation,
                                       unsigned decimalPlaces, bool showMinimumButton,
                                       bool showMaximumButton, int lowerLimit, int upperLimit,
                                       const QString& title)
    : QGroupBox(title, parent), m_decimals(decimalPlaces), m_scale(Power10(decimalPlaces)),
      m_showMinimumButton(showMinimumButton), m_showMaximumButton(showMaximumButton),
      m_lowerLimit(lowerLimit), m_upperLimit(upperLimit) {
    m_slider = new QSlider(orientation, this);
    // The bounds are cut to the limits before they become positions. The value needs no such step,
    // as QSlider keeps it within the range set here.
    const int low = toPosition(std::clamp(minimum, m_lowerLimit, m_upperLimit));
    const int high = toPosition(std::clamp(maximum, m_lowerLimit, m_upperLimit));
    m_slider->setRange(low, high);
    m_slider->setValue(toPosition(value));
    // The difference is taken in double, since high - low can exceed an int.
    m_slider->setTickInterval(static_cast<int>((static_cast<double>(high) - low) * 0.1));
    setSteps();
    init(orientation);
}

DoubleSliderWidget::DoubleSliderWidget(QWidget* parent, Qt::Orientation orientation)
    : QGroupBox(parent), m_lowerLimit(INT_MIN), m_upperLimit(INT_MAX) {
    m_slider = new QSlider(orientation, this);
    m_slider->setRange(0, 100);
    m_slider->setTickInterval(10);
    setSteps();
    init(orientation);
}

DoubleSliderWidget::~DoubleSliderWidget() = default;

// Needs m_slider with its range already set: the tooltips, the validator and the field's first
// text are all computed from it.
void DoubleSliderWidget::init(Qt::Orientation orientation) {
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setFocusPolicy(Qt::StrongFocus);

    const QIcon dot = DotIcon();
    m_minimumButton = new QToolButton(this);
    m_maximumButton = new QToolButton(this);
    for (QToolButton* button : {m_minimumButton, m_maximumButton}) {
        button->setFixedSize(14, 14);
        button->setIconSize(QSize(10, 10));
        button->setIcon(dot);
    }
    m_minimumButton->setObjectName(QStringLiteral("minimumButton"));
    m_maximumButton->setObjectName(QStringLiteral("maximumButton"));
    connect(m_minimumButton, &QToolButton::clicked, this, &DoubleSliderWidget::selectMinimum);
    connect(m_maximumButton, &QToolButton::clicked, this, &DoubleSliderWidget::selectMaximum);
    setToolTips();

    m_edit = new QLineEdit(this);
    m_edit->setAlignment(Qt::AlignCenter);
    m_edit->setFixedWidth(50);
    m_validator =
        new QDoubleValidator(getMinimum(), getMaximum(), static_cast<int>(m_decimals), m_edit);
    m_validator->setNotation(QDoubleValidator::StandardNotation);
    // The field's text is written and read in the C form, so the validator reads it so too.
    m_validator->setLocale(QLocale::c());
    m_edit->setValidator(m_validator);
    m_edit->setText(valueText(getValue()));

    // textEdited comes from typing alone, so the setText() calls in this class don't loop back
    // into updateValue().
    connect(m_slider, &QSlider::valueChanged, this,
            qOverload<int>(&DoubleSliderWidget::updateValue));
    connect(m_edit, &QLineEdit::textEdited, this,
            qOverload<const QString&>(&DoubleSliderWidget::updateValue));

    m_slider->setToolTip(tr("Move the mark until you reach the value should be set."));
    m_edit->setToolTip(tr("Enter the value should be set."));

    // A hidden button still exists, so setToolTips() can address both without a check.
    m_minimumButton->setVisible(m_showMinimumButton);
    m_maximumButton->setVisible(m_showMaximumButton);

    auto* grid = new QGridLayout(this);
    grid->setSpacing(5);
    int at = 0;
    if (orientation == Qt::Horizontal) {
        if (m_showMinimumButton)
            grid->addWidget(m_minimumButton, 0, at++);
        grid->setColumnStretch(at, 10);
        grid->addWidget(m_slider, 0, at++);
        if (m_showMaximumButton)
            grid->addWidget(m_maximumButton, 0, at++);
        grid->addWidget(m_edit, 0, at++, Qt::AlignRight);
    } else {
        // An upright QSlider has its maximum at the top, so the button for it goes above the
        // slider.
        if (m_showMaximumButton)
            grid->addWidget(m_maximumButton, at++, 0, Qt::AlignHCenter);
        grid->addWidget(m_slider, at++, 0, Qt::AlignHCenter);
        if (m_showMinimumButton)
            grid->addWidget(m_minimumButton, at++, 0, Qt::AlignHCenter);
        grid->addWidget(m_edit, at++, 0, Qt::AlignHCenter);
    }
}

double DoubleSliderWidget::getValue() const {
    // Position 57 at two decimals gives 0.57.
    return m_slider->value() / m_scale;
}

double DoubleSliderWidget::getMinimum() const {
    return m_slider->minimum() / m_scale;
}

double DoubleSliderWidget::getMaximum() const {
    return m_slider->maximum() / m_scale;
}

double DoubleSliderWidget::getDecimalPlaces() const {
    return m_decimals;
}

QSlider* DoubleSliderWidget::slider() const {
    return m_slider;
}

QLineEdit* DoubleSliderWidget::edit() const {
    return m_edit;
}

int DoubleSliderWidget::toPosition(double value) const {
    // A hair of slack keeps 0.57 x 100 (56.999...) at 57 before the truncation.
    const double scaled = value * m_scale;
    const double nudged = scaled + (scaled >= 0 ? 1e-7 : -1e-7);
    // Digits beyond the decimals are cut, not rounded: 0.579 at two decimals ends at 57.
    return static_cast<int>(std::trunc(std::clamp(nudged, kLowestPosition, kHighestPosition)));
}

int DoubleSliderWidget::boundPosition(double bound) const {
    // The bound setters keep slider positions within the limits.
    const double scaled = bound * m_scale;
    const double nudged = scaled + (scaled >= 0 ? 1e-7 : -1e-7);
    // The limits apply to the scaled number here: with an upper limit of 100 and two decimals, a
    // bound of 2.5 becomes 250, stops at 100 and reads back as 1.
    return static_cast<int>(std::trunc(std::clamp(std::clamp(nudged, m_lowerLimit, m_upperLimit),
                                                  kLowestPosition, kHighestPosition)));
}

QString DoubleSliderWidget::valueText(double value) const {
    return QString::number(value, 'f', static_cast<int>(m_decimals));
}

void DoubleSliderWidget::setToolTips() {
    m_minimumButton->setToolTip(
        tr("The minimum value is %1. Press to change.").arg(QString::number(getMinimum(), 'g', 6)));
    m_maximumButton->setToolTip(
        tr("The maximum value is %1. Press to change.").arg(QString::number(getMaximum(), 'g', 6)));
}

void DoubleSliderWidget::setSteps() {
    // Arrow keys and page steps both move by a tenth of the range: 0 to 10 at two decimals spans
    // 1000 positions and steps by 100, that is by 1.
    const int step =
        static_cast<int>((static_cast<double>(m_slider->maximum()) - m_slider->minimum()) * 0.1);
    m_slider->setSingleStep(step);
    m_slider->setPageStep(step);
}

void DoubleSliderWidget::placeValue(double value) {
    // While the user types, the field keeps the typed text. Rewriting it would turn a started "1."
    // into "1.00" at two decimals in the middle of the typing.
    if (!m_edit->hasFocus())
        m_edit->setText(valueText(value));
    // Set from here, the slider must not report the move as the user's.
    const QSignalBlocker quiet(m_slider);
    m_slider->setValue(toPosition(value));
}

// Outside the range the bound gives way if its button is shown, otherwise the value does: in 0 to
// 10, setting 12 either moves the maximum to 12, if the limit permits, or stores 10.
void DoubleSliderWidget::setValue(double value) {
    if (value < getMinimum()) {
        if (m_showMinimumButton)
            setMinimum(value);
        // The bound may stop at its limit short of the value.
        value = std::max(value, getMinimum());
    }
    if (value > getMaximum()) {
        if (m_showMaximumButton)
            setMaximum(value);
        value = std::min(value, getMaximum());
    }
    placeValue(value);
    // Sent even if the number is the same as before, and with any digits that the slider position
    // drops.
    emit valueChanged(value);
}

void DoubleSliderWidget::setValue(const QString& value) {
    setValue(value.toDouble());
}

void DoubleSliderWidget::modifyValue(double delta) {
    setValue(getValue() + delta);
}

void DoubleSliderWidget::modifyValue(const QString& delta) {
    modifyValue(delta.toDouble());
}

void DoubleSliderWidget::setMinimum(double minimum) {
    // Written as a negation so that NaN, for which the comparison is false, is turned away too.
    if (!(minimum < getMaximum()))
        return;
    // Read before the minimum moves, because QSlider pulls its value into the new range by itself
    // and the old one would be lost.
    const double before = getValue();
    const int position = boundPosition(minimum);
    {
        // That pull must not arrive in updateValue() as an edit by the user.
        const QSignalBlocker quiet(m_slider);
        m_slider->setMinimum(position);
    }
    m_slider->setTickInterval(
        static_cast<int>((static_cast<double>(m_slider->maximum()) - position) * 0.1));
    // The validator keeps its own copy of the bounds and has to follow the slider.
    m_validator->setBottom(getMinimum());
    setSteps();
    setToolTips();
    // Read back from the slider, since boundPosition() may have cut the number that was asked for.
    emit minimumChanged(getMinimum());
    // A value left below the new minimum follows it: with 3 in 0 to 10, a minimum of 5 sends
    // minimumChanged(5) and then valueChanged(5).
    if (minimum > before) {
        placeValue(getMinimum());
        emit valueChanged(getMinimum());
    }
}

void DoubleSliderWidget::setMinimum(const QString& minimum) {
    setMinimum(minimum.toDouble());
}

// Works like setMinimum() at the other end: a value above the new maximum is pulled down to it,
// and maximumChanged comes before valueChanged.
void DoubleSliderWidget::setMaximum(double maximum) {
    if (!(maximum > getMinimum()))
        return;
    const double before = getValue();
    const int position = boundPosition(maximum);
    {
        const QSignalBlocker quiet(m_slider);
        m_slider->setMaximum(position);
    }
    m_slider->setTickInterval(
        static_cast<int>((static_cast<double>(position) - m_slider->minimum()) * 0.1));
    m_validator->setTop(getMaximum());
    setSteps();
    setToolTips();
    emit maximumChanged(getMaximum());
    if (maximum < before) {
        placeValue(getMaximum());
        emit valueChanged(getMaximum());
    }
}

void DoubleSliderWidget::setMaximum(const QString& maximum) {
    setMaximum(maximum.toDouble());
}

// Moves both bounds in one step. With the single setters, going from 0..10 to 20..30 by the
// minimum first would lose it, as 20 is not below the old maximum of 10.
void DoubleSliderWidget::setRange(double minimum, double maximum) {
    if (!(minimum < maximum))
        return;
    const double before = getValue();
    {
        const QSignalBlocker quiet(m_slider);
        m_slider->setRange(toPosition(minimum), toPosition(maximum));
    }
    m_slider->setTickInterval(static_cast<int>((maximum - minimum) * m_scale * 0.1));
    m_validator->setRange(minimum, maximum, static_cast<int>(m_decimals));
    setSteps();
    setToolTips();
    // Both bounds are announced before the value, so a listener that hears of a new value already
    // knows the range it lies in.
    emit minimumChanged(minimum);
    emit maximumChanged(maximum);
    double value = before;
    if (value < minimum) {
        value = minimum;
        placeValue(value);
        emit valueChanged(value);
    }
    if (value > maximum) {
        value = maximum;
        placeValue(value);
        emit valueChanged(value);
    }
}

void DoubleSliderWidget::setRange(const QString& minimum, const QString& maximum) {
    setRange(minimum.toDouble(), maximum.toDouble());
}

void DoubleSliderWidget::setDecimalPlaces(int decimals) {
    if (decimals < 0)
        return;
    // Read while m_scale still fits the positions; once it changes, the same positions mean other
    // numbers.
    const double minimum = getMinimum();
    const double maximum = getMaximum();
    const double value = getValue();
    m_decimals = static_cast<unsigned>(decimals);
    m_scale = Power10(decimals);
    m_validator->setDecimals(decimals);
    // Read at the new scale the old positions may be far from the numbers they stood for: set
    // first the bound that the other one can then be checked against.
    if (minimum < getMaximum()) {
        // For 0 to 10 at one decimal the positions 0 to 100 read as 0 to 1 at two decimals. The
        // minimum 0 is accepted below 1, and then the maximum 10 above 0.
        setMinimum(minimum);
        setMaximum(maximum);
    } else {
        // For 5 to 10 at one decimal the old maximum reads as 1 at two decimals. setMinimum(5)
        // would be refused, so the maximum has to go first.
        setMaximum(maximum);
        setMinimum(minimum);
    }
    // Comes last because the bound setters may have moved the value on the way.
    setValue(value);
}

void DoubleSliderWidget::updateValue(int position) {
    const double value = position / m_scale;
    // Written even while the field has the focus, unlike in placeValue(): here the slider moved
    // and the text has to follow.
    m_edit->setText(valueText(value));
    emit valueChanged(value);
    emit valueEdited(value);
}

void DoubleSliderWidget::updateValue(const QString& text) {
    const double value = text.toDouble();
    // Sends valueChanged itself, so typing and dragging both report valueChanged first and
    // valueEdited second.
    setValue(value);
    emit valueEdited(value);
}

// Offers up to four whole numbers: the middle of the range, the minimum lowered by half the range,
// and the powers of ten on both sides of the minimum. For 0 to 100 and wide limits the menu reads
// 50, 1, -1, -50.
void DoubleSliderWidget::selectMinimum() {
    m_suggestions.clear();
    const double min = getMinimum();
    const double max = getMaximum();
    const long long mid = static_cast<long long>((min + max) / 2);
    if (mid < max && mid != min && mid >= m_lowerLimit)
        m_suggestions << static_cast<int>(mid);
    // The same as min - (max - min) / 2.
    const long long lower = static_cast<long long>(1.5 * min - 0.5 * max);
    // A candidate must still fit an int after scaling, or the slider could not take it as a
    // position.
    if (lower < min && lower != mid && lower * m_scale >= kLowestPosition && lower >= m_lowerLimit)
        m_suggestions << static_cast<int>(lower);
    const long long above = NextPowerAbove(min);
    if (above < max && above >= m_lowerLimit && !m_suggestions.contains(static_cast<int>(above)))
        m_suggestions << static_cast<int>(above);
    const long long below = NextPowerBelow(min);
    if (below * m_scale >= kLowestPosition && below >= m_lowerLimit &&
        !m_suggestions.contains(static_cast<int>(below)))
        m_suggestions << static_cast<int>(below);
    std::sort(m_suggestions.begin(), m_suggestions.end(), std::greater<int>());
    popUpSuggestions(true);
}

// The same scheme at the other end: 0 to 100 with wide limits offers 10, 50, 150 and 1000.
void DoubleSliderWidget::selectMaximum() {
    m_suggestions.clear();
    const double min = getMinimum();
    const double max = getMaximum();
    const long long mid = static_cast<long long>((min + max) / 2);
    if (mid > min && mid != max && mid <= m_upperLimit)
        m_suggestions << static_cast<int>(mid);
    const long long upper = static_cast<long long>(1.5 * max - 0.5 * min);
    if (upper > max && upper * m_scale <= kHighestPosition && upper != mid && upper <= m_upperLimit)
        m_suggestions << static_cast<int>(upper);
    const long long below = NextPowerBelow(max);
    if (below > min && below <= m_upperLimit && !m_suggestions.contains(static_cast<int>(below)))
        m_suggestions << static_cast<int>(below);
    const long long above = NextPowerAbove(max);
    if (above * m_scale <= kHighestPosition && above <= m_upperLimit &&
        !m_suggestions.contains(static_cast<int>(above)))
        m_suggestions << static_cast<int>(above);
    std::sort(m_suggestions.begin(), m_suggestions.end());
    popUpSuggestions(false);
}

void DoubleSliderWidget::popUpSuggestions(bool forMinimum) {
    auto* menu = new QMenu(this);
    // The number travels as the action's text and is parsed back in the command. The "..." entry
    // doesn't parse as a number and so leads to the input prompt.
    for (int number : m_suggestions)
        menu->addAction(QString::number(number));
    menu->addAction(QStringLiteral("..."));
    connect(menu, &QMenu::triggered, this,
            forMinimum ? &DoubleSliderWidget::setMinimumCommand
                       : &DoubleSliderWidget::setMaximumCommand);
    // popup() returns at once; the choice arrives later through triggered.
    menu->popup(QCursor::pos());
}

// Returns false and leaves entered as it was if the user cancels or the text is not a finite
// number.
bool DoubleSliderWidget::askBound(const QString& title, const QString& label, double start,
                                  double& entered) {
    UiPrompt::Input request;
    request.kind = UiPrompt::Kind::Text;
    request.title = title.toStdWString();
    request.label = label.toStdWString();
    request.text = valueText(start).toStdWString();
    request.parent = this;
    const UiPrompt::InputAnswer answer = UiPrompt::Current()->input(request);
    if (!answer.accepted)
        return false;
    bool ok = false;
    const double typed = QString::fromStdWString(answer.text).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(typed))
        return false;
    // The dialog keeps the number within the limits and to the decimals shown.
    const double bounded = std::clamp(typed, m_lowerLimit / m_scale, m_upperLimit / m_scale);
    // Rounds where toPosition() would cut: 2.718 at two decimals becomes 2.72.
    entered = std::round(bounded * m_scale) / m_scale;
    return true;
}

void DoubleSliderWidget::setMinimumCommand(QAction* action) {
    bool isNumber = false;
    const int number = action->text().toInt(&isNumber);
    // The suggestions were chosen below the maximum, so they go to setMinimum() without a further
    // check.
    if (isNumber) {
        setMinimum(number);
        return;
    }
    double entered = 0.0;
    if (!askBound(tr("Set minimum"), tr("Enter a new minimum value:"), getMinimum(), entered))
        return;
    // setMinimum() drops a number that is not below the maximum without a word; checking here lets
    // the user be told.
    if (entered < getMaximum()) {
        setMinimum(entered);
        return;
    }
    UiPrompt::Message box;
    box.icon = UiPrompt::Icon::Information;
    box.title = tr("Minimum value could not be set").toStdWString();
    box.text = tr("The new minimum value must be lower than the maximum value.").toStdWString();
    box.buttons = UiPrompt::Ok;
    box.parent = this;
    UiPrompt::Ask(box);
}

void DoubleSliderWidget::setMaximumCommand(QAction* action) {
    bool isNumber = false;
    const int number = action->text().toInt(&isNumber);
    if (isNumber) {
        setMaximum(number);
        return;
    }
    double entered = 0.0;
    if (!askBound(tr("Set maximum"), tr("Enter a new maximum value:"), getMaximum(), entered))
        return;
    // An entry equal to the minimum is refused as well, as setMaximum() needs a range that is not
    // empty.
    if (entered > getMinimum()) {
        setMaximum(entered);
        return;
    }
    UiPrompt::Message box;
    box.icon = UiPrompt::Icon::Information;
    box.title = tr("Maximum value could not be set").toStdWString();
    box.text = tr("The new maximum value must be lager than the minimum value.").toStdWString();
    box.buttons = UiPrompt::Ok;
    box.parent = this;
    UiPrompt::Ask(box);
}

} // namespace orv
