#pragma once

// The test program's application (one per process, with an active document the test chooses)
// and a model folder of style catalogues the tests write, opened as the active document's model.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include "CityStandIns.h"
#include "svdata/Database.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/Stylization/StyleModel.h"
#include "svtest/TempDir.h"
#include "svtest/WidgetApp.h"
#include "townweave/styles/CatalogueManager.h"
#include "townweaveui/TownweaveUIWrapperImpl.h"

namespace twuitest {

using fwtest::CityDocument;
using fwtest::FolderCity;
class TestApp : public orv::OrvApplication {
public:
    using OrvApplication::OrvApplication;

    QString GetName() const override { return QStringLiteral("Stratavo Test"); }
    QString GetVersion() const override { return QStringLiteral("0.1"); }
    int GetReleaseYear() const override { return 2012; }
    int GetBuildNumber() const override { return 7; }
    int GetBuildBits() const override { return 64; }
    QString GetOrganizationName() const override { return QStringLiteral("Stratavo"); }
    QString GetOrganizationDomain() const override { return QStringLiteral("stratavo.test"); }
    QWidget* ToolTipFactory(const QString&, int, QWidget*) override { return nullptr; }

    orv::OrvDocument* active = nullptr;
    orv::OrvDocument* ActiveDocument() const override { return active; }
    orv::OrvDocument* ActiveDocument() override { return active; }

protected:
    orv::OrvMainWindow* MainWindowFactory() override { return new orv::OrvMainWindow; }
};

inline TestApp& App() {
    return svtest::WidgetApp<TestApp>();
}

// The application object goes when the tests are done, before static destructors run: Qt's
// per-thread font cache, destroyed with them, would otherwise outlive its storage and leak.
class AppRelease : public ::testing::Environment {
public:
    void TearDown() override { svtest::DestroyWidgetApp(); }
};

inline ::testing::Environment* const kAppRelease =
    ::testing::AddGlobalTestEnvironment(new AppRelease);

// An empty model made once per program (making one takes seconds under the sanitizers); each
// scene works on a copy.
inline const std::string& EmptyModel() {
    static svtest::TempDir dir("townweaveui-model");
    static const std::string path = [] {
        const std::string file = dir.sub("empty.sqlite");
        orv::Database made;
        if (!made.Create(svtest::WidenUtf8(file), L"UTM84-32N", L""))
            ADD_FAILURE() << "the model could not be made";
        made.Close();
        return file;
    }();
    return path;
}

struct StyleEntry {
    std::string id;
    std::string name;
};

inline std::string CatalogueXml(const std::string& type, const std::string& id,
                                const std::string& name, const std::vector<StyleEntry>& styles) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog version=\"1\" type=\"" +
                      type + "\" id=\"" + id + "\" name=\"" + name + "\">\n";
    for (const StyleEntry& s : styles)
        xml += "  <style id=\"" + s.id + "\" name=\"" + s.name + "\"/>\n";
    return xml + "</catalog>\n";
}

// A model folder with streets, trees, facades and materials, opened as the active document's
// model, with the library's own object registered (as the main window does).
class Scene {
public:
    Scene() {
        App();
        folder.write("styles/roads/x.xml",
                     CatalogueXml("Road", "DefaultStreetStyles", "Default streets",
                                  {{"Street0", "Street 0"}, {"Street1", "Street 1"}}));
        folder.write("styles/models/Trees.xml",
                     CatalogueXml("InstancedModel", "Trees", "Trees", {{"Oak", "Oak"}}));
        folder.write("styles/facades/Walls.xml",
                     CatalogueXml("Facade", "Walls", "Walls", {{"Plain", "Plain wall"}}));
        folder.write("styles/materials/Lib.xml",
                     CatalogueXml("Material", "Lib", "Library", {{"Brick", "Red brick"}}));
        folder.write("styles/CatalogCollection.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<collection version=\"1\">\n"
                     "  <catalog type=\"Road\" path=\"roads/x.xml\"/>\n"
                     "  <catalog type=\"InstancedModel\" path=\"models/Trees.xml\"/>\n"
                     "  <catalog type=\"Facade\" path=\"facades/Walls.xml\"/>\n"
                     "  <catalog type=\"Material\" path=\"materials/Lib.xml\"/>\n"
                     "</collection>\n");
        ui = orv::TownweaveUIWrapperImpl::Instance();
        ui->stylesReset();
        document.city = std::make_shared<FolderCity>(folder.wpath());
        App().active = &document;
        model = document.GetStyleModel();
    }
    ~Scene() {
        App().active = nullptr;
        model.reset();
        document.ResetStyleModel();
        Townweave::CatalogueManager::GetInstance()->clearCatalogs();
        ui->stylesReset();
    }

    svtest::TempDir folder{"townweaveui"};
    orv::TownweaveUIWrapperImpl* ui = nullptr;
    CityDocument document;
    std::shared_ptr<orv::StyleModel> model;
};

} // namespace twuitest
