#pragma once

#include "svframework/DialogService.h"
#include "svframework/SvFrameworkExport.h"

namespace orv {

// The dialog service of the running program: the framework's own dialogs, the export region
// picker, the video export controller, the bookmark import and the tooltip balloon. Installed
// when the library loads, so the program and every test of the framework find it in place.
class SVFRAMEWORK_EXPORT QtDialogService : public DialogService {
public:
    void updateProjectThumbnail(OrvView* view, bool force) override;
    bool askSaveAsCity(const std::shared_ptr<ModelCity>& city, QWidget* parent,
                       SaveAsCity& fields) override;
    bool askFbxExport(FBXExportConfig& config, QWidget* parent, QString& recentFolder) override;
    int pickExportRegion(BBox<2, double>& extent) override;
    void exportVideo(VeskView* view, Orbitra::Sequence* sequence) override;
    void importBookmarks(VeskView* view, OrvDocument* document, const QString& path) override;
    FileExtensionRegistry::FileExts bookmarkFileTypes() override;
    void showFeatureToolTip(std::int16_t classId, std::int64_t featureId, bool hover) override;
};

} // namespace orv
