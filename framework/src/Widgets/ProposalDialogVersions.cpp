/*
 * Carries out the proposal panel's work on versions (creating, removing, switching and merging
 * them) and toggles the 2D display of markup. The handlers that create, remove or switch commit
 * pending changes first, then let SwitchVersion fill a DiffStat, which RefreshCatalogs and
 * RefreshAffectedArea turn into a signal and tile generation. Removing, switching and merging also
 * put the version step between UpdateDsExplorer(Removed) and UpdateDsExplorer(Added), so the city
 * is told which data sources go and which come back. Steps that fail by return value are reported
 * to the user, while a thrown FdoException ends in the log.
 */
#include "svframework/Widgets/ProposalDialog.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QDialog>
#include <QStringList>
#include <QToolButton>

#include "Fdo/FdoCaught.h"
#include "ProposalDialogPrivate.h"
#include "featuredb/DbPool.h"
#include "svcore/BBox.h"
#include "svcore/LayerID.h"
#include "svcore/Vec.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svdata/City.h"
#include "svdata/CityObject.h"
#include "svdata/DataSource.h"
#include "svdata/Database.h"
#include "svdata/Layer.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvView.h"
#include "svframework/Tools/DrawTools/DrawTool.h"
#include "svframework/Tools/DrawTools/EditTool.h"
#include "svframework/Tools/ToolManager.h"
#include "svframework/Widgets/MergeProposalsDialog.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"
#include "svframework/Widgets/NewProposalDialog.h"
#include "svversions/DbVersions.h"
#include "svversions/DiffStat.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "ui_ProposalDialog.h"

namespace orv {

namespace {

// Runs one of our own dialogs through the prompt service; the dialog keeps the answer.
int RunDialog(QDialog& dialog, const char* className) {
    UiPrompt::Dialog request;
    request.widget = static_cast<QWidget*>(&dialog);
    request.className = className;
    const auto result = static_cast<int>(UiPrompt::Current()->dialog(request));
    // Copies the service's answer into the dialog, so that dialog.result() agrees with the
    // returned code however the service obtained it.
    dialog.setResult(result);
    return result;
}

// Reads the four numbers as one corner (e[0], e[1]) and the opposite corner (e[2], e[3]). Being
// inverted on one axis is enough to count as empty: {10, 20, 30, 5} has 20 > 5 and gives the
// default box, while {0, 0, 10, 5} gives the box from (0, 0) to (10, 5). Equal values pass, so a
// single point keeps its place.
BBox2d ExtentOf(const DiffStat& stat) {
    const double* e = stat.GetExtent();
    // The two-corner constructor orders the corners: an empty extent would become everything.
    if (e[0] > e[2] || e[1] > e[3])
        return BBox2d();
    return BBox2d(Vec2d(e[0], e[1]), Vec2d(e[2], e[3]));
}

} // namespace

// Asks for a name until a proposal is created and switched to, the user cancels, or a step fails
// that another name would not cure. The one dialog object serves all attempts.
void ProposalDialog::OnAddProposal() {
    DbVersions* versions = Versions();
    if (!m_document || !versions)
        return;
    NewProposalDialog dialog(this);
    try {
        fdo::DbPool::CloseAllFreeConnections();
        std::vector<std::wstring> names;
        std::wstring current;
        // The names are read once, before the loop. The comparison below is exact, so "Park" and
        // "park" count as different names.
        versions->ListVersions(names, current);
        for (;;) {
            if (RunDialog(dialog, "orv::NewProposalDialog") != QDialog::Accepted)
                return;
            const QString name = dialog.name();
            const std::wstring wide = name.toStdWString();
            if (std::find(names.begin(), names.end(), wide) != names.end()) {
                dialog.close();
                ShowWarning(tr("Proposal \"%1\" already exists.<br>Please enter unique proposal "
                               "name.")
                                .arg(name));
                continue;
            }
            // git would keep such a name otherwise than typed (or not at all).
            if (!NewProposalDialog::IsAcceptableName(name)) {
                ShowWarning(tr("Failed to create proposal \"%1\"").arg(name));
                continue;
            }
            // Pending changes are committed before the new version is created and entered. A
            // failed commit leaves the method instead of asking again, because a different name
            // would not help. The temporary message string lives until the end of the whole
            // condition, so the pointer from c_str() stays valid during the call.
            if (!versions->CommitChanges(false,
                                         (L"Commit before creating proposal " + wide).c_str())) {
                VersionStepFailed(
                    tr("The changes could not be committed before creating proposal \"%1\". "
                       "See the log for details.")
                        .arg(name));
                return;
            }
            // A refusal here leads back to the dialog. The commit above has already happened by
            // then, and the next attempt commits again with the new name in its message.
            if (!versions->CreateVersion(wide.c_str())) {
                ShowWarning(tr("Failed to create proposal \"%1\"").arg(name));
                continue;
            }
            DiffStat stat;
            // Creating a version does not by itself enter it, hence the separate switch. It also
            // fills stat, which the refresh calls below depend on, and the combo box gets its new
            // entry only after it has succeeded.
            if (!versions->SwitchVersion(wide.c_str(), &stat)) {
                VersionStepFailed(tr("Proposal \"%1\" was created, but switching to it failed. "
                                     "See the log for details.")
                                      .arg(name));
                return;
            }
            QComboBox* combo = m_form->proposalsComboBox;
            combo->addItem(name);
            // The row is looked up by its text instead of being taken as the last one, and the
            // case-sensitive match keeps "Park" from selecting "park".
            combo->setCurrentIndex(
                combo->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive));
            // With a single entry there is nothing to remove. Master plus one new proposal makes
            // 2, which enables the button.
            m_form->removeProposalButton->setEnabled(combo->count() > 1);
            emit ProposalChanged(name);
            RefreshCatalogs(&stat);
            ComputeStats();
            RefreshAffectedArea(&stat);
            // The document is tested again because the modal dialog and the ProposalChanged signal
            // let other code run since the check at the top. A null document or explorer merely
            // skips this update.
            if (const std::shared_ptr<ModelExplorerModel> explorer =
                    m_document ? m_document->GetModelExplorerModel() : nullptr)
                explorer->proposalHasChanged(name);
            m_form->selectAllButton->setEnabled(true);
            m_form->filterButton->setEnabled(!SelectionIsEmpty());
            m_form->addToTreeBox->setEnabled(true);
            return;
        }
    } catch (FdoException* e) {
        // FDO throws its exceptions as pointers, so a pointer is caught and handed to FdoCaught,
        // which supplies the text for the log. Exceptions of unrelated types pass through this
        // handler.
        const FdoCaught caught(e);
        ORV_LOG_WARN(caught.Message());
    }
}

