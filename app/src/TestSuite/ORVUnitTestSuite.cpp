/*
 * Runs the developers' "Testing" menu and keeps the choices made in it. The constructor takes the
 * stored indexes and derives the paths from them; the destructor stores the indexes and the
 * language again. CreateTestingMenu fills its share and data-set groups in index order, so a click
 * becomes an index by the position of the checked entry, and UpdatePaths then recomputes the model
 * name, the database file and the data root. The model name and the application paths are static,
 * so with several suites the one that updated last decides them.
 */
#include "TestSuite/ORVUnitTestSuite.h"

#include <exception>
#include <memory>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSettings>
#include <QTextStream>
#include <QTimer>
#include <QVariant>

#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcore/text/wexception.h"
#include "svframework/IView.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/OrvView.h"
#include "svframework/TownweaveUIWrapper.h"
#include "svframework/Utils/FileExtensionRegistry.h"
#include "svframework/Widgets/ScreenShotDialog.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/VisualizationUtils/FbxMesh.h"

namespace orv {

// These four are filled by UpdatePaths, so they hold nothing before the first suite has been
// constructed.
QString ORVUnitTestSuite::ResourceDataPath;
QString ORVUnitTestSuite::UserDataPath;
QString ORVUnitTestSuite::ModelName;
QString ORVUnitTestSuite::ModelPath;
const QString ORVUnitTestSuite::ScriptFolder =
    QStringLiteral("../../../DevHelpers/RegressionTestScripts/");

// Named apart: the program's sources are compiled in batches that share one file scope.
namespace suite_detail {

const char* const kNetShareKey = "ORVUnitTestSuite/NetShare";
const char* const kDataSetKey = "ORVUnitTestSuite/DataSet";
// Written when saving but not read by LoadSettings: the constructor takes the language from the
// application.
const char* const kLocaleOverrideKey = "UserLocaleOverride";
// Both counts bound the stored indexes. kDataSetCount must match the cases of DataSetName; a
// larger count would put "unnamed" entries in the menu.
const int kNetShareCount = 5;
const int kDataSetCount = 4;

// The entries of "Net Shares" in index order, with the user setting that names each one's
// folder and the folder when the setting is absent. Nothing here reaches another machine: a
// site's folder is what the user sets up.
struct NetShare {
    const char* label;
    const char* key;
    const char* fallback;
};
// The position is what the settings store, so inserting or reordering rows would make a saved
// index mean another share.
const NetShare kNetShares[kNetShareCount] = {
    {"Local (S:\\)", "ORVUnitTestSuite/LocalRoot", "S:"},
    {"Site 1", "ORVUnitTestSuite/Site1", ""},
    {"Site 2", "ORVUnitTestSuite/Site2", ""},
    {"Site 3", "ORVUnitTestSuite/Site3", ""},
    {"Site 4", "ORVUnitTestSuite/Site4", ""},
};

QSettings* UserSettings() {
    OrvApplication* app = OrvApplication::Instance();
    return app ? app->UserSettings() : nullptr;
}

// A stored index when it is one of count entries; negative values are refused too.
void TakeIndex(QSettings& settings, const char* key, unsigned count, int& index) {
    bool ok = false;
    // For a missing or non-numeric value toInt reports false, and the caller's index stays.
    const int stored = settings.value(QLatin1String(key)).toInt(&ok);
    // The cast makes one test do for both ends: -1 becomes 4294967295, which is not below 5.
    if (ok && static_cast<unsigned>(stored) < count)
        index = stored;
}

void Inform(QWidget* parent, const QString& title, const QString& text) {
    UiPrompt::Message box;
    box.icon = UiPrompt::Icon::Information;
    box.title = title.toStdWString();
    box.text = text.toStdWString();
    box.buttons = UiPrompt::Ok;
    box.parent = parent;
    UiPrompt::Ask(box);
}

} // namespace suite_detail

ORVUnitTestSuite::ORVUnitTestSuite(QObject* parent, int netShareIndex, int dataSetIndex)
    : QObject(parent), m_dataSetIndex(dataSetIndex), m_netShareIndex(netShareIndex) {
    // The order matters: the stored indexes must be in place before UpdatePaths derives paths from
    // them, and the default style-sheet path needs the ResourceDataPath set there.
    LoadSettings();
    UpdatePaths();
    if (OrvApplication* app = OrvApplication::Instance())
        m_localeOverride = app->GetLocaleStr();
    m_styleSheetPath = QDir(ResourceDataPath).absoluteFilePath(QStringLiteral("default.qss"));
}

// The application must still be alive here, since its settings object receives the values; without
// it nothing is saved.
ORVUnitTestSuite::~ORVUnitTestSuite() {
    SaveSettings();
}

// Without settings the constructor's arguments stand. Each index is judged on its own, so one bad
// value does not discard the other.
void ORVUnitTestSuite::LoadSettings() {
    QSettings* settings = suite_detail::UserSettings();
    if (!settings)
        return;
    suite_detail::TakeIndex(*settings, suite_detail::kNetShareKey, suite_detail::kNetShareCount,
                            m_netShareIndex);
    suite_detail::TakeIndex(*settings, suite_detail::kDataSetKey, suite_detail::kDataSetCount,
                            m_dataSetIndex);
}

// The indexes are written unchecked: a 9 set through SetNetShareIndex is stored as 9 and refused
// by TakeIndex at the next start.
void ORVUnitTestSuite::SaveSettings() {
    QSettings* settings = suite_detail::UserSettings();
    if (!settings)
        return;
    settings->setValue(QLatin1String(suite_detail::kNetShareKey), m_netShareIndex);
    settings->setValue(QLatin1String(suite_detail::kDataSetKey), m_dataSetIndex);
    settings->setValue(QLatin1String(suite_detail::kLocaleOverrideKey), m_localeOverride);
    // Writes to storage now instead of waiting for Qt's own delayed write.
    settings->sync();
}

// The name is also the menu text and, through UpdatePaths, the base name of the database file, so
// changing one points to another file.
QString ORVUnitTestSuite::DataSetName(int index) {
    switch (index) {
    case 0:
        return QStringLiteral("Salzburg");
    case 1:
        return QStringLiteral("Berlin");
    case 2:
        return QStringLiteral("Vancouver");
    case 3:
        return QStringLiteral("Boston");
    default:
        return QStringLiteral("unnamed");
    }
}

void ORVUnitTestSuite::UpdatePaths() {
    if (OrvApplication* app = OrvApplication::Instance()) {
        ResourceDataPath = app->GetResourceDataPath();
        UserDataPath = app->GetUserDataPath();
    }
    ModelName = DataSetName(m_dataSetIndex);
    // UserDataPath is joined without a separator, so it must end in one: "D:/user/" with index 1
    // gives "D:/user/Berlin.sqlite". arg works on the literal alone, so a percent sign in the
    // folder is left untouched.
    ModelPath = UserDataPath + QStringLiteral("%1.%2").arg(ModelName, QStringLiteral("sqlite"));
    UpdateNetSharePath();
}

void ORVUnitTestSuite::UpdateNetSharePath() {
    // An index outside 0 to 4 leaves m_netSharePath as it was and only logs.
    if (m_netShareIndex < 0 || m_netShareIndex >= suite_detail::kNetShareCount) {
        ORV_LOG_WARN("Unknown net share\n");
        return;
    }
    const suite_detail::NetShare& share = suite_detail::kNetShares[m_netShareIndex];
    QString folder = QString::fromLatin1(share.fallback);
    // The user's setting wins over the table's fallback. It is read anew at each update, so a
    // changed setting counts from the next call.
    if (QSettings* settings = suite_detail::UserSettings())
        folder = settings->value(QLatin1String(share.key), folder).toString();
    m_netSharePath = folder.toStdWString();
}

// Each call adds another "Testing" menu and points the members at it, so call it once per suite.
void ORVUnitTestSuite::CreateTestingMenu(QMainWindow* mainWindow) {
    m_mainWindow = mainWindow;
    // These actions belong to the window, not to the suite, so Qt deletes them with it; the
    // members are plain pointers to them.
    auto action = [mainWindow](const char* text) {
        return new QAction(QString::fromLatin1(text), mainWindow);
    };
    m_runAll = action("Run All");
    m_createModel = action("1. Create Model");
    m_importData = action("2. Import Data");
    m_generate = action("3. Generate");
    m_displayModel = action("4. Display Model");
    m_preprocessResources = action("Preprocess Application Resources");
    m_translateFbx = action("Convert Fbx/Obj/3DS/Dae into Sff");
    m_landXmlWithConnection = action("Import LandXML data...");
    m_landXmlCorridor = action("Import LandXML\\Corridor-5c.xml");
    m_landXmlOlympus = action("Import LandXML\\Olympus Subdivision Road.xml");
    m_landXmlParcel = action("Import LandXML\\Parcel-3a.xml");
    m_landXmlBentley = action("Import LandXML\\Bentley\\BentleyMX.xml");
    m_landXmlWigan = action("Import LandXML\\M6 Wigan Link - Existing Groung.xml");

    QMenuBar* menuBar = mainWindow->menuBar();
    m_testingMenu = new QMenu(QStringLiteral("Testing"), menuBar);
    m_netShareGroup = new QActionGroup(m_testingMenu);
    m_netShareGroup->setExclusive(true);
    for (int i = 0; i < suite_detail::kNetShareCount; ++i) {
        auto* entry =
            new QAction(QString::fromLatin1(suite_detail::kNetShares[i].label), m_testingMenu);
        entry->setCheckable(true);
        // setChecked emits toggled but not triggered, so marking the initial entry does not run
        // NetShareChanged.
        entry->setChecked(i == m_netShareIndex);
        m_netShareGroup->addAction(entry);
        connect(entry, &QAction::triggered, this, &ORVUnitTestSuite::NetShareChanged);
    }
    // Takes the index back from the check marks. With an index outside the table no entry is
    // checked, CheckedPosition gives -1 and the index stays.
    NetShareChanged();

    m_dataSetGroup = new QActionGroup(m_testingMenu);
    m_dataSetGroup->setExclusive(true);
    // Entries go in by ascending index, since CheckedPosition later reads the position in the
    // group as the index.
    for (int i = 0; i < suite_detail::kDataSetCount; ++i) {
        auto* entry = new QAction(DataSetName(i), m_testingMenu);
        entry->setCheckable(true);
        entry->setChecked(i == m_dataSetIndex);
        m_dataSetGroup->addAction(entry);
        connect(entry, &QAction::triggered, this, &ORVUnitTestSuite::DataSetChanged);
    }
    DataSetChanged();

    m_defaultTestsMenu = new QMenu(QStringLiteral("Default Unit Tests"), m_testingMenu);
    m_netSharesMenu = new QMenu(QStringLiteral("Net Shares"), m_defaultTestsMenu);
    m_dataSetsMenu = new QMenu(QStringLiteral("Data Sets"), m_defaultTestsMenu);
    m_landXmlMenu = new QMenu(QStringLiteral("LandXML Import Tests"), m_testingMenu);
    menuBar->addMenu(m_testingMenu);

    m_testingMenu->addMenu(m_defaultTestsMenu);
    m_testingMenu->addMenu(m_landXmlMenu);
    m_testingMenu->addSeparator();
    m_testingMenu->addAction(m_preprocessResources);
    m_testingMenu->addSeparator();
    m_testingMenu->addAction(m_translateFbx);
    m_testingMenu->addSeparator();

    m_defaultTestsMenu->addMenu(m_netSharesMenu);
    m_defaultTestsMenu->addMenu(m_dataSetsMenu);
    m_defaultTestsMenu->addSeparator();
    m_defaultTestsMenu->addAction(m_runAll);
    m_defaultTestsMenu->addSeparator();
    m_defaultTestsMenu->addAction(m_createModel);
    m_defaultTestsMenu->addAction(m_importData);
    m_defaultTestsMenu->addAction(m_generate);
    m_defaultTestsMenu->addAction(m_displayModel);
    m_defaultTestsMenu->addSeparator();
    m_netSharesMenu->addActions(m_netShareGroup->actions());
    m_dataSetsMenu->addActions(m_dataSetGroup->actions());

    m_landXmlMenu->addAction(m_landXmlWithConnection);
    m_landXmlMenu->addAction(m_landXmlCorridor);
    m_landXmlMenu->addAction(m_landXmlOlympus);
    m_landXmlMenu->addAction(m_landXmlParcel);
    m_landXmlMenu->addAction(m_landXmlBentley);
    m_landXmlMenu->addAction(m_landXmlWigan);

    m_loadStyleSheet = m_testingMenu->addAction(QStringLiteral("Load new QStyleSheet ..."));
    m_refreshStyleSheet =
        m_testingMenu->addAction(QStringLiteral("Refresh currently used QStyleSheet"));
    // The shortcut works with the menu closed, but not while the action is disabled;
    // OnAboutToShowTestMenu sets that state.
    m_refreshStyleSheet->setShortcut(QKeySequence(QStringLiteral("F2")));
    m_enableStyleSheet = m_testingMenu->addAction(QStringLiteral("Enable QStyleSheet"));
    m_enableStyleSheet->setCheckable(true);
    m_enableStyleSheet->setChecked(false);
    m_testingMenu->addSeparator();
    m_throwException = m_testingMenu->addAction(QStringLiteral("Throw Exception"));
    m_testingMenu->addSeparator();
    m_screenShot = m_testingMenu->addAction(QStringLiteral("Screenshot"));
    m_testingMenu->addSeparator();

    m_localizationMenu = m_testingMenu->addMenu(QStringLiteral("Localization"));
    m_languageGroup = new QActionGroup(m_testingMenu);
    m_languageGroup->setExclusive(true);
    connect(m_languageGroup, &QActionGroup::triggered, this, &ORVUnitTestSuite::LanguageChanged);
    auto language = [this](const QString& text, const QVariant& data) {
        QAction* entry = m_localizationMenu->addAction(text);
        entry->setCheckable(true);
        entry->setData(data);
        m_languageGroup->addAction(entry);
        return entry;
    };
    // Checked first as the fallback; the loop below moves the mark when an entry matches the
    // current override.
    language(QStringLiteral("Default"), QVariant())->setChecked(true);
    language(QStringLiteral("Test i18n"), QStringLiteral("TEST_I18N_i18n_"));
    // Only languages whose translations lie beside the program, by their exact folder names.
    const QStringList folders =
        QDir(QCoreApplication::applicationDirPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (folders.contains(QStringLiteral("zh-TW"), Qt::CaseSensitive))
        language(QStringLiteral("Chinese"), QStringLiteral("zh-TW"));
    if (folders.contains(QStringLiteral("de-DE"), Qt::CaseSensitive))
        language(QStringLiteral("German"), QStringLiteral("de-DE"));
    // The exclusive group unticks "Default" when another entry is ticked. If the folder of the
    // override's language is absent, no entry matches, so the mark stays on "Default" while
    // m_localeOverride keeps its value.
    for (QAction* entry : m_languageGroup->actions())
        if (entry->data().toString() == m_localeOverride)
            entry->setChecked(true);

    connect(m_runAll, &QAction::triggered, this, &ORVUnitTestSuite::UnitTestRunAll);
    connect(m_createModel, &QAction::triggered, this, &ORVUnitTestSuite::UnitTestCreateCityModel);
    connect(m_importData, &QAction::triggered, this, &ORVUnitTestSuite::UnitTestImportData);
    connect(m_generate, &QAction::triggered, this, &ORVUnitTestSuite::UnitTestGenerate);
    connect(m_displayModel, &QAction::triggered, this, &ORVUnitTestSuite::UnitTestDisplayCityModel);
    connect(m_preprocessResources, &QAction::triggered, this,
            &ORVUnitTestSuite::PreprocessAppResources);
    connect(m_translateFbx, &QAction::triggered, this, &ORVUnitTestSuite::TestTranslateFbxToSff);
    connect(m_landXmlWithConnection, &QAction::triggered, this,
            &ORVUnitTestSuite::UnitTestLoadLandXMLDataWithDBConnection);
    connect(m_landXmlCorridor, &QAction::triggered, this,
            &ORVUnitTestSuite::UnitTestLoadLandXMLCorridor5c);
    connect(m_landXmlOlympus, &QAction::triggered, this,
            &ORVUnitTestSuite::UnitTestLoadLandXMLOlympusRoad);
    connect(m_landXmlParcel, &QAction::triggered, this,
            &ORVUnitTestSuite::UnitTestLoadLandXMLParcel3A);
    connect(m_landXmlBentley, &QAction::triggered, this,
            &ORVUnitTestSuite::UnitTestLoadLandXMLBentleyMX);
    connect(m_landXmlWigan, &QAction::triggered, this,
            &ORVUnitTestSuite::UnitTestLoadLandXMLM6WiganLink);
    connect(m_loadStyleSheet, &QAction::triggered, this, &ORVUnitTestSuite::UnitTestLoadStyleSheet);
    connect(m_refreshStyleSheet, &QAction::triggered, this,
            &ORVUnitTestSuite::UnitTestRefreshStyleSheet);
    // triggered carries the entry's new check state, which becomes the slot's argument.
    connect(m_enableStyleSheet, &QAction::triggered, this,
            &ORVUnitTestSuite::UnitTestActivateStyleSheet);
    connect(m_throwException, &QAction::triggered, this, &ORVUnitTestSuite::UnitTestThrowException);
    connect(m_screenShot, &QAction::triggered, this, &ORVUnitTestSuite::UnitTestScreenShot);
    connect(m_testingMenu, &QMenu::aboutToShow, this, &ORVUnitTestSuite::OnAboutToShowTestMenu);
}

// actions() keeps the order of insertion, so the result equals the index used when the group was
// filled; -1 means there is no group yet or nothing is checked.
int ORVUnitTestSuite::CheckedPosition(const QActionGroup* group) {
    if (!group)
        return -1;
    const QList<QAction*> entries = group->actions();
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i]->isChecked())
            return i;
    return -1;
}

