#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QFuture>
#include <QObject>
#include <QString>
#include <QtGlobal>

class QAction;
class QActionGroup;
class QMainWindow;
class QMenu;

namespace orv {

class Database;
class ModelCity;
namespace api {
class CoreCityModel;
}

// The developers' test suite: the "Testing" menu of the main window and the slots behind it,
// which scripts reach too. It keeps the chosen test-data root ("net share") and data set, the
// style sheet and the language override for the next start, and writes them to the user
// settings when it goes.
class ORVUnitTestSuite : public QObject {
    Q_OBJECT
public:
    ORVUnitTestSuite(QObject* parent, int netShareIndex, int dataSetIndex);
    ~ORVUnitTestSuite() override;
    ORVUnitTestSuite(const ORVUnitTestSuite&) = delete;
    ORVUnitTestSuite& operator=(const ORVUnitTestSuite&) = delete;

    // Builds the "Testing" menu at the end of the window's menu bar. Comes before every slot
    // that shows something over the window.
    void CreateTestingMenu(QMainWindow* mainWindow);

    // The name of a data set ("Salzburg", "Berlin", "Vancouver", "Boston"); "unnamed" for any
    // other index.
    static QString DataSetName(int index);

    int NetShareIndex() const { return m_netShareIndex; }
    int DataSetIndex() const { return m_dataSetIndex; }
    // The root folder of the test data; the tests' data paths are it followed by "/...".
    const std::wstring& NetSharePath() const { return m_netSharePath; }
    const QString& StyleSheetPath() const { return m_styleSheetPath; }
    const QString& LocaleOverride() const { return m_localeOverride; }
    QMenu* TestingMenu() const { return m_testingMenu; }

    // Shared by every suite of the program: the application's folders, the current test
    // model's name and database file, and the folder of the regression scripts (relative to
    // the working folder).
    static QString ResourceDataPath;
    static QString UserDataPath;
    static QString ModelName;
    static QString ModelPath;
    static const QString ScriptFolder;

    // The test data-set imports. Each fills a model from the data set below the net-share
    // path, as the data-source panel would, without asking anything; they run on a pool
    // thread while the GUI thread waits, and read nothing of the suite but the net-share path.
    // Salzburg, Berlin and Vancouver work on the active model. Each is true only when every
    // source it names was there and imported.
    bool ImportSalzburg();
    bool ImportBerlin();
    bool ImportVancouver();
    bool ImportBoston(const std::shared_ptr<ModelCity>& model);
    // Imports every feature class of one vector file (the net-share path followed by
    // `relativePath`) with the mapping script into the target class; the optional texts are
    // set when not null. False (one WARN line naming the path) when the file is missing or
    // yields no configuration, and at the first configuration that fails to import.
    bool ImportFdoFile(api::CoreCityModel* model, const wchar_t* provider,
                       const std::wstring& relativePath, const std::wstring& script,
                       const std::wstring& targetClass, const wchar_t* sourceCs = nullptr,
                       const wchar_t* name = nullptr, const wchar_t* description = nullptr,
                       const wchar_t* filter = nullptr);
    // Reads the style rules shipped under `ResourceDataPath` + "/styles/rules/", gives each the
    // highest priority and binds it to the model database; false when they cannot be read.
    static bool ReadStyleRules(const std::shared_ptr<Database>& db);
    // Makes the LandXML file's model ("LandXML_Test_" and the file's name up to its first
    // dot) the current test model and creates it empty in the user data folder, in the Berlin
    // system, as the application's document. Always false: nothing is imported.
    bool CreateLandXmlTestModel(const QString& landXmlFile);

