#include "svframework/Widgets/ProposalDialog.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <vector>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/DatabaseDef.h"
#include "featuredb/DbPool.h"
#include "featuredb/TableDef.h"
#include "svcore/BBox.h"
#include "svcore/LayerID.h"
#include "svcore/Vec.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/coordsys/UnitConverter.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcoreapi/Data/SelectionSet.h"
#include "svdata/City.h"
#include "svdata/CityObject.h"
#include "svdata/DataSource.h"
#include "svdata/Database.h"
#include "svdata/Layer.h"
#include "svdata/SchemaInfo.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvView.h"
#include "svframework/Tools/DrawTools/DrawTool.h"
#include "svframework/Tools/DrawTools/EditTool.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/Tools/ToolManager.h"
#include "svframework/Utils/CRSHelper.h"
#include "svframework/Utils/CursorOverride.h"
#include "svframework/Widgets/MergeProposalsDialog.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"
#include "svframework/Widgets/NewProposalDialog.h"
#include "svframework/Widgets/ProposalCallback.h"
#include "svversions/DbVersions.h"
#include "svversions/DiffStat.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "ui_ProposalDialog.h"

namespace orv {

namespace {

const QString kMaster = QStringLiteral("master");

// A class with this many added features or more lists none of them: building the nodes would
// take longer than anyone would wait for.
constexpr std::size_t kTooManyDetails = 150000;

// The rows below every class node, in order.
enum ClassRow { RowAdded = 0, RowRemoved, RowAddedLength, RowAddedArea, RowDetails, RowCount };

// The group nodes of the form and the class type each stands for.
struct StatGroup {
    int classType;
    const char* text;
};
const StatGroup kGroups[] = {
    {205, QT_TRANSLATE_NOOP("ProposalDialog", "Roads")},
    {207, QT_TRANSLATE_NOOP("ProposalDialog", "Barriers")},
    {206, QT_TRANSLATE_NOOP("ProposalDialog", "Railways")},
    {204, QT_TRANSLATE_NOOP("ProposalDialog", "City Furniture")},
    {201, QT_TRANSLATE_NOOP("ProposalDialog", "Water")},
    {203, QT_TRANSLATE_NOOP("ProposalDialog", "Trees")},
    {208, QT_TRANSLATE_NOOP("ProposalDialog", "Buildings")},
    {202, QT_TRANSLATE_NOOP("ProposalDialog", "Coverages")},
    {209, QT_TRANSLATE_NOOP("ProposalDialog", "Pipelines")},
    {210, QT_TRANSLATE_NOOP("ProposalDialog", "Pipe Connectors")},
};

// The order in which the groups get their class nodes.
const int kSetupOrder[] = {205, 206, 204, 201, 203, 208, 202, 209, 210, 207};

struct RowsShown {
    bool length;
    bool area;
    bool details;
};

RowsShown ShownRows(int classType) {
    switch (classType) {
    case 205:
        return {true, true, true};
    case 206:
    case 209:
        return {true, false, true};
    case 208:
        return {false, true, true};
    case 201:
    case 202:
    case 203:
        return {false, true, false};
    default:
        return {false, false, false};
    }
}

// Runs one of our own dialogs through the prompt service; the dialog keeps the answer.
int RunDialog(QDialog& dialog, const char* className) {
    UiPrompt::Dialog request;
    request.widget = static_cast<QWidget*>(&dialog);
    request.className = className;
    const auto result = static_cast<int>(UiPrompt::Current()->dialog(request));
    dialog.setResult(result);
    return result;
}

QString ApplicationName() {
    OrvApplication* app = OrvApplication::Instance();
    return app ? app->GetName() : QString();
}

// The application's length unit: the factor from metres, its translated abbreviation and the
// translated patterns (looked up once for many values).
struct LengthUnit {
    double perMetre = 1.0;
    QString abbreviation;
    QString lengthPattern;
    QString areaPattern;
};

LengthUnit CurrentLengthUnit() {
    OrvApplication* app = OrvApplication::Instance();
    const Unit unit = app ? app->GetLengthUnit() : Meters;
    LengthUnit result;
    result.perMetre = UnitConverter::MetersToUnit(unit, 1.0);
    const char* abbreviation = UnitConverter::UnitToEnglishAbbr(unit);
    if (abbreviation)
        result.abbreviation = QCoreApplication::translate("orv::UnitConverter", abbreviation);
    result.lengthPattern = ProposalDialog::tr("%1 %2");
    result.areaPattern = ProposalDialog::tr("%1 sq. %2");
    return result;
}

QString LengthText(const LengthUnit& unit, double metres) {
    return unit.lengthPattern.arg(QString::number(metres * unit.perMetre, 'f', 0),
                                  unit.abbreviation);
}

QString AreaText(const LengthUnit& unit, double squareMetres) {
    return unit.areaPattern.arg(
        QString::number(squareMetres * unit.perMetre * unit.perMetre, 'f', 0), unit.abbreviation);
}

BBox2d ExtentOf(const DiffStat& stat) {
    const double* e = stat.GetExtent();
    // The two-corner constructor orders the corners: an empty extent would become everything.
    if (e[0] > e[2] || e[1] > e[3])
        return BBox2d();
    return BBox2d(Vec2d(e[0], e[1]), Vec2d(e[2], e[3]));
}

} // namespace

ProposalDialog::ProposalDialog(QWidget* parent)
    : QWidget(parent), m_form(std::make_shared<Ui_ProposalDialog>()) {
    m_form->setupUi(this);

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
    m_refreshTimer.stop();
    // The connections of the previous binding (or of this one, made again below).
    for (const QMetaObject::Connection& c : m_documentConnections)
        disconnect(c);
    m_documentConnections.clear();
    DisconnectSelection();

    const std::shared_ptr<ModelCity> city = m_document ? m_document->City() : nullptr;
    if (!city || !city->Db()) {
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
        if (record.queryAndRead(City::RecordID))
            m_form->displayModeButton->setChecked(record.getSketch2DMode());
        InitializeProposalComboBox();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        ORV_LOG_WARN(caught.Message());
    }

    m_form->proposalsComboBox->setEnabled(true);
    m_form->addProposalButton->setEnabled(true);
    m_form->filterButton->setEnabled(m_form->proposalsComboBox->currentText() != kMaster &&
                                     !SelectionIsEmpty());
}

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
    combo->setCurrentIndex(index >= 0 ? index : 0);

