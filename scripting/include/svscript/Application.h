#pragma once

#include <map>

#include <QObject>
#include <QPointer>
#include <QScriptEngine>
#include <QScriptValue>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "svcore/BBox.h"
#include "svscript/BBox2d.h"
#include "svscript/DataProvider.h"
#include "svscript/Document.h"
#include "svscript/Enums.h"
#include "svscript/FdoDatabase.h"
#include "svscript/Flythread.h"
#include "svscript/Int64.h"
#include "svscript/Model.h"
#include "svscript/NewModelConfig.h"
#include "svscript/ObjectWrapper.h"
#include "svscript/SelectionSet.h"
#include "svscript/SvScriptExport.h"
#include "svscript/Themes.h"
#include "svscript/Vec2d.h"

namespace orv {
class OrvApplication;
class OrvDocument;
class OrvView;
} // namespace orv

namespace velm {
namespace js {

// The global script object "app": the script's door into the running application. It follows
// the framework's active document and relays that document's selection and feature signals,
// so that a script connects to them once whichever document is active. Members that reach
// documents, dialogs or the event loop are for the user-interface thread only; the engines of
// imports, which run elsewhere, get a script error from them instead.
class SVSCRIPT_EXPORT Application : public ObjectWrapper<Application, QObject> {
    Q_OBJECT
    Q_PROPERTY(QString UserDataFolder READ GetUserDataFolder WRITE SetUserDataFolder)
    Q_PROPERTY(QString ResourceDataFolder READ GetResourceDataFolder WRITE SetResourceDataFolder)
    Q_PROPERTY(QString AssetsDataFolder READ GetAssetsDataFolder)
    Q_PROPERTY(Model* ActiveModel READ GetActiveModel)
    Q_PROPERTY(FdoDatabase* ActiveModelDb READ GetActiveModelDb)
    Q_PROPERTY(QVariantList OpenModels READ GetOpenModels)
    Q_PROPERTY(SelectionSet* ActiveSelectionSet READ GetActiveSelectionSet)
    Q_PROPERTY(Themes* Themes READ GetThemes)
    Q_PROPERTY(Flythread* Flythread READ GetFlythread)
    Q_PROPERTY(QStringList RemoteApps READ GetRemoteApps)

public:
    // Throws std::runtime_error "Failed to open the application instance" when the framework
    // has no application object.
    explicit Application(QScriptEngine* engine);

    virtual QString GetUserDataFolder() const;
    virtual void SetUserDataFolder(const QString& folder);
    virtual QString GetResourceDataFolder() const;
    virtual void SetResourceDataFolder(const QString& folder);
    virtual QString GetAssetsDataFolder() const;
    virtual Model* GetActiveModel() const;
    // The active model's database as this thread's pooled connection; null without a model.
    virtual FdoDatabase* GetActiveModelDb() const;
    virtual QVariantList GetOpenModels() const;
    virtual SelectionSet* GetActiveSelectionSet() const;
    // The active view's themes; null when the view has none.
    virtual Themes* GetThemes() const;
    // The camera sequences of the active view; null after an error without one.
    virtual Flythread* GetFlythread() const;
    // Empty while the application has no messaging handler.
    virtual QStringList GetRemoteApps() const;

