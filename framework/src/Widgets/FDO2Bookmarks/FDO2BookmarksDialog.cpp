/*
 * Lets the user map the attributes of a point file to camera settings and adds the resulting
 * camera path to a view's storyboard. ImportBookmarkShapefile drives it: the file is opened by
 * onFileChosen before the dialog is shown, accept loads the bookmarks into the caller's vector,
 * and after closing they become a sequence. The settings stay disabled until a file has been
 * opened, and m_lastFile keeps an unchanged path from being opened again. When input checks or the
 * load fail, the dialog stays open for another try.
 */
#include "svframework/Widgets/FDO2Bookmarks/FDO2BookmarksDialog.h"

#include <exception>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "featuredb/ColumnDef.h"
#include "featuredb/CoordSys.h"
#include "featuredb/Database.h"
#include "featuredb/DbPool.h"
#include "featuredb/TableDef.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/files/File.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcore/text/wexception.h"
#include "svdata/Database.h"
#include "svdata/Layer.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/VeskView.h"
#include "svframework/Widgets/FDO2Bookmarks/CreateSequenceFromBookmarks.h"
#include "svnavui/Core/animation/Storyboard.h"
#include "svnavui/Core/animation/StoryboardData.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/OrvOrbitraManager.h"
#include "ui_FDO2BookmarksDialog.h"