    const bool proposal = versions && QString::fromStdWString(current) != kMaster;
    m_form->removeProposalButton->setEnabled(proposal && combo->count() > 1);
    m_form->selectAllButton->setEnabled(proposal);
    m_form->addToTreeBox->setEnabled(proposal);
}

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
    box.title = ApplicationName().toStdWString();
    box.text = text.toStdWString();
    box.buttons = UiPrompt::Ok;
    box.parent = static_cast<QWidget*>(this);
    UiPrompt::Ask(box);
}

void ProposalDialog::VersionStepFailed(const QString& text) {
    ShowWarning(text);
    InitializeProposalComboBox();
    m_form->filterButton->setEnabled(m_form->proposalsComboBox->currentText() != kMaster &&
                                     !SelectionIsEmpty());
}

void ProposalDialog::OnAddProposal() {
    DbVersions* versions = Versions();
    if (!m_document || !versions)
        return;
    NewProposalDialog dialog(this);
    try {
        fdo::DbPool::CloseAllFreeConnections();
        std::vector<std::wstring> names;
        std::wstring current;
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
            if (!versions->CommitChanges(false,
                                         (L"Commit before creating proposal " + wide).c_str())) {
                VersionStepFailed(
                    tr("The changes could not be committed before creating proposal \"%1\". "
                       "See the log for details.")
                        .arg(name));
                return;
            }
            if (!versions->CreateVersion(wide.c_str())) {
                ShowWarning(tr("Failed to create proposal \"%1\"").arg(name));
                continue;
            }
            DiffStat stat;
            if (!versions->SwitchVersion(wide.c_str(), &stat)) {
                VersionStepFailed(tr("Proposal \"%1\" was created, but switching to it failed. "
                                     "See the log for details.")
                                      .arg(name));
                return;
            }
            QComboBox* combo = m_form->proposalsComboBox;
            combo->addItem(name);
            combo->setCurrentIndex(
                combo->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive));
            m_form->removeProposalButton->setEnabled(combo->count() > 1);
            emit ProposalChanged(name);
            RefreshCatalogs(&stat);
            ComputeStats();
            RefreshAffectedArea(&stat);
            if (const std::shared_ptr<ModelExplorerModel> explorer =
                    m_document ? m_document->GetModelExplorerModel() : nullptr)
                explorer->proposalHasChanged(name);
            m_form->selectAllButton->setEnabled(true);
            m_form->filterButton->setEnabled(!SelectionIsEmpty());
            m_form->addToTreeBox->setEnabled(true);
            return;
        }
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        ORV_LOG_WARN(caught.Message());
    }
}