    // The INFO block of a timed stage: two banners, the time line (`timeLine` followed by the
    // seconds and " s"), two banners.
    static void LogStageTime(const char* timeLine, qint64 milliseconds);

public slots:
    bool UnitTestRunAll();
    bool UnitTestCreateCityModel();
    bool UnitTestImportData();
    bool UnitTestGenerate();
    bool UnitTestDisplayCityModel();
    // Takes the index as it is (the menu's check marks stay) and recomputes the paths.
    void SetNetShareIndex(int index);
    // Ends the application after that many milliseconds, as its own exit does.
    void AppExit(int millisec);
    bool UnitTestLoadLandXMLDataWithDBConnection();
    bool UnitTestLoadLandXMLCorridor5c();
    bool UnitTestLoadLandXMLOlympusRoad();
    bool UnitTestLoadLandXMLParcel3A();
    bool UnitTestLoadLandXMLBentleyMX();
    bool UnitTestLoadLandXMLM6WiganLink();
    void PreprocessAppResources();
    bool UnitTestCreateBoston();
    bool UnitTestLoadStyleSheet();
    void UnitTestRefreshStyleSheet();
    void UnitTestActivateStyleSheet(bool triggered);
    // Throws on purpose: the exception leaves the slot.
    void UnitTestThrowException();
    void UnitTestScreenShot();

private slots:
    void OnAboutToShowTestMenu();
    void RefreshScreen();
    void DataSetChanged();
    void NetShareChanged();
    void TestTranslateFbxToSff();
    void LanguageChanged(QAction* action);

protected:
    // Writes the 3D model file as an SFF model file, centred horizontally with its lowest
    // point at height 0; false when it was not written. May throw what the loader throws.
    virtual bool TranslateToSff(const std::wstring& source, const std::wstring& target);

private:
    // The model test steps' helpers. Opens the model as the document; false (with a debug
    // line) when it cannot be opened.
    bool OpenTestModel(const QString& modelPath);
    // Gives scripts evaluated from now on the test-data root as the global "NetSharePath".
    void PublishNetSharePath();
    // Evaluates the stylization scripts of the data set on the open model; true when none of
    // them failed.
    bool RunStylizationScripts(const std::shared_ptr<Database>& db);
    // Waits for an import on the pool while the GUI keeps running, under the progress window.
    bool WaitForImport(const QFuture<bool>& import, const QString& title);
    // Evaluates a script of the regression script folder in the application's engine; false
    // when it could not be read or ended in an error.
    static bool EvaluateTestScript(const QString& relativeName);

    void LoadSettings();
    void SaveSettings();
    void UpdatePaths();
    void UpdateNetSharePath();
    // Reads the style-sheet file whole and applies it; false (after telling the user) when
    // the file cannot be read.
    bool ApplyStyleSheetFile();
    static int CheckedPosition(const QActionGroup* group);
    // Imports raster files (full paths; several are connected together) into the target
    // class, under a progress node when `progress` is given; false when the files yield no
    // configuration, or one fails or is interrupted.
    bool ImportRasterFiles(api::CoreCityModel* model, const std::vector<std::wstring>& files,
                           const wchar_t* sourceCs, const std::wstring& targetClass, bool aerial,
                           const wchar_t* progress);
    // The files or entries of a folder below the net share matching a pattern (letter case
    // ignored, no subfolders, hidden entries skipped).
    std::vector<std::wstring> ListShare(const std::wstring& folder, const wchar_t* pattern,
                                        int flags) const;

    int m_dataSetIndex;
    int m_netShareIndex;
    QString m_styleSheetPath;
    QString m_localeOverride;
    std::wstring m_netSharePath;
    QMainWindow* m_mainWindow = nullptr;

    QMenu* m_testingMenu = nullptr;
    QMenu* m_defaultTestsMenu = nullptr;
    QMenu* m_netSharesMenu = nullptr;
    QMenu* m_dataSetsMenu = nullptr;
    QMenu* m_landXmlMenu = nullptr;
    QMenu* m_localizationMenu = nullptr;

    QActionGroup* m_netShareGroup = nullptr;
    QActionGroup* m_dataSetGroup = nullptr;
    QActionGroup* m_languageGroup = nullptr;

    QAction* m_runAll = nullptr;
    QAction* m_createModel = nullptr;
    QAction* m_importData = nullptr;
    QAction* m_generate = nullptr;
    QAction* m_displayModel = nullptr;
    QAction* m_preprocessResources = nullptr;
    QAction* m_translateFbx = nullptr;
    QAction* m_landXmlWithConnection = nullptr;
    QAction* m_landXmlCorridor = nullptr;
    QAction* m_landXmlOlympus = nullptr;
    QAction* m_landXmlParcel = nullptr;
    QAction* m_landXmlBentley = nullptr;
    QAction* m_landXmlWigan = nullptr;
    QAction* m_loadStyleSheet = nullptr;
    QAction* m_refreshStyleSheet = nullptr;
    QAction* m_enableStyleSheet = nullptr;
    QAction* m_throwException = nullptr;
    QAction* m_screenShot = nullptr;
};

} // namespace orv