// Removes the proposal named by the combo box's current text. After confirmation the order is
// commit, switch to master, delete, refresh; a failure in the first two steps stops before
// anything is deleted.
void ProposalDialog::OnRemoveProposal() {
    DbVersions* versions = Versions();
    if (!m_document || !versions)
        return;
    const QString shown = m_form->proposalsComboBox->currentText();
    // The base version is never removed, and an empty name names no branch.
    if (shown.isEmpty() || shown == proposal_panel::kMaster)
        return;
    UiPrompt::Message question;
    question.icon = UiPrompt::Icon::Question;
    question.title = proposal_panel::ApplicationName().toStdWString();
    question.text = tr("All changes to the \"%1\" proposal will be lost. Do you really want to "
                       "proceed?")
                        .arg(shown)
                        .toStdWString();
    question.buttons = UiPrompt::Yes | UiPrompt::No;
    question.parent = static_cast<QWidget*>(this);
    // Anything but an explicit Yes keeps the proposal.
    if (UiPrompt::Ask(question) != UiPrompt::Yes)
        return;

    const std::wstring wide = shown.toStdWString();
    try {
        // UpdateDsExplorer reads the data sources at the moment of the call. It therefore has to
        // run before the switch to report those of the proposal, and again afterwards to report
        // those of master. The two failure branches below send Added as well, which brings back
        // the sources withdrawn here.
        UpdateDsExplorer(api::CoreCityModel::Removed);
        if (!versions->CommitChanges(false, (L"Commit before deleting proposal " + wide).c_str())) {
            UpdateDsExplorer(api::CoreCityModel::Added);
            VersionStepFailed(tr("The changes could not be committed before removing proposal "
                                 "\"%1\". See the log for details.")
                                  .arg(shown));
            return;
        }
        DiffStat stat;
        // The proposal is left before it is deleted; git, for one, refuses to delete the branch
        // that is checked out.
        if (!versions->SwitchVersion(L"master", &stat)) {
            UpdateDsExplorer(api::CoreCityModel::Added);
            VersionStepFailed(tr("Switching to \"master\" failed; proposal \"%1\" was not "
                                 "removed. See the log for details.")
                                  .arg(shown));
            return;
        }
        // The result is kept for later instead of ending the method, since the switch to master
        // has already taken place and the panel and tiles must follow it whether or not the
        // deletion worked.
        const bool deleted = versions->DeleteVersion(wide.c_str());
        UpdateDsExplorer(api::CoreCityModel::Added);
        MakeTransform();
        RefreshCatalogs(&stat);
        RefreshAffectedArea(&stat);
        QComboBox* combo = m_form->proposalsComboBox;
        if (deleted) {
            combo->removeItem(combo->findText(shown, Qt::MatchExactly | Qt::MatchCaseSensitive));
            combo->setCurrentIndex(combo->findText(proposal_panel::kMaster,
                                                   Qt::MatchExactly | Qt::MatchCaseSensitive));
        } else {
            // The proposal still exists, so the list is set up anew instead of losing its entry.
            InitializeProposalComboBox();
        }
        // Master is now the active version, so the buttons that apply to a proposal are turned off
        // here and below, even if the deletion failed.
        m_form->removeProposalButton->setEnabled(false);
        emit ProposalChanged(proposal_panel::kMaster);
        ComputeStats();
        if (deleted) {
            if (const std::shared_ptr<ModelExplorerModel> explorer =
                    m_document ? m_document->GetModelExplorerModel() : nullptr)
                explorer->removeProposalItems(shown);
        }
        m_form->selectAllButton->setEnabled(false);
        m_form->filterButton->setEnabled(false);
        m_form->addToTreeBox->setEnabled(false);
        if (!deleted)
            ShowWarning(
                tr("Proposal \"%1\" could not be removed. See the log for details.").arg(shown));
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        ORV_LOG_WARN(caught.Message());
    }
}