void ProposalDialog::OnRemoveProposal() {
    DbVersions* versions = Versions();
    if (!m_document || !versions)
        return;
    const QString shown = m_form->proposalsComboBox->currentText();
    // The base version is never removed, and an empty name names no branch.
    if (shown.isEmpty() || shown == kMaster)
        return;
    UiPrompt::Message question;
    question.icon = UiPrompt::Icon::Question;
    question.title = ApplicationName().toStdWString();
    question.text = tr("All changes to the \"%1\" proposal will be lost. Do you really want to "
                       "proceed?")
                        .arg(shown)
                        .toStdWString();
    question.buttons = UiPrompt::Yes | UiPrompt::No;
    question.parent = static_cast<QWidget*>(this);
    if (UiPrompt::Ask(question) != UiPrompt::Yes)
        return;

    const std::wstring wide = shown.toStdWString();
    try {
        UpdateDsExplorer(api::CoreCityModel::Removed);
        if (!versions->CommitChanges(false, (L"Commit before deleting proposal " + wide).c_str())) {
            UpdateDsExplorer(api::CoreCityModel::Added);
            VersionStepFailed(tr("The changes could not be committed before removing proposal "
                                 "\"%1\". See the log for details.")
                                  .arg(shown));
            return;
        }
        DiffStat stat;
        if (!versions->SwitchVersion(L"master", &stat)) {
            UpdateDsExplorer(api::CoreCityModel::Added);
            VersionStepFailed(tr("Switching to \"master\" failed; proposal \"%1\" was not "
                                 "removed. See the log for details.")
                                  .arg(shown));
            return;
        }
        const bool deleted = versions->DeleteVersion(wide.c_str());
        UpdateDsExplorer(api::CoreCityModel::Added);
        MakeTransform();
        RefreshCatalogs(&stat);
        RefreshAffectedArea(&stat);
        QComboBox* combo = m_form->proposalsComboBox;
        if (deleted) {
            combo->removeItem(combo->findText(shown, Qt::MatchExactly | Qt::MatchCaseSensitive));
            combo->setCurrentIndex(
                combo->findText(kMaster, Qt::MatchExactly | Qt::MatchCaseSensitive));
        } else {
            InitializeProposalComboBox();
        }
        m_form->removeProposalButton->setEnabled(false);
        emit ProposalChanged(kMaster);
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

void ProposalDialog::OnChangeProposal(const QString& name) {
    DbVersions* versions = Versions();
    if (!m_document || !versions || name.isEmpty())
        return;
    const bool proposal = name != kMaster;
    m_form->removeProposalButton->setEnabled(proposal);
    m_form->selectAllButton->setEnabled(proposal);
    m_form->addToTreeBox->setEnabled(proposal);
    m_form->filterButton->setEnabled(proposal && !SelectionIsEmpty());

    const std::wstring wide = name.toStdWString();
    try {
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
        emit ProposalChanged(name);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        ORV_LOG_WARN(caught.Message());
    }
}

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

void ProposalDialog::OnToggleDisplayMode() {
    if (!m_document || !m_database)
        return;
    try {
        const bool twoD = m_form->displayModeButton->isChecked();
        {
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

void ProposalDialog::RefreshCatalogs(const DiffStat* stat) {
    if (!stat || stat->StyleCatalogs().empty())
        return;
    QStringList catalogs;
    for (const std::wstring& file : stat->StyleCatalogs())
        catalogs << QString::fromStdWString(file);
    catalogs.removeDuplicates();
    emit StyleCatalogsChanged(catalogs);
}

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
        if (name == Layer::ClassName()) {
            layers = true;
            break;
        }
    }
    const short markupClass = m_database->GetClassID(Markup::ClassName());
    if (markupClass >= 0)
        regions[markupClass] = box;
    city->Generate(layers ? nullptr : &regions, false, false);
}

// The statistics tree.

QTreeWidgetItem* ProposalDialog::GetClassTypeNode(int classType) const {
    const char* text = nullptr;
    for (const StatGroup& group : kGroups)
        if (group.classType == classType)
            text = group.text;
    if (!text)
        return nullptr;
    // The form names the groups in its own translation context.
    const QString shown = QCoreApplication::translate("ProposalDialog", text);
    QTreeWidget* tree = m_form->treeWidget;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == shown)
            return tree->topLevelItem(i);
    return nullptr;
}

void ProposalDialog::SetupClassNames() {
    // The nodes of a previously bound model go: a group lists the tables of this model only.
    m_classNodes.clear();
    QTreeWidget* tree = m_form->treeWidget;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* group = tree->topLevelItem(i);
        qDeleteAll(group->takeChildren());
        group->setData(0, Qt::UserRole, QVariant());
        group->setText(1, QString());
    }
    if (!m_database)
        return;
    for (int type : kSetupOrder)
        SetupClassNames(type);
}

void ProposalDialog::SetupClassNames(int classType) {
    QTreeWidgetItem* group = GetClassTypeNode(classType);
    if (!group || !m_database)
        return;
    const fdo::DatabaseDef& schema = m_database->Schema();
    int count = 0;
    for (int i = 0; i < schema.Count(); ++i)
        if (schema[i].Tag() == classType)
            ++count;
    const RowsShown shown = ShownRows(classType);
    for (int i = 0; i < schema.Count(); ++i) {
        if (schema[i].Tag() != classType)
            continue;
        const std::wstring name = schema[i].Name();
        QTreeWidgetItem* node = group;
        if (count >= 2) {
            node = new QTreeWidgetItem(group);
            node->setText(0,
                          QString::fromStdWString(m_database->GetSchemaInfo().displayName(name)));
        }
        m_classNodes[name] = node;
        node->setData(0, Qt::UserRole, QString::fromStdWString(name));
        if (node->childCount() == 0) {
            const QString texts[RowCount] = {tr("Added"), tr("Removed"), tr("Added Length"),
                                             tr("Added Area (est.)"), tr("Details")};
            for (const QString& text : texts)
                new QTreeWidgetItem(node, QStringList{text});
            node->child(RowAddedLength)->setHidden(!shown.length);
            node->child(RowAddedArea)->setHidden(!shown.area);
            node->child(RowDetails)->setHidden(!shown.details);
        }
    }
}

QTreeWidgetItem* ProposalDialog::GetClassNode(const wchar_t* className) const {
    const auto found = m_classNodes.find(className ? className : L"");
    return found == m_classNodes.end() ? nullptr : found->second;
}

QTreeWidgetItem* ProposalDialog::FindFeature(const wchar_t* className, qint64 featureId) const {
    QTreeWidgetItem* node = GetClassNode(className);
    if (!node || node->childCount() < RowCount)
        return nullptr;
    QTreeWidgetItem* details = node->child(RowDetails);
    const QString id = QString::number(featureId);
    for (int i = 0; i < details->childCount(); ++i)
        if (details->child(i)->text(0) == id)
            return details->child(i);
    return nullptr;
}

QTreeWidgetItem* ProposalDialog::ReplaceDetailsNode(QTreeWidgetItem* classNode) {
    if (!classNode || classNode->childCount() < RowCount)
        return nullptr;
    QTreeWidgetItem* details = classNode->child(RowDetails);
    qDeleteAll(details->takeChildren());
    return details;
}

QString ProposalDialog::FormatLength(double metres) const {
    return LengthText(CurrentLengthUnit(), metres);
}

QString ProposalDialog::FormatArea(double squareMetres) const {
    return AreaText(CurrentLengthUnit(), squareMetres);
}

QTreeWidgetItem* ProposalDialog::RefillDetailsNode(const std::wstring& className) {
    QTreeWidgetItem* classNode = GetClassNode(className.c_str());
    if (!classNode || classNode->childCount() < RowCount)
        return nullptr;
    QTreeWidgetItem* details = classNode->child(RowDetails);
    m_refilled.insert(details);
    return details;
}

void ProposalDialog::ComputeStats() {
    const LengthUnit unit = CurrentLengthUnit();
    for (const auto& entry : m_classNodes) {
        QTreeWidgetItem* node = entry.second;
        if (node->childCount() < RowCount)
            continue;
        node->child(RowAdded)->setText(1, QStringLiteral("0"));
        node->child(RowRemoved)->setText(1, QStringLiteral("0"));
        node->child(RowAddedLength)->setText(1, LengthText(unit, 0.0));
        node->child(RowAddedArea)->setText(1, AreaText(unit, 0.0));
        node->setExpanded(false);
    }
    // The detail rows stay until the new figures are known: a proposal that still adds the
    // same features refills them in place instead of rebuilding a tree of many thousands.
    m_refilled.clear();
    if (DbVersions* versions = Versions()) {
        try {
            // The figures come from the commits: without this one they would leave the edits
            // since the last out as if there were none.
            if (versions->CommitChanges(false, L"Commit before computing stats")) {
                m_statsCommitFailureShown = false;
                StatComputer stats(versions, m_transform.get());
                stats.Run();
                UpdateBuildingStats(&stats);
                UpdateRoadStats(&stats);
                UpdateRailwayStats(&stats);
                UpdatePipelineStats(&stats);
                UpdateGeneralStats(&stats);
            } else if (!m_statsCommitFailureShown) {
                m_statsCommitFailureShown = true;
                ShowWarning(tr("The changes could not be committed, so the statistics of the "
                               "proposal are not shown. See the log for details."));
            }
        } catch (FdoException* e) {
            const FdoCaught caught(e);
            ORV_LOG_WARN(caught.Message());
        }
    }
    for (const auto& entry : m_classNodes) {
        QTreeWidgetItem* node = entry.second;
        if (node->childCount() >= RowCount && !m_refilled.count(node->child(RowDetails)))
            ReplaceDetailsNode(node);
    }
    m_refilled.clear();
}

void ProposalDialog::UpdateGeneralStats(const StatComputer* stats) {
    if (!stats)
        return;
    const LengthUnit unit = CurrentLengthUnit();
    for (const auto& entry : stats->classStats) {
        QTreeWidgetItem* node = GetClassNode(entry.first.c_str());
        if (!node || node->childCount() < RowCount)
            continue;
        const StatComputer::ClassStats& s = entry.second;
        node->child(RowAdded)->setText(1, QString::number(s.added));
        node->child(RowRemoved)->setText(1, QString::number(s.removed));
        node->child(RowAddedLength)->setText(1, LengthText(unit, s.addedLength));
        node->child(RowAddedArea)->setText(1, AreaText(unit, s.addedArea));
        node->setExpanded(s.added > 0 || s.removed > 0 || s.addedLength != 0.0 ||
                          s.addedArea != 0.0);
    }
}

namespace {

// At most two value rows per detail node.
struct DetailRow {
    const QString* label = nullptr;
    QString value;
};

// The texts of values in one unit; many features share a value (equal plots, standard widths),
// and their nodes then share one text.
class ValueTexts {
public:
    explicit ValueTexts(QString (*format)(const LengthUnit&, double)) : m_format(format) {}
    QString operator()(const LengthUnit& unit, double value) {
        const auto found = m_texts.find(value);
        if (found != m_texts.end())
            return found->second;
        QString text = m_format(unit, value);
        if (m_texts.size() < 4096)
            m_texts.emplace(value, text);
        return text;
    }

private:
    QString (*m_format)(const LengthUnit&, double);
    std::unordered_map<double, QString> m_texts;
};

bool SetTextIfChanged(QTreeWidgetItem* item, int column, const QString& text) {
    if (item->text(column) == text)
        return false;
    item->setText(column, text);
    return true;
}

// Whether the tree's current or a selected item lies below `node`: those nodes go and come anew,
// as the tree's selection expects of rows that are replaced.
bool HoldsCurrentOrSelected(const QTreeWidgetItem* node) {
    const QTreeWidget* tree = node->treeWidget();
    if (!tree)
        return false;
    const auto below = [node](const QTreeWidgetItem* item) {
        for (; item; item = item->parent())
            if (item->parent() == node)
                return true;
        return false;
    };
    if (below(tree->currentItem()))
        return true;
    for (const QTreeWidgetItem* item : tree->selectedItems())
        if (below(item))
            return true;
    return false;
}

// The model index of an item, found through its ancestors' positions.
QModelIndex IndexOf(const QTreeWidget& tree, const QTreeWidgetItem* item) {
    const QTreeWidgetItem* parent = item->parent();
    if (!parent)
        return tree.model()->index(tree.indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)), 0);
    return tree.model()->index(parent->indexOfChild(const_cast<QTreeWidgetItem*>(item)), 0,
                               IndexOf(tree, parent));
}