void ORVUnitTestSuite::NetShareChanged() {
    const int position = CheckedPosition(m_netShareGroup);
    if (position < 0)
        return;
    m_netShareIndex = position;
    UpdatePaths();
}

// Picking "Boston" gives 3, so UpdatePaths sets ModelName to "Boston" and ModelPath to
// Boston.sqlite in the user folder.
void ORVUnitTestSuite::DataSetChanged() {
    const int position = CheckedPosition(m_dataSetGroup);
    if (position < 0)
        return;
    m_dataSetIndex = position;
    UpdatePaths();
}

// An index outside the table is kept too, while m_netSharePath still holds the folder of the
// earlier share.
void ORVUnitTestSuite::SetNetShareIndex(int index) {
    m_netShareIndex = index;
    UpdatePaths();
}

void ORVUnitTestSuite::AppExit(int millisec) {
    OrvApplication* app = OrvApplication::Instance();
    if (!app)
        return;
    // app is also the timer's context object: if it is destroyed first, the call is dropped and
    // the captured pointer is not used.
    QTimer::singleShot(millisec, app, [app] { app->AppExit(); });
}

void ORVUnitTestSuite::PreprocessAppResources() {
    TownweaveUIWrapper* ui = TownweaveUIWrapper::Instance();
    if (!ui || !ui->PreprocessResources(ResourceDataPath))
        ORV_LOG_ERROR("preprocessing of application resources failed");
}

