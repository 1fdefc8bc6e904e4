/*
 * Collects the settings of an FBX export: extent, target coordinate system, offset and the target
 * files, either one for all layers or one per layer. The constructor fills the controls from
 * config, and accept() writes them back once validateSettings() agrees and the user has confirmed
 * replacing existing files. In between, filesByTarget maps each target path to its layers, while
 * layerOrder keeps their sequence; the file table is a view of both, and its edits come back
 * through onMultiTargetFileChanged(). The extent is shown in user coordinates and stored in
 * database coordinates, whereas the offset is in target coordinates and is converted when the
 * target system changes.
 */
#include "svframework/Widgets/FBXExport/FBXExportDialog.h"

#include <exception>
#include <limits>

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleValidator>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStringList>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QToolButton>

#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/files/File.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svdata/Database.h"
#include "svdata/Layer.h"
#include "svdata/Terrain.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/Widgets/CSLineEdit.h"
#include "svframework/Widgets/CityExtentWidget.h"
#include "svframework/Widgets/FBXExport/FBXExportConfig.h"
#include "ui_FBXExportDialog.h"

namespace orv {

namespace {

// Object names of the preset actions. presetOffset() tells the presets apart by them, and
// lastOffsetPreset holds one of the three.
const char* const kPresetExtent = "Action.POA.ExtentLLF";
const char* const kPresetProject = "Action.POA.Project";
const char* const kPresetNone = "Action.POA.NoOffset";

// The preset chosen last in any dialog of this run; never stored.
QString lastOffsetPreset = QString::fromLatin1(kPresetExtent);

const QString defaultExtension = QStringLiteral(".fbx");

QString Tr(const char* text) {
    return QCoreApplication::translate("FBXExportDialog", text);
}

// An empty suffix passes as well; FBX and Dxf match too, since case is ignored.
bool isSupportedExtension(const QString& suffix) {
    return suffix.isEmpty() || suffix.compare(QLatin1String("fbx"), Qt::CaseInsensitive) == 0 ||
           suffix.compare(QLatin1String("dxf"), Qt::CaseInsensitive) == 0;
}

// Reads the layer from the active database on each call. The answer is empty when there is no
// database or the layer cannot be read, so callers must cope with an empty name.
QString layerDisplayName(quint64 layerId) {
    const std::shared_ptr<Database>& db = ModelCity::GetActiveCityDb();
    if (!db)
        return QString();
    Layer layer(db);
    if (!layer.queryAndRead(static_cast<std::int64_t>(layerId)))
        return QString();
    const std::wstring classNames = layer.getClassNames();
    if (layer.getNamePrefix() == L"Ground" || classNames == TerrainTexture::ClassName())
        return QObject::tr("Ground");
    const std::wstring display = db->GetSchemaInfo().displayName(classNames);
    // A layer of several classes has no display name of its own; its class list still names it.
    return QString::fromStdWString(display.empty() ? classNames : display);
}

// The number of decimals for offset fields in this system; 1 when there is none.
int decimalsOf(const std::shared_ptr<SRSCoordSys>& system) {
    return system ? system->GetPrecision(-2) : 1;
}

// A null system counts as not projected, so callers need no check of their own.
bool isProjected(const std::shared_ptr<SRSCoordSys>& system) {
    return system && !system->IsGeographic() && !system->IsArbitrary();
}

// An exact comparison is meant: a zero offset stands for no offset and must not be transformed, as
// the origin of one system would become some arbitrary point in another.
bool isZero(const Vec<3, double>& v) {
    return v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0;
}

// Limits X and Y to the area of the system and leaves Z practically unbounded. Without a system
// the validators keep the ranges they have.
void updateOffsetValidators(const std::shared_ptr<SRSCoordSys>& system,
                            const std::array<QDoubleValidator*, 3>& validators) {
    if (!system)
        return;
    const BBox<2, double> boundary = system->GetBoundary();
    const int decimals = system->GetPrecision(-2);
    validators[0]->setRange(boundary.minimum()[0], boundary.maximum()[0], decimals);
    validators[1]->setRange(boundary.minimum()[1], boundary.maximum()[1], decimals);
    const double most = std::numeric_limits<double>::max();
    validators[2]->setRange(-most, most, 15);
}

// The chosen path in native form; empty when the user cancelled. The save dialog asks no
// overwrite question: accepting the export asks once for all targets.
QString browseTarget(QWidget* parent, const QString& start, bool fileMode) {
    QString chosen;
    if (fileMode) {
        QFileDialog dialog(parent, Tr("Select target file for the FBX export"), start,
                           Tr("FBX files (*.fbx);;DXF files (*.dxf)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        UiPrompt::Dialog request;
        request.widget = static_cast<QWidget*>(&dialog);
        request.className = "QFileDialog";
        // value(0) gives an empty string if the accepted dialog reports no file, which callers
        // treat like a cancel.
        if (UiPrompt::Current()->dialog(request) == QDialog::Accepted)
            chosen = dialog.selectedFiles().value(0);
    } else {
        chosen = QString::fromStdWString(
            UiPrompt::FolderName(Tr("Select target directory for the FBX export").toStdWString(),
                                 start.toStdWString(), static_cast<QWidget*>(parent)));
    }
    return QDir::toNativeSeparators(chosen);
}

// A name with a base and no suffix gets the default extension.
QString withDefaultExtension(const QString& path) {
    // tower becomes tower.fbx and tower.dxf stays. An empty path or one ending in a separator has
    // no base name and is returned unchanged, so it can still be recognised as having no file.
    const QFileInfo info(path);
    if (!info.baseName().isEmpty() && info.suffix().isEmpty())
        return path + defaultExtension;
    return path;
}

void warn(QWidget* parent, const QString& title, const QString& text) {
    UiPrompt::Message box;
    box.icon = UiPrompt::Icon::Warning;
    box.title = title.toStdWString();
    box.text = text.toStdWString();
    box.buttons = UiPrompt::Ok;
    box.parent = parent;
    UiPrompt::Ask(box);
}

// Runs a box the prompt service cannot describe by its plain fields (rich text, an informative
// table, buttons of its own) and answers the button that closed it; null when none did.
QAbstractButton* runBox(QMessageBox& box) {
    UiPrompt::Dialog request;
    request.widget = static_cast<QWidget*>(&box);
    request.className = "QMessageBox";
    UiPrompt::Current()->dialog(request);
    return box.clickedButton();
}

} // namespace

FBXExportDialog::FBXExportDialog(FBXExportConfig& record, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), config(record), ui(std::make_shared<Ui_FBXExportDialog>()) {
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // The first entry proposes the folder, the single target file and the layers to export.
    const QString firstTarget = config.targetFiles.empty()
                                    ? QString()
                                    : QString::fromStdWString(config.targetFiles.begin()->first);
    if (!firstTarget.isEmpty()) {
        try {
            browseFolder = QDir::toNativeSeparators(
                QString::fromStdWString(File::AbsoluteDir(firstTarget.toStdWString())));
        } catch (const std::exception& e) {
            // A path that yields no folder is not fatal; the dialog opens without a proposed one.
            ORV_LOG_WARN("FBX export: no folder for the proposed target: " << e.what());
        }
    }
    // From here on browseFolder ends with a separator, which lets the code below and
    // changeMultiTargetFile() append file names directly.
    if (!browseFolder.endsWith(QDir::separator()))
        browseFolder += QDir::separator();
    recentPath = browseFolder;

    // The extent arrives in database coordinates and is shown in the user's system.
    const std::shared_ptr<ModelCity>& city = ModelCity::GetActiveCity();
    const std::shared_ptr<Database>& db = ModelCity::GetActiveCityDb();
    // The order matters: the extent is handed over while the widget still has the database's
    // system. With the user's system set first, database numbers would be taken for user
    // coordinates.
    ui->gbExtent->setCoordSys(db ? db->GetCoordinateSystem() : nullptr);
    ui->gbExtent->setExtent(config.extent);
    const std::shared_ptr<SRSCoordSys> userCS = city ? city->getUserCS() : nullptr;
    ui->gbExtent->setCoordSys(userCS);
    ui->gbExtent->setAllowLoadingFromFile(false);
    ui->gbExtent->setToolTip(
        Tr("Set the extent to be exported to FBX in user coordinates.\nCurrent User CS: %1")
            .arg(userCS ? QStringLiteral("%1 (%2)").arg(
                              QString::fromStdWString(userCS->GetCode()),
                              QString::fromStdWString(userCS->GetDescription()))
                        : QString()));

    // Hides the kinds of system that isProjected() refuses; onTargetCRSChanged() and
    // validateSettings() check again.
    ui->leTargetCRS->showGeographicCS(false);
    ui->leTargetCRS->showArbitraryCS(false);
    // Set before the signal is connected, so the initial value is not handled as a change by the
    // user.
    ui->leTargetCRS->setCoordSys(config.targetCRS);
    connect(ui->leTargetCRS, &CSLineEdit::coordSysChanged, this,
            &FBXExportDialog::onTargetCRSChanged);

    ui->gbOffset->setToolTip(
        Tr("Set the offset for the data to be exported to FBX in target coordinates."));
    QLineEdit* fields[3] = {ui->leOffsetX, ui->leOffsetY, ui->leOffsetZ};
    for (int i = 0; i < 3; ++i) {
        // The dialog owns the validators as their parent; the array just keeps them at hand for a
        // later change of range.
        offsetValidators[i] = new QDoubleValidator(this);
        fields[i]->setValidator(offsetValidators[i]);
    }
    updateOffsetValidators(config.targetCRS, offsetValidators);

    auto* presets = new QActionGroup(this);
    presets->setExclusive(true);
    const struct {
        const char* name;
        const char* text;
    } presetTable[] = {{kPresetExtent, QT_TRANSLATE_NOOP("FBXExportDialog", "Use Extent Offset")},
                       {kPresetProject, QT_TRANSLATE_NOOP("FBXExportDialog", "Use Project Offset")},
                       {kPresetNone, QT_TRANSLATE_NOOP("FBXExportDialog", "No Offset")}};
    for (const auto& preset : presetTable) {
        auto* action = new QAction(Tr(preset.text), this);
        action->setObjectName(QString::fromLatin1(preset.name));
        action->setCheckable(true);
        // Ticks the preset used last, also when that was in an earlier dialog of the same run.
        action->setChecked(action->objectName() == lastOffsetPreset);
        presets->addAction(action);
        ui->tbOffset->addAction(action);
    }
    // Applies the preset used last, which also sets the tool tip. A nonzero offset from config
    // then replaces the numbers, so this order must stay.
    presetOffset();
    if (!isZero(config.offset))
        initOffset(config.offset, decimalsOf(config.targetCRS));
    connect(ui->tbOffset, &QToolButton::triggered, this,
            qOverload<QAction*>(&FBXExportDialog::presetOffset));
    // clicked carries a bool, hence the lambda. A click on the button itself applies the last
    // preset again, for example after the extent was edited.
    connect(ui->tbOffset, &QToolButton::clicked, this, [this] { presetOffset(); });

    if (config.singleFile) {
        ui->leSingleFile->setText(QDir::toNativeSeparators(firstTarget));
        ui->leSingleFile->setFocus();
    }

    // The file column takes the space left over by the other two, whose widths
    // initFileTableColumnSizes() sets. As there is no horizontal scroll bar, the columns have to
    // fit the viewport.
    QHeaderView* header = ui->twMultiFile->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(2, QHeaderView::Fixed);
    ui->twMultiFile->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* modes = new QButtonGroup(this);
    modes->setExclusive(true);
    modes->addButton(ui->rbSingleFile);
    modes->addButton(ui->rbMultiFile);
    connect(ui->rbSingleFile, &QRadioButton::toggled, this,
            &FBXExportDialog::onMultiSingleFileChanged);
    connect(ui->rbMultiFile, &QRadioButton::toggled, this,
            &FBXExportDialog::onMultiSingleFileChanged);
    // Checked after the connections are made, so that a change of state already runs the slot and
    // enables the matching controls.
    ui->rbSingleFile->setChecked(true);

    if (!config.targetFiles.empty()) {
        // Proposes one file per layer name: a layer shown as Building Part goes to
        // building_part.fbx in browseFolder. Layers of the same name share a target. A layer whose
        // name cannot be read gets a bare .fbx, which validateTargetFile() refuses for its missing
        // base name.
        for (std::uint64_t id : config.targetFiles.begin()->second) {
            const QString path = browseFolder +
                                 layerDisplayName(id).toLower().replace(QLatin1Char(' '), '_') +
                                 QStringLiteral(".fbx");
            filesByTarget[path].insert(id);
            // A repeated id is appended once, so layerOrder and layers hold the same ids and the
            // table gets one row per layer.
            if (!layers.contains(id))
                layerOrder.append(id);
            layers.insert(id);
        }
    }
    initFileTableContent();

    connect(ui->pbSingleFile, &QPushButton::clicked, this,
            &FBXExportDialog::changeSingleTargetFile);
    connect(ui->leSingleFile, &QLineEdit::editingFinished, this,
            &FBXExportDialog::onSingleTargetFileChanged);
    // Called without an item, the slot asks for a folder for all targets; the lambda drops the
    // bool that clicked carries.
    connect(ui->pbMultiFile, &QPushButton::clicked, this, [this] { changeMultiTargetFile(); });
    connect(ui->twMultiFile, &QTableWidget::itemClicked, this,
            qOverload<QTableWidgetItem*>(&FBXExportDialog::changeMultiTargetFile));
    connect(ui->twMultiFile, &QTableWidget::itemChanged, this,
            &FBXExportDialog::onMultiTargetFileChanged);

    // The box says export materials while config stores the opposite; accept() inverts it again.
    ui->ckbMaterials->setChecked(!config.skipMaterials);
    ui->btnBox->button(QDialogButtonBox::Ok)->setText(Tr("Start Export"));
}

FBXExportDialog::~FBXExportDialog() = default;

// Starts as the folder of the proposed target, and then follows the folder chosen for all layers
// or the folder of an accepted single file.
QString FBXExportDialog::recentlySetPath() const {
    return recentPath;
}

// The ids in the order config listed them. Code that needs a stable sequence goes through this
// list, because the sets in filesByTarget have no order.
QList<quint64> FBXExportDialog::orderedLayers() const {
    return layerOrder;
}

// Takes the lower left corner of the chosen region, converts it to the target system and writes it
// to the offset fields. A null action means the preset used last. The preset is remembered for
// later clicks and dialogs.
void FBXExportDialog::presetOffset(QAction* action) {
    const QString name = action ? action->objectName() : lastOffsetPreset;
    BBox<2, double> region;
    std::shared_ptr<SRSCoordSys> source = config.targetCRS;
    QString tip;
    if (name == QLatin1String(kPresetExtent)) {
        region = ui->gbExtent->extent();
        // The widget's own system, since its extent is in that system and not in the one of the
        // database.
        source = ui->gbExtent->coordSys();
        tip = Tr("Click to offset the exported FBX data by\nthe lower left of the currently "
                 "configured extent.");
    } else if (name == QLatin1String(kPresetProject)) {
        const std::shared_ptr<ModelCity>& city = ModelCity::GetActiveCity();
        const std::shared_ptr<Database>& db = ModelCity::GetActiveCityDb();
        if (city)
            region = city->getExtent(true);
        source = db ? db->GetCoordinateSystem() : nullptr;
        tip = Tr("Click to offset the exported FBX data by\nthe lower left of the current project "
                 "extent.");
    } else if (name == QLatin1String(kPresetNone)) {
        tip = Tr("Click to not use any offset for the FBX export.");
    } else {
        ORV_LOG_DEBUG("unknown preset offset action.");
        // Leaves before anything is stored, so lastOffsetPreset keeps a known name and the fields
        // keep their numbers.
        return;
    }
    ui->tbOffset->setToolTip(tip);
    lastOffsetPreset = name;

    Vec<3, double> offset(0.0);
    // The region is flat, so Z starts at 0. An invalid region, such as that of an extent not yet
    // set, leaves the whole offset at zero.
    if (region.isValid()) {
        offset[0] = region.minimum()[0];
        offset[1] = region.minimum()[1];
    }
    // A corner at (500, 200) enters the transform as (500, 200, 0). Without a transform between
    // the two systems the corner is used as it stands.
    if (!isZero(offset))
        if (const std::shared_ptr<SRSTransform> transform =
                SRSTransform::Create(source, config.targetCRS))
            transform->Transform(offset);
    initOffset(offset, decimalsOf(config.targetCRS));
}

void FBXExportDialog::initOffset(const Vec<3, double>& offset, int decimals) {
    ui->leOffsetX->setText(QString("%1").arg(offset[0], 0, 'f', decimals, QLatin1Char('0')));
    ui->leOffsetY->setText(QString("%1").arg(offset[1], 0, 'f', decimals, QLatin1Char('0')));
    ui->leOffsetZ->setText(QString("%1").arg(offset[2], 0, 'f', decimals, QLatin1Char('0')));
}

void FBXExportDialog::getOffset(Vec<3, double>& offset) const {
    offset[0] = ui->leOffsetX->text().toDouble();
    offset[1] = ui->leOffsetY->text().toDouble();
    offset[2] = ui->leOffsetZ->text().toDouble();
}

// Accepts a new target system if it is projected and carries the offset over to it, so that the
// fields still name the same place. config.targetCRS holds the last accepted system throughout.
void FBXExportDialog::onTargetCRSChanged() {
    const std::shared_ptr<SRSCoordSys> system = ui->leTargetCRS->coordSys();
    // Compares the pointers: the same object again means there is nothing to convert.
    if (system == config.targetCRS)
        return;
    if (!isProjected(system)) {
        warn(this, Tr("Invalid target SRS"),
             Tr("Only projective coordinate systems are supported\nas target SRS for the FBX "
                "export."));
        // Restoring the previous system must not signal another change, which would bring the
        // control back into this slot.
        const QSignalBlocker quiet(ui->leTargetCRS);
        ui->leTargetCRS->setCoordSys(config.targetCRS);
        return;
    }
    // The offset is read before anything changes, while its numbers still belong to the old
    // system.
    Vec<3, double> offset(0.0);
    getOffset(offset);
    updateOffsetValidators(system, offsetValidators);
    // A zero offset means none and stays zero in the new system.
    if (!isZero(offset))
        if (const std::shared_ptr<SRSTransform> transform =
                SRSTransform::Create(config.targetCRS, system)) {
            transform->Transform(offset);
            initOffset(offset, decimalsOf(system));
        }
    // Assigned last, because the transform above still needs the old system as its source.
    config.targetCRS = system;
}

void FBXExportDialog::changeSingleTargetFile() {
    const QString text = ui->leSingleFile->text();
    const QString start = text.isEmpty() ? browseFolder : text;
    const QString chosen = browseTarget(this, start, true);
    if (!chosen.isEmpty() && chosen != start) {
        ui->leSingleFile->setText(chosen);
        // setText() does not emit editingFinished, so the default extension has to be added by a
        // direct call.
        onSingleTargetFileChanged();
    }
}

void FBXExportDialog::onSingleTargetFileChanged() {
    const QString text = ui->leSingleFile->text();
    const QString completed = withDefaultExtension(text);
    // Since setText() does not emit editingFinished, this cannot call itself again.
    if (completed != text)
        ui->leSingleFile->setText(completed);
}

void FBXExportDialog::onMultiSingleFileChanged() {
    // Both radio buttons report here, so a switch may run this more than once. Reading both states
    // each time lets the last call settle the controls.
    const bool single = ui->rbSingleFile->isChecked();
    const bool multi = ui->rbMultiFile->isChecked();
    ui->pbSingleFile->setEnabled(single);
    ui->leSingleFile->setEnabled(single);
    ui->pbMultiFile->setEnabled(multi);
    ui->twMultiFile->setEnabled(multi);
    if (multi)
        initFileTableColumnSizes();
}

// Searches the targets one by one. An empty answer has two meanings: the layer is in no set, or it
// is filed under the empty target, which is where onMultiTargetFileChanged() puts layers whose
// tick was removed.
QString FBXExportDialog::getFileForLayer(quint64 layerId) const {
    for (auto it = filesByTarget.constBegin(); it != filesByTarget.constEnd(); ++it)
        if (it.value().contains(layerId))
            return it.key();
    return QString();
}

// Rebuilds the table from layerOrder and filesByTarget. It runs once from the constructor and
// again when a new folder has changed all targets.
void FBXExportDialog::initFileTableContent() {
    QTableWidget* table = ui->twMultiFile;
    table->clearContents();
    table->setRowCount(layers.size());
    // With sorting on, a new item could move its row at once, and the items that follow would land
    // in the wrong one.
    table->setSortingEnabled(false);
    {
        // Filling the cells would otherwise emit itemChanged and send each one through
        // onMultiTargetFileChanged() as if the user had typed it.
        const QSignalBlocker quiet(table);
        int row = 0;
        for (quint64 id : orderedLayers()) {
            const QVariant idValue = QVariant::fromValue<quint64>(id);
            const QString name = layerDisplayName(id);
            auto* nameItem = new QTableWidgetItem(name);
            nameItem->setCheckState(Qt::Checked);
            nameItem->setToolTip(name);
            nameItem->setFlags(nameItem->flags() & ~Qt::ItemIsEditable);
            QFont italic = nameItem->font();
            italic.setItalic(true);
            nameItem->setFont(italic);
            // Each cell carries the layer id, because the user can sort the table and a row number
            // then says nothing about the layer.
            nameItem->setData(LayerIdRole, idValue);

            const QString target = getFileForLayer(id);
            auto* fileItem = new QTableWidgetItem(target);
            fileItem->setToolTip(target);
            fileItem->setFlags(fileItem->flags() | Qt::ItemIsEditable);
            fileItem->setData(LayerIdRole, idValue);

            auto* browseItem = new QTableWidgetItem(
                QIcon(QStringLiteral(":/Icons/Common/fileopen.png")), QString());
            browseItem->setToolTip(Tr("Change target file..."));
            browseItem->setFlags(browseItem->flags() & ~Qt::ItemIsEditable);
            browseItem->setData(LayerIdRole, idValue);

            // The table takes ownership of the items.
            table->setItem(row, 0, nameItem);
            table->setItem(row, 1, fileItem);
            table->setItem(row, 2, browseItem);
            ++row;
        }
    }
    // Sorts at once and does so after the rows are complete.
    table->setSortingEnabled(true);
}

void FBXExportDialog::initFileTableColumnSizes() {
    QTableWidget* table = ui->twMultiFile;
    // A hidden table has no meaningful viewport width yet; showEvent() and the switch to several
    // files call again later.
    if (!table->isVisible())
        return;
    for (int column = 0; column < 3; ++column)
        table->resizeColumnToContents(column);
    // Caps the name column at half of what the browse column leaves. With a viewport of 602 and a
    // browse column of 40 that is (602 - 40 - 2) / 2 = 280: a name column of 350 is cut to 280,
    // one of 120 stays.
    const int half = (table->viewport()->width() - table->columnWidth(2) - 2) / 2;
    if (table->columnWidth(0) > half)
        table->setColumnWidth(0, half);
}

void FBXExportDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The columns are measured after the base has handled the event. The dialog then shrinks to
    // its minimum height and keeps its width.
    initFileTableColumnSizes();
    resize(width(), minimumHeight());
}

void FBXExportDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    initFileTableColumnSizes();
}

// Brings filesByTarget in line with a changed tick or file name. The layer leaves the set of its
// old target and joins that of the new one, so it belongs to one target at a time.
void FBXExportDialog::onMultiTargetFileChanged(QTableWidgetItem* item) {
    if (!item || item->column() == 2)
        return;
    QTableWidget* table = ui->twMultiFile;
    const int row = item->row();
    QTableWidgetItem* nameItem = table->item(row, 0);
    QTableWidgetItem* fileItem = table->item(row, 1);
    if (!nameItem || !fileItem)
        return;
    const bool ticked = nameItem->checkState() == Qt::Checked;
    const quint64 id = fileItem->data(LayerIdRole).value<quint64>();
    // The old target must come from the map, as the cell already holds the new text.
    const QString oldTarget = getFileForLayer(id);
    // An unticked layer is filed under the empty target, which validateSettings() ignores and
    // accept() leaves out; the text stays in the cell for when the tick returns.
    QString newTarget = ticked ? fileItem->text() : QString();
    // The second condition separates a layer filed under the empty target from one in no set at
    // all, for which getFileForLayer() also answers empty.
    if (oldTarget == newTarget && filesByTarget.contains(oldTarget))
        return;
    const QString completed = withDefaultExtension(newTarget);
    if (completed != newTarget) {
        newTarget = completed;
        // Re-enters this slot once; that call moves the layer and leaves nothing to move here.
        fileItem->setText(completed);
        if (getFileForLayer(id) == newTarget)
            return;
    }
    // If two layers share city.fbx and one is renamed to roads.fbx, the other keeps city.fbx. A
    // target left without layers is erased, since validateSettings() counts the entries and
    // accept() would export it.
    auto old = filesByTarget.find(oldTarget);
    if (old != filesByTarget.end()) {
        old.value().remove(id);
        if (old.value().isEmpty())
            filesByTarget.erase(old);
    }
    filesByTarget[newTarget].insert(id);
    // The tool tip emits itemChanged too. The map is already up to date by then, so the nested
    // call finds old and new target equal and returns.
    fileItem->setToolTip(newTarget);
}

// With an item, handles a click in its row: the file column opens the cell editor and the browse
// column a file dialog, while a click on the name needs nothing here. Without an item, moves all
// targets to a folder the user picks.
void FBXExportDialog::changeMultiTargetFile(QTableWidgetItem* item) {
    QTableWidget* table = ui->twMultiFile;
    if (item) {
        if (item->column() == 1) {
            table->editItem(item);
        } else if (item->column() == 2) {
            QTableWidgetItem* fileItem = table->item(item->row(), 1);
            if (!fileItem)
                return;
            const QString start = fileItem->text().isEmpty() ? browseFolder : fileItem->text();
            const QString chosen = browseTarget(this, start, true);
            // Changing the text emits itemChanged, and onMultiTargetFileChanged() then moves the
            // layer, so the map is not touched here.
            if (!chosen.isEmpty() && chosen != start)
                fileItem->setText(chosen);
        }
        return;
    }
    const QString folder = browseTarget(this, browseFolder, false);
    if (folder.isEmpty())
        return;
    browseFolder = folder.endsWith(QDir::separator()) ? folder : folder + QDir::separator();
    // The new map is built aside, because the keys change while the old one is being walked.
    QMap<QString, QSet<quint64>> moved;
    for (auto it = filesByTarget.constBegin(); it != filesByTarget.constEnd(); ++it) {
        // Two targets of one file name in different folders become one: no layer may lose its
        // target.
        moved[browseFolder + QFileInfo(it.key()).fileName()].unite(it.value());
    }
    filesByTarget = moved;
    recentPath = folder;
    // recentPath drops the closing separator that browseFolder needs, but a lone separator, the
    // root, is kept.
    if (recentPath.size() > 1 && recentPath.endsWith(QDir::separator()))
        recentPath.chop(1);
    // The targets changed behind the table's back, so its rows are built anew.
    initFileTableContent();
}

// Tells whether a path can be written. On failure error holds the reason, on success it is
// cleared. The checks run from the name to the folder to the file, and the first one that fails
// decides.
bool FBXExportDialog::validateTargetFile(const QString& path, QString& error) const {
    const QFileInfo info(path);
    const QString base = info.completeBaseName();
    if (base.isEmpty()) {
        error = Tr("A filename is missing.");
        return false;
    }
    if (File::HasInvalidPathChars(base.toStdWString(), true)) {
        error = Tr("The file name contains invalid characters.\n");
        return false;
    }
    if (!isSupportedExtension(info.suffix())) {
        error = Tr("Unsupported file format.");
        return false;
    }
    // A bare tower.fbx has the folder "." and is refused as relative.
    const QString folder = info.path();
    if (!File::IsAbsolute(folder.toStdWString())) {
        error = Tr("Local relative paths are currently not supported for FBX export.");
        return false;
    }
    // This step may create the folder, so it follows the checks of the name and the path: a target
    // refused by those leaves no new folder behind.
    if (!File::CheckCreateDirectory(folder.toStdWString())) {
        error = Tr("Target directory does not exist and could not be created.");
        return false;
    }
    // A file that does not exist yet passes; one that exists must be writable, as it is going to
    // be replaced.
    if (!info.exists() || info.isWritable()) {
        error.clear();
        return true;
    }
    error = Tr("'%1' cannot be accessed for writing.").arg(info.filePath());
    return false;
}

// Checks the extent, the target system and then the target files of the chosen mode. A false
// result with an empty error means the user cancelled the question below, and accept() then shows
// no further warning.
bool FBXExportDialog::validateSettings(QString& error, bool interactive) const {
    const BBox<2, double> extent = ui->gbExtent->extent();
    if (!extent.isValid()) {
        error = Tr("Invalid extent.");
        return false;
    }
    if (!ui->leTargetCRS->isValidCoordSys()) {
        error = Tr("Invalid target CRS.");
        return false;
    }
    if (!isProjected(ui->leTargetCRS->coordSys())) {
        error = Tr("Unsupported target CRS.");
        return false;
    }
    if (ui->rbSingleFile->isChecked())
        return validateTargetFile(ui->leSingleFile->text(), error);
    if (!ui->rbMultiFile->isChecked()) {
        error.clear();
        return true;
    }
    QStringList ignored;
    QMap<QString, QString> failed;
    for (auto it = filesByTarget.constBegin(); it != filesByTarget.constEnd(); ++it) {
        // A target without a file name, such as the empty one of unticked layers, is left out on
        // purpose and does not count as a failure.
        if (QFileInfo(it.key()).fileName().isEmpty()) {
            ignored << it.key();
            continue;
        }
        QString why;
        if (!validateTargetFile(it.key(), why))
            failed.insert(it.key(), why);
    }
    // Nothing would be left to export: with two ignored and one failed target out of three, 2 + 1
    // equals 3. An empty map ends here as well, 0 being equal to 0.
    if (ignored.size() + failed.size() == filesByTarget.size()) {
        error = Tr("Missing valid target files.");
        return false;
    }
    if (failed.isEmpty()) {
        error.clear();
        return true;
    }
    // Without a user to ask, a single bad target fails the whole check, and error lists all of
    // them.
    if (!interactive) {
        error =
            Tr("Invalid target files:\n\n - %1").arg(failed.keys().join(QStringLiteral("\n - ")));
        return false;
    }
    QStringList rows;
    for (quint64 id : orderedLayers()) {
        const QString target = getFileForLayer(id);
        // The table is shown as rich text, so names, paths and messages are escaped; otherwise a &
        // or < in them would be read as markup.
        QString shown = target.toHtmlEscaped();
        QString verdict;
        if (ignored.contains(target, Qt::CaseSensitive)) {
            verdict = Tr("Ignored");
        } else if (!failed.contains(target)) {
            verdict = Tr("Ok");
        } else {
            verdict = Tr("Invalid: ") + failed.value(target).toHtmlEscaped();
            shown = QStringLiteral("<b>") + shown + QStringLiteral("</b>");
        }
        // Passing the three texts in one arg() call fills them in a single pass, so a %1 inside a
        // path is not taken for a placeholder.
        rows << QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                    .arg(layerDisplayName(id).toHtmlEscaped(), shown, verdict);
    }
    // QMessageBox wants a parent it may change, while this method is const.
    QMessageBox box(const_cast<FBXExportDialog*>(this));
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(Tr("Invalid Target Files"));
    box.setTextFormat(Qt::RichText);
    box.setText(Tr("There are invalid target files configured for the FBX export.<br><br>Do you "
                   "want to <b>ignore invalid</b> and proceed export with the valid file "
                   "targets?"));
    box.setInformativeText(
        QStringLiteral("<br><br>Validation Results:<br><table border=1 cellpadding=5><tr><th>"
                       "Feature Type</th><th>Target File</th><th>Validation "
                       "Result</th></tr>%1</table>")
            .arg(rows.join(QStringLiteral("\n"))));
    box.setStandardButtons(QMessageBox::Ignore | QMessageBox::Cancel);
    box.button(QMessageBox::Ignore)->setStyleSheet(QStringLiteral("font-weight: bold"));
    error.clear();
    // Ignore lets the export go on with the valid targets; accept() checks each target again and
    // skips the bad ones. Any other way of closing the box counts as a cancel.
    return runBox(box) == box.button(QMessageBox::Ignore);
}

void FBXExportDialog::accept() {
    const bool single = ui->rbSingleFile->isChecked();
    config.singleFile = single;
    // Has to happen before validateSettings(), which reads filesByTarget: text still in an open
    // editor has not reached the map yet.
    if (!single) {
        // Closes an open cell editor and commits its text.
        ui->twMultiFile->setEnabled(false);
        ui->twMultiFile->setEnabled(true);
    }
    QString error;
    if (!validateSettings(error, true)) {
        // An empty error means the user has just cancelled the question in validateSettings() and
        // needs no second box.
        if (!error.isEmpty())
            warn(this, Tr("Invalid Export Settings"), error);
        return;
    }

    // One existing file is enough to ask, and the question is put once for all targets.
    bool existing = false;
    if (single) {
        existing = QFileInfo(ui->leSingleFile->text()).isFile();
    } else {
        for (auto it = filesByTarget.constBegin(); it != filesByTarget.constEnd() && !existing;
             ++it)
            existing = QFileInfo(it.key()).isFile();
    }
    if (existing) {
        QMessageBox box(this);
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(Tr("Replace Existing %1").arg(single ? Tr("File") : Tr("Files")));
        box.setText(Tr("Target %1 already exists.\nDo you want to replace the %1?")
                        .arg(single ? Tr("file") : Tr("files")));
        box.setStandardButtons(QMessageBox::Cancel);
        QPushButton* replace = box.addButton(Tr("Replace"), QMessageBox::AcceptRole);
        // Cancelling or closing the box returns to the open dialog, before the offset, extent and
        // targets are written to config.
        if (runBox(box) != replace)
            return;
        QCoreApplication::processEvents();
    }

    getOffset(config.offset);
    // The way back from the constructor: the extent shown in user coordinates is stored in
    // database coordinates. If there is no transform between the two, the numbers are stored as
    // shown.
    BBox<2, double> extent = ui->gbExtent->extent();
    const std::shared_ptr<ModelCity>& city = ModelCity::GetActiveCity();
    const std::shared_ptr<Database>& db = ModelCity::GetActiveCityDb();
    if (const std::shared_ptr<SRSTransform> transform = SRSTransform::Create(
            city ? city->getUserCS() : nullptr, db ? db->GetCoordinateSystem() : nullptr))
        transform->Transform(extent);
    config.extent = extent;

    std::vector<std::uint64_t> allLayers;
    for (quint64 id : orderedLayers())
        allLayers.push_back(id);
    if (single) {
        const std::wstring path = ui->leSingleFile->text().toStdWString();
        // An unchanged path keeps its entry and layer list as they came; a new path replaces the
        // whole map with one entry holding all layers in order.
        if (config.targetFiles.empty() || path != config.targetFiles.begin()->first) {
            config.targetFiles.clear();
            config.targetFiles[path] = allLayers;
        }
        recentPath = QDir::toNativeSeparators(QFileInfo(ui->leSingleFile->text()).absolutePath());
    } else {
        config.targetFiles.clear();
        for (auto it = filesByTarget.constBegin(); it != filesByTarget.constEnd(); ++it) {
            QString why;
            // Drops the unticked layers under the empty target and the bad targets the user chose
            // to ignore. The entry in config is created after this check, so no skipped path ends
            // up there.
            if (!validateTargetFile(it.key(), why))
                continue;
            std::vector<std::uint64_t>& ids = config.targetFiles[it.key().toStdWString()];
            // Walks the ordered list and not the set, so the layers of a file keep the order
            // config gave them.
            for (quint64 id : orderedLayers())
                if (it.value().contains(id))
                    ids.push_back(id);
        }
    }
    config.skipMaterials = !ui->ckbMaterials->isChecked();
    // Comes last, because it closes the dialog and signals acceptance, and config has to be
    // complete by then.
    QDialog::accept();
}

} // namespace orv