// One group's detail nodes: per added feature its id and the value rows the group shows. Rows
// already listed are refilled in place where they can be; the rest are made anew.
template <class MakeRows>
void FillDetails(const StatComputer::Details& details,
                 const std::function<QTreeWidgetItem*(const std::wstring&)>& refill,
                 MakeRows makeRows) {
    for (const auto& entry : details) {
        QTreeWidgetItem* node = refill(entry.first);
        if (!node)
            continue;
        const std::vector<StatComputer::FeatureDetail>& list = entry.second;
        if (list.size() >= kTooManyDetails) {
            qDeleteAll(node->takeChildren());
            node->setDisabled(true);
            node->setText(1, ProposalDialog::tr("Too many items"));
            continue;
        }
        node->setDisabled(false);
        node->setText(1, QString());
        const int wanted = static_cast<int>(list.size());
        int kept = node->childCount();
        if (kept > wanted || (kept > 0 && HoldsCurrentOrSelected(node))) {
            qDeleteAll(node->takeChildren());
            kept = 0;
        }
        // Rows are addressed by position: asking an item for its own index searches its siblings.
        QTreeWidget* tree = node->treeWidget();
        QAbstractItemModel* model = tree ? tree->model() : nullptr;
        const QModelIndex parent = kept > 0 && model ? IndexOf(*tree, node) : QModelIndex();
        DetailRow rows[2];
        // An item tells the model of each new text by looking up its own index; the changed rows
        // are announced afterwards by position instead.
        std::vector<int> changed;
        QSignalBlocker quiet(model);
        for (int i = 0; i < kept; ++i) {
            QTreeWidgetItem* item = node->child(i);
            const int count = makeRows(list[i], rows);
            if (item->childCount() != count) {
                quiet.unblock();
                changed.clear();
                qDeleteAll(node->takeChildren());
                kept = 0;
                break;
            }
            bool any = SetTextIfChanged(item, 0, QString::number(list[i].id));
            for (int r = 0; r < count; ++r) {
                QTreeWidgetItem* row = item->child(r);
                any = SetTextIfChanged(row, 0, *rows[r].label) || any;
                any = SetTextIfChanged(row, 1, rows[r].value) || any;
            }
            if (any)
                changed.push_back(i);
            if (parent.isValid()) {
                const QModelIndex index = model->index(i, 0, parent);
                if (tree->isExpanded(index))
                    tree->collapse(index);
            }
        }
        quiet.unblock();
        for (int i : parent.isValid() ? changed : std::vector<int>()) {
            const QModelIndex index = model->index(i, 0, parent);
            emit model->dataChanged(index, model->index(i, 1, parent));
            const int count = node->child(i)->childCount();
            if (count > 0)
                emit model->dataChanged(model->index(0, 0, index),
                                        model->index(count - 1, 1, index));
        }
        QList<QTreeWidgetItem*> items;
        items.reserve(wanted - kept);
        for (int i = kept; i < wanted; ++i) {
            auto* item = new QTreeWidgetItem(QStringList{QString::number(list[i].id)});
            const int count = makeRows(list[i], rows);
            for (int r = 0; r < count; ++r)
                new QTreeWidgetItem(item, QStringList{*rows[r].label, rows[r].value});
            items << item;
        }
        node->addChildren(items);
    }
}

} // namespace

