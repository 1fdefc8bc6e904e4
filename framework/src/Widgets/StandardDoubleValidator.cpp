/*
 * Checks typed decimal numbers against a range, in a way that still lets the user finish an
 * unfinished number.
 */
#include "svframework/Widgets/StandardDoubleValidator.h"

#include <QLocale>

namespace orv {

StandardDoubleValidator::StandardDoubleValidator(double bottom, double top, int decimals,
                                                 QObject* parent)
    : QDoubleValidator(bottom, top, decimals, parent) {
    setNotation(QDoubleValidator::StandardNotation);
}

StandardDoubleValidator::~StandardDoubleValidator() = default;

QValidator::State StandardDoubleValidator::validate(QString& input, int& position) const {
    if (input.isEmpty() || input == locale().decimalPoint())
        return Intermediate;
    if (input.startsWith(QLatin1Char('-')) && position == 1 && bottom() < 0)
        return Intermediate;
    bool ok = false;
    const double value = QLocale::c().toDouble(input, &ok);
    if (!ok)
        return Invalid;
    // Out of range is Intermediate, not Invalid, so typing can go on: with a range of 10 to 50,
    // the 2 of 25 must be let through.
    if (value < bottom() || value > top())
        return Intermediate;
    return Acceptable;
}

} // namespace orv
