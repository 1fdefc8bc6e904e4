/*
 * Provides the Qt versions of the dialogs and tool tips that other code requests through
 * DialogService, and installs itself while the library loads. Most requests are handed straight to
 * the widget class concerned; those for saving and FBX export go through UiPrompt and copy the
 * answers back only when the user accepts.
 */
#include "svframework/Widgets/QtDialogService.h"

#include <QDialog>

#include "svcore/runtime/UiPrompt.h"
#include "svframework/Widgets/FBXExport/FBXExportDialog.h"
#include "svframework/Widgets/FBXExport/FbxExportExtent.h"
#include "svframework/Widgets/FDO2Bookmarks/FDO2BookmarksDialog.h"
#include "svframework/Widgets/SaveAsCityDialog.h"
#include "svframework/Widgets/ScreenShotDialog.h"
#include "svframework/Widgets/ToolTip.h"
#include "svframework/Widgets/Video/VideoExportController.h"

namespace orv {

namespace {

// Loading the library puts the framework's dialogs in place before anything can ask.
const bool gQtDialogServiceInstalled = [] {
    // Runs during static initialization, with the bool serving merely to trigger the call. The
    // order relative to static objects in other source files is not fixed, so the constructor must
    // not depend on them.
    DialogService::Install(std::make_shared<QtDialogService>());
    return true;
}();

} // namespace

void QtDialogService::updateProjectThumbnail(OrvView* view, bool force) {
    ScreenShotDialog::UpdateProjectThumbnail(view, force);
}

// The fields serve as both input and output. An empty location, name or description leaves the
// dialog's own value in place, whereas the credentials are set even when empty. After a cancel the
// fields are unchanged.
bool QtDialogService::askSaveAsCity(const std::shared_ptr<ModelCity>& city, QWidget* parent,
                                    SaveAsCity& fields) {
    SaveAsCityDialog dialog(city, parent);
    if (!fields.location.isEmpty())
        dialog.SetLocation(fields.location);
    if (!fields.name.isEmpty())
        dialog.SetName(fields.name);
    if (!fields.description.isEmpty())
        dialog.SetDescription(fields.description);
    dialog.SetCredentials(fields.userName);
    UiPrompt::Dialog request;
    request.widget = &dialog;
    request.className = "orv::SaveAsCityDialog";
    if (UiPrompt::Current()->dialog(request) == 0)
        return false;
    fields.location = dialog.Location();
    fields.name = dialog.Name();
    fields.description = dialog.Description();
    fields.userName = dialog.Credentials();
    return true;
}

// recentFolder is written only after acceptance, so a cancelled export keeps the caller's value.
bool QtDialogService::askFbxExport(FBXExportConfig& config, QWidget* parent,
                                   QString& recentFolder) {
    FBXExportDialog dialog(config, parent);
    UiPrompt::Dialog request;
    request.widget = static_cast<QWidget*>(&dialog);
    request.className = "orv::FBXExportDialog";
    if (UiPrompt::Current()->dialog(request) != QDialog::Accepted)
        return false;
    recentFolder = dialog.recentlySetPath();
    return true;
}

// The region is copied only for result 1, which is QDialog::Accepted. The raw code is returned so
// that the caller can tell other outcomes apart.
int QtDialogService::pickExportRegion(BBox<2, double>& extent) {
    FbxExportExtent pick;
    const int result = pick.exec();
    if (result == 1)
        extent = pick.extent();
    return result;
}

void QtDialogService::exportVideo(VeskView* view, Orbitra::Sequence* sequence) {
    VideoExportController::ExportVideo(view, sequence);
}

void QtDialogService::importBookmarks(VeskView* view, OrvDocument* document, const QString& path) {
    FDO2BookmarksDialog::ImportBookmarkShapefile(view, document, path);
}

FileExtensionRegistry::FileExts QtDialogService::bookmarkFileTypes() {
    return FDO2BookmarksDialog::SupportedExtensions();
}

void QtDialogService::showFeatureToolTip(std::int16_t classId, std::int64_t featureId, bool hover) {
    ToolTip::Show(ToolTip::FeatureKey(classId, featureId),
                  hover ? ToolTip::Hover : ToolTip::Pinned);
}

} // namespace orv
