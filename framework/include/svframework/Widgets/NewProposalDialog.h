#pragma once

#include <memory>

#include <QDialog>
#include <QString>

#include "svframework/SvFrameworkExport.h"

class Ui_NewProposalDialog;

namespace orv {

// Asks for the name and a free description of a new proposal. The name field takes only
// parts of letters, digits, "_", "#", "{" and "}", each after an optional "/"; OK waits for a
// whole name that git keeps as it is typed (no leading or trailing "/").
class SVFRAMEWORK_EXPORT NewProposalDialog : public QDialog {
    Q_OBJECT
public:
    explicit NewProposalDialog(QWidget* parent = nullptr);
    ~NewProposalDialog() override;

    QString name() const;
    QString description() const;

    // True for a name the dialog lets through: the whole text is a sequence of parts and it
    // does not start with "/".
    static bool IsAcceptableName(const QString& text);

public slots:
    void activateOkButton(const QString& text);

private:
    std::shared_ptr<Ui_NewProposalDialog> m_ui;
};

} // namespace orv
