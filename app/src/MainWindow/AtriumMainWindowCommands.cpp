// The main window's model commands: new, open, properties, sky cube map, preferences, and the
// usage-data record of every menu command.

#include <memory>
#include <string>

#include <QAction>
#include <QDebug>
#include <QDir>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include "Dialogs/AppPreferencesDialog.h"
#include "Dialogs/CityPropertiesDialog.h"
#include "Dialogs/CubeMapCreator.h"
#include "Dialogs/GeneralAppPrefsPage.h"
#include "Dialogs/NewCityDialog.h"
#include "MainWindow/AtriumMainWindow.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svcoreapi/Data/TellyLogger.h"
#include "svcoreapi/Data/TellyWaypoint.h"
#include "svdata/SchemaInfo.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvView.h"
#include "svframework/Utils/Async.h"
#include "svframework/Utils/SettingUtil.h"
#include "svframework/Widgets/SettingPage.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/VisualizationUtils/VeskImageUtil.h"

namespace model_commands {

// Wait cursor, events processed meanwhile.
constexpr int kWaitProcessingEvents = 16;

// Converts the Qt strings to wide strings for the prompt and returns the button the user chose.
// Callers that pass no button set offer Close alone, and the commands here ignore the answer.
std::uint32_t Tell(QWidget* parent, orv::UiPrompt::Icon icon, const QString& title,
                   const QString& text, std::uint32_t buttons = orv::UiPrompt::Close) {
    orv::UiPrompt::Message box;
    box.icon = icon;
    box.title = title.toStdWString();
    box.text = text.toStdWString();
    box.buttons = buttons;
    box.parent = parent;
    return orv::UiPrompt::Ask(box);
}

// Hands the dialog to the current prompt object instead of executing it directly, with its class
// name as plain text. The dialog is only lent: callers keep it on their own stack and read its
// fields after this returns, comparing the result with QDialog::Accepted or with zero.
std::intptr_t Run(QDialog& dialog, const char* className) {
    orv::UiPrompt::Dialog request;
    request.widget = static_cast<QWidget*>(&dialog);
    request.className = className;
    return orv::UiPrompt::Current()->dialog(request);
}

} // namespace model_commands

// Returns false when there is no application, the active document may not close, or the dialog is
// not accepted. After that it returns true whether or not the model could be created, so true
// means the command ran its course, not that a new document exists.
bool AtriumMainWindow::ShowFileNew() {
    orv::OrvApplication* app = orv::OrvApplication::Instance();
    if (!app)
        return false;
    // Asking before the dialog opens means a refusal costs the user no typed input.
    if (!app->AllowDocumentClose(app->ActiveDocument())) {
        qDebug().noquote() << "New Model: The current model document can not be closed.";
        // The debug line above is written in either case; only the message box depends on dialogs
        // being enabled.
        if (app->IsUseDialogsEnabled())
            model_commands::Tell(this, orv::UiPrompt::Icon::Warning, tr("New Model"),
                                 tr("The current model document can not be closed."));
        return false;
    }

    orv::NewCityDialog dialog(this);
    dialog.SetDataURI(app->GetUserDataPath());
    // The folder and the file name are joined as they stand, so any separator between them has to
    // be part of one of the two strings.
    dialog.SetSchemaTemplateURI(app->GetResourceDataPath() +
                                QString::fromWCharArray(orv::SchemaInfo::DefaultSchemaFileName));
    if (model_commands::Run(dialog, "orv::NewCityDialog") != QDialog::Accepted)
        return false;

    const QString folder = dialog.GetDataURI();
    // The chosen folder becomes the user data path before creation is tried, so it is kept even if
    // creation fails. It is also where the next New Model dialog and the Open Model dialog start.
    app->SetUserDataPath(folder);
    orv::api::NewCityModelConfig config;
    config.name = dialog.GetCityName().toStdWString();
    config.description = dialog.GetCityDescription().toStdWString();
    config.schemaTemplateUri = dialog.GetSchemaTemplateURI().toStdWString();
    config.coordSys = dialog.GetCoordSysWkt().toStdWString();
    config.extent = dialog.GetCityExtent();

    if (app->NewDocument(config, folder, QString())) {
        ShowDataSourceExplorerDock(true);
        return true;
    }
    // The dock is shown before the message box because the text sends the user to the log window.
    ShowLogViewDock(true);
    model_commands::Tell(
        this, orv::UiPrompt::Icon::Critical, tr("Error creating model"),
        tr("An internal error occurred while creating the model. Please see the log window for "
           "details."));
    ORV_LOG_ERROR(L"Creating model failed: URI='" << folder.toStdWString() << L"', name='"
                                                  << config.name << L"'");
    return true;
}

// Returns true only when OpenDocument succeeded. Unlike the new-model command, a refusal to close
// the current document is reported here whether or not dialogs are enabled.
bool AtriumMainWindow::ShowFileOpen() {
    orv::OrvApplication* app = orv::OrvApplication::Instance();
    if (!app)
        return false;
    if (!app->AllowDocumentClose(app->ActiveDocument())) {
        model_commands::Tell(this, orv::UiPrompt::Icon::Information, tr("Open City"),
                             tr("The current City document can not be closed."));
        return false;
    }
    // The extension is filled in after translation, so the translated filter text must keep its
    // %1; the untranslated result is "Model Files (*.sqlite)".
    const QString path = QString::fromStdWString(orv::UiPrompt::OpenFileName(
        tr("Open Model").toStdWString(), app->GetUserDataPath().toStdWString(),
        tr("Model Files (*.%1)").arg(QStringLiteral("sqlite")).toStdWString(),
        static_cast<QWidget*>(this)));
    // No file was chosen, so the command ends without a message; only a failed OpenDocument is
    // reported.
    if (path.isEmpty())
        return false;
    if (app->OpenDocument(path, QString()))
        return true;
    model_commands::Tell(this, orv::UiPrompt::Icon::Information, tr("Error opening model"),
                         tr("There was a problem opening the model:\n%1").arg(path));
    return false;
}