// Checked each time the menu opens, since the file can appear or vanish meanwhile. Refreshing also
// needs the sheet enabled, as it would otherwise apply a sheet the user has switched off.
void ORVUnitTestSuite::OnAboutToShowTestMenu() {
    const bool exists = QFile::exists(m_styleSheetPath);
    if (m_enableStyleSheet)
        m_enableStyleSheet->setEnabled(exists);
    if (m_refreshStyleSheet)
        m_refreshStyleSheet->setEnabled(exists && m_enableStyleSheet &&
                                        m_enableStyleSheet->isChecked());
}

// On failure the style sheet in effect stays. UnitTestRefreshStyleSheet ignores the result, so
// there the message box is the only report.
bool ORVUnitTestSuite::ApplyStyleSheetFile() {
    QFile file(m_styleSheetPath);
    if (m_styleSheetPath.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        UiPrompt::Message box;
        box.icon = UiPrompt::Icon::Critical;
        box.text = tr("Can't read given file!").toStdWString();
        box.buttons = UiPrompt::Ok;
        UiPrompt::Ask(box);
        return false;
    }
    // Read whole: a selector or a value split over lines keeps the line break between its
    // words, which joining the lines would lose.
    QTextStream in(&file);
    in.setCodec("UTF-8");
    qApp->setStyleSheet(in.readAll());
    return true;
}

