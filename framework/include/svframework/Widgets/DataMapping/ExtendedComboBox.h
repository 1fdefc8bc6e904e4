#pragma once

#include <QComboBox>

#include "svframework/SvFrameworkExport.h"
#include "svframework/Widgets/DataMapping/ExtendedLineEdit.h"

namespace orv {

// An editable combo box whose line edit carries buttons (ExtendedLineEdit); the button
// operations act on that line edit, the popup list is left alone.
class SVFRAMEWORK_EXPORT ExtendedComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit ExtendedComboBox(QWidget* parent = nullptr);
    ~ExtendedComboBox() override;

    ExtendedLineEdit* extendedLineEdit() const { return m_lineEdit; }

    ExtendedLineEdit::EButtonPosition buttonPosition() const;
    void setButtonPosition(ExtendedLineEdit::EButtonPosition position);
    QToolButton* registerButton(QAction* action);
    void setButtonVisible(QAction* action, bool visible);
    void unregisterButton(QAction* action);
    void clearButtons();

private:
    ExtendedLineEdit* m_lineEdit;
};

} // namespace orv
