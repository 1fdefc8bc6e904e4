/*
 * Lets the user pick one style from entries the caller supplies. The constructor fills the list in
 * the order of m_entries, so a row number doubles as an index into that vector, and both
 * preselecting and reading the answer rest on it. The caller runs the dialog and then asks
 * chosenReference() for the result, which can be empty.
 */
#include "townweaveui/StyleChooserDialog.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv {

const char* const StyleChooserDialog::kPromptClassName = "orv::StyleChooserDialog";

StyleChooserDialog::StyleChooserDialog(const QString& title, const std::vector<Entry>& entries,
                                       const QString& current, QWidget* parent)
    : QDialog(parent), m_entries(entries), m_list(new QListWidget(this)) {
    setWindowTitle(title);
    setObjectName(QStringLiteral("StyleChooserDialog"));
    m_list->setIconSize(QSize(32, 32));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const Entry& entry : m_entries) {
        const QString text = entry.catalogueName.isEmpty()
                                 ? entry.name
                                 : tr("%1 (%2)").arg(entry.name, entry.catalogueName);
        // The item appends itself to m_list, which owns it. Sorting or filtering the list would
        // break the match between rows and m_entries.
        auto* item = new QListWidgetItem(entry.icon, text, m_list);
        item->setToolTip(entry.reference);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // Connected before selectReference() runs, so a successful preselection switches OK on, while
    // an empty or unknown reference leaves it disabled.
    connect(m_list, &QListWidget::currentRowChanged, ok,
            [ok](int row) { ok->setEnabled(row >= 0); });
    ok->setEnabled(false);
    selectReference(current);
}

StyleChooserDialog::~StyleChooserDialog() = default;

int StyleChooserDialog::count() const {
    return static_cast<int>(m_entries.size());
}

// Takes the first entry with this reference; a negative catalogueType matches entries of any type.
// Without a match the current row stays as it was.
bool StyleChooserDialog::selectReference(const QString& reference, int catalogueType) {
    if (reference.isEmpty())
        return false;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].reference == reference &&
            (catalogueType < 0 || m_entries[i].catalogueType == catalogueType)) {
            m_list->setCurrentRow(static_cast<int>(i));
            return true;
        }
    }
    return false;
}

// A current row can exist without being selected, so the selection is tested too; in that case the
// result is empty.
QString StyleChooserDialog::chosenReference() const {
    const int row = m_list->currentRow();
    if (row < 0 || row >= count() || !m_list->item(row)->isSelected())
        return QString();
    return m_entries[static_cast<std::size_t>(row)].reference;
}

} // namespace orv
