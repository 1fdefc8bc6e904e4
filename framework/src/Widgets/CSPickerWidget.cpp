/*
 * Lets the user pick a coordinate system from a category tree, a filtered list of systems or the
 * recently used codes, as a normal dialog or as a popup under an edit field. Both trees of
 * categories and systems share one model, and the list shows the rows below the current category.
 * A selection in the list or in the recent codes writes the code into labelSelectedCode, which is
 * the single record of the choice: currentCS() and accept() read it. setFilter() rebuilds the
 * model and, by going back to "All", re-roots the list through categoryChanged().
 */
#include "svframework/Widgets/CSPickerWidget.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QStandardItemModel>

#include "svcore/coordsys/SRSCoordSys.h"
#include "svframework/OrvApplication.h"
#include "svframework/Widgets/CSPickerItemDelegate.h"
#include "svframework/Widgets/CSPickerModel.h"
#include "ui_CSPickerWidget.h"

namespace orv {

// Names the stored list of recent codes; CSLineEdit reads the same list for its menu.
const char* CSPickerWidget::RecentListName = "Mru.CoordinateSystems";

namespace {

constexpr unsigned kRecentMaximum = 4;

} // namespace

CSPickerWidget::CSPickerWidget(QWidget* parent, bool popup)
    : QDialog(parent), m_ui(std::make_shared<Ui_CSPickerWidget>()) {
    // A popup has no search field or buttons of its own, because the edit field supplies the
    // filter and its keys accept or cancel. Its focus therefore goes straight to the list.
    if (popup) {
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
        // The field under the popup keeps the keyboard while the user types into it.
        setAttribute(Qt::WA_ShowWithoutActivating);
    }
    m_delegate = new CSPickerItemDelegate(this);
    m_model = new CSPickerModel(this);
    m_ui->setupUi(this);

    if (popup) {
        setFocusProxy(m_ui->treeViewCS);
        m_ui->labelSearch->hide();
        m_ui->lineEditSearch->hide();
        m_ui->frameButtons->hide();
    } else {
        setFocusProxy(m_ui->lineEditSearch);
        // Nothing is selected yet; selectCode() enables the button once there is a code.
        m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
    }

    m_ui->treeViewCat->setModel(m_model);
    // The shared model titles its first column "Code", so the category tree gets a small header
    // model with its own title.
    auto* header = new QStandardItemModel(0, 1, this);
    header->setHorizontalHeaderItem(0, new QStandardItem(tr("Category")));
    m_ui->treeViewCat->header()->setModel(header);
    // A view gets its selection model from setModel, so this connection has to come after it.
    connect(m_ui->treeViewCat->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &CSPickerWidget::categoryChanged);

    m_ui->treeViewCS->setModel(m_model);
    m_ui->treeViewCS->setItemDelegate(m_delegate);
    m_ui->treeViewCS->installEventFilter(this);
    m_ui->treeWidgetRecent->installEventFilter(this);
    connect(m_ui->treeViewCS, &QAbstractItemView::activated, this, &CSPickerWidget::accept);
    connect(m_ui->treeWidgetRecent, &QTreeWidget::itemActivated, this, &CSPickerWidget::accept);
    connect(m_ui->treeViewCS->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CSPickerWidget::systemChanged);
    connect(m_ui->treeWidgetRecent->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CSPickerWidget::systemChanged);

    // Called after the connections, so that making "All" current reaches categoryChanged() and
    // gives the list its root. The column is then sized to the full list, a width that later
    // setFilter() calls preserve.
    setFilter(QString());
    m_ui->treeViewCS->resizeColumnToContents(0);

    connect(this, qOverload<const QString&>(&CSPickerWidget::accepted), this,
            &CSPickerWidget::addRecentlyUsedCS);
    connect(m_ui->lineEditSearch, &QLineEdit::textChanged, this, &CSPickerWidget::setFilter);
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &CSPickerWidget::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &CSPickerWidget::reject);
}

CSPickerWidget::~CSPickerWidget() = default;

QString CSPickerWidget::currentCS() const {
    return m_ui->labelSelectedCode->text();
}

// Searches the current category alone and compares codes exactly. Selecting the row updates the
// label through systemChanged(); without a match the selection stays as it is.
void CSPickerWidget::setCurrentCS(const QString& code) {
    const QModelIndex category = m_ui->treeViewCS->rootIndex();
    const int rows = m_model->rowCount(category);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = m_model->index(row, 0, category);
        if (index.data().toString() == code) {
            m_ui->treeViewCS->setCurrentIndex(index);
            return;
        }
    }
}

void CSPickerWidget::setFilter(const QString& filter) {
    // The width is saved because the model reset can make the header lose it, and the code column
    // would jump while the user types.
    const int width = m_ui->treeViewCS->columnWidth(0);
    m_model->rebuild(filter, Qt::CaseInsensitive, m_showGeographicCS, m_showArbitraryCS);
    m_delegate->setFilter(filter, Qt::CaseInsensitive);
    // The reset invalidates the list's root. Making "All" current runs categoryChanged(), which
    // sets a new root and looks for the selected code again.
    m_ui->treeViewCat->setCurrentIndex(m_model->index(0, 0));
    m_ui->treeViewCS->setColumnWidth(0, width);
    m_ui->treeViewCS->resizeColumnToContents(1);
    updateCount();
}

