#pragma once

#include <memory>

#include <QDialog>
#include <QString>

#include "svframework/SvFrameworkExport.h"

namespace Ui {
class ToolTipEditor;
}

namespace orv {

class ToolTipEdit;

// The "Edit Tooltip" dialog: a template editor offering the attributes of one feature class,
// and a preview that shows the template as written in a tooltip balloon. The caller runs it
// modally and reads the text after OK.
class SVFRAMEWORK_EXPORT ToolTipEditor : public QDialog {
    Q_OBJECT

public:
    ToolTipEditor(const QString& featureClass, QWidget* parent = nullptr);
    ~ToolTipEditor() override;

    QString text() const;
    void setText(const QString& text);
    ToolTipEdit* editor() const;

private slots:
    void onTextChanged();
    void showPreview();

private:
    std::unique_ptr<Ui::ToolTipEditor> m_ui;
};

} // namespace orv
