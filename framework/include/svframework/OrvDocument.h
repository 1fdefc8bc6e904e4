#pragma once

#include <memory>

#include <QColor>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include "svcore/images/Color4B.h"
#include "svframework/Commands/ICommandActionTarget.h"
#include "svframework/SvFrameworkExport.h"

class QAbstractItemModel;

namespace orv {

class CommandManager;
class ModelCity;
class OrvView;
namespace api {
struct NewCityModelConfig;
}
class StyleModel;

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
    virtual void WillBeClosed();
    virtual void CloseDocument();
    virtual int ViewCount() const;
    // False for a null view, one whose window was not created yet, or one already held.
    virtual bool AddView(OrvView* view);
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
    // The other panels' item models; they hold nothing until their own subsystems fill them.
    virtual std::shared_ptr<QAbstractItemModel> GetModelExplorerModel() const;
    virtual std::shared_ptr<QAbstractItemModel> GetThemingModel() const;
    virtual std::shared_ptr<QAbstractItemModel> GetBLVModel() const;

    bool deleteOnClose() const { return m_deleteOnClose; }
    void setDeleteOnClose(bool on) { m_deleteOnClose = on; }

    // "Command.Edit.Undo" and "Command.Edit.Redo" follow the command history.
    bool UpdateCommandAction(QAction* action) override;
    bool ExecuteCommandAction(QAction* action) override;

signals:
    void Modified(OrvDocument* document);
    void ViewAdded(OrvView* view);
    void ViewWillBeRemoved(OrvView* view);
    void FeaturesChanged(int classId);
    void FeatureChanged(int classId, qint64 featureId);
    void UserCsHasChanged();

public slots:
    void OnDocumentModified();

private:
    void finishModel();

    bool m_deleteOnClose = true;
    std::shared_ptr<ModelCity> m_city;
    std::shared_ptr<CommandManager> m_commandManager;
    QList<OrvView*> m_views;
    std::shared_ptr<StyleModel> m_styleModel;
    std::shared_ptr<QAbstractItemModel> m_explorerModel;
    std::shared_ptr<QAbstractItemModel> m_themingModel;
    std::shared_ptr<QAbstractItemModel> m_blvModel;
    QMap<HighlightingColorTypes, QColor> m_colors;
};

} // namespace orv
