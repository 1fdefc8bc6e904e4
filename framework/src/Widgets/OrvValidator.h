#pragma once

// Validators of the attribute panel's number fields. An empty field is how the user clears a
// number, so the empty text is always acceptable and left as it is.

#include <QDoubleValidator>
#include <QIntValidator>
#include <QRegularExpression>
#include <QString>
#include <QValidator>

namespace orv {

template <class Base> class OrvValidator : public Base {
public:
    using Base::Base;

    QValidator::State validate(QString& input, int& pos) const override {
        if (input.isEmpty())
            return QValidator::Acceptable;
        return Base::validate(input, pos);
    }
    void fixup(QString& input) const override {
        if (!input.isEmpty())
            Base::fixup(input);
    }
};

// Whole numbers over the full signed 64-bit range, which QIntValidator (32 bits) cannot hold.
class Int64Validator : public QValidator {
public:
    explicit Int64Validator(QObject* parent = nullptr) : QValidator(parent) {}

    State validate(QString& input, int&) const override {
        static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]*$"));
        const QString text = input.trimmed();
        if (text.isEmpty())
            return Intermediate;
        if (!digits.match(text).hasMatch())
            return Invalid;
        if (text == QLatin1String("+") || text == QLatin1String("-"))
            return Intermediate;
        bool ok = false;
        text.toLongLong(&ok, 10);
        return ok ? Acceptable : Invalid;
    }
};

} // namespace orv
