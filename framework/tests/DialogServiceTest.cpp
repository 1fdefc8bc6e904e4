// The dialog service: the core and the view ask it for what the widgets above them show, the
// framework installs its own when loaded, and without one every request is cancelled and
// logged.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "RecordingDialogService.h"
#include "svframework/DialogService.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvView.h"
#include "svframework/Widgets/FBXExport/FBXExportConfig.h"
#include "svframework/Widgets/QtDialogService.h"
#include "svtest/LogCapture.h"

using fwtest::RecordingDialogService;
using fwtest::ScopedDialogService;
using orv::DialogService;

TEST(DialogService, TheFrameworkInstallsItsDialogsWhenLoaded) {
    // Nothing of the framework has been made yet in this case: loading the library is enough.
    EXPECT_NE(std::dynamic_pointer_cast<orv::QtDialogService>(DialogService::Current()), nullptr);
}

TEST(DialogService, WithoutOneEveryRequestIsCancelledAndLogged) {
    ScopedDialogService none(nullptr);
    const std::shared_ptr<DialogService> service = DialogService::Current();
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<orv::QtDialogService>(service), nullptr);

    svtest::LogCapture log;
    DialogService::SaveAsCity fields;
    fields.name = "Kept";
    EXPECT_FALSE(service->askSaveAsCity(nullptr, nullptr, fields));
    EXPECT_EQ(fields.name, "Kept");
    orv::FBXExportConfig config;
    QString folder = "unchanged";
    EXPECT_FALSE(service->askFbxExport(config, nullptr, folder));
    EXPECT_EQ(folder, "unchanged");
    orv::BBox<2, double> extent;
    EXPECT_EQ(service->pickExportRegion(extent), 0);
    EXPECT_EQ(service->bookmarkFileTypes(), orv::FileExtensionRegistry::FileExts());
    service->updateProjectThumbnail(nullptr, true);
    service->exportVideo(nullptr, nullptr);
    service->importBookmarks(nullptr, nullptr, "bookmarks.shp");
    service->showFeatureToolTip(3, 4, true);

    const std::vector<std::string> warnings = log.warnings();
    ASSERT_EQ(warnings.size(), 7u) << ::testing::PrintToString(warnings);
    EXPECT_EQ(warnings[0], "DialogService: no dialogs installed; the save-as dialog is cancelled");
    EXPECT_EQ(warnings[3],
              "DialogService: no dialogs installed; the model's thumbnail is not written");
}

TEST(DialogService, InstallAnswersTheServiceItReplaces) {
    auto first = std::make_shared<RecordingDialogService>();
    ScopedDialogService scoped(first);
    auto second = std::make_shared<RecordingDialogService>();
    EXPECT_EQ(DialogService::Install(second), first);
    EXPECT_EQ(DialogService::Current(), second);
    EXPECT_EQ(DialogService::Install(first), second);
}

// The document asks for its model's thumbnail when a view commits, without forcing it.
TEST(DialogService, TheDocumentAsksForTheThumbnailOnCommit) {
    fwtest::App();
    auto recording = std::make_shared<RecordingDialogService>();
    ScopedDialogService scoped(recording);
    orv::OrvDocument document;
    orv::OrvView view;
    document.Commit(&view);
    EXPECT_EQ(recording->asked, std::vector<std::string>{"thumbnail"});
    ASSERT_EQ(recording->thumbnails.size(), 1u);
    EXPECT_EQ(recording->thumbnails[0].first, &view);
    EXPECT_FALSE(recording->thumbnails[0].second);
}
