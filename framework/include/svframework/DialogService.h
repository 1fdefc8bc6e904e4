#pragma once

#include <cstdint>
#include <memory>

#include <QString>

#include "svcore/BBox.h"
#include "svframework/SvFrameworkExport.h"
#include "svframework/Utils/FileExtensionRegistry.h"

class QWidget;

namespace Orbitra {
class Sequence;
} // namespace Orbitra

namespace orv {

class ModelCity;
class OrvDocument;
class OrvView;
class VeskView;
struct FBXExportConfig;

// What the application core and the view ask of the dialogs and widgets above them in this
// library: the model's thumbnail, the save-as and FBX export dialogs, the export region drawn
// in the view, the video export, the bookmark import and the feature tooltip. The widgets
// install the implementation when the library loads; tests install their own to see what is
// asked, or none to run the core without widgets.
//
// With no implementation installed nothing is shown or written: each request logs a WARN
// naming it and is answered as if the user cancelled.
class SVFRAMEWORK_EXPORT DialogService {
public:
    // The save-as dialog's fields: what it starts with (an empty field keeps the dialog's own
    // default), then what the user accepted.
    struct SaveAsCity {
        QString location;
        QString name;
        QString description;
        QString userName;
    };

    virtual ~DialogService();

    // Writes the picture of the view into its model's folder, unless one is there already and
    // force is false.
    virtual void updateProjectThumbnail(OrvView* view, bool force) = 0;
    // False when the user cancelled; else the fields hold the answers.
    virtual bool askSaveAsCity(const std::shared_ptr<ModelCity>& city, QWidget* parent,
                               SaveAsCity& fields) = 0;
    // The export dialog over the configuration; false when the user cancelled. recentFolder:
    // the folder the user chose last.
    virtual bool askFbxExport(FBXExportConfig& config, QWidget* parent, QString& recentFolder) = 0;
    // A region drawn in the active document view: 1 with the extent when it was finished, 0
    // when it was given up or no view could take it.
    virtual int pickExportRegion(BBox<2, double>& extent) = 0;
    virtual void exportVideo(VeskView* view, Orbitra::Sequence* sequence) = 0;
    virtual void importBookmarks(VeskView* view, OrvDocument* document, const QString& path) = 0;
    // The file types importBookmarks reads.
    virtual FileExtensionRegistry::FileExts bookmarkFileTypes() = 0;
    // hover: the tooltip of a resting cursor; else a pinned one.
    virtual void showFeatureToolTip(std::int16_t classId, std::int64_t featureId, bool hover) = 0;

    // The installed implementation, or the silent default. Callers keep the pointer only for
    // the request at hand.
    static std::shared_ptr<DialogService> Current();
    // Installs an implementation (null restores the default) and returns the one it replaces.
    static std::shared_ptr<DialogService> Install(std::shared_ptr<DialogService> service);
};

} // namespace orv
