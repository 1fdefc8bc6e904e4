// The test suite's LandXML entries: each makes a LandXML file's model the current test model
// and creates it empty, in the Berlin system, as the open document. Nothing is imported, so
// every entry reports false; what it leaves is the model for the numbered steps to work on.

#include "TestSuite/ORVUnitTestSuite.h"

#include <string>

#include <QFileInfo>

#include "TestSuite/TestDataSets.h"
#include "svcore/files/File.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svframework/OrvApplication.h"

namespace orv {

// Named apart: the program's sources are compiled in batches that share one file scope.
namespace landxml_detail {

const wchar_t* const kCorridor = L"/LandXML/Corridor-5c.xml";
const wchar_t* const kOlympusRoad = L"/LandXML/Olympus Subdivision Road.xml";
const wchar_t* const kParcel = L"/LandXML/Civil/Parcel-3A_all.xml";
const wchar_t* const kBentley = L"/LandXML/Bentley/Bentley MX 2004 Edition Demo landxml data.xml";
const wchar_t* const kWigan = L"/LandXML/M6 Wigan Link - Existing Ground.xml";

// A fixed file below the net share. A missing one leaves the current test model as it was.
bool LoadFixed(ORVUnitTestSuite& suite, const wchar_t* relativePath) {
    const std::wstring path = suite.NetSharePath() + relativePath;
    if (!File::Exists(path)) {
        ORV_LOG_WARN(L"Could not access \"" << relativePath << L"\" file.");
        return false;
    }
    return suite.CreateLandXmlTestModel(QString::fromStdWString(path));
}

} // namespace landxml_detail

bool ORVUnitTestSuite::CreateLandXmlTestModel(const QString& landXmlFile) {
    // The name stops at the first dot: "road.main.xml" gives "LandXML_Test_road".
    ModelName = QStringLiteral("LandXML_Test_") + QFileInfo(landXmlFile).baseName();
    ModelPath = UserDataPath + QStringLiteral("%1.%2").arg(ModelName, QStringLiteral("sqlite"));

    api::NewCityModelConfig config;
    config.name = ModelName.toStdWString();
    config.description = L"LandXML test";
    config.coordSys = testdata::kBerlinWkt;

    OrvApplication* app = OrvApplication::Instance();
    if (!app || !app->NewDocument(config, UserDataPath, QString()))
        ORV_LOG_ERROR("There was a problem creating the model.");
    // The file is prepared, not imported: the test has nothing to report as passed.
    return false;
}

bool ORVUnitTestSuite::UnitTestLoadLandXMLDataWithDBConnection() {
    const std::wstring chosen = UiPrompt::OpenFileName(tr("Select LandXML file...").toStdWString(),
                                                       std::wstring(), std::wstring(), nullptr);
    if (chosen.empty())
        return false;
    return CreateLandXmlTestModel(QString::fromStdWString(chosen));
}

bool ORVUnitTestSuite::UnitTestLoadLandXMLCorridor5c() {
    return landxml_detail::LoadFixed(*this, landxml_detail::kCorridor);
}

bool ORVUnitTestSuite::UnitTestLoadLandXMLOlympusRoad() {
    return landxml_detail::LoadFixed(*this, landxml_detail::kOlympusRoad);
}

bool ORVUnitTestSuite::UnitTestLoadLandXMLParcel3A() {
    return landxml_detail::LoadFixed(*this, landxml_detail::kParcel);
}

bool ORVUnitTestSuite::UnitTestLoadLandXMLBentleyMX() {
    return landxml_detail::LoadFixed(*this, landxml_detail::kBentley);
}

bool ORVUnitTestSuite::UnitTestLoadLandXMLM6WiganLink() {
    return landxml_detail::LoadFixed(*this, landxml_detail::kWigan);
}

} // namespace orv
