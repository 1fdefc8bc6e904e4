#pragma once

#include <memory>
#include <vector>

#include <QDialog>
#include <QString>

#include "svframework/SvFrameworkExport.h"
#include "svframework/Utils/FileExtensionRegistry.h"
#include "svframework/Widgets/FDO2Bookmarks/FDO2Bookmarks.h"
#include "svnavui/Core/animation/BookmarkInfo.h"

namespace Ui {
class FDO2BookmarksDialog;
}

namespace orv {

class OrvDocument;
class VeskView;

// "Import Bookmarks": picks a point feature file, its coordinate system and the expressions
// of the shot settings, and reads the bookmarks on OK. The import itself turns them into a
// camera-path sequence of the view's storyboard.
class SVFRAMEWORK_EXPORT FDO2BookmarksDialog : public QDialog {
    Q_OBJECT

public:
    // The bookmarks read on OK go into the caller's vector.
    FDO2BookmarksDialog(std::vector<Orbitra::BookmarkInfo>& bookmarks, OrvDocument* document,
                        QWidget* parent, const QString& fileName);
    ~FDO2BookmarksDialog() override;

    // The whole import: dialog, confirmation above 100 points, sequence appended to the
    // view's storyboard.
    static void ImportBookmarkShapefile(VeskView* view, OrvDocument* document,
                                        const QString& fileName);
    // The file types the import reads.
    static FileExtensionRegistry::FileExts SupportedExtensions();

    // The settings as the form shows them; the model's system and origin are not touched.
    void getResult(FDO2Bookmarks::Config& config) const;
    void clearEntries();
    void setDefaultMappings();
    void setSettingsEnabled(bool enabled);

protected slots:
    void chooseFile();
    // True when the file was opened; a name handled just before does nothing.
    bool onFileChosen();
    void onSetSpeedChecked(bool checked);
    void accept() override;

private:
    std::shared_ptr<Ui::FDO2BookmarksDialog> m_form;
    OrvDocument* m_document;
    QString m_lastFile;
    std::vector<Orbitra::BookmarkInfo>& m_bookmarks;
};

} // namespace orv
