// The test suite's default unit tests: "1. Create Model" to "4. Display Model", "Run All" and
// the Boston test build, fill, style, generate and open one test model and log how long each
// stage took.

#include "TestSuite/ORVUnitTestSuite.h"

#include <memory>

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QScriptValue>
#include <QThreadPool>
#include <QtConcurrent>

#include "Application/AtriumApp.h"
#include "TestSuite/TestDataSets.h"
#include "svcore/BBox.h"
#include "svcore/runtime/Log.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svdata/City.h"
#include "svdata/Database.h"
#include "svframework/Model/CityDirectory.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/Utils/Async.h"
#include "svscript/Engine.h"
#include "svstylization/StyleRuleProcessor.h"

namespace orv {

// Named apart: the program's sources are compiled in batches that share one file scope.
namespace steps_detail {

const char* const kBanner = "=========================================================";
const wchar_t* const kDescription = L"Test model of the developers' test suite.";
// Busy cursor, events including user input, 100 ms pauses, the progress window.
const int kImportWaitMode = 16;
const int kSalzburg = 0;
const int kBerlin = 1;
const int kVancouver = 2;
const int kBoston = 3;

const char* const kStylizationScripts[] = {
    "Stylization/UpdateBarrierStyles.js",  "Stylization/UpdateCoverageStyles.js",
    "Stylization/UpdatePipelineStyles.js", "Stylization/UpdateRailwayStyles.js",
    "Stylization/UpdateRoadStyles.js",     "Stylization/UpdateRoofHeights.js",
    "Stylization/UpdateTreeTransforms.js",
};
const char* const kGenerateScript = "GenerateCity.js";

// The busy cursor for as long as a step runs, whichever way it returns.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The pool thread an import runs on, ended with the step: an idle thread of the shared pool
// would outlive the step with the per-thread state of the logging and the database layers it
// used, until the program ends.
struct ImportThread {
    ImportThread() { pool.setMaxThreadCount(1); }
    ~ImportThread() { pool.waitForDone(); }
    QThreadPool pool;
};

BBox<2, double> Box(double x0, double y0, double x1, double y1) {
    return BBox<2, double>(Vec<2, double>(x0, y0), Vec<2, double>(x1, y1));
}

// The settings of a data set's test model; false for a data set without any here (Boston has
// a test of its own).
bool ModelSettings(int dataSet, api::NewCityModelConfig& config) {
    switch (dataSet) {
    case kSalzburg:
        config.name = L"Salzburg";
        config.description = kDescription;
        config.extent = Box(13.0233009463217, 47.8069988936905, 13.0523192303002, 47.8265439938751);
        return true;
    case kBerlin:
        config.name = L"Berlin";
        config.description = kDescription;
        config.extent = Box(13.085494, 52.3352563, 13.7657826, 52.6775022);
        return true;
    case kVancouver:
        config.name = L"Vancouver";
        config.description = L"City of Vancouver, British Columbia.";
        config.coordSys = testdata::kVancouverWkt;
        config.extent = Box(487985.0, 5456730.0, 493223.0, 5462722.0);
        return true;
    default:
        return false;
    }
}

void BostonSettings(api::NewCityModelConfig& config) {
    config.name = L"Boston";
    config.description = kDescription;
    config.coordSys = L"UTM83-19";
    config.extent = Box(321750.0, 4681750.0, 339500.0, 4699750.0);
}

// Removes the old files of a test model; false when they stay. A model still open anywhere
// in the program (a document, a script's reference) is left alone: its database would be
// taken from under its connection, whose journal beside it would then be read into the next
// model of that name and break it.
bool DeleteOldModel(const QString& directory, const QString& name) {
    const CityDirectory folder(directory);
    const QString path = folder.cityPath(name);
    OrvApplication* app = OrvApplication::Instance();
    if (app && !path.isEmpty() && app->isOpenCityModel(path.toStdWString().c_str()))
        return false;
    return folder.deleteCity(name);
}

// The test model as the application's document. The model "1. Create Model" left open as the
// active document is that document already: opened again, it would be closed and read anew
// (and, being empty still, generated) before the import that follows.
OrvDocument* OpenModelDocument(OrvApplication* app, const QString& modelPath) {
    if (!app)
        return nullptr;
    OrvDocument* active = app->ActiveDocument();
    if (active && !modelPath.isEmpty() &&
        QFileInfo(active->Uri()).absoluteFilePath() == QFileInfo(modelPath).absoluteFilePath())
        return active;
    return app->OpenDocument(modelPath, QString());
}

// A stage's time in seconds, in the stream's default number form.
double Seconds(qint64 milliseconds) {
    return static_cast<double>(milliseconds) * 0.001;
}

} // namespace steps_detail

void ORVUnitTestSuite::LogStageTime(const char* timeLine, qint64 milliseconds) {
    ORV_LOG_INFO(steps_detail::kBanner);
    ORV_LOG_INFO(steps_detail::kBanner);
    ORV_LOG_INFO(timeLine << steps_detail::Seconds(milliseconds) << " s");
    ORV_LOG_INFO(steps_detail::kBanner);
    ORV_LOG_INFO(steps_detail::kBanner);
}

bool ORVUnitTestSuite::EvaluateTestScript(const QString& relativeName) {
    AtriumApp* app = AtriumApp::Instance();
    if (!app)
        return false;
    // Checked first: evaluated, a missing file would be reported under the name of the
    // working folder.
    const QString path = ScriptFolder + relativeName;
    if (!QFileInfo(path).isFile()) {
        ORV_LOG_WARN("The test script \"" << path.toStdWString() << "\" does not exist");
        return false;
    }
    // A script may also fail without an error value (a thrown string, a stopped run); the
    // engine reports every failure, nested evaluations included.
    int failures = 0;
    const QMetaObject::Connection counter =
        QObject::connect(app, &AtriumApp::ScriptError, app, [&failures] { ++failures; });
    const QScriptValue result = app->EvaluateScriptFile(path);
    QObject::disconnect(counter);
    return !result.isError() && failures == 0;
}

bool ORVUnitTestSuite::OpenTestModel(const QString& modelPath) {
    OrvApplication* app = OrvApplication::Instance();
    if (!app || !app->OpenDocument(modelPath, QString())) {
        qDebug("Unable to open document.");
        return false;
    }
    return true;
}

void ORVUnitTestSuite::PublishNetSharePath() {
    AtriumApp* app = AtriumApp::Instance();
    if (!app)
        return;
    velm::js::Engine* engine = app->ScriptEngine();
    if (engine)
        engine->globalObject().setProperty(QStringLiteral("NetSharePath"),
                                           QString::fromStdWString(m_netSharePath));
}

bool ORVUnitTestSuite::RunStylizationScripts(const std::shared_ptr<Database>&) {
    if (m_dataSetIndex == steps_detail::kBerlin)
        return true;
    bool result = true;
    // Every script runs, also after one failed.
    for (const char* script : steps_detail::kStylizationScripts)
        result = EvaluateTestScript(QString::fromLatin1(script)) && result;
    return result;
}

bool ORVUnitTestSuite::WaitForImport(const QFuture<bool>& import, const QString& title) {
    return Async::WatchFuture<bool>(import, steps_detail::kImportWaitMode, true, title);
}

bool ORVUnitTestSuite::UnitTestCreateCityModel() {
    steps_detail::BusyCursor busy;
    QCoreApplication::processEvents();
    if (!steps_detail::DeleteOldModel(UserDataPath, ModelName)) {
        ORV_LOG_WARN("Could not remove old model data: " << UserDataPath.toStdWString()
                                                         << ModelName.toStdWString() << ".*");
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    api::NewCityModelConfig config;
    if (!steps_detail::ModelSettings(m_dataSetIndex, config))
        return false;
    OrvApplication* app = OrvApplication::Instance();
    if (!app || !app->NewDocument(config, UserDataPath, QString()))
        return false;
    LogStageTime("       Create Model time: ", clock.elapsed());
    return true;
}

bool ORVUnitTestSuite::UnitTestImportData() {
    steps_detail::BusyCursor busy;
    QCoreApplication::processEvents();
    // Boston has no import program here: its test imports by itself.
    if (m_dataSetIndex == steps_detail::kBoston)
        return false;
    OrvApplication* app = OrvApplication::Instance();
    QPointer<OrvDocument> document = steps_detail::OpenModelDocument(app, ModelPath);
    std::shared_ptr<ModelCity> city = document ? document->City() : nullptr;
    // Nothing to import into: the model is missing or broken.
    if (!city || !city->Db())
        return false;

    QElapsedTimer clock;
    clock.start();
    PublishNetSharePath();
    const std::shared_ptr<Database> db = city->Db();
    bool result = ReadStyleRules(db);
    {
        steps_detail::ImportThread thread;
        QFuture<bool> import;
        switch (m_dataSetIndex) {
        case steps_detail::kSalzburg:
            import = QtConcurrent::run(&thread.pool, this, &ORVUnitTestSuite::ImportSalzburg);
            break;
        case steps_detail::kBerlin:
            import = QtConcurrent::run(&thread.pool, this, &ORVUnitTestSuite::ImportBerlin);
            break;
        default:
            import = QtConcurrent::run(&thread.pool, this, &ORVUnitTestSuite::ImportVancouver);
            break;
        }
        result = WaitForImport(import, tr("Importing...")) && result;
    }
    const bool styled = StyleRuleProcessor::ApplyRules(db, -1).isValid();
    result = RunStylizationScripts(db) && styled && result;
    LogStageTime("       Import Data time: ", clock.elapsed());

    if (document)
        app->CloseDocument(document);
    city.reset();
    return result;
}

bool ORVUnitTestSuite::UnitTestGenerate() {
    steps_detail::BusyCursor busy;
    QCoreApplication::processEvents();
    OrvApplication* app = OrvApplication::Instance();
    QPointer<OrvDocument> document = steps_detail::OpenModelDocument(app, ModelPath);

    QElapsedTimer clock;
    clock.start();
    // A model that did not open has nothing to generate, and the script would work on
    // whatever else is open.
    const bool result =
        document && EvaluateTestScript(QString::fromLatin1(steps_detail::kGenerateScript));
    LogStageTime("       Townweave Generate time: ", clock.elapsed());

    if (app && document)
        app->CloseDocument(document);
    return result;
}

bool ORVUnitTestSuite::UnitTestDisplayCityModel() {
    QCoreApplication::processEvents();
    return OpenTestModel(ModelPath);
}

bool ORVUnitTestSuite::UnitTestRunAll() {
    if (m_dataSetIndex == steps_detail::kBoston)
        return UnitTestCreateBoston();
    if (!UnitTestCreateCityModel()) {
        qDebug("FAILED : Unit Test : Create Model");
        return false;
    }
    if (!UnitTestImportData()) {
        qDebug("FAILED : Unit Test : Import Data");
        return false;
    }
    if (!UnitTestGenerate()) {
        qDebug("FAILED : Unit Test : Generate Model");
        return false;
    }
    if (!UnitTestDisplayCityModel()) {
        qDebug("FAILED : Unit Test : Display Model");
        return false;
    }
    return true;
}

bool ORVUnitTestSuite::UnitTestCreateBoston() {
    UpdatePaths();
    steps_detail::BusyCursor busy;
    QCoreApplication::processEvents();
    const QString name = QStringLiteral("Boston");
    if (!steps_detail::DeleteOldModel(UserDataPath, name)) {
        ORV_LOG_WARN("Could not remove old db files: " << UserDataPath.toStdWString()
                                                       << name.toStdWString() << ".*");
        return false;
    }

    QElapsedTimer clock;
    clock.start();
    api::NewCityModelConfig config;
    steps_detail::BostonSettings(config);
    OrvApplication* app = OrvApplication::Instance();
    OrvDocument* document = app ? app->NewDocument(config, UserDataPath, QString()) : nullptr;
    ORV_LOG_INFO("       Create Model time: " << steps_detail::Seconds(clock.elapsed()) << " s");
    std::shared_ptr<ModelCity> city = document ? document->City() : nullptr;
    if (!city || !city->Db())
        return false;

    bool result = true;
    {
        City record(city->Db());
        record.setMaxTileSize(125.0);
        result = record.update(std::int64_t(City::RecordID)) == 1;
    }
    {
        steps_detail::ImportThread thread;
        QFuture<bool> import =
            QtConcurrent::run(&thread.pool, this, &ORVUnitTestSuite::ImportBoston, city);
        result = WaitForImport(import, tr("Importing...")) && result;
    }

    clock.restart();
    result = EvaluateTestScript(QString::fromLatin1(steps_detail::kGenerateScript)) && result;
    ORV_LOG_INFO("       Boston Generate time: " << steps_detail::Seconds(clock.elapsed()) << " s");
    return result;
}

} // namespace orv