// Returns false only when the chosen file cannot be read; cancelling the dialog counts as success.
bool ORVUnitTestSuite::UnitTestLoadStyleSheet() {
    QWidget* parent = nullptr;
    if (OrvApplication* app = OrvApplication::Instance())
        parent = app->MainWindow();
    m_styleSheetPath = QString::fromStdWString(
        UiPrompt::OpenFileName(tr("Apply new StyleSheet").toStdWString(),
                               m_styleSheetPath.toStdWString(), std::wstring(), parent));
    if (m_styleSheetPath.isEmpty())
        return true;
    if (!ApplyStyleSheetFile())
        return false;
    if (m_enableStyleSheet) {
        // The sheet is already applied, so the tick is set silently. Restoring the earlier state
        // instead of plain false keeps a block that was set before.
        const bool blocked = m_enableStyleSheet->blockSignals(true);
        m_enableStyleSheet->setChecked(true);
        m_enableStyleSheet->blockSignals(blocked);
    }
    return true;
}

void ORVUnitTestSuite::UnitTestRefreshStyleSheet() {
    ApplyStyleSheetFile();
}

// Switching off clears the application's sheet but keeps m_styleSheetPath, so switching on again
// reads the same file anew.
void ORVUnitTestSuite::UnitTestActivateStyleSheet(bool triggered) {
    if (triggered)
        UnitTestRefreshStyleSheet();
    else
        qApp->setStyleSheet(QString());
}