void ProposalDialog::UpdateBuildingStats(const StatComputer* stats) {
    if (!stats)
        return;
    const LengthUnit unit = CurrentLengthUnit();
    const QString plan = tr("Plan Area");
    const QString floors = tr("Floor Space (est.)");
    ValueTexts areas(AreaText);
    FillDetails(
        stats->buildingDetails,
        [this](const std::wstring& name) { return RefillDetailsNode(name); },
        [&](const StatComputer::FeatureDetail& d, DetailRow* rows) {
            rows[0].label = &plan;
            rows[0].value = areas(unit, d.first);
            rows[1].label = &floors;
            rows[1].value = areas(unit, d.second);
            return 2;
        });
}

void ProposalDialog::UpdateRoadStats(const StatComputer* stats) {
    if (!stats)
        return;
    const LengthUnit unit = CurrentLengthUnit();
    const QString length = tr("Length");
    const QString area = tr("Area (est.)");
    ValueTexts lengths(LengthText);
    ValueTexts areas(AreaText);
    FillDetails(
        stats->roadDetails, [this](const std::wstring& name) { return RefillDetailsNode(name); },
        [&](const StatComputer::FeatureDetail& d, DetailRow* rows) {
            rows[0].label = &length;
            rows[0].value = lengths(unit, d.second);
            rows[1].label = &area;
            rows[1].value = areas(unit, d.first);
            return 2;
        });
}

