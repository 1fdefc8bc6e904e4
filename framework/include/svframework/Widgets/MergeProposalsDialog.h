#pragma once

#include <memory>

#include <QDialog>
#include <QString>

#include "svframework/SvFrameworkExport.h"

class Ui_MergeProposalsDialog;

namespace orv {

class DbVersions;

// Lists the versions of the model other than the current one; the picked one is merged
// into the current version by the caller. OK waits for a pick.
class SVFRAMEWORK_EXPORT MergeProposalsDialog : public QDialog {
    Q_OBJECT
public:
    explicit MergeProposalsDialog(DbVersions* versions, QWidget* parent = nullptr);
    ~MergeProposalsDialog() override;

    // The picked version; empty when none is.
    QString name() const;

public slots:
    void activateOkButton(const QString& text);

private:
    std::shared_ptr<Ui_MergeProposalsDialog> m_ui;
};

} // namespace orv
