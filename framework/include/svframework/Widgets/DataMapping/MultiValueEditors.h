#pragma once

#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "svcore/Vec.h"
#include "svcore/images/Color4B.h"
#include "svframework/SvFrameworkExport.h"
#include "svframework/Widgets/DataMapping/MultiValueBase.h"

class QCheckBox;

namespace orv {

class CSLineEdit;
class ExpressionLineEdit;
class ToolTipEdit;

// A text field. A later value is compared with the first one only; the multiple-values state
// is left only by an edit of the user or by reset(). Leaving the field without typing writes
// nothing.
class SVFRAMEWORK_EXPORT MultiStringValue : public MultiValueLineEdit {
    Q_OBJECT

public:
    MultiStringValue(ExtendedLineEdit* edit, QObject* parent);
    ~MultiStringValue() override;

    void reset() override;
    virtual void set(std::wstring* value);
    // A text that is shown (and compared) but never written back.
    virtual void setReadOnly(const wchar_t* text);

protected slots:
    virtual void onEdited();

private:
    QString m_text;
    std::vector<std::wstring*> m_values;
    std::vector<std::wstring> m_shown;
};

// An expression field (the entry's line edit).
class SVFRAMEWORK_EXPORT MultiExpressionValue : public MultiValueEditableComboBox {
    Q_OBJECT

public:
    MultiExpressionValue(ExpressionLineEdit* entry, QObject* parent);
    ~MultiExpressionValue() override;

    void reset() override;
    virtual void set(std::wstring* value);

protected slots:
    virtual void onEdited();

private:
    QString m_text;
    std::vector<std::wstring*> m_values;
};

// An item index of a read-only combo box; the user's choice is written.
class SVFRAMEWORK_EXPORT MultiEnumValue : public MultiValueEditableComboBox {
    Q_OBJECT

public:
    MultiEnumValue(ExtendedComboBox* box, QObject* parent);
    MultiEnumValue(const QStringList& items, ExtendedComboBox* box, QObject* parent);
    ~MultiEnumValue() override;

    void reset() override;
    // New items, then reset().
    virtual void reset(const QStringList& items);
    virtual void set(int* value);

protected slots:
    virtual void onEdited(int index);

private:
    void ctor();

    std::vector<int*> m_values;
};

class SVFRAMEWORK_EXPORT MultiDoubleValue : public MultiValueLineEdit {
    Q_OBJECT

public:
    MultiDoubleValue(ExtendedLineEdit* edit, QObject* parent);
    ~MultiDoubleValue() override;

    void reset() override;
    virtual void set(double* value);

protected slots:
    virtual void onEdited();

private:
    std::vector<double*> m_values;
};

class SVFRAMEWORK_EXPORT MultiFloatValue : public MultiValueLineEdit {
    Q_OBJECT

public:
    MultiFloatValue(ExtendedLineEdit* edit, QObject* parent);
    ~MultiFloatValue() override;

    void reset() override;
    virtual void set(float* value);

protected slots:
    virtual void onEdited();

private:
    std::vector<float*> m_values;
};

// A non-negative 32-bit number.
class SVFRAMEWORK_EXPORT MultiIntValue : public MultiValueLineEdit {
    Q_OBJECT

public:
    MultiIntValue(ExtendedLineEdit* edit, QObject* parent);
    ~MultiIntValue() override;

    void reset() override;
    virtual void set(int* value);

protected slots:
    virtual void onEdited();

private:
    std::vector<int*> m_values;
};

// A colour as "#rrggbb" (alpha 255 when written); an emptied field writes the all-zero colour.
class SVFRAMEWORK_EXPORT MultiColorValue : public MultiValueLineEdit {
    Q_OBJECT

public:
    MultiColorValue(ExtendedLineEdit* edit, QObject* parent);
    ~MultiColorValue() override;

    void reset() override;
    virtual void set(Color4B* value);

protected slots:
    virtual void onEdited();

private:
    std::vector<Color4B*> m_values;
};

// A check box, partially checked while the values differ.
class SVFRAMEWORK_EXPORT MultiBoolValue : public MultiValueBase {
    Q_OBJECT

public:
    MultiBoolValue(QCheckBox* box, QObject* parent);
    ~MultiBoolValue() override;

    void reset() override;
    virtual void set(bool* value);

protected slots:
    virtual void onStateChanged();

private:
    QCheckBox* m_checkBox;
    std::vector<bool*> m_values;
};

// A 3D vector in three fields; each component is shown and written on its own.
class SVFRAMEWORK_EXPORT MultiVec3dValue : public MultiValueBase {
    Q_OBJECT

public:
    MultiVec3dValue(ExtendedLineEdit* x, ExtendedLineEdit* y, ExtendedLineEdit* z, QObject* parent);
    ~MultiVec3dValue() override;

    void reset() override;
    virtual void set(Vec<3, double>* value);
    virtual void markComplete(bool x, bool y, bool z);

protected slots:
    virtual void onEditedX();
    virtual void onEditedY();
    virtual void onEditedZ();

private:
    void edited(int component);

    ExtendedLineEdit* m_edits[3];
    std::vector<Vec<3, double>*> m_values;
};

// A coordinate system as WKT, edited by its code.
class SVFRAMEWORK_EXPORT MultiWktValue : public MultiValueBase {
    Q_OBJECT

public:
    MultiWktValue(CSLineEdit* edit, QObject* parent);
    ~MultiWktValue() override;

    void reset() override;
    virtual void set(std::wstring* value);
    virtual void markComplete(bool complete);

protected slots:
    virtual void onEdited();

private:
    CSLineEdit* m_lineEdit;
    std::vector<std::wstring*> m_values;
};

// A tooltip template: "<Empty>" or "<Multiple Values>" stand in grey until the user enters
// the editor.
class SVFRAMEWORK_EXPORT MultiValueToolTipEdit : public MultiValueBase {
    Q_OBJECT

public:
    MultiValueToolTipEdit(ToolTipEdit* edit, QObject* parent);
    ~MultiValueToolTipEdit() override;

    void reset() override;
    virtual void set(std::wstring* value);

protected slots:
    virtual void onEntered();
    virtual void onEdited();

private:
    void showMarker(const QString& marker);

    ToolTipEdit* m_edit;
    QString m_text;
    std::vector<std::wstring*> m_values;
};

} // namespace orv