void ORVUnitTestSuite::UnitTestThrowException() {
    ORV_LOG_ERROR("Somebody fired an exception from the test menu.");
    throw wexception(
        L"This exception was triggered by the 'Testing' menu entry 'Throw Exception'.");
}

void ORVUnitTestSuite::UnitTestScreenShot() {
    // qobject_cast gives null for a null window as well as for one of another class; both end
    // without a screenshot.
    auto* window = qobject_cast<OrvMainWindow*>(m_mainWindow);
    OrvView* view = window ? window->ActiveDocumentView() : nullptr;
    if (view)
        ScreenShotDialog::SaveScreenShot(view);
}

void ORVUnitTestSuite::RefreshScreen() {
    OrvApplication* app = OrvApplication::Instance();
    OrvView* view = app ? app->ActiveDocumentView() : nullptr;
    if (!view) {
        qDebug("OrvApplication::ActiveDocumentView() should not return NULL.");
        return;
    }
    // Each call moves the target one unit further along x.
    static float counter = 0.0f;
    // Static, so the count goes on across calls and suites: the first call uses x = 1, the second
    // x = 2.
    counter += 1.0f;
    VeskGraphicsContext* gc = view->GetGC();
    ICamera* camera = gc ? gc->Camera() : nullptr;
    if (camera) {
        const auto viewPoint = std::make_unique<ViewPoint<float>>(
            Vec<3, float>(631.12f, 343.76f, -43.78f), Vec<3, float>(counter, 0.0f, 1.0f),
            Vec<3, float>(0.0f, 0.0f, -1.0f));
        camera->SetViewPoint(*viewPoint);
    }
    view->repaint();
}