void CSPickerWidget::addRecentlyUsedCS(const QString& code) {
    if (OrvApplication* app = OrvApplication::Instance())
        app->UpdateMRUList(QString::fromLatin1(RecentListName), code, kRecentMaximum, false);
}

// The signal with the code goes out before the dialog closes, so its receivers run while the
// picker is still open.
void CSPickerWidget::accept() {
    emit accepted(m_ui->labelSelectedCode->text());
    QDialog::accept();
}

void CSPickerWidget::categoryChanged(const QModelIndex& current, const QModelIndex&) {
    QTreeView* list = m_ui->treeViewCS;
    list->setRootIndex(current);
    const QString selected = currentCS();
    const int rows = m_model->rowCount(current);
    bool found = false;
    if (!selected.isEmpty()) {
        for (int row = 0; row < rows; ++row) {
            const QModelIndex index = m_model->index(row, 0, current);
            if (index.data().toString() == selected) {
                list->setCurrentIndex(index);
                found = true;
                break;
            }
        }
    }
    // The selected code is not in this category. The first row becomes current without being
    // selected, so arrow keys have a start while the label keeps the earlier choice.
    if (!found && rows > 0)
        list->selectionModel()->setCurrentIndex(m_model->index(0, 0, current),
                                                QItemSelectionModel::NoUpdate);
    updateCount();
}

void CSPickerWidget::systemChanged(const QItemSelection& selected, const QItemSelection&) {
    const QModelIndexList indexes = selected.indexes();
    // A pure deselection arrives with an empty list and leaves the label unchanged.
    if (indexes.isEmpty() || !indexes.first().isValid())
        return;
    selectCode(indexes.first());
}

void CSPickerWidget::selectCode(const QModelIndex& index) {
    // The index may be in the description column, so the code is read from column 0 of the same
    // row. This works for the recent codes too, which keep the code in that column.
    const QString code = index.sibling(index.row(), 0).data().toString();
    m_ui->labelSelectedCode->setText(code);
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!code.isEmpty());
}

// Shows visible rows against the unfiltered total, for example 3 systems out of 120.
void CSPickerWidget::updateCount() {
    const QModelIndex category = m_ui->treeViewCS->rootIndex();
    m_ui->labelCSCount->setText(tr("Suggestions (%1 systems out of %2)")
                                    .arg(m_model->rowCount(category))
                                    .arg(m_model->totalCount(category)));
}

bool CSPickerWidget::eventFilter(QObject* watched, QEvent* event) {
    // Entering a tree turns its current row into the choice, so the label follows the focus
    // between the list and the recent codes.
    if (event->type() == QEvent::FocusIn) {
        QAbstractItemView* view = nullptr;
        if (watched == m_ui->treeViewCS)
            view = m_ui->treeViewCS;
        else if (watched == m_ui->treeWidgetRecent)
            view = m_ui->treeWidgetRecent;
        if (view && view->currentIndex().isValid()) {
            const QModelIndex current = view->currentIndex();
            view->selectionModel()->select(current, QItemSelectionModel::Select |
                                                        QItemSelectionModel::Current |
                                                        QItemSelectionModel::Rows);
            // Called directly because selecting a row that is already selected raises no
            // selectionChanged, and the label could still show a code from the other tree.
            selectCode(current);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CSPickerWidget::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // reject() raises rejected(), on which CSLineEdit restores its committed code.
        reject();
        return;
    }
    if (event->key() == Qt::Key_Down && m_ui->lineEditSearch->hasFocus())
        m_ui->treeViewCS->setFocus();
    // Not the dialog's own handling: Return in the search field presses no default button.
    QWidget::keyPressEvent(event);
}

// Refills the recent codes on showing, so they follow the stored list and the current display
// flags. Codes that create no system, or one of a hidden kind, are left out.
void CSPickerWidget::showEvent(QShowEvent* event) {
    QTreeWidget* recent = m_ui->treeWidgetRecent;
    recent->clear();
    OrvApplication* app = OrvApplication::Instance();
    const QStringList entries =
        app ? app->GetMRUStringList(QString::fromLatin1(RecentListName)) : QStringList();
    for (const QString& entry : entries) {
        const auto system = SRSCoordSys::Create(entry.toStdWString());
        if (!system || (!m_showArbitraryCS && system->IsArbitrary()) ||
            (!m_showGeographicCS && system->IsGeographic()))
            continue;
        recent->addTopLevelItem(new QTreeWidgetItem(
            QStringList{entry, QString::fromStdWString(system->GetDescription())}));
    }
    if (recent->topLevelItemCount() > 0) {
        recent->resizeColumnToContents(0);
        // Current but not selected, so showing the picker does not change the chosen code; the
        // event filter selects the row when the tree gets focus.
        recent->selectionModel()->setCurrentIndex(recent->model()->index(0, 0),
                                                  QItemSelectionModel::NoUpdate);
    }
    QDialog::showEvent(event);
}

} // namespace orv