void ProposalDialog::UpdateRailwayStats(const StatComputer* stats) {
    if (!stats)
        return;
    const LengthUnit unit = CurrentLengthUnit();
    const QString length = tr("Length");
    ValueTexts lengths(LengthText);
    FillDetails(
        stats->railwayDetails, [this](const std::wstring& name) { return RefillDetailsNode(name); },
        [&](const StatComputer::FeatureDetail& d, DetailRow* rows) {
            rows[0].label = &length;
            rows[0].value = lengths(unit, d.second);
            return 1;
        });
}

void ProposalDialog::UpdatePipelineStats(const StatComputer* stats) {
    if (!stats)
        return;
    const LengthUnit unit = CurrentLengthUnit();
    const QString length = tr("Length");
    ValueTexts lengths(LengthText);
    FillDetails(
        stats->pipelineDetails,
        [this](const std::wstring& name) { return RefillDetailsNode(name); },
        [&](const StatComputer::FeatureDetail& d, DetailRow* rows) {
            rows[0].label = &length;
            rows[0].value = lengths(unit, d.second);
            return 1;
        });
}

// The tree and the selection.

bool ProposalDialog::SelectionIsEmpty() const {
    const std::shared_ptr<SelectionSet> selection =
        m_document ? m_document->GetSelectionSet() : nullptr;
    return !selection || selection->queryIsEmpty(-1);
}