void AtriumMainWindow::ShowCityProperties() {
    orv::OrvView* view = ActiveDocumentView();
    orv::OrvDocument* document = view ? view->Document() : nullptr;
    const std::shared_ptr<orv::ModelCity> city =
        document ? document->City() : std::shared_ptr<orv::ModelCity>();
    if (!city)
        return;
    // Declared outside the inner block so that the answer outlives the dialog, which is destroyed
    // at the closing brace before any generation begins.
    bool regenerate = false;
    {
        orv::CityPropertiesDialog dialog(city, this);
        model_commands::Run(dialog, "orv::CityPropertiesDialog");
        regenerate = dialog.IsRegenerationNeeded();
    }
    if (!regenerate)
        return;
    // The model is generated on a pool thread. The lambda holds its own shared pointer, so the
    // city stays alive until the work ends, even if the document lets go of it meanwhile.
    QFuture<void> work = QtConcurrent::run([city] { city->Generate(nullptr, true, true); });
    orv::Async::WatchFuture(work, model_commands::kWaitProcessingEvents, true,
                            tr("Generating Model..."));
}

void AtriumMainWindow::ShowCubeMapEditor() {
    orv::OrvApplication* app = orv::OrvApplication::Instance();
    orv::OrvDocument* document = app ? app->ActiveDocument() : nullptr;
    if (!document)
        return;
    const std::shared_ptr<orv::ModelCity> city = document->City();
    if (!city)
        return;
    // This one folder is both what the dialog is given and where the finished cube map is stored.
    const QString skies = city->GetSkiesDataFolder();
    orv::CubeMapCreator dialog(skies, this);
    if (model_commands::Run(dialog, "orv::CubeMapCreator") != QDialog::Accepted)
        return;

    // The name gets its extension here: a dialog name of "Dusk" gives "Dusk.dds".
    const QString fileName = dialog.GetName() + QStringLiteral(".dds");
    orv::VeskImageUtil::CubeMapPlaneImages planes;
    // The order is +X, -X, +Y, -Y, +Z, -Z, and the position becomes the plane index, so the +Z
    // picture lands in planes[4]. Moving an entry would put its picture on another side of the
    // cube.
    const QString faces[6] = {dialog.GetPosXImage(), dialog.GetNegXImage(), dialog.GetPosYImage(),
                              dialog.GetNegYImage(), dialog.GetPosZImage(), dialog.GetNegZImage()};
    for (int i = 0; i < 6; ++i)
        planes[i] = faces[i].toStdWString();
    const bool apply = dialog.ApplyAsActive();

    // Creating the file needs the graphics device of the active view. Without a view, context or
    // device the command ends here and nothing is stored.
    orv::OrvView* view = ActiveDocumentView();
    orv::VeskGraphicsContext* gc = view ? view->GetGC() : nullptr;
    if (!gc || !gc->Device())
        return;
    const QString path = QDir(skies).filePath(fileName);
    if (!orv::VeskImageUtil::createAndStoreCubeMapAsDDS(planes, gc->Device(), path.toStdWString(),
                                                        true))
        return;
    // Reached only after the file was stored, and view cannot be null because gc came from it. The
    // sky is set by bare file name, not by the full path used for storing.
    if (apply)
        view->SetSky(fileName, true);
}

void AtriumMainWindow::ShowAppPreferences() {
    orv::AppPreferencesDialog dialog(this);
    auto* general = new GeneralAppPrefsPage;
    // Pages are created without a parent, so one that the dialog refuses has no owner and must be
    // deleted here.
    if (!dialog.addPage(general, general))
        delete general;
    const orv::SettingUtil::SettingsTable table = orv::SettingUtil::GetSettings();
    // Each settings group becomes a page of its own: the key, passed through tr as UTF-8, is the
    // title and the value is the content.
    for (auto group = table.cbegin(); group != table.cend(); ++group) {
        auto* page =
            new orv::SettingPage(group.value(), tr(group.key().toUtf8().constData()), nullptr);
        if (!dialog.addPage(page, page))
            delete page;
    }
    // Any nonzero result counts as confirmation. The settings are written first and applied
    // globally afterwards; a zero result does neither.
    if (model_commands::Run(dialog, "orv::AppPreferencesDialog") != 0) {
        WriteSettings();
        orv::SettingUtil::ApplyGlobalSettings();
    }
}

// Records one waypoint holding a single state with the action's object name. The object name,
// unlike the visible text, does not change with the interface language, so records stay comparable
// between translations.
void AtriumMainWindow::LogActionsTelly(QAction* act) {
    if (!act)
        return;
    orv::TellyWaypoint waypoint(L"QTK.ActionTriggered");
    auto state = std::make_shared<orv::TellyState>(L"QTK.ActionTriggered_State", L"QTK.ActionName",
                                                   act->objectName().toStdWString());
    waypoint.addState(state);
    orv::TellyLogger::WaypointReached(waypoint);
}