// Switches to the named version and refreshes what depends on it. An empty name, which a combo box
// without a current item reports, is ignored.
void ProposalDialog::OnChangeProposal(const QString& name) {
    DbVersions* versions = Versions();
    if (!m_document || !versions || name.isEmpty())
        return;
    // Master disables all four buttons. Any other name enables three of them, while the filter
    // button also needs a selection that is not empty.
    const bool proposal = name != proposal_panel::kMaster;
    m_form->removeProposalButton->setEnabled(proposal);
    m_form->selectAllButton->setEnabled(proposal);
    m_form->addToTreeBox->setEnabled(proposal);
    m_form->filterButton->setEnabled(proposal && !SelectionIsEmpty());

    const std::wstring wide = name.toStdWString();
    try {
        // Must precede the switch, because the ids are read from the database as it stands now.
        // Every early return below has to send Added again, or the city would be left with its
        // sources withdrawn.
        UpdateDsExplorer(api::CoreCityModel::Removed);
        if (!versions->CommitChanges(false,
                                     (L"Commit before changing to proposal " + wide).c_str())) {
            UpdateDsExplorer(api::CoreCityModel::Added);
            VersionStepFailed(tr("The changes could not be committed before switching to "
                                 "proposal \"%1\". See the log for details.")
                                  .arg(name));
            return;
        }
        DiffStat stat;
        if (!versions->SwitchVersion(wide.c_str(), &stat)) {
            UpdateDsExplorer(api::CoreCityModel::Added);
            VersionStepFailed(
                tr("Switching to proposal \"%1\" failed. See the log for details.").arg(name));
            return;
        }
        UpdateDsExplorer(api::CoreCityModel::Added);
        MakeTransform();
        RefreshCatalogs(&stat);
        ComputeStats();
        RefreshAffectedArea(&stat);
        if (const std::shared_ptr<ModelExplorerModel> explorer =
                m_document ? m_document->GetModelExplorerModel() : nullptr)
            explorer->proposalHasChanged(name);
        // Sent after the refresh, so connected slots run when the catalogs, statistics and
        // affected area have been dealt with. OnAddProposal emits it before those steps.
        emit ProposalChanged(name);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        ORV_LOG_WARN(caught.Message());
    }
}

// Merges the version chosen in the dialog and refreshes from the resulting DiffStat. No
// SwitchVersion call is made here, so stat is filled by the merge itself.
void ProposalDialog::OnMergeProposals() {
    DbVersions* versions = Versions();
    if (!m_document || !versions)
        return;
    MergeProposalsDialog dialog(versions, this);
    if (RunDialog(dialog, "orv::MergeProposalsDialog") != QDialog::Accepted)
        return;
    const QString name = dialog.name();
    if (name.isEmpty())
        return;
    try {
        UpdateDsExplorer(api::CoreCityModel::Removed);
        DiffStat stat;
        const int result = versions->MergeVersions(name.toStdWString().c_str(), &stat, false);
        // Sent before the result is examined, so one call restores the data sources for success
        // and failure alike. A result of 0 means success, and other values are reported as a
        // failure.
        UpdateDsExplorer(api::CoreCityModel::Added);
        if (result != 0) {
            VersionStepFailed(
                tr("Merging proposal \"%1\" failed. See the log for details.").arg(name));
            return;
        }
        RefreshCatalogs(&stat);
        ComputeStats();
        RefreshAffectedArea(&stat);
        if (const std::shared_ptr<ModelExplorerModel> explorer =
                m_document ? m_document->GetModelExplorerModel() : nullptr)
            explorer->removeProposalItems(name);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        ORV_LOG_WARN(caught.Message());
    }
}