void ProposalDialog::ConnectSelection() {
    if (!m_document || m_selectionConnection)
        return;
    m_selectionConnection = connect(m_document.data(), &OrvDocument::SelectionChanged, this,
                                    &ProposalDialog::OnSelectionChanged, Qt::DirectConnection);
}

void ProposalDialog::DisconnectSelection() {
    if (m_selectionConnection)
        disconnect(m_selectionConnection);
    m_selectionConnection = QMetaObject::Connection();
}

void ProposalDialog::UpdateSelection() {
    const QList<QTreeWidgetItem*> selected = m_form->treeWidget->selectedItems();
    if (selected.size() != 1 || !m_document || !m_database)
        return;
    QTreeWidgetItem* item = selected.front();
    QTreeWidgetItem* parent = item->parent();
    QTreeWidgetItem* grandparent = parent ? parent->parent() : nullptr;
    if (!grandparent)
        return;
    const QString details = tr("Details");
    QString className;
    QString idText;
    if (parent->text(0) == details) {
        className = grandparent->data(0, Qt::UserRole).toString();
        idText = item->text(0);
    } else if (grandparent->text(0) == details) {
        QTreeWidgetItem* classNode = grandparent->parent();
        className = classNode ? classNode->data(0, Qt::UserRole).toString() : QString();
        idText = parent->text(0);
    }
    if (className.isEmpty())
        return;
    bool ok = false;
    const qulonglong id = idText.toULongLong(&ok);
    const short classId = m_database->GetClassID(className.toStdWString());
    const std::shared_ptr<SelectionSet> selection = m_document->GetSelectionSet();
    if (!ok || classId < 0 || !selection)
        return;
    selection->combineFeature(api::FeatureSet::Set, classId, static_cast<std::int64_t>(id));
}

void ProposalDialog::OnSelectionChanged() {
    const std::shared_ptr<SelectionSet> selection =
        m_document ? m_document->GetSelectionSet() : nullptr;
    if (!selection || !m_database) {
        m_form->filterButton->setEnabled(false);
        return;
    }
    if (selection->queryCount(-1, 2) == 1) {
        std::vector<api::SelectionSet::ClassFeatureID> ids;
        EnumerateIntoPushBackContainer<api::SelectionSet::ClassFeatureID,
                                       std::vector<api::SelectionSet::ClassFeatureID>>
            sink(&ids);
        selection->queryClassFeatureIDs(sink, -1, -1);
        const wchar_t* className = ids.empty() ? nullptr : m_database->GetDBClassName(ids[0].first);
        if (QTreeWidgetItem* node = className ? FindFeature(className, ids[0].second) : nullptr) {
            QTreeWidget* tree = m_form->treeWidget;
            // The tree follows the selection without writing it back.
            const bool bound = disconnect(tree, &QTreeWidget::itemSelectionChanged, this,
                                          &ProposalDialog::UpdateSelection);
            tree->setCurrentItem(node);
            node->setSelected(true);
            if (bound)
                m_documentConnections << connect(tree, &QTreeWidget::itemSelectionChanged, this,
                                                 &ProposalDialog::UpdateSelection);
        }
    }
    m_form->filterButton->setEnabled(m_form->proposalsComboBox->currentText() != kMaster &&
                                     !selection->queryIsEmpty(-1));
}