namespace orv {

namespace {

// More points than this are asked about first.
constexpr size_t kPointsWithoutQuestion = 100;

bool SupportedBookmarkSuffix(const QFileInfo& file) {
    return FileExtensionRegistry::ExtensionsAsText(FDO2BookmarksDialog::SupportedExtensions(),
                                                   QString())
        .contains(file.suffix(), Qt::CaseSensitive);
}

void TellBookmarkUser(QWidget* parent, UiPrompt::Icon icon, const QString& title,
                      const QString& text) {
    UiPrompt::Message box;
    box.icon = icon;
    box.title = title.toStdWString();
    box.text = text.toStdWString();
    box.buttons = UiPrompt::Ok;
    box.parent = parent;
    UiPrompt::Ask(box);
}

// Message boxes with detail text or buttons of their own are run as the program's own dialogs.
std::intptr_t RunBookmarkBox(QMessageBox& box) {
    UiPrompt::Dialog request;
    request.widget = static_cast<QWidget*>(&box);
    request.className = "QMessageBox";
    return UiPrompt::Current()->dialog(request);
}

} // namespace

// Keeps a reference to the caller's vector, which accept fills, so the vector must outlive the
// dialog.
FDO2BookmarksDialog::FDO2BookmarksDialog(std::vector<Orbitra::BookmarkInfo>& bookmarks,
                                         OrvDocument* document, QWidget* parent,
                                         const QString& fileName)
    : QDialog(parent), m_form(std::make_shared<Ui::FDO2BookmarksDialog>()), m_document(document),
      m_bookmarks(bookmarks) {
    m_form->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    connect(m_form->btnBrowse, &QToolButton::released, this, &FDO2BookmarksDialog::chooseFile);
    connect(m_form->leFilePath, &QLineEdit::editingFinished, this,
            &FDO2BookmarksDialog::onFileChosen);
    // One connection serves both modes: onSetSpeedChecked enables the one pair of fields as it
    // disables the other.
    connect(m_form->rbSetSpeed, &QRadioButton::toggled, this,
            &FDO2BookmarksDialog::onSetSpeedChecked);
    connect(m_form->buttonBox_2, &QDialogButtonBox::accepted, this, &FDO2BookmarksDialog::accept);
    connect(m_form->buttonBox_2, &QDialogButtonBox::rejected, this, &FDO2BookmarksDialog::reject);
    // No file is open yet, so the entries whose lists are still empty get the texts of a default
    // Config.
    setDefaultMappings();
    setSettingsEnabled(false);
    // Setting the text does not emit editingFinished, so the file is not opened here;
    // ImportBookmarkShapefile calls onFileChosen itself.
    if (!fileName.isEmpty())
        m_form->leFilePath->setText(fileName);
}

FDO2BookmarksDialog::~FDO2BookmarksDialog() = default;

// The same set builds the filter of the file chooser and the suffix check, so a format added here
// is taken up by both.
FileExtensionRegistry::FileExts FDO2BookmarksDialog::SupportedExtensions() {
    return FileExtensionRegistry::FileExts(FileExtensionRegistry::DB) | FileExtensionRegistry::SDF |
           FileExtensionRegistry::SQLITE | FileExtensionRegistry::SHP;
}

// Reads the fields as they stand, without checking them. The target system and the origin do not
// come from the dialog's fields; accept adds them from the city model before loading.
void FDO2BookmarksDialog::getResult(FDO2Bookmarks::Config& config) const {
    const Ui::FDO2BookmarksDialog& f = *m_form;
    config.fileName = f.leFilePath->text().toStdWString();
    config.sourceCS = f.editSrcCS->coordSys();
    config.nameExpression = f.exprEditName->currentText().toStdWString();
    config.orderExpression = f.exprEditOrderIndex->currentText().toStdWString();
    config.addGeometryZ = f.cbAddGeomZ->isChecked();
    config.heightExpression = f.exprEditHeight->currentText().toStdWString();
    config.tiltExpression = f.exprEditTilt->currentText().toStdWString();
    config.rotationExpression = f.exprEditRotation->currentText().toStdWString();
    config.useDuration = f.rbSetDuration->isChecked();
    // Speed and duration share one member of the configuration, so the text is taken from the
    // entry of the chosen mode and the other entry's text is ignored.
    config.speedOrDurationExpression =
        (config.useDuration ? f.exprEditDuration : f.exprEditSpeed)->currentText().toStdWString();
    config.pauseExpression = f.exprEditPause->currentText().toStdWString();
    // Filled in for durations too; LoadFile uses it for speeds alone.
    config.speedUnit = f.exprEditSpeed->getUnit();
}

void FDO2BookmarksDialog::clearEntries() {
    const Ui::FDO2BookmarksDialog& f = *m_form;
    // The previous file's system must not be applied to the next one, whose coordinates may mean
    // something else.
    f.editSrcCS->setCoordSys(nullptr);
    // The entries' attribute lists remove no rows, so a table without columns empties them.
    const fdo::TableDef none;
    for (ExpressionLineEdit* edit : {f.exprEditName, f.exprEditHeight, f.exprEditTilt,
                                     f.exprEditRotation, f.exprEditSpeed, f.exprEditDuration}) {
        edit->set(none, 0, nullptr);
        edit->clearEditText();
    }
}

// Runs once in the constructor and again after each successfully opened file, there after the
// attribute lists are filled, so that it replaces whatever text filling them left in the entries.
void FDO2BookmarksDialog::setDefaultMappings() {
    const Ui::FDO2BookmarksDialog& f = *m_form;
    const FDO2Bookmarks::Config defaults;
    // Takes the first row of the entry's list, or the given default when the list is empty. Name
    // and order are both preset this way, so with a filled list they start on the same first
    // attribute.
    const auto firstOr = [](ExpressionLineEdit* edit, const std::wstring& text) {
        if (edit->count() > 0) {
            edit->setCurrentIndex(0);
            // The index may have been 0 already, with the user's text in the field.
            edit->setEditText(edit->itemText(0));
        } else {
            edit->setEditText(QString::fromStdWString(text));
        }
    };
    firstOr(f.exprEditName, defaults.nameExpression);
    firstOr(f.exprEditOrderIndex, defaults.orderExpression);
    f.cbAddGeomZ->setChecked(defaults.addGeometryZ);
    f.exprEditHeight->setEditText(QString::fromStdWString(defaults.heightExpression));
    f.exprEditTilt->setEditText(QString::fromStdWString(defaults.tiltExpression));
    f.exprEditRotation->setEditText(QString::fromStdWString(defaults.rotationExpression));
    // Duration is checked first because the checked button of an exclusive pair cannot be
    // unchecked directly; checking its partner is what releases it.
    f.rbSetDuration->setChecked(true);
    f.rbSetSpeed->setChecked(false);
    f.exprEditDuration->setEditText(QString::fromStdWString(defaults.speedOrDurationExpression));
    // An empty text compiles to no evaluator, so switching to speed without typing one leaves the
    // bookmarks with their default value.
    f.exprEditSpeed->setEditText(QString());
    f.exprEditPause->setEditText(QString::fromStdWString(defaults.pauseExpression));
    // The unit type has to come before the unit, because a unit that the current menu does not
    // offer would not be kept.
    f.exprEditSpeed->setUnitType(Speed);
    const OrvApplication* app = OrvApplication::Instance();
    f.exprEditSpeed->setUnit(app ? app->GetSpeedUnit() : KilometersPerHour);
    // Called directly, as toggled is not emitted when the button's state stays the same, and the
    // fields would then keep their old enabled state.
    onSetSpeedChecked(false);
}

// The path field and the browse button are left out, so another file can be chosen at any time.
void FDO2BookmarksDialog::setSettingsEnabled(bool enabled) {
    m_form->editSrcCS->setEnabled(enabled);
    m_form->labelCS->setEnabled(enabled);
    m_form->gbBookmarkSettings->setEnabled(enabled);
}

void FDO2BookmarksDialog::onSetSpeedChecked(bool checked) {
    m_form->exprEditSpeed->setEnabled(checked);
    m_form->labelSpeed->setEnabled(checked);
    m_form->exprEditDuration->setEnabled(!checked);
    m_form->labelDuration->setEnabled(!checked);
}

// Returns true when a path other than the last one was opened. The same path gives false at once:
// editingFinished comes on Return and again when the field loses focus, and a second pass would
// overwrite mappings the user has already edited.
bool FDO2BookmarksDialog::onFileChosen() {
    const QString path = m_form->leFilePath->text();
    if (path == m_lastFile)
        return false;
    // Remembered before any check, so a path that fails does not bring up its error box again
    // until the text is changed.
    m_lastFile = path;
    // Done ahead of the checks, so that the early returns below leave the settings disabled and
    // the old file's attributes are not offered for the new one.
    setSettingsEnabled(false);
    clearEntries();
    const QFileInfo file(path);
    // No message at this point, since the path may be half typed; accept names these problems when
    // the user confirms.
    if (!file.exists() || !file.isFile() || !SupportedBookmarkSuffix(file))
        return false;
    try {
        fdo::DbHandle db(fdo::DbPool::GetConnection(path.toStdWString().c_str()));
        if (!db) {
            TellBookmarkUser(this, UiPrompt::Icon::Critical, tr("Invalid File"),
                             tr("The file: '%1' could not be opened.").arg(path));
            return false;
        }
        const fdo::DatabaseDef* schema = db->Def();
        if (schema && schema->Count() > 0) {
            const fdo::TableDef& def = (*schema)[0];
            std::shared_ptr<SRSCoordSys> system;
            if (def.HasGeom()) {
                const fdo::CoordSys* srs = def.Geom().SRS();
                if (srs && srs->Wkt() && *srs->Wkt())
                    system = SRSCoordSys::Create(srs->Wkt());
            }
            const Ui::FDO2BookmarksDialog& f = *m_form;
            // May be null when the file carries no system. The user then has to pick one, as
            // accept refuses an empty entry.
            f.editSrcCS->setCoordSys(system);
            for (ExpressionLineEdit* edit :
                 {f.exprEditName, f.exprEditOrderIndex, f.exprEditHeight, f.exprEditTilt,
                  f.exprEditRotation, f.exprEditSpeed, f.exprEditDuration, f.exprEditPause})
                edit->set(def, 0, nullptr);
        }
        setSettingsEnabled(true);
        // Must follow the set() calls above, because the name and order presets are taken from the
        // freshly filled lists.
        setDefaultMappings();
        return true;
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        TellBookmarkUser(this, UiPrompt::Icon::Warning, tr("Error Reading File"),
                         tr("Chosen file could not be opened. \nMessage: %1")
                             .arg(QString::fromStdWString(caught.Message())));
        return false;
    }
}

void FDO2BookmarksDialog::chooseFile() {
    const QString filter =
        FileExtensionRegistry::QtNameFilter(SupportedExtensions(), tr("Supported Geometry Files"));
    const QString path = QString::fromStdWString(UiPrompt::OpenFileName(
        tr("Select Data File").toStdWString(),
        OrvOrbitraManager::GetSequenceStorageFolder().toStdWString(), filter.toStdWString(), this));
    if (path.isEmpty())
        return;
    m_form->leFilePath->setText(path);
    // A text set by the program emits no editingFinished, so the chosen file has to be opened
    // explicitly.
    onFileChosen();
    // The folder is remembered even if the file could not be used, so the next search starts where
    // this one ended.
    OrvOrbitraManager::SetSequenceStorageFolder(QFileInfo(path).absolutePath());
}

void FDO2BookmarksDialog::accept() {
    const QString path = m_form->leFilePath->text();
    const QFileInfo file(path);
    // Problems are collected instead of stopping at the first, so the details of the message box
    // list them together.
    QString errors;
    if (!file.exists())
        errors += tr("The file: '%1' does not exist.\n").arg(path);
    if (!file.isFile())
        errors += tr("'%1' is not a file.\n").arg(path);
    if (!SupportedBookmarkSuffix(file))
        errors += tr("The file extension '%1' is not supported.\n").arg(file.suffix());
    if (!m_form->editSrcCS->coordSys())
        errors += tr("The specified coordinate system is invalid.\n");

    if (errors.isEmpty()) {
        FDO2Bookmarks::Config config;
        getResult(config);
        try {
            const std::shared_ptr<ModelCity> city = m_document ? m_document->City() : nullptr;
            if (city && city->Db()) {
                // The first row of the city's layers supplies the target system and the origin
                // that LoadFile subtracts. If there is no city or no row, targetCS stays unset,
                // and LoadFile reports that the positions cannot be transformed.
                Layer layer(city->Db());
                if (layer.querySequential(nullptr, nullptr, true) && layer.readNext()) {
                    config.targetCS = SRSCoordSys::Create(layer.getSrsWkt());
                    config.origin = layer.getOrigin();
                }
                layer.endQuery();
            }
        } catch (FdoException* e) {
            const FdoCaught caught(e);
            ORV_LOG_WARN(L"Shapfile-to-CameraPath import failed: Generator Coordinate System "
                         L"could not be identified");
            return;
        } catch (const std::exception&) {
            ORV_LOG_WARN(L"Shapfile-to-CameraPath import failed: Generator Coordinate System "
                         L"could not be identified");
            return;
        }
        // The order of the read counts from the start of the vector.
        m_bookmarks.clear();
        // Parse errors and refused transforms arrive as wexception and join the error text, so the
        // user can correct the expression or the system and confirm again.
        try {
            FDO2Bookmarks::LoadFile(m_bookmarks, config);
        } catch (const wexception& e) {
            errors +=
                tr("Error reading file: '%1' (%2)").arg(path, QString::fromWCharArray(e.message()));
        }
    }
    // Tested a second time because the load may have added an error after the input checks passed.
    if (errors.isEmpty()) {
        QDialog::accept();
        return;
    }
    QMessageBox box(QMessageBox::Warning, tr("Configuration Error"),
                    tr("Some of the inputs are invalid and must be fixed before continuing. See "
                       "details for more information."),
                    QMessageBox::Ok, this);
    box.setDetailedText(errors);
    RunBookmarkBox(box);
}

// The dialog and the vector live on this function's stack, and the dialog's fields are still
// readable after it has closed. Returning early at any step leaves the storyboard unchanged.
void FDO2BookmarksDialog::ImportBookmarkShapefile(VeskView* view, OrvDocument* document,
                                                  const QString& fileName) {
    std::vector<Orbitra::BookmarkInfo> bookmarks;
    FDO2BookmarksDialog dialog(bookmarks, document, view, fileName);
    // A new dialog has an empty m_lastFile, so a non-empty name is treated as a new file. With an
    // empty name or an unreadable file the dialog is never shown.
    if (!dialog.onFileChosen())
        return;
    UiPrompt::Dialog request;
    request.widget = static_cast<QWidget*>(&dialog);
    request.className = "orv::FDO2BookmarksDialog";
    if (UiPrompt::Current()->dialog(request) != QDialog::Accepted)
        return;

    // 100 bookmarks pass without a question, 101 ask.
    if (bookmarks.size() > kPointsWithoutQuestion) {
        QMessageBox box(QMessageBox::Warning, tr("Warning"),
                        tr("Selected file contains more than ") +
                            QString::number(kPointsWithoutQuestion) +
                            tr(" Points. Do you want to continue?"),
                        QMessageBox::NoButton, view);
        QPushButton* go = box.addButton(tr("Continue"), QMessageBox::ActionRole);
        box.addButton(QMessageBox::Cancel);
        RunBookmarkBox(box);
        // With a custom button the box's return value is not a standard button code, so the
        // clicked button itself is compared. Closing the box by Escape counts as Cancel.
        if (box.clickedButton() != go)
            return;
    }
    // LoadFile does not complain about a file without usable points, so an empty result has to be
    // reported here.
    if (bookmarks.empty()) {
        TellBookmarkUser(
            view, UiPrompt::Icon::Warning, tr("Error Reading File"),
            tr("Camera Path could not be created. Selected file does not contain Point "
               "geometry."));
        return;
    }
    OrvOrbitraManager* navigation = view ? view->orbitraManager() : nullptr;
    Orbitra::Storyboard* storyboard = navigation ? navigation->getStoryBoard() : nullptr;
    if (!storyboard) {
        ORV_LOG_WARN(L"Bookmark import: the view has no storyboard to take the camera path");
        return;
    }
    Orbitra::CameraParameters camera;
    // Without camera operations the default parameters are used. Either way each shot replaces the
    // eye, centre, up vector and pivot, so just the remaining parameters of the current camera
    // carry over.
    if (Orbitra::CameraOperations* operations = storyboard->GetCameraOperations())
        operations->QueryCameraParameters(camera);
    FDO2Bookmarks::Config config;
    // Read again because the configuration filled in accept was local to it; here it supplies the
    // file name, whose base name becomes the sequence's name.
    dialog.getResult(config);
    Orbitra::Sequence* sequence =
        Orbitra::CreateSequenceFromBookmarks(bookmarks, File::BaseName(config.fileName), camera);
    // A single bookmark gives no path: CreateSequenceFromBookmarks returns nullptr for fewer than
    // two, and nothing is added.
    if (sequence)
        storyboard->AddSequence(sequence);
}

} // namespace orv
