#pragma once

#include <QObject>
#include <QString>

#include "svframework/SvFrameworkExport.h"

class QAction;
class QComboBox;
class QLineEdit;

namespace orv {

class Color4B;
class ExtendedComboBox;
class ExtendedLineEdit;

// Binds one page widget to a field of every selected import configuration: the widget shows
// the common value, "<Multiple Values>" when they differ and "<Empty>" when there is none; a
// finished edit is written into each configuration, then modified() is emitted. For each
// selection: reset(), one set() per configuration (the address of its field, valid until the
// next reset()), then markComplete() where the member has it. Showing never writes.
class SVFRAMEWORK_EXPORT MultiValueBase : public QObject {
    Q_OBJECT

public:
    explicit MultiValueBase(QObject* parent);
    ~MultiValueBase() override;

    virtual void reset() = 0;

    static const QString& EmptyValueString();
    static const QString& MultipleValuesString();

    // Each shows a value with the widget's signals blocked (or not) meanwhile, the previous
    // blocking restored; all but SetMultiValue set the "<Empty>" placeholder.
    static void SetValue(QLineEdit* edit, const QString& text, bool block);
    // NaN shows empty.
    static void SetValue(QLineEdit* edit, double value, bool block);
    static void SetValue(QLineEdit* edit, float value, bool block);
    static void SetValue(QLineEdit* edit, int value, bool block);
    // "#rrggbb"; the all-zero colour shows empty.
    static void SetValue(QLineEdit* edit, const Color4B& colour, bool block);
    // The item of exactly that text becomes current; without one the text goes into the line
    // edit.
    static void SetValue(QComboBox* box, const QString& text, bool block);
    static void SetEmpty(QLineEdit* edit, bool block);
    static void SetMultiValue(QLineEdit* edit, bool block);

    QAction* missingFieldAction() const { return m_missing; }

signals:
    void modified();

protected:
    // Shows or takes away the missing-field button inside the line edit.
    void markMissing(ExtendedLineEdit* edit, bool complete);

    QAction* m_missing;
};

// A member driving an extended line edit.
class SVFRAMEWORK_EXPORT MultiValueLineEdit : public MultiValueBase {
    Q_OBJECT

public:
    MultiValueLineEdit(ExtendedLineEdit* edit, QObject* parent);
    ~MultiValueLineEdit() override;

    // A mandatory field that is not filled shows the "Missing Field" button.
    virtual void markComplete(bool complete);

protected:
    ExtendedLineEdit* m_lineEdit;
};

// A member driving an extended (editable) combo box.
class SVFRAMEWORK_EXPORT MultiValueEditableComboBox : public MultiValueBase {
    Q_OBJECT

public:
    MultiValueEditableComboBox(ExtendedComboBox* box, QObject* parent);
    ~MultiValueEditableComboBox() override;

    virtual void markComplete(bool complete);

protected:
    ExtendedComboBox* m_comboBox;
};

} // namespace orv
