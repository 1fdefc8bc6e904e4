/*
 * Lists the stored versions other than the current one and lets the user pick one, which the
 * caller reads through name(). Each change of the list's current row passes that name to
 * activateOkButton, so OK is enabled just while a row with a non-empty name is current.
 */
#include "svframework/Widgets/MergeProposalsDialog.h"

#include <string>
#include <vector>

#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QListView>
#include <QPushButton>
#include <QStringList>
#include <QStringListModel>

#include "svversions/DbVersions.h"
#include "ui_MergeProposalsDialog.h"

namespace orv {

MergeProposalsDialog::MergeProposalsDialog(DbVersions* versions, QWidget* parent)
    : QDialog(parent), m_ui(std::make_shared<Ui_MergeProposalsDialog>()) {
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    std::vector<std::wstring> names;
    std::wstring current;
    // With no versions object the list stays empty, and OK can't be enabled.
    if (versions)
        versions->ListVersions(names, current);
    QStringList others;
    for (const std::wstring& n : names)
        if (n != current)
            others << QString::fromStdWString(n);
    m_ui->listView->setModel(new QStringListModel(others, m_ui->listView));

    // Without a pick OK would merge nothing; it waits for one.
    activateOkButton(QString());
    // The selection model exists only once setModel has run, so this comes after it.
    connect(m_ui->listView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex&, const QModelIndex&) { activateOkButton(name()); });
}

MergeProposalsDialog::~MergeProposalsDialog() = default;

QString MergeProposalsDialog::name() const {
    const QModelIndex index = m_ui->listView->currentIndex();
    return index.isValid() ? index.data(Qt::DisplayRole).toString() : QString();
}

void MergeProposalsDialog::activateOkButton(const QString& text) {
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!text.isEmpty());
}

} // namespace orv
