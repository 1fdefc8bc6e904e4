/*
 * Ties a statistics panel to the active document's city model. Refresh does the binding: it undoes
 * the former one, takes the database, rebuilds the tree's nodes, connects the document and fills
 * the proposal list. Activating another document or changing the branch runs it again. The figures
 * come later, when the 250 ms timer started by Refresh or OnDocumentModified calls UpdateContent.
 * Without a city or its database the groups are emptied, the proposal buttons disabled and
 * m_database left null, which the other methods test.
 */
#include "svframework/Widgets/ProposalDialog.h"

#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

#include "Fdo/FdoCaught.h"
#include "ProposalDialogPrivate.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svdata/City.h"
#include "svdata/Database.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/Utils/CRSHelper.h"
#include "svframework/Utils/CursorOverride.h"
#include "svversions/DbVersions.h"
#include "ui_ProposalDialog.h"

namespace orv {

QString proposal_panel::ApplicationName() {
    OrvApplication* app = OrvApplication::Instance();
    return app ? app->GetName() : QString();
}

// The connections made here last as long as the panel; those that depend on a document are made in
// Refresh, so that they can be dropped when the binding changes.
ProposalDialog::ProposalDialog(QWidget* parent)
    : QWidget(parent), m_form(std::make_shared<Ui_ProposalDialog>()) {
    m_form->setupUi(this);

    // A start while the timer runs begins the 250 ms anew: changes at 0, 100 and 200 ms lead to
    // one computation at about 450 ms.
    m_refreshTimer.setInterval(250);
    connect(&m_refreshTimer, &QTimer::timeout, this, &ProposalDialog::UpdateContent);

    if (OrvApplication* app = OrvApplication::Instance()) {
        connect(app, &OrvApplication::DocumentActivated, this, &ProposalDialog::DocumentActivated);
        connect(app, &OrvApplication::LengthUnitChanged, this, &ProposalDialog::UpdateContent);
    }

    connect(m_form->addProposalButton, &QToolButton::clicked, this, &ProposalDialog::OnAddProposal);
    connect(m_form->removeProposalButton, &QToolButton::clicked, this,
            &ProposalDialog::OnRemoveProposal);
    connect(m_form->mergeProposalsButton, &QToolButton::clicked, this,
            &ProposalDialog::OnMergeProposals);
    connect(m_form->proposalsComboBox, &QComboBox::textActivated, this,
            &ProposalDialog::OnChangeProposal);
    connect(m_form->selectAllButton, &QPushButton::clicked, this,
            &ProposalDialog::OnSelectAllProposalFeatures);
    connect(m_form->filterButton, &QPushButton::clicked, this,
            &ProposalDialog::OnFilterProposalFeatures);
    connect(m_form->displayModeButton, &QToolButton::clicked, this,
            &ProposalDialog::OnToggleDisplayMode);

    m_form->proposalsComboBox->setEnabled(true);
    m_form->addProposalButton->setEnabled(true);
    m_form->filterButton->setEnabled(false);
    m_form->addToTreeBox->setEnabled(false);
    m_form->addToTreeBox->setChecked(false);

    OrvApplication* app = OrvApplication::Instance();
    // With a document this call already runs Refresh. With none it returns early, as m_document is
    // still null, and the test below does the work.
    DocumentActivated(app ? app->ActiveDocument() : nullptr);
    // A panel made without a document shows its unbound state.
    if (!m_document)
        Refresh();

    m_form->treeWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_form->treeWidget, &QTreeWidget::customContextMenuRequested, this,
            &ProposalDialog::OnContextMenuRequested);
    connect(m_form->expandAllButton, &QToolButton::clicked, m_form->treeWidget,
            &QTreeWidget::expandAll);
    connect(m_form->collapseAllButton, &QToolButton::clicked, m_form->treeWidget,
            &QTreeWidget::collapseAll);
}

// The base class destroys the child widgets after this class's members are gone, so the document
// and tree connections are cut while the members their slots use still exist.
ProposalDialog::~ProposalDialog() {
    m_refreshTimer.stop();
    for (const QMetaObject::Connection& c : m_documentConnections)
        disconnect(c);
    DisconnectSelection();
    m_classNodes.clear();
    m_transform.reset();
    m_database.reset();
}

DbVersions* ProposalDialog::Versions() const {
    return m_database ? m_database->Versions().get() : nullptr;
}

void ProposalDialog::DocumentActivated(OrvDocument* document) {
    if (document == m_document)
        return;
    m_document = document;
    Refresh();
}

