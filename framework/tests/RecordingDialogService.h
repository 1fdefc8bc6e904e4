/*
 * Lets code that opens dialogs run in a test without a user, and shows afterwards what it asked
 * for. A test installs the recording service through the scoped installer, runs the code, then
 * reads the recorded requests. Installing swaps one shared service, so nested scopes must end in
 * reverse order.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "svframework/DialogService.h"

namespace fwtest {

// A dialog service that records what it is asked; the save-as dialog is answered by saveAs
// (cancelled without one), every other request as cancelled.
class RecordingDialogService : public orv::DialogService {
public:
    // One word per request, in call order; bookmarkFileTypes is a plain query and adds nothing.
    std::vector<std::string> asked;
    std::vector<std::pair<orv::OrvView*, bool>> thumbnails;
    std::vector<SaveAsCity> saveAsStarts;
    std::function<bool(SaveAsCity& fields)> saveAs;

    void updateProjectThumbnail(orv::OrvView* view, bool force) override {
        asked.push_back("thumbnail");
        thumbnails.emplace_back(view, force);
    }
    bool askSaveAsCity(const std::shared_ptr<orv::ModelCity>&, QWidget*,
                       SaveAsCity& fields) override {
        asked.push_back("save as");
        // Copied before saveAs may edit the fields, so this keeps the values the dialog would have
        // started with.
        saveAsStarts.push_back(fields);
        return saveAs ? saveAs(fields) : false;
    }
    bool askFbxExport(orv::FBXExportConfig&, QWidget*, QString&) override {
        asked.push_back("fbx");
        return false;
    }
    int pickExportRegion(orv::BBox<2, double>&) override {
        asked.push_back("region");
        return 0;
    }
    void exportVideo(orv::VeskView*, Orbitra::Sequence*) override { asked.push_back("video"); }
    void importBookmarks(orv::VeskView*, orv::OrvDocument*, const QString&) override {
        asked.push_back("bookmarks");
    }
    orv::FileExtensionRegistry::FileExts bookmarkFileTypes() override {
        return orv::FileExtensionRegistry::SHP;
    }
    void showFeatureToolTip(std::int16_t, std::int64_t, bool) override {
        asked.push_back("tooltip");
    }
};

// Installs a service for one case and puts the one before it back.
class ScopedDialogService {
public:
    explicit ScopedDialogService(std::shared_ptr<orv::DialogService> service)
        : m_previous(orv::DialogService::Install(std::move(service))) {}
    // Puts back what Install returned on construction; a copy would do so twice, hence no copying.
    ~ScopedDialogService() { orv::DialogService::Install(m_previous); }
    ScopedDialogService(const ScopedDialogService&) = delete;
    ScopedDialogService& operator=(const ScopedDialogService&) = delete;

private:
    std::shared_ptr<orv::DialogService> m_previous;
};

} // namespace fwtest