    // The regions InvalidateTileCache refreshes for a schema of classCount classes: every class,
    // or the one asked for, each with the box (the empty box when there is none).
    static std::map<short, orv::BBox<2, double>> InvalidationRegions(int classCount, int classID,
                                                                     const BBox2d* bbox);

public slots:
    // ".sqlite" is added to the URI unless it ends so (in any case); null when the model cannot
    // be opened or created.
    virtual Model* OpenModel(const QString& modelUri, const QString& credentials = QString());
    virtual Model* NewModel(NewModelConfig* config, const QString& modelUri,
                            const QString& credentials = QString());
    virtual bool IsOpenModel(const QString& modelUri) const;
    // A new model at the URI as given (no extension added, no folder resolved), handed out as
    // its database only; null for a null configuration, an empty URI or a failure.
    virtual FdoDatabase* CreateModelDb(NewModelConfig* config, const QString& modelUri);
    // Pauses the script while the application stays responsive.
    virtual void Sleep(double seconds);
    // Pauses the script, the application responsive, until the active view has settled: its
    // tiles loaded, its level of detail no longer changing and nothing else left to draw, so
    // that its frames stay the same. False when maxSeconds (when above 0) ran out first or
    // the view closed meanwhile.
    virtual bool WaitForViewToSettle(double maxSeconds = 0);
    virtual bool OpenUrl(const QString& url);
    virtual void Exit();
    virtual bool IsRemoteAppAvailable(const QString& appName) const;
    virtual void ZoomToSelection();
    // Turns the active view's camera about the point it looks at, keeping its distance: it
    // looks towards the heading (degrees clockwise from north) and pitch degrees below the
    // horizon (90: straight down). With ZoomToSelection after it, the selection is fitted
    // along that direction.
    virtual void SetViewAngles(double heading, double pitch);
    // Generate the active model's tile cache on the thread pool; the script goes on once the
    // work is done, the user interface alive meanwhile.
    virtual void GenerateTileCache(bool waitForCompletion = true, bool centerView = true);
    // A negative class id stands for every class of the schema; without a box each class's
    // whole extent is refreshed.
    virtual void InvalidateTileCache(int classID = -1, BBox2d* bbox = nullptr);
    // Renders the active view into an image file of that size, without a dialog.
    virtual void CreateSnapshot(const QString& outputFileName, int width, int height);
    // Rewrites the active model's thumbnail from the active view.
    virtual void UpdateProjectThumbnail();
    // "catalogue id:style id" of every style of the type in the active document's style model.
    virtual QStringList GetStyles(Enums::CatalogType type);
    // The WKT of the UTM zone (WGS 84) holding the box's centre; empty for an invalid box or
    // an unknown system.
    virtual QString
    GetBestFittingUTM84ProjectionWkt(BBox2d* bbox,
                                     const QString& sourceWkt = QStringLiteral("LL84"));
    // Copies of the argument between the active model's system and "LL84"; null without an
    // active model, the copy unchanged when no transform exists.
    virtual Vec2d* ReprojectPointDbToLL84(Vec2d* point);
    virtual Vec2d* ReprojectPointLL84ToDb(Vec2d* point);
    virtual BBox2d* ReprojectBBoxDbToLL84(BBox2d* bbox);
    virtual BBox2d* ReprojectBBoxLL84ToDb(BBox2d* bbox);
    virtual QString MakeConnectionString(const QString& providerName,
                                         const QString& connectionString);
    // The providers that read files of the extension (with its dot), in the registry's order.
    virtual QVector<DataProvider*> GetDataProviders(const QString& fileExtension);

    virtual int DocumentCount() const;
    virtual Document* DocumentAt(int idx) const;
    virtual int IndexOfDocument(const QString& cityName) const;
    virtual Document* NewDocument(NewModelConfig* config, const QString& modelURI,
                                  const QString& credentials = QString());
    virtual Document* OpenDocument(const QString& modelURI, const QString& credentials = QString());
    virtual bool AllowDocumentClose(Document* doc);
    virtual bool CloseDocument(Document* doc);
    virtual bool CloseAllDocuments();
    virtual bool SaveAllDocuments();
    virtual Document* ActiveDocument() const;

signals:
    void SelectionWillChange(int classID);
    void SelectionChanged(int classID);
    void SelectableClassIDsHaveChanged();
    void FeaturesChanged(int classID);
    void FeatureChanged(int classID, Int64 featID);

private slots:
    void OnDocumentActivated(orv::OrvDocument* document);
    void OnFeatureChanged(int classID, qint64 featID);

private:
    // The framework's application, else null after the script error.
    orv::OrvApplication* Framework() const;
    // The framework's application for a member that reaches the user interface, else null
    // after the script error (none, or off the user-interface thread).
    orv::OrvApplication* FrameworkOnGuiThread(const char* member) const;
    // The active view for a member that needs one, else null after the script error.
    orv::OrvView* ActiveView(const char* member) const;

    QPointer<orv::OrvDocument> m_relayed;
};

} // namespace js
} // namespace velm