bool ProposalDialog::SelectProposalFeatures(bool replace, short classId) {
    DbVersions* versions = Versions();
    const std::shared_ptr<SelectionSet> selection =
        m_document ? m_document->GetSelectionSet() : nullptr;
    if (!versions || !selection)
        return false;
    if (!versions->CommitChanges(false, L"Commit before computing stats")) {
        ShowWarning(tr("The changes could not be committed, so the features of the proposal "
                       "were not selected. See the log for details."));
        return false;
    }
    FeatureSelector selector(m_database, versions, m_transform.get());
    selector.Run();
    api::SelectionSet changed(m_database, nullptr);
    for (const auto& entry : selector.features) {
        if (classId >= 0 && entry.first != classId)
            continue;
        FeedFromContainer<std::int64_t, std::vector<std::int64_t>> ids(&entry.second);
        changed.combineFeatures(api::FeatureSet::Add, entry.first, ids);
    }
    selection->combineSet(replace ? api::FeatureSet::Set : api::FeatureSet::Intersect, changed);
    return true;
}

void ProposalDialog::AddProposalItemsToExplorer() {
    if (!m_form->addToTreeBox->isChecked() || SelectionIsEmpty() || !m_database)
        return;
    const std::shared_ptr<ModelExplorerModel> explorer = m_document->GetModelExplorerModel();
    const std::shared_ptr<SelectionSet> selection = m_document->GetSelectionSet();
    if (!explorer || !selection)
        return;
    std::vector<std::int16_t> used;
    EnumerateIntoPushBackContainer<std::int16_t, std::vector<std::int16_t>> sink(&used);
    selection->getUsedClassIDs(sink);
    QMap<QString, QString> filters;
    for (std::int16_t classId : used) {
        const wchar_t* name = m_database->GetDBClassName(classId);
        FdoPtr<FdoFilter> filter(selection->getFilter(classId, true));
        if (name && filter)
            filters[QString::fromWCharArray(name)] = QString::fromWCharArray(filter->ToString());
    }
    explorer->addProposalItems(m_form->proposalsComboBox->currentText(), filters);
}

void ProposalDialog::OnSelectAllProposalFeatures() {
    OnSelectProposalFeaturesImpl(true);
}

void ProposalDialog::OnFilterProposalFeatures() {
    OnSelectProposalFeaturesImpl(false);
}

void ProposalDialog::OnSelectProposalFeaturesImpl(bool selectAll) {
    if (!m_document || !m_database)
        return;
    DisconnectSelection();
    try {
        if (SelectProposalFeatures(selectAll, -1))
            AddProposalItemsToExplorer();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        ORV_LOG_WARN(caught.Message());
    }
    ConnectSelection();
    OnSelectionChanged();
}

void ProposalDialog::OnContextMenuRequested(const QPoint& point) {
    if (!m_document || !m_database)
        return;
    DisconnectSelection();
    QTreeWidget* tree = m_form->treeWidget;
    QTreeWidgetItem* item = tree->itemAt(point);
    if (!item || item->text(0) != tr("Details")) {
        ConnectSelection();
        OnSelectionChanged();
        return;
    }
    QMenu menu(this);
    QAction* selectAll = menu.addAction(tr("Select All"));
    QAction* filter = menu.addAction(tr("Filter Selection by Proposal"));
    const bool master = m_form->proposalsComboBox->currentText() == kMaster;
    selectAll->setEnabled(!master);
    filter->setEnabled(!master && !SelectionIsEmpty());
    // A prompt that runs the menu triggers the entry itself; one that only answers hands the
    // entry back.
    QAction* picked = nullptr;
    connect(&menu, &QMenu::triggered, [&picked](QAction* action) { picked = action; });
    const QPoint at = tree->viewport()->mapToGlobal(point);
    UiPrompt::Dialog request;
    request.widget = static_cast<QWidget*>(&menu);
    request.className = "QMenu";
    request.x = at.x();
    request.y = at.y();
    const std::intptr_t chosen = UiPrompt::Current()->dialog(request);
    if (!picked && chosen) {
        auto* action = reinterpret_cast<QAction*>(chosen);
        if (menu.actions().contains(action) && action->isEnabled())
            picked = action;
    }
    if (!picked || !picked->isEnabled()) {
        ConnectSelection();
        return;
    }
    QTreeWidgetItem* classNode = item->parent();
    const short classId =
        classNode
            ? m_database->GetClassID(classNode->data(0, Qt::UserRole).toString().toStdWString())
            : static_cast<short>(-1);
    if (classId >= 0) {
        try {
            if (SelectProposalFeatures(picked == selectAll, classId))
                AddProposalItemsToExplorer();
        } catch (FdoException* e) {
            const FdoCaught caught(e);
            ORV_LOG_WARN(caught.Message());
        }
    }
    ConnectSelection();
    OnSelectionChanged();
}

} // namespace orv
