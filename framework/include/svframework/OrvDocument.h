#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <QColor>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include "svcore/images/Color4B.h"
#include "svframework/Commands/ICommandActionTarget.h"
#include "svframework/SvFrameworkExport.h"

namespace orv {

class BLVModel;
class CommandManager;
struct FBXExportConfig;
class ModelCity;
class ModelExplorerModel;
class OrvView;
class SelectionSet;
namespace api {
struct NewCityModelConfig;
}
class StyleModel;
class ThemingModel;

// One open model as the user interface sees it: the model, its views, its command history
// and the item models the panels show for it. While the delete-on-close flag is set the
// document closes itself when its last view leaves and deletes itself once closed.
class SVFRAMEWORK_EXPORT OrvDocument : public QObject, public ICommandActionTarget {
    Q_OBJECT

public:
    enum HighlightingColorTypes {
        HighlightNavigation = 0,
        HighlightSelection = 1,
        HighlightType2 = 2,
        HighlightType3 = 3,
        HighlightType4 = 4,
        HighlightExplorer = 5,
    };

    OrvDocument();
    ~OrvDocument() override;

    // Creates the model in the folder; a refusal is shown through the prompt service.
    virtual bool New(const api::NewCityModelConfig& config, const QString& dataUri,
                     const QString& credentials);
    // Opens the model database; it and its side folder must be readable and writable.
    virtual bool Open(const QString& uri, const QString& credentials);
    // The open model; empty until one was opened or created.
    virtual const std::shared_ptr<ModelCity>& City() const;
    virtual QString Uri() const;
    virtual QString Name() const;
    virtual QString Description() const;
    virtual bool IsModified() const;
    virtual bool SaveModified();
    virtual bool AllowClose();
    // Drops the style, explorer, themes and base-layer models and empties the main window's
    // data table while it is shown: it must not keep rows of a model that goes.
    virtual void WillBeClosed();
    virtual void CloseDocument();
    virtual int ViewCount() const;
    // False for a null view, one whose window was not created yet, or one already held.
    virtual bool AddView(OrvView* view);
    // Saves the themes into the model's "Thematics.xml", then the model's thumbnail from the
    // view. Themes that were never bound to a view's theme list (no model, or no view was
    // active) were never loaded either, so nothing is written for them.
    virtual void Commit(OrvView* view);
    virtual void RemoveView(OrvView* view);
    virtual void RemoveAllViews();
    virtual int IndexOfView(OrvView* view) const;
    virtual OrvView* ViewAt(int index) const;
    virtual void UpdateViews();
    virtual std::shared_ptr<CommandManager> GetCommandManager() const;
    virtual QObject* ThisQObject();
    virtual QColor HighlightingColor(HighlightingColorTypes type);
    virtual Color4B HighlightingColor4B(HighlightingColorTypes type);
    virtual void SetHighlightingColor(const QColor& color, HighlightingColorTypes type);
    // The style catalogues of the open model: made on first use and brought up to date with the
    // model on every call, which costs next to nothing when the model did not change.
    virtual std::shared_ptr<StyleModel> GetStyleModel();
    // Drops the style tree and the loaded catalogues, then the style model itself.
    virtual void ResetStyleModel();
    // The model explorer's tree: made empty with the document, filled from the model (and its
    // "ModelExplorer.xml", which binding writes) when a view is added; empty after closing.
    virtual std::shared_ptr<ModelExplorerModel> GetModelExplorerModel() const;
    // The themes of the active view over the model: made with the document, bound to the model
    // (and its saved themes loaded) whenever a view is added, saved when a view is committed,
    // and told of changed features; empty after closing.
    virtual std::shared_ptr<ThemingModel> GetThemingModel() const;
    // The model's base layers: made with the document, bound to the model when it is opened or
    // created; empty after closing.
    virtual std::shared_ptr<BLVModel> GetBLVModel() const;
    // Empty until a model was opened or created.
    virtual std::shared_ptr<SelectionSet> GetSelectionSet() const;
    // Deletes the selected features after asking, then regenerates where they were; true
    // when something with a place was deleted.
    virtual bool DeleteSelection();
    // Replaces the selection by the features of every selectable class that the FDO filter
    // text applies to; the reasons for a refusal are appended to the messages.
    virtual bool DoScriptSelection(const QString& filterText, QStringList& messages);

    // FBX or DXF export of the layers the active view shows inside the record's region (the
    // markup layer never): adds the path with those layers to the record (a target of that path
    // stays as it is), asks for the settings when the path is not empty, writes every target
    // (an empty one into a new temporary file) and hands each written file to the peer when
    // the messaging handler knows it.
    virtual void ExportToFBX(FBXExportConfig& config, const QString& path, const QString& peer);
    // Lets the user draw the region, then exports it into files.
    virtual void ExportToFBX();
    // Lets the user draw the region, then sends it, offset by its centre, to the peer.
    virtual void SendToRegion(const QString& peer);
    // Sends the selected features to the peer.
    virtual void SendToSelection(const QString& peer);

    bool deleteOnClose() const { return m_deleteOnClose; }
    void setDeleteOnClose(bool on) { m_deleteOnClose = on; }

    // "Command.Edit.Undo" and "Command.Edit.Redo" follow the command history.
    bool UpdateCommandAction(QAction* action) override;
    bool ExecuteCommandAction(QAction* action) override;

signals:
    void Modified(OrvDocument* document);
    void ViewAdded(OrvView* view);
    void ViewWillBeRemoved(OrvView* view);
    // The class id, or -1 for every class.
    void SelectionWillChange(int classId);
    void SelectionChanged(int classId);
    void SelectableClassIDsHaveChanged();
    void FeaturesChanged(int classId);
    void FeatureChanged(int classId, qint64 featureId);
    void UserCsHasChanged();

public slots:
    void OnSelectionWillChange(int classId);
    void OnSelectionChanged(int classId);
    void OnSelectableClassIDsHaveChanged();
    void OnFeaturesChanged(int classId);
    void OnFeatureChanged(int classId, qint64 featureId);
    void OnDocumentModified();

protected:
    // A fresh selection over the model's database, wired to the document's signals; the
    // classes whose selection the model explorer locks are not selectable in it.
    void InitializeSelectionSet();

private:
    void finishModel();

    bool m_deleteOnClose = true;
    std::shared_ptr<ModelCity> m_city;
    // Declared in the reverse of the order in which the document lets go of them.
    std::shared_ptr<SelectionSet> m_selectionSet;
    std::shared_ptr<CommandManager> m_commandManager;
    QList<OrvView*> m_views;
    std::shared_ptr<StyleModel> m_styleModel;
    std::shared_ptr<ModelExplorerModel> m_explorerModel;
    std::shared_ptr<ThemingModel> m_themingModel;
    std::shared_ptr<BLVModel> m_blvModel;
    QMap<HighlightingColorTypes, QColor> m_colors;
    // The selection of the changing class just before the change, at most kFewFeatures pairs.
    std::vector<std::pair<std::int16_t, std::int64_t>> m_remembered;
};

} // namespace orv
