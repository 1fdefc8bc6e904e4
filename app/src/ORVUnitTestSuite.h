#pragma once

#include <string>

#include <QObject>
#include <QString>

class QAction;
class QActionGroup;
class QMainWindow;
class QMenu;

namespace orv {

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
    void LoadSettings();
    void SaveSettings();
    void UpdatePaths();
    void UpdateNetSharePath();
    // Reads the style-sheet file whole and applies it; false (after telling the user) when
    // the file cannot be read.
    bool ApplyStyleSheetFile();
    static int CheckedPosition(const QActionGroup* group);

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
