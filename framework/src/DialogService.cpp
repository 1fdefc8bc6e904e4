/*
 * Keeps the one dialog service that the core asks, and lets the widgets put their own in its
 * place. Current gives the installed service or, while none is installed, a silent fallback that
 * logs a warning for a request it drops and reports failure, so callers get a usable object either
 * way. Both static methods go through one shared state under one mutex, and Install returns the
 * service it replaced so that the caller can put it back.
 */
#include "svframework/DialogService.h"

#include <mutex>
#include <utility>

#include "svcore/runtime/Log.h"

namespace orv {

namespace {

void LogUnanswered(const wchar_t* what) {
    ORV_LOG_WARN(L"DialogService: no dialogs installed; " << what);
}

// Answers every request as cancelled, so that the core runs without the widgets.
class SilentDialogService final : public DialogService {
public:
    void updateProjectThumbnail(OrvView*, bool) override {
        LogUnanswered(L"the model's thumbnail is not written");
    }
    bool askSaveAsCity(const std::shared_ptr<ModelCity>&, QWidget*, SaveAsCity&) override {
        LogUnanswered(L"the save-as dialog is cancelled");
        return false;
    }
    bool askFbxExport(FBXExportConfig&, QWidget*, QString&) override {
        LogUnanswered(L"the FBX export dialog is cancelled");
        return false;
    }
    int pickExportRegion(BBox<2, double>&) override {
        LogUnanswered(L"the export region is not drawn");
        return 0;
    }
    void exportVideo(VeskView*, Orbitra::Sequence*) override {
        LogUnanswered(L"the video export does not run");
    }
    void importBookmarks(VeskView*, OrvDocument*, const QString&) override {
        LogUnanswered(L"the bookmark import does not run");
    }
    FileExtensionRegistry::FileExts bookmarkFileTypes() override {
        // An empty list is a valid answer here, so this query logs nothing, unlike the requests
        // above.
        return FileExtensionRegistry::FileExts();
    }
    void showFeatureToolTip(std::int16_t, std::int64_t, bool) override {
        LogUnanswered(L"the feature tooltip is not shown");
    }
};

struct ServiceState {
    // Guards installed alone; silent is set once at construction and is only read afterwards.
    std::mutex mutex;
    std::shared_ptr<DialogService> installed;
    std::shared_ptr<DialogService> silent = std::make_shared<SilentDialogService>();
};

// Made on first use (the widgets install theirs while the library loads) and never destroyed:
// static destructors of other libraries may still ask.
ServiceState& Services() {
    static ServiceState* state = new ServiceState;
    return *state;
}

} // namespace

DialogService::~DialogService() = default;

std::shared_ptr<DialogService> DialogService::Current() {
    ServiceState& s = Services();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The caller gets its own share, so a service replaced during a call lives on until that call
    // is done.
    return s.installed ? s.installed : s.silent;
}

std::shared_ptr<DialogService> DialogService::Install(std::shared_ptr<DialogService> service) {
    ServiceState& s = Services();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::shared_ptr<DialogService> previous = std::move(s.installed);
    // A null service brings the silent fallback back.
    s.installed = std::move(service);
    return previous;
}

} // namespace orv
