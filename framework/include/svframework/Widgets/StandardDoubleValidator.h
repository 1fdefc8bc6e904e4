#pragma once

#include <QDoubleValidator>

#include "svframework/SvFrameworkExport.h"

namespace orv {

// A double validator in standard notation that lets the user type freely towards a value in
// range: text on the way there (empty, a lone decimal point, a leading minus) and values out
// of range are intermediate, and the number of decimals is not enforced. Numbers are read in
// the C locale, as the coordinates are written.
class SVFRAMEWORK_EXPORT StandardDoubleValidator : public QDoubleValidator {
public:
    StandardDoubleValidator(double bottom, double top, int decimals, QObject* parent = nullptr);
    ~StandardDoubleValidator() override;

    State validate(QString& input, int& position) const override;
};

} // namespace orv
