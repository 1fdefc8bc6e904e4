#pragma once

#include <QDialog>
#include <QString>

#include "svframework/SvFrameworkExport.h"

namespace orv {

class LinkEdit;

// The "Edit Link" dialog: one link template editor offering the attributes of one feature
// class. The caller runs it modally and reads the text after OK.
class SVFRAMEWORK_EXPORT LinkEditor : public QDialog {
    Q_OBJECT

public:
    LinkEditor(const QString& featureClass, QWidget* parent = nullptr);
    ~LinkEditor() override;

    QString text() const;
    void setText(const QString& text);
    LinkEdit* editor() const { return m_edit; }

private:
    LinkEdit* m_edit;
};

} // namespace orv