void ProposalDialog::Refresh() {
    WaitCursor wait;
    // A tick still pending would belong to the former binding; the unbound path below leaves the
    // timer stopped.
    m_refreshTimer.stop();
    // The connections of the previous binding (or of this one, made again below).
    for (const QMetaObject::Connection& c : m_documentConnections)
        disconnect(c);
    m_documentConnections.clear();
    DisconnectSelection();

    const std::shared_ptr<ModelCity> city = m_document ? m_document->City() : nullptr;
    if (!city || !city->Db()) {
        // The database goes first: SetupClassNames then empties the groups and adds no class
        // nodes.
        m_database.reset();
        m_transform.reset();
        SetupClassNames();
        m_form->removeProposalButton->setEnabled(false);
        m_form->proposalsComboBox->setEnabled(false);
        m_form->addProposalButton->setEnabled(false);
        m_form->proposalsComboBox->clear();
        m_form->selectAllButton->setEnabled(false);
        m_form->filterButton->setEnabled(false);
        m_form->addToTreeBox->setEnabled(false);
        return;
    }

    // SetupClassNames reads the schema through m_database, so the assignment comes first. The
    // tree's selection signal is connected after the rebuild, so replacing rows does not reach
    // UpdateSelection.
    m_database = city->Db();
    SetupClassNames();
    MakeTransform();
    m_refreshTimer.start();

    m_documentConnections << connect(m_form->treeWidget, &QTreeWidget::itemSelectionChanged, this,
                                     &ProposalDialog::UpdateSelection);
    ConnectSelection();
    m_documentConnections << connect(m_document.data(), &OrvDocument::Modified, this,
                                     &ProposalDialog::OnDocumentModified);
    m_documentConnections << connect(city.get(), &ModelCity::BranchChanged, this,
                                     &ProposalDialog::Refresh);
    m_documentConnections << connect(city.get(), &ModelCity::DataSourceChanged, this,
                                     &ProposalDialog::OnDocumentModified);

    try {
        City record(m_database);
        // setChecked emits no clicked signal, so showing the stored mode does not call
        // OnToggleDisplayMode. An FDO exception skips the rest of the block and is logged; the
        // buttons below are set either way.
        if (record.queryAndRead(City::RecordID))
            m_form->displayModeButton->setChecked(record.getSketch2DMode());
        InitializeProposalComboBox();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        ORV_LOG_WARN(caught.Message());
    }

    m_form->proposalsComboBox->setEnabled(true);
    m_form->addProposalButton->setEnabled(true);
    m_form->filterButton->setEnabled(
        m_form->proposalsComboBox->currentText() != proposal_panel::kMaster && !SelectionIsEmpty());
}

// Filling the box by code emits no textActivated, so OnChangeProposal answers to the user's choice
// alone.
void ProposalDialog::InitializeProposalComboBox() {
    QComboBox* combo = m_form->proposalsComboBox;
    combo->clear();
    DbVersions* versions = Versions();
    std::vector<std::wstring> names;
    std::wstring current;
    if (versions) {
        versions->ListVersions(names, current);
        if (names.empty()) {
            // A repository without a branch: its first commit makes "master".
            if (!versions->CommitChanges(false, L"Initial commit."))
                ShowWarning(tr("The model's first version could not be committed, so it has no "
                               "proposals yet. See the log for details."));
            names.clear();
            current.clear();
            versions->ListVersions(names, current);
        }
    }
    for (const std::wstring& name : names)
        combo->addItem(QString::fromStdWString(name));
    const int index = combo->findText(QString::fromStdWString(current),
                                      Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A current version that is not in the list gives -1, and the first entry is shown instead; in
    // an empty box index 0 selects nothing.
    combo->setCurrentIndex(index >= 0 ? index : 0);

    // With versions "master" and "A", the controls below are enabled while "A" is current and
    // disabled while "master" is.
    const bool proposal = versions && QString::fromStdWString(current) != proposal_panel::kMaster;
    m_form->removeProposalButton->setEnabled(proposal && combo->count() > 1);
    m_form->selectAllButton->setEnabled(proposal);
    m_form->addToTreeBox->setEnabled(proposal);
}

// Slot of the timer and of the length unit change, after which the figures need new texts.
// Stopping first makes the repeating timer fire once per start, and a direct call takes the place
// of a pending tick.
void ProposalDialog::UpdateContent() {
    m_refreshTimer.stop();
    if (m_document)
        ComputeStats();
}

void ProposalDialog::OnDocumentModified() {
    // Many notifications come in a burst (one per data source around a version change): the
    // statistics follow once the burst is over.
    if (m_document)
        m_refreshTimer.start();
}

void ProposalDialog::MakeTransform() {
    CRSHelper helper;
    m_transform = SRSTransform::Create(helper.DatabaseCRS(), helper.TileCRS());
}

void ProposalDialog::ShowWarning(const QString& text) {
    UiPrompt::Message box;
    box.icon = UiPrompt::Icon::Warning;
    box.title = proposal_panel::ApplicationName().toStdWString();
    box.text = text.toStdWString();
    box.buttons = UiPrompt::Ok;
    box.parent = static_cast<QWidget*>(this);
    UiPrompt::Ask(box);
}

// The box may already show the user's choice although the step failed, so the list is read again
// to show the version that is current. The filter button follows afterwards, as it depends on the
// box's text.
void ProposalDialog::VersionStepFailed(const QString& text) {
    ShowWarning(text);
    InitializeProposalComboBox();
    m_form->filterButton->setEnabled(
        m_form->proposalsComboBox->currentText() != proposal_panel::kMaster && !SelectionIsEmpty());
}

} // namespace orv