// Stores the chosen mode in the city record, generates tiles where markup lies, and finally sets
// the visibility of the markup layer in the first view.
void ProposalDialog::OnToggleDisplayMode() {
    if (!m_document || !m_database)
        return;
    try {
        const bool twoD = m_form->displayModeButton->isChecked();
        {
            // The inner block destroys the record before the markup query below begins.
            City record(m_database);
            record.setSketch2DMode(twoD);
            record.update(City::RecordID);
        }

        ModelCity::Regions regions;
        BBox2d all;
        {
            Markup markup(m_database);
            if (markup.querySequential()) {
                while (markup.readNext()) {
                    // Gathers one box per asset class: markups of the same class at (0, 0)-(10,
                    // 10) and (20, 5)-(30, 8) together give (0, 0)-(30, 10). An asset type without
                    // a class id is negative and gets no region, yet its extent still counts
                    // towards the total used for the markup class.
                    const short classId = m_database->GetClassID(markup.getAssetType());
                    const BBox2d extent = markup.getExtentOfGeometry();
                    if (classId >= 0)
                        regions[classId].extend(extent);
                    all.extend(extent);
                }
            }
            markup.endQuery();
        }
        const short markupClass = m_database->GetClassID(Markup::ClassName());
        if (markupClass >= 0)
            regions[markupClass] = all;
        if (const std::shared_ptr<ModelCity> city = m_document->City())
            city->Generate(&regions, false, false);

        const std::int64_t layerId = Layer::GetMarkupLayerID(m_database);
        OrvView* view = m_document->ViewCount() > 0 ? m_document->ViewAt(0) : nullptr;
        if (layerId != InvalidLayerID() && view) {
            VeskGraphicsContext* gc = view->GetGC();
            ToolManager* tools = view->GetToolManager();
            // A null tool is fine, since qobject_cast returns null for it and it then counts as
            // not sketching. Three cases follow: 2D mode shows the layer, leaving 2D mode hides
            // it, and leaving 2D mode while sketching does not touch its visibility.
            Tool* tool = tools ? tools->CurrentTool() : nullptr;
            // A sketch being drawn or edited stays in sight.
            const bool sketching = qobject_cast<EditTool*>(tool) != nullptr ||
                                   qobject_cast<DrawTool*>(tool) != nullptr;
            if (gc && (twoD || !sketching))
                gc->setLayerVisible(layerId, twoD);
        }
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        ORV_LOG_WARN(caught.Message());
    }
}

// Signals one change per data source now in the database. The ids are collected first and the
// query is closed before the first signal, so that handlers do not run in the middle of an open
// query.
void ProposalDialog::UpdateDsExplorer(api::CoreCityModel::DataSourceChangeType kind) {
    const std::shared_ptr<ModelCity> city = m_document ? m_document->City() : nullptr;
    if (!city || !m_database)
        return;
    std::vector<std::int64_t> ids;
    {
        DataSource source(m_database);
        if (source.querySequential()) {
            while (source.readNext())
                ids.push_back(source.getID());
        }
        source.endQuery();
    }
    for (std::int64_t id : ids)
        city->signalDataSourceChange(id, kind);
}

// Emits at most one signal per call, and none for a null stat or one without catalogs. Repeated
// names collapse to their first occurrence: a, b, a becomes a, b.
void ProposalDialog::RefreshCatalogs(const DiffStat* stat) {
    if (!stat || stat->StyleCatalogs().empty())
        return;
    QStringList catalogs;
    for (const std::wstring& file : stat->StyleCatalogs())
        catalogs << QString::fromStdWString(file);
    catalogs.removeDuplicates();
    emit StyleCatalogsChanged(catalogs);
}

// Turns a DiffStat into regions for tile generation. The stat carries one extent for the whole
// difference, so every listed class receives the same box.
void ProposalDialog::RefreshAffectedArea(const DiffStat* stat) {
    const std::shared_ptr<ModelCity> city = m_document ? m_document->City() : nullptr;
    if (!stat || !city || !m_database)
        return;
    const BBox2d box = ExtentOf(*stat);
    ModelCity::Regions regions;
    bool layers = false;
    for (const std::wstring& name : stat->Classes()) {
        // A table the open model does not know has no tiles to generate.
        const short classId = m_database->GetClassID(name);
        if (classId >= 0)
            regions[classId] = box;
        // A change to the layer table makes the method pass a null map instead of regions, so
        // collecting further classes would be pointless.
        if (name == Layer::ClassName()) {
            layers = true;
            break;
        }
    }
    // Markup is given the box even when the difference does not list it.
    const short markupClass = m_database->GetClassID(Markup::ClassName());
    if (markupClass >= 0)
        regions[markupClass] = box;
    city->Generate(layers ? nullptr : &regions, false, false);
}

} // namespace orv