void ORVUnitTestSuite::TestTranslateFbxToSff() {
    if (!OrvApplication::Instance())
        return;
    const QString chosen = QString::fromStdWString(UiPrompt::OpenFileName(
        tr("Select a 3D Model File to translate to SFF").toStdWString(),
        OrvApplication::Instance()->GetUserDataSourcePath().toStdWString(),
        FileExtensionRegistry::ModelFilesFilter().toStdWString(), m_mainWindow));
    if (chosen.isEmpty())
        return;
    QString text;
    try {
        // The target lies beside the source with the full name kept: house.fbx gives
        // house.fbx.sff, so it cannot clash with the result for house.obj.
        const bool written =
            TranslateToSff(chosen.toStdWString(), (chosen + QStringLiteral(".sff")).toStdWString());
        text = tr("translation %1").arg(written ? tr("done") : tr("failed"));
    } catch (const std::exception& e) {
        // Only std::exception and classes derived from it become a message, with what() read as
        // UTF-8; anything else leaves the slot.
        text = tr("translation failed:\r\n") + QString::fromUtf8(e.what());
    }
    suite_detail::Inform(m_mainWindow, tr("result"), text);
}

// Virtual, so a derived suite can put in another converter while the menu slot keeps the dialog
// and the messages.
bool ORVUnitTestSuite::TranslateToSff(const std::wstring& source, const std::wstring& target) {
    FbxMesh mesh(source);
    return mesh.createSffFile(target, true, false);
}

void ORVUnitTestSuite::LanguageChanged(QAction* action) {
    if (!action)
        return;
    const QString locale = action->data().toString();
    if (locale == m_localeOverride)
        return;
    // Held in memory until the destructor saves it; this slot retranslates nothing in the running
    // program.
    m_localeOverride = locale;
    suite_detail::Inform(
        m_mainWindow, tr("Testing"),
        tr("You have to restart the application to make the language change take effect."));
}

} // namespace orv
