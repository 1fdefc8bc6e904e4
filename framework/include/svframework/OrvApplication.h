#pragma once

#include "svframework/SvFrameworkExport.h"

#include <memory>

#include <QApplication>
#include <QList>
#include <QLocale>
#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include "svcore/coordsys/UnitConverter.h"
#include "svcore/runtime/Enumerate.h"
#include "svcoreapi/Data/CoreApplication.h"
#include "svframework/Commands/Command.h"
#include "svframework/Commands/ICommandActionTarget.h"

class QSettings;
class QTranslator;

namespace orv {

class CommandManager;
class FalloWrapper;
class ModelCity;
class OrvDocument;
class OrvMainWindow;
class OrvView;
class RelaylinkHandler;

// The one application object of the process: the Qt application, a command-action target and
// the core API's application. The program derives its concrete application from it and
// supplies names, version and factories. Settings live in two INI stores (machine-wide and per
// user) rooted at the key that "identity.ini" in the program folder names.
class SVFRAMEWORK_EXPORT OrvApplication : public QApplication,
                                          public ICommandActionTarget,
                                          public api::CoreApplication {
    Q_OBJECT
    Q_PROPERTY(QString name READ GetName)
    Q_PROPERTY(QString version READ GetVersion)
    Q_PROPERTY(QString buildNumber READ buildNumberText)
    Q_PROPERTY(QString buildBits READ buildBitsText)
    Q_PROPERTY(QString organizationName READ GetOrganizationName)
    Q_PROPERTY(QString organizationDomain READ GetOrganizationDomain)
    Q_PROPERTY(QString assetsDataPath READ GetAssetsDataPath)
    Q_PROPERTY(QString resourceDataPath READ GetResourceDataPath WRITE SetResourceDataPath)
    Q_PROPERTY(QString userDataPath READ GetUserDataPath WRITE SetUserDataPath)
    Q_PROPERTY(QString userDataSourcePath READ GetUserDataSourcePath WRITE SetUserDataSourcePath)
    Q_PROPERTY(QString userSaveAsPath READ GetUserSaveAsPath WRITE SetUserSaveAsPath)
    Q_PROPERTY(QString localeStr READ GetLocaleStr)
    Q_PROPERTY(int localeID READ GetLocaleID)
    Q_PROPERTY(bool useDialogsEnabled READ IsUseDialogsEnabled WRITE SetUseDialogsEnabled)
    Q_PROPERTY(QUrl WikiPageUrl READ GetWikiPageUrl)
    Q_PROPERTY(QUrl ProductPageUrl READ GetProductPageUrl)

public:
    OrvApplication(int& argc, char** argv);
    ~OrvApplication() override;

    // The core API's application as this class; null when there is none or it is another.
    static OrvApplication* Instance();

    virtual bool Initialize();
    virtual QString GetName() const = 0;
    virtual QString GetVersion() const = 0;
    virtual int GetReleaseYear() const = 0;
    virtual int GetBuildNumber() const = 0;
    virtual int GetBuildBits() const = 0;
    // What the messaging hub's registration names: the display version ("Stratavo" and the
    // major version), the version number (the build's four parts "a.b.c.d"; the translated
    // "Unknown", after an ERROR line, when the build gives none), the major version (the
    // release year) and the width of a pointer in bits.
    virtual QString GetVersionString() const;
    virtual QString GetVersionNumber() const;
    virtual int GetMajorVersion() const;
    virtual int GetPlatformBits() const;
    virtual QString GetOrganizationName() const = 0;
    virtual QString GetOrganizationDomain() const = 0;
    // The product as the window title and the About box name it: the application name, led by
    // the organisation's name unless the application name begins with it already.
    QString GetProductName() const;
    virtual const QPixmap GetSplashImage() const;
    virtual OrvMainWindow* CreateMainWindow();
    virtual QWidget* ToolTipFactory(const QString& text, int kind, QWidget* parent) = 0;
    virtual OrvMainWindow* MainWindow() const;
    // The main window's active view; null without a main window.
    virtual OrvView* ActiveDocumentView() const;
    virtual OrvView* ActiveDocumentView();
    // The document of the active view; null when there is no active view.
    virtual OrvDocument* ActiveDocument() const;
    virtual OrvDocument* ActiveDocument();

    virtual QString GetAssetsDataPath() const;
    virtual QString GetResourceDataPath() const;
    virtual QString GetUserDataPath() const;
    virtual QString GetUserDataSourcePath() const;
    virtual QString GetUserSaveAsPath() const;
    virtual void SetResourceDataPath(const QString& path);
    virtual void SetUserDataPath(const QString& path);
    virtual void SetUserDataSourcePath(const QString& path);
    virtual void SetUserSaveAsPath(const QString& path);

    virtual QString GetLocaleStr() const;
    virtual int GetLocaleID() const;

    virtual QObject* ThisQObject();
    virtual RelaylinkHandler* getRelaylinkHandler() const;

    QSettings* UserSettings() const;
    // Both stores opened under the identity file's root; false, with an ERROR line, when the
    // identity file is missing or names no root.
    bool LoadSettings();
    // What the program does when LoadSettings failed: the error box, through the prompt
    // service, and the exit code it leaves with (255).
    static int ShowSettingsLoadFailure();
    QList<std::shared_ptr<ICommandActionTarget>>& CommandActionTargets();

    // Recent lists, newest first, kept in the user store under "MruLists".
    void UpdateMRUList(const QString& name, const QString& entry, unsigned maximum, bool remove);
    void UpdateMRUList(const QString& name, const QStringList& entry, unsigned maximum,
                       bool remove);
    const QList<QVariant>& GetMRUList(const QString& name);
    QStringList GetMRUStringList(const QString& name);
    void RemoveMRUList(const QString& name);
    void FlushMRULists();

    Unit GetLengthUnit() const;
    Unit GetSpeedUnit() const;
    void SetLengthUnit(Unit unit);

    QUrl GetWikiPageUrl() const;
    QUrl GetProductPageUrl() const;

    // ICommandActionTarget: the application itself handles no action.
    bool UpdateCommandAction(QAction* action) override;
    bool ExecuteCommandAction(QAction* action) override;

    // api::CoreApplication
    bool initialize() override;
    std::shared_ptr<api::CoreCityModel> getActiveCityModel() const override;

    // Open models, through the core API, as the framework's model type; empty on failure.
    std::shared_ptr<ModelCity> OpenCityModel(const QString& cityUri,
                                             const QString& credentials = QString());
    std::shared_ptr<ModelCity> NewCityModel(const orv::api::NewCityModelConfig& config,
                                            const QString& cityUri,
                                            const QString& credentials = QString());
    void GetOpenCityModels(orv::IEnumerate<std::shared_ptr<orv::ModelCity>>& outCityModels);

    // Asks for a dispatch of the messaging hub's queued callbacks on the GUI thread; safe
    // from any thread.
    virtual void postRelaylinkMessageDispatchEvent();

    // Open documents, in the order they were added; the application does not own them.
    virtual int DocumentCount() const;
    virtual const OrvDocument* DocumentAt(int index) const;
    virtual OrvDocument* DocumentAt(int index);
    virtual int IndexOfDocument(const QString& name) const;
    // A new or opened model as a listed document with a view; null (and a debug line) when
    // that fails, the half-made document deleted.
    virtual OrvDocument* NewDocument(const orv::api::NewCityModelConfig& config,
                                     const QString& dataUri, const QString& credentials);
    virtual OrvDocument* OpenDocument(const QString& cityUri, const QString& credentials);
    virtual bool AllowDocumentClose(OrvDocument* document);
    virtual bool CloseDocument(OrvDocument* document);
    virtual bool CloseAllDocuments();
    virtual void DeleteDocument(const QString& name);
    virtual bool SaveAllDocuments();
    virtual void SetActiveDocumentView(OrvView* view);
    // The usage-data question over the main window, asked again whatever was answered before.
    void ShowTellyDialog();

public slots:
    // Posts the command for execution on the GUI thread, in posting order; safe from any
    // thread. Always true: the later result is not reported.
    virtual bool PostExecuteCommand(const QString& name, CommandParameters* parameters);
    // Creates the command by name and executes it through the given manager, else the active
    // document's (so that it can be undone), else on its own. False for an unknown name and
    // for a command that failed or threw (which is logged). Called on another thread, it runs
    // the command on the GUI thread and waits for it.
    virtual bool ExecuteCommand(const QString& name, CommandParameters* parameters,
                                CommandManager* manager);
    virtual bool ExecuteCommand(const QString& name, const CommandParameters& parameters);
    bool IsOpenCityModel(const QString& cityUri);
    bool IsUseDialogsEnabled() const;
    void SetUseDialogsEnabled(bool bFlag);

    virtual void AppExit();
    virtual void AppAbout();
    virtual void AppHelp();
    virtual void DisplayHelp(const QString& id);

signals:
    void Idle();
    void LengthUnitChanged();
    void DocumentNew(OrvDocument* document);
    void DocumentOpen(OrvDocument* document);
    void DocumentAdded(OrvDocument* document);
    void DocumentActivated(OrvDocument* document);
    void DocumentWillBeClosed(OrvDocument* document);
    void DocumentWillBeRemoved(OrvDocument* document);

protected:
    virtual bool StartingUp();
    virtual void ShuttingDown();
    virtual void InitI18N(const QString& localeText);
    virtual OrvMainWindow* MainWindowFactory() = 0;
    virtual bool CreatePathAndSetValueUserSettings(const QString& key, const QString& path);
    // The folder of the program: "identity.ini", the locale catalogues and the
    // coordinate-system dictionaries lie there.
    virtual QString ProgramFolder() const;
    // The resource folder a program uses when the system settings name none: with one set,
    // `initialize` takes it (at INFO, the normal case for that program) instead of logging the
    // missing setting as an error.
    void SetResourceDataFallback(const QString& folder);

    api::CoreCityModel* createCityModelInstance() const override;
    virtual ModelCity* createModelCityInstance() const;

    void timerEvent(QTimerEvent* event) override;
    bool event(QEvent* event) override;

    // Document management; the program makes its documents and views through the factories.
    virtual OrvDocument* DocumentFactory();
    virtual OrvView* ViewFactory();
    virtual bool ReadyToAddDocument();
    virtual bool AddDocument(OrvDocument* document);
    virtual void RemoveDocument(OrvDocument* document);
    // Throws std::runtime_error before initialisation and for a second document in
    // single-document mode.
    virtual void AddDocumentToList(OrvDocument* document);
    virtual void RemoveDocumentFromList(int index);
    virtual bool SingleDocumentOnly() const;

private slots:
    void AppAboutToQuit();
    void OnActiveDocumentViewChanged(OrvView* view);

private:
    // Crash reporting resolves the helper programs beside the program when it is installed.
    friend class FalloWrapper;

    QString buildNumberText() const { return QString::number(GetBuildNumber()); }
    QString buildBitsText() const { return QString::number(GetBuildBits()); }
    void RegisterQtMetaTypes();
    bool ExecuteCommandHere(const QString& name, CommandParameters* parameters,
                            CommandManager* manager);
    template <class Entry>
    void UpdateMRUListImpl(const QString& name, const Entry& entry, unsigned maximum, bool remove);
    // Unlists (announcing it) and deletes a document that could not be made ready.
    void DiscardDocument(OrvDocument* document);

    QPointer<OrvMainWindow> m_mainWindow;
    int m_idleTimerId = 0;
    QSettings* m_userSettings = nullptr;
    QSettings* m_systemSettings = nullptr;
    QString m_resourceFallback;
    bool m_useDialogs = true;
    QMap<QString, QList<QVariant>> m_mruLists;
    QList<std::shared_ptr<ICommandActionTarget>> m_commandActionTargets;
    QList<QTranslator*> m_translators;
    QLocale m_locale;
    QString m_localeStr = QStringLiteral("en-US");
    int m_localeId = 0x409;
    std::unique_ptr<RelaylinkHandler> m_relaylink;
    QList<OrvDocument*> m_documents;
};

} // namespace orv
