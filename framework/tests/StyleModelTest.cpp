// The style model over the style catalogues of a model folder the tests write: loading, the
// item tree, lookups, adding and removing catalogues and styles, renames, copies handed out and
// taken back, tooltips and previews, with the model checked by Qt's model tester throughout.

#include <sys/stat.h>

#if defined(__SANITIZE_ADDRESS__) || defined(SV_ASAN_RUNTIME)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractItemModelTester>
#include <QIcon>
#include <QMetaType>
#include <QPixmap>
#include <QTimer>

#include <gtest/gtest.h>

#include "CityStandIns.h"
#include "FrameworkTestApp.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvDocument.h"
#include "svframework/Stylization/StyleModel.h"
#include "svframework/Stylization/StyleModelItems.h"
#include "svframework/TownweaveUIWrapper.h"
#include "svtest/LogCapture.h"
#include "svtest/TempDir.h"
#include "townweave/styles/CatalogueManager.h"

namespace style_model_test {

using fwtest::CityDocument;
using fwtest::FolderCity;
using orv::AStylizationItem;
using orv::StyleModel;
using Townweave::CatalogueManager;
using namespace Townweave::APIStyles;

// Shorthand for the log4cplus levels that LogCapture::messages takes, so that a scene can look at
// errors and warnings separately.
constexpr int kError = log4cplus::ERROR_LOG_LEVEL;
constexpr int kWarn = log4cplus::WARN_LOG_LEVEL;

// Records what the style tree tells the UI library and answers previews with a fixed pixmap.
class RecordingUi : public orv::TownweaveUIWrapper {
public:
    // The three choosers answer with an empty string, and what they are asked is not recorded.
    QString ChooseMaterial(const QString&) override { return QString(); }
    QString ChooseStyleForClass(const QString&, const QString&) override { return QString(); }
    QString ChooseStyleForClassValue(const QString&, const QString&) override { return QString(); }
    const QPixmap& stylePreview(const StyleBase* style, bool refresh) override {
        // Each request is kept as a style id with its refresh flag, and a null style is noted
        // under an empty id. The flags let a scene tell a repeated read from one that demands a
        // new picture.
        previews.emplace_back(style ? style->id : std::wstring(), refresh);
        if (!m_pixmap) {
            m_pixmap = std::make_unique<QPixmap>(4, 4);
            m_pixmap->fill(Qt::red);
        }
        // The caller gets a reference into this object, so it stays valid as long as the recorder
        // lives and is the same pixmap for each style.
        return *m_pixmap;
    }
    void styleAboutToBeRemoved(const StyleBase* style, bool removing) override {
        // The id is copied as text because the style may be gone by the time a scene looks at the
        // list. The style must not be null here.
        removed.push_back(style->id);
        EXPECT_TRUE(removing);
    }
    void stylesReset() override { ++resets; }
    void catalogsChanged(const QStringList& catalogs) override { changes.push_back(catalogs); }

    std::vector<std::pair<std::wstring, bool>> previews;
    std::vector<std::wstring> removed;
    int resets = 0;
    std::vector<QStringList> changes;

private:
    // Made on first use: a pixmap needs the application object, which the fixture makes later.
    std::unique_ptr<QPixmap> m_pixmap;
};

// What a scene wants written for one style. The texts are given unescaped, as CatalogueXml escapes
// them.
struct StyleSpec {
    std::string id;
    std::string name;
    std::string fileParameter; // a file parameter naming this (missing) file, when not empty
};

// Makes text fit for an XML attribute in double quotes. Each input character is looked at once, so
// the ampersands written here are not escaped again: "<b>&" becomes "&lt;b&gt;&amp;" and not
// "&amp;lt;b...".
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

// Creates the folders above the file and replaces any earlier content. The stream closes on
// return, so the text is on disk before the next call reads it.
void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Returns the file's bytes unchanged. A file that cannot be opened gives an empty string, so a
// check for absent text should go with one that the file exists where that matters.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Builds a whole catalogue file. Ids, names and the file parameter are escaped, while the type
// goes in as given and so must be plain text such as "Road".
std::string CatalogueXml(const std::string& type, const std::string& id, const std::string& name,
                         const std::vector<StyleSpec>& styles) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog version=\"1\" type=\"" +
                      type + "\" id=\"" + Escape(id) + "\" name=\"" + Escape(name) + "\">\n";
    for (const StyleSpec& s : styles) {
        xml += "  <style id=\"" + Escape(s.id) + "\" name=\"" + Escape(s.name) + "\">";
        // Without a file name the style gets no parameter at all, which is different from a
        // parameter with an empty value.
        if (!s.fileParameter.empty())
            xml +=
                "<param name=\"texture\" type=\"file\" value=\"" + Escape(s.fileParameter) + "\"/>";
        xml += "</style>\n";
    }
    return xml + "</catalog>\n";
}

// Each entry is a catalogue type and a path relative to the styles folder. Neither is escaped, so
// both must be free of XML special characters.
std::string CollectionXml(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<collection version=\"1\">\n";
    for (const auto& e : entries)
        xml += "  <catalog type=\"" + e.first + "\" path=\"" + e.second + "\"/>\n";
    return xml + "</collection>\n";
}

// A model folder with two road catalogues, a barrier catalogue and a tree catalogue.
struct ModelFolder {
    svtest::TempDir dir{"stylemodel"};
    // Ends in a slash, so callers can append a relative path directly; the expected error texts in
    // the scenes are built the same way.
    std::string styles() const { return dir.path() + "/styles/"; }

    // Writes the catalogues first and then the collection that names them. The order in the
    // collection is the order of rows in the tree, which is why the scenes expect "Main" before
    // "Rural".
    ModelFolder() {
        WriteText(styles() + "roads/Main.xml",
                  CatalogueXml(
                      "Road", "Main", "Main roads",
                      {{"Avenue", "Avenue", ""}, {"Lane", "Lane", ""}, {"Street", "Street", ""}}));
        WriteText(styles() + "roads/Rural.xml",
                  CatalogueXml("Road", "Rural", "Rural roads", {{"Track", "Track", ""}}));
        WriteText(styles() + "barriers/Fences.xml",
                  CatalogueXml("Barrier", "Fences", "Fences", {{"Garden", "Garden fence", ""}}));
        WriteText(styles() + "models/Trees.xml",
                  CatalogueXml("InstancedModel", "Trees", "Trees",
                               {{"Oak", "Oak", ""}, {"Pine", "Pine", ""}}));
        WriteText(styles() + "CatalogCollection.xml",
                  CollectionXml({{"Road", "roads/Main.xml"},
                                 {"Road", "roads/Rural.xml"},
                                 {"Barrier", "barriers/Fences.xml"},
                                 {"InstancedModel", "models/Trees.xml"}}));
    }
};

// One model over the test folder, with the recording UI library installed and Qt's model tester
// watching. Each test runs in a process of its own (the application object is made there).
class StyleScene {
public:
    // The order counts. The application object comes first, the recorder is installed before init
    // so that the first reset is counted, and the tester is attached to the empty model so that it
    // also watches the tree being filled. The tester's fatal mode ends the process at the first
    // broken rule of the item model.
    StyleScene() {
        fwtest::App();
        orv::TownweaveUIWrapper::SetInstance(&ui);
        city = std::make_shared<FolderCity>(svtest::WidenUtf8(folder.dir.path()));
        model = std::make_unique<StyleModel>();
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        model->init(city, true);
    }
    // Takes things down in the reverse sense: the tester before the model it watches, the tree
    // before the shared manager's catalogues are cleared, and the recorder is uninstalled last,
    // while it still exists. Clearing the manager matters because the next scene of the group runs
    // in the same process.
    ~StyleScene() {
        tester.reset();
        model.reset();
        CatalogueManager::GetInstance()->clearCatalogs();
        orv::TownweaveUIWrapper::SetInstance(nullptr);
    }

    // Looked up again at each call, since a plain QModelIndex must not be kept across changes to
    // the model's rows.
    QModelIndex roads() const { return model->catalogTypeIndex(Catalogue_Street); }
    QModelIndex mainRoads() const { return model->catalogIndex(Catalogue_Street, "Main"); }
    template <class Item = AStylizationItem> Item* itemAt(const QModelIndex& index) const {
        // Gives null both for an invalid index and for an item of another class, so a scene that
        // needs the item checks the result first.
        return dynamic_cast<Item*>(model->itemFromIndex(index));
    }
    QStringList childIds(const QModelIndex& parent) const {
        QStringList ids;
        // The base class is named in the call because StyleModel has its own index overload taking
        // the parent by value, and an unqualified call could not choose between the two.
        for (int row = 0; row < model->rowCount(parent); ++row)
            ids << model->QStandardItemModel::index(row, 0, parent)
                       .data(AStylizationItem::kIdRole)
                       .toString();
        return ids;
    }
    QStringList childNames(const QModelIndex& parent) const {
        QStringList names;
        // Same walk as childIds, but it reads the default display role, so it returns the text a
        // view would show.
        for (int row = 0; row < model->rowCount(parent); ++row)
            names << model->QStandardItemModel::index(row, 0, parent).data().toString();
        return names;
    }
    // The tree's own refusals, without what the catalogue manager logs besides.
    static std::vector<std::string> InternalErrors(svtest::LogCapture& log) {
        std::vector<std::string> out;
        for (const std::string& m : log.messages(kError))
            if (m.rfind("internal error: ", 0) == 0)
                out.push_back(m);
        return out;
    }
    static int Count(const std::vector<std::string>& messages, const std::string& text) {
        int n = 0;
        // Counts exact matches, so a message with a longer text or another catalogue name is not
        // included.
        for (const std::string& m : messages)
            n += m == text ? 1 : 0;
        return n;
    }

    // The folder and the recorder are declared ahead of the model and the tester, so they are
    // destroyed after them and are there for the whole life of the tree.
    ModelFolder folder;
    RecordingUi ui;
    std::shared_ptr<FolderCity> city;
    std::unique_ptr<StyleModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// The two names are string literals made by the macro, so the bare pointers stay valid. The lambda
// in the macro captures nothing, which lets it convert to a plain function pointer.
struct SceneEntry {
    const char* group;
    const char* name;
    void (*run)();
};

std::vector<SceneEntry>& Scenes() {
    // A static inside the function is built on first use. The registrars run during static
    // initialization and therefore find the list ready.
    static std::vector<SceneEntry> scenes;
    return scenes;
}

// Adds its scene when the namespace-scope object is constructed, before the tests start. Objects
// within one source file are constructed in order of definition, so the scenes of a group run in
// the order they are written.
struct SceneRegistrar {
    SceneRegistrar(const char* group, const char* name, void (*run)()) {
        Scenes().push_back({group, name, run});
    }
};

// A scene of a group: the groups' tests below run their scenes in order.
#define STYLE_SCENE_TEST(Group, Name)                                                              \
    class Name##Scene : public StyleScene {                                                        \
    public:                                                                                        \
        void Body();                                                                               \
    };                                                                                             \
    const SceneRegistrar Name##Registrar(#Group, #Name, [] {                                       \
        Name##Scene scene;                                                                         \
        scene.Body();                                                                              \
    });                                                                                            \
    void Name##Scene::Body()

// The scenes of a group run one after another in one process of their own: a process for each
// scene would cost more than the scenes themselves under the sanitizers.
void RunScenes(const char* group) {
    // The scene list was filled during start-up, so the isolated run needs nothing but the group's
    // name, which is captured as a pointer to a literal.
    fwtest::RunIsolated([group] {
        int run = 0;
        for (const SceneEntry& entry : Scenes()) {
            if (std::strcmp(entry.group, group) != 0)
                continue;
            // Adds the scene's name to each failure message, as the test's own name identifies
            // just the group.
            SCOPED_TRACE(entry.name);
            // Builds a new StyleScene with a folder of its own and destroys it on return. A fatal
            // check inside a scene leaves that scene's Body, and the following scenes still run.
            entry.run();
            ++run;
        }
        // A group name that matches no scene would otherwise let the test pass without having
        // checked anything.
        EXPECT_GT(run, 0);
#if defined(__SANITIZE_ADDRESS__) || defined(SV_ASAN_RUNTIME)
        // The process leaves without the exit-time leak check: a record or style copy that no
        // one released would go unnoticed.
        EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
    });
}

// ---------------------------------------------------------------------------------------------
// Registered value types

template <class T> void ExpectNamesOf(const std::string& cls, std::vector<std::string>& seen) {
    // For one style class, checks the four registered names: the catalogue list, one catalogue,
    // the style pointer and the shared style. The expected strings follow Qt's normalized
    // spelling, for example "> >*" with a space between the closing brackets of nested templates.
    const std::string t = "Townweave::APIStyles::" + cls;
    const std::string record = "Townweave::APIStyles::StyleCatalog<" + t + ">";
    EXPECT_STREQ(QMetaType::typeName(qMetaTypeId<const Townweave::PtrVector<StyleCatalog<T>>*>()),
                 ("const Townweave::PtrVector<" + record + " >*").c_str());
    EXPECT_STREQ(QMetaType::typeName(qMetaTypeId<const StyleCatalog<T>*>()),
                 ("const " + record + "*").c_str());
    EXPECT_STREQ(QMetaType::typeName(qMetaTypeId<const T*>()), ("const " + t + "*").c_str());
    EXPECT_STREQ(QMetaType::typeName(qMetaTypeId<SP<T>>()), ("SP<" + t + ">").c_str());
    // The same four names are collected as well, so that the caller can test them for duplicates
    // over all the classes.
    seen.push_back(
        QMetaType::typeName(qMetaTypeId<const Townweave::PtrVector<StyleCatalog<T>>*>()));
    seen.push_back(QMetaType::typeName(qMetaTypeId<const StyleCatalog<T>*>()));
    seen.push_back(QMetaType::typeName(qMetaTypeId<const T*>()));
    seen.push_back(QMetaType::typeName(qMetaTypeId<SP<T>>()));
}

TEST(StyleModelValues, FortySevenRegisteredNames) {
    // Eleven classes with four names each fill positions 0 to 43, and the three single types
    // follow at 44, 45 and 46, which makes 47.
    std::vector<std::string> seen;
    ExpectNamesOf<BarrierStyle>("BarrierStyle", seen);
    ExpectNamesOf<FacadeStyle>("FacadeStyle", seen);
    ExpectNamesOf<Material>("Material", seen);
    ExpectNamesOf<MaterialGroupStyle>("MaterialGroupStyle", seen);
    ExpectNamesOf<InstancedModelStyle>("InstancedModelStyle", seen);
    ExpectNamesOf<PipeConnectorStyle>("PipeConnectorStyle", seen);
    ExpectNamesOf<PipelineStyle>("PipelineStyle", seen);
    ExpectNamesOf<RailwayStyle>("RailwayStyle", seen);
    ExpectNamesOf<StreetStyle>("StreetStyle", seen);
    ExpectNamesOf<WaterAreaStyle>("WaterAreaStyle", seen);
    ExpectNamesOf<FacadeTheme>("FacadeTheme", seen);
    seen.push_back(QMetaType::typeName(qMetaTypeId<orv::StyleMimeData*>()));
    seen.push_back(QMetaType::typeName(qMetaTypeId<const CatalogueManager*>()));
    seen.push_back(QMetaType::typeName(qMetaTypeId<SP<StyleBase>>()));
    EXPECT_STREQ(seen[44].c_str(), "orv::StyleMimeData*");
    EXPECT_STREQ(seen[45].c_str(), "const Townweave::CatalogueManager*");
    EXPECT_STREQ(seen[46].c_str(), "SP<Townweave::APIStyles::StyleBase>");
    // std::unique removes only neighbouring repeats, so the list is sorted first. Two types
    // sharing one name would bring the count below 47.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()) - seen.begin(), 47);
}

TEST(StyleModelValues, WrongTypeTakeOutsGiveNull) {
    StreetStyle style(L"a", L"A");
    // The cast to a pointer to const selects the registered type; a variant made from the plain
    // address would hold a different type.
    const QVariant pointer = QVariant::fromValue(static_cast<const StreetStyle*>(&style));
    // A variant that holds another type yields a default value, which is null for pointers. Model
    // code can therefore take a value out and test it, without asking for the type first.
    EXPECT_EQ(pointer.value<const BarrierStyle*>(), nullptr);
    EXPECT_EQ(pointer.value<const StyleCatalog<StreetStyle>*>(), nullptr);
    EXPECT_EQ(pointer.value<const StreetStyle*>(), &style);
    EXPECT_EQ(QVariant().value<const StreetStyle*>(), nullptr);
    EXPECT_FALSE(QVariant().value<SP<StyleBase>>());
    // Holds a shared StreetStyle. Even the step to its base StyleBase is not made by the variant,
    // so a receiver has to ask for the exact type that was stored.
    const QVariant shared =
        QVariant::fromValue(SP<StreetStyle>(std::make_shared<StreetStyle>(style)));
    EXPECT_FALSE(shared.canConvert<SP<BarrierStyle>>());
    EXPECT_FALSE(shared.value<SP<StyleBase>>());
    EXPECT_TRUE(shared.canConvert<SP<StreetStyle>>());
}

// ---------------------------------------------------------------------------------------------
// Model and root

STYLE_SCENE_TEST(Model, TreeHasElevenTypeRowsInFixedOrder) {
    ASSERT_TRUE(model->rootIndex().isValid());
    EXPECT_EQ(model->rowCount(), 1);
    // The cast also checks the class of the root item, and the fatal check on the next line
    // protects the reads that follow.
    auto* root = itemAt<orv::CatalogManagerItem>(model->rootIndex());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->type(), 1001);
    EXPECT_EQ(root->catalogueType(), -1);
    EXPECT_EQ(root->typeName(), "CatalogManagerItem");
    EXPECT_TRUE(root->text().isEmpty());
    EXPECT_FALSE(root->isEditable());
    EXPECT_EQ(root->data(AStylizationItem::kIdRole).toString(),
              QString::fromStdString(folder.styles() + "CatalogCollection.xml"));
    // The ids are the catalogue type numbers written as text, and their order is that of the rows,
    // not of the numbers. Material Group, for instance, has id "12" and sits in row 3.
    EXPECT_EQ(childIds(model->rootIndex()),
              QStringList({"0", "2", "4", "12", "11", "6", "5", "9", "8", "10", "3"}));
    EXPECT_EQ(
        childNames(model->rootIndex()),
        QStringList({"Barrier", "Facade", "Material", "Material Group", "Model", "Pipe Connector",
                     "Pipeline", "Railway", "Road", "Water Area", "Facade Theme"}));
    EXPECT_EQ(model->catalogTypeIndex(Catalogue_MaterialGroup).row(), 3);
    EXPECT_EQ(root->child(QStringLiteral("12")), root->child(3, 0));
    // Numbers that have no row in the tree, and an empty id, must give null instead of some
    // neighbouring row.
    for (const char* missing : {"1", "7", ""})
        EXPECT_EQ(root->child(QString::fromLatin1(missing)), nullptr) << missing;
    EXPECT_EQ(childIds(roads()), QStringList({"Main", "Rural"}));
    EXPECT_EQ(childIds(mainRoads()), QStringList({"Avenue", "Lane", "Street"}));
    EXPECT_EQ(model->getStyleType(mainRoads()), Catalogue_Street);
    EXPECT_EQ(model->getStyleType(model->rootIndex()), -1);
    EXPECT_EQ(model->getStyleType(QModelIndex()), -1);
    // The type rows are fixed, so the root refuses to insert or remove children, and the count of
    // eleven is checked again afterwards.
    EXPECT_FALSE(root->insertChildItems(0, 1));
    EXPECT_FALSE(root->removeChildItems(0, 1));
    EXPECT_EQ(model->rowCount(model->rootIndex()), 11);
    // An empty name counts as not unique, and the argument is replaced by a usable proposal, here
    // the item's type name.
    QString name;
    EXPECT_FALSE(root->isUniqueSiblingName(name));
    EXPECT_EQ(name, "CatalogManagerItem");
}

STYLE_SCENE_TEST(Model, InitLoadsOnlyWhenNeeded) {
    const std::string main = folder.styles() + "roads/Main.xml";
    // Goes through a fresh index at each call, because the tree is rebuilt several times in this
    // scene.
    auto mainName = [&] { return mainRoads().data().toString(); };
    EXPECT_EQ(mainName(), "Main roads");
    // The file changes on disk: only a load shows it.
    WriteText(main, CatalogueXml("Road", "Main", "Changed", {{"Avenue", "Avenue", ""}}));
    // Kept for comparison of the address only: an unchanged root item shows that the tree was not
    // rebuilt.
    auto* rootBefore = itemAt(model->rootIndex());
    const int resetsBefore = ui.resets;

    // A null city is ignored even when a load is demanded, and the tree already shown stays.
    model->init(nullptr, true);
    EXPECT_EQ(itemAt(model->rootIndex()), rootBefore);
    model->init(city, false);
    EXPECT_EQ(itemAt(model->rootIndex()), rootBefore);
    EXPECT_EQ(ui.resets, resetsBefore);
    EXPECT_EQ(mainName(), "Main roads");

    // Another model object over the same paths rebuilds its tree without loading.
    auto other = std::make_shared<FolderCity>(svtest::WidenUtf8(folder.dir.path()));
    // A different city object is enough to rebuild the tree, which shows as one more reset. The
    // name is still the old one because the catalogues in memory were not read again.
    model->init(other, false);
    EXPECT_EQ(ui.resets, resetsBefore + 1);
    EXPECT_EQ(mainName(), "Main roads");
    StyleModel second;
    QAbstractItemModelTester secondTester(&second,
                                          QAbstractItemModelTester::FailureReportingMode::Fatal);
    // A model that has never loaded anything can fill its tree from the collection the shared
    // manager already holds.
    second.init(city, false);
    EXPECT_EQ(second.catalogIndex(Catalogue_Street, "Main").data().toString(), "Main roads");

    // Now the file is read again: the new name appears, and the three styles shrink to the one in
    // the rewritten file.
    model->init(other, true);
    EXPECT_EQ(mainName(), "Changed");
    EXPECT_EQ(model->rowCount(mainRoads()), 1);
}

STYLE_SCENE_TEST(Model, WithoutTreeLookupsMissAndRefreshOnlyTellsTheUi) {
    model->reset(false);
    EXPECT_FALSE(model->rootIndex().isValid());
    EXPECT_FALSE(model->catalogTypeIndex(Catalogue_Street).isValid());
    EXPECT_FALSE(model->styleIndex(Catalogue_Street, "Main:Lane").isValid());
    // Set to a value that the lookup would not produce, so that an unwanted write to the output
    // argument on a miss is noticed.
    CatalogueType type = Catalogue_Facade;
    EXPECT_FALSE(model->styleIndex("Main:Lane", type).isValid());
    EXPECT_EQ(type, Catalogue_Facade);
    QStringList ids;
    model->getStyleIDs(Catalogue_Street, ids);
    EXPECT_TRUE(ids.isEmpty());
    // With no tree there is nothing to refresh in the model, but the UI library still receives the
    // list of changed files and no rows appear.
    model->refreshCatalogs({"roads/Main.xml"});
    ASSERT_EQ(ui.changes.size(), 1u);
    EXPECT_EQ(ui.changes[0], QStringList({"roads/Main.xml"}));
    EXPECT_EQ(model->rowCount(), 0);
    // The city reference survives reset: the same city with a loaded collection keeps it empty.
    model->init(city, false);
    EXPECT_FALSE(model->rootIndex().isValid());
    model->init(city, true);
    EXPECT_TRUE(model->rootIndex().isValid());

    // A model that was never given a city must answer calls as well, with an invalid root and a
    // refusal to insert.
    StyleModel fresh;
    EXPECT_FALSE(fresh.rootIndex().isValid());
    EXPECT_FALSE(fresh.insertRows(0, 1, QModelIndex()));
}

STYLE_SCENE_TEST(Model, CallsDuringTheLoadReturnAtOnce) {
    // The collection file is a pipe: the load waits in it until the GUI thread, from inside the
    // wait, has made its calls and writes the collection.
    const std::string collection = folder.styles() + "CatalogCollection.xml";
    // Read before the file is removed, since the same text is sent through the pipe later.
    const std::string text = ReadText(collection);
    std::remove(collection.c_str());
    // Opening a pipe for reading waits until someone opens it for writing, which holds the load at
    // a known point. If the load did not process events while waiting, the callback below would
    // not run and the scene would hang.
    ASSERT_EQ(mkfifo(collection.c_str(), 0600), 0);
    svtest::LogCapture log;
    bool inside = false;
    // A zero timer fires when events are next processed, which here happens inside the init call
    // further down.
    QTimer::singleShot(0, [&] {
        inside = true;
        // These three calls must come back without touching the load in progress; each leaves one
        // warning, and the order of the warnings is checked below.
        model->init(city, true);
        model->reset(true);
        model->refreshCatalogs({});
        EXPECT_FALSE(model->rootIndex().isValid());
        // Opening for writing lets the waiting reader go on, and closing the stream at the end of
        // the callback gives it the end of the file.
        std::ofstream out(collection, std::ios::binary);
        out << text;
    });
    model->init(city, true);
    // Proves that the callback ran during init. Without it, the checks within the callback could
    // be skipped unnoticed.
    EXPECT_TRUE(inside);
    EXPECT_EQ(log.messages(kWarn),
              std::vector<std::string>(
                  {"style model: init ignored while the style collection is loading",
                   "style model: reset ignored while the style collection is loading",
                   "style model: refresh ignored while the style collection is loading"}));
    EXPECT_EQ(childIds(roads()), QStringList({"Main", "Rural"}));
    // The refresh refused during the load must not have reached the UI library either.
    EXPECT_TRUE(ui.changes.empty());
}

STYLE_SCENE_TEST(Model, Lookups) {
    CatalogueType type = Catalogue_Facade;
    // A reference has the form "catalogue:style", and what follows a semicolon is dropped. The
    // type is not given here; the lookup finds it and writes it to the second argument.
    const QModelIndex lane = model->styleIndex("Main:Lane;ignored", type);
    ASSERT_TRUE(lane.isValid());
    EXPECT_EQ(type, Catalogue_Street);
    EXPECT_EQ(lane.data().toString(), "Lane");
    EXPECT_EQ(model->styleIndex(Catalogue_Street, "Main", "Lane"), lane);
    EXPECT_EQ(model->styleIndex(Catalogue_Street, "Main:Lane"), lane);
    // The reference itself exists, but not under barriers: a lookup with a type does not search
    // the other types.
    EXPECT_FALSE(model->styleIndex(Catalogue_Barrier, "Main:Lane").isValid());
    EXPECT_FALSE(model->styleIndex(Catalogue_Street, "", "Lane").isValid());
    EXPECT_FALSE(model->styleIndex(Catalogue_Street, "Main", "").isValid());
    type = Catalogue_Facade;
    EXPECT_FALSE(model->styleIndex("Main:Nothing", type).isValid());
    EXPECT_EQ(type, Catalogue_Facade);
    EXPECT_TRUE(model->isStyleIndex(lane));
    EXPECT_TRUE(model->isCatalogIndex(mainRoads()));
    EXPECT_TRUE(model->isCatalogTypeIndex(roads()));
    EXPECT_FALSE(model->isStyleIndex(mainRoads()));
    EXPECT_TRUE(model->catalogExists(Catalogue_Street, "Rural"));
    EXPECT_FALSE(model->catalogExists(Catalogue_Street, ""));
    EXPECT_TRUE(model->styleExists(Catalogue_InstancedModel, "Trees:Oak"));

    QStringList ids;
    // Called twice on purpose: the ids are appended to the list without clearing it, so the result
    // holds the four references two times. A caller that wants a fresh list has to empty it.
    model->getStyleIDs(Catalogue_Street, ids);
    model->getStyleIDs(Catalogue_Street, ids);
    const QStringList once({"Main:Avenue", "Main:Lane", "Main:Street", "Rural:Track"});
    EXPECT_EQ(ids, once + once);
    QStringList bare;
    // With false as the last argument the ids come without the "Main:" prefix.
    model->getStyleIDs(Catalogue_Street, "Main", bare, false);
    EXPECT_EQ(bare, QStringList({"Avenue", "Lane", "Street"}));
    QVector<QString> catalogues;
    model->getCatalogIDs(Catalogue_Street, catalogues);
    EXPECT_EQ(catalogues, QVector<QString>({"Main", "Rural"}));

    // An index that is not a style's gives an empty pointer and not the first style below it.
    EXPECT_FALSE(model->getStyle(mainRoads()));
    const SP<StyleBase> copy = model->getStyle(Catalogue_Street, "Main:Lane");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name, L"Lane");
    // The caller gets a copy, so changing it does not alter the catalogue behind the manager's
    // back.
    EXPECT_NE(copy.get(), itemAt(lane)->styleObject());
    EXPECT_FALSE(model->insertRows(0, 1, QModelIndex()));
    // The model's own index takes the parent by value beside the inherited one.
    QModelIndex (StyleModel::*byValue)(int, int, QModelIndex) const = &StyleModel::index;
    // The member pointer picks the by-value overload by its exact signature, which a normal call
    // could not do.
    EXPECT_EQ((model.get()->*byValue)(0, 0, QModelIndex()), model->rootIndex());
}

// ---------------------------------------------------------------------------------------------
// Catalogue type items

STYLE_SCENE_TEST(Catalogues, NewCatalogsGetNumberedIdsAndNames) {
    svtest::LogCapture log;
    // No copy source is given, so the catalogue is empty. The first gets the plain id and name,
    // and the number "(2)" appears from the second on.
    ASSERT_TRUE(model->addNewCatalog("roads/New1.xml", roads(), QModelIndex()));
    ASSERT_TRUE(model->addNewCatalog("roads/New2.xml", roads(), QModelIndex()));
    EXPECT_EQ(childIds(roads()),
              QStringList({"Main", "Rural", "Road_CATALOG", "Road_CATALOG (2)"}));
    EXPECT_EQ(childNames(roads()).mid(2),
              QStringList({"New Road Catalog", "New Road Catalog (2)"}));
    // The id must be in the catalogue's own file and the path in the collection file, as both are
    // needed to find the catalogue at the next load.
    EXPECT_NE(ReadText(folder.styles() + "roads/New2.xml").find("id=\"Road_CATALOG (2)\""),
              std::string::npos);
    EXPECT_NE(ReadText(folder.styles() + "CatalogCollection.xml").find("roads/New2.xml"),
              std::string::npos);
    EXPECT_TRUE(log.messages(kError).empty());
}

STYLE_SCENE_TEST(Catalogues, CopiedCatalogIsRekeyed) {
    const QModelIndex models = model->catalogTypeIndex(Catalogue_InstancedModel);
    const QModelIndex trees = model->catalogIndex(Catalogue_InstancedModel, "Trees");
    // The third argument names the catalogue to copy. The id is numbered straight after the
    // source, "Trees (2)" and then "Trees (3)", while the name first gets " - Copy" and only then
    // a number.
    ASSERT_TRUE(model->addNewCatalog("models/Copy1.xml", models, trees));
    ASSERT_TRUE(model->addNewCatalog("models/Copy2.xml", models, trees));
    EXPECT_EQ(childIds(models), QStringList({"Trees", "Trees (2)", "Trees (3)"}));
    EXPECT_EQ(childNames(models), QStringList({"Trees", "Trees - Copy", "Trees - Copy (2)"}));
    const auto* copy =
        CatalogueManager::GetInstance()->findCatalog<InstancedModelStyle>(L"Trees (2)");
    ASSERT_NE(copy, nullptr);
    // The manager files styles under "catalogue:style", so a copy needs new keys and a new catId
    // in each style. Left as "Trees:Oak", a key would still lead to the source.
    std::vector<std::wstring> keys;
    for (const auto& entry : copy->styles) {
        keys.push_back(entry.first);
        EXPECT_EQ(entry.second->catId, L"Trees (2)");
    }
    EXPECT_EQ(keys, std::vector<std::wstring>({L"Trees (2):Oak", L"Trees (2):Pine"}));
    EXPECT_TRUE(model->styleIndex(Catalogue_InstancedModel, "Trees (2):Pine").isValid());
    // The source keeps its own styles.
    EXPECT_EQ(CatalogueManager::GetInstance()->resolve<InstancedModelStyle>(L"Trees:Oak")->catId,
              L"Trees");
}

STYLE_SCENE_TEST(Catalogues, NewCatalogRefusals) {
    const std::string base = folder.styles();
    // Kept to show at the end that no refused call has rewritten the collection file.
    const std::string collectionBefore = ReadText(base + "CatalogCollection.xml");
    // A folder whose name ends in ".xml" occupies the path just as a file does.
    std::filesystem::create_directory(base + "roads/Folder.xml");
    const QModelIndex lane = model->styleIndex(Catalogue_Street, "Main:Lane");
    const QModelIndex fences = model->catalogIndex(Catalogue_Barrier, "Fences");
    // One refused call: the path, the copy source and the complete error text it must log.
    struct Case {
        QString path;
        QModelIndex source;
        std::string error;
    } cases[] = {
        {"", QModelIndex(), "internal error: could not add new catalog -- given path is empty."},
        {"roads/Main.xml", QModelIndex(),
         "internal error: attempt to add a catalog with a file path that already exists "
         "(fullCatPath: " +
             base + "roads/Main.xml)."},
        {"roads/Folder.xml", QModelIndex(),
         "internal error: attempt to add a catalog with a file path that already exists "
         "(fullCatPath: " +
             base + "roads/Folder.xml)."},
        {"/tmp/outside.xml", QModelIndex(),
         "internal error: could not add new catalog -- the path must be relative, stay inside the "
         "catalog folder and end in \".xml\" (path: /tmp/outside.xml)."},
        {"../outside.xml", QModelIndex(),
         "internal error: could not add new catalog -- the path must be relative, stay inside the "
         "catalog folder and end in \".xml\" (path: ../outside.xml)."},
        {"roads/a/../../../x.xml", QModelIndex(),
         "internal error: could not add new catalog -- the path must be relative, stay inside the "
         "catalog folder and end in \".xml\" (path: roads/a/../../../x.xml)."},
        {"roads/new.txt", QModelIndex(),
         "internal error: could not add new catalog -- the path must be relative, stay inside the "
         "catalog folder and end in \".xml\" (path: roads/new.txt)."},
        {"roads/FromStyle.xml", lane,
         "internal error: could not add new catalog -- the copy source is no Road catalog."},
        {"roads/FromBarrier.xml", fences,
         "internal error: could not add new catalog -- the copy source is no Road catalog."},
    };
    // The paths are judged by where they lead: "roads/a/../../../x.xml" goes two folders down and
    // three up, which ends one level above the catalogue folder. Each case has its own log
    // capture, so exactly one error must belong to it.
    for (const Case& c : cases) {
        svtest::LogCapture log;
        EXPECT_FALSE(model->addNewCatalog(c.path, roads(), c.source)) << c.path.toStdString();
        EXPECT_EQ(log.messages(kError), std::vector<std::string>({c.error}));
        EXPECT_EQ(childIds(roads()), QStringList({"Main", "Rural"}));
    }
    // The refusal has to come before anything is written, so neither target file may exist.
    EXPECT_FALSE(std::filesystem::exists(base + "roads/FromStyle.xml"));
    EXPECT_FALSE(std::filesystem::exists(folder.dir.path() + "/outside.xml"));
    EXPECT_EQ(ReadText(base + "CatalogCollection.xml"), collectionBefore);
    EXPECT_EQ(CatalogueManager::GetInstance()->streetCatalogs.size(), 2u);
    // The parent must be a catalogue type row; a catalogue as parent is refused.
    EXPECT_FALSE(model->addNewCatalog("roads/x.xml", mainRoads(), QModelIndex()));
    // The manager refuses a path it has registered although its file is gone: the new record, a
    // copy with its styles, is released (the leak check sees it otherwise).
    std::filesystem::remove(base + "roads/Rural.xml");
    {
        svtest::LogCapture log;
        EXPECT_FALSE(model->addNewCatalog("roads/Rural.xml", roads(), mainRoads()));
        // This refusal comes from the manager and not from the tree's own checks, so none of the
        // tree's messages may be logged.
        EXPECT_TRUE(InternalErrors(log).empty());
    }
    EXPECT_EQ(childIds(roads()), QStringList({"Main", "Rural"}));
}

STYLE_SCENE_TEST(Catalogues, ExistingCatalogsAndRemoval) {
    const std::string base = folder.styles();
    WriteText(base + "roads/Extra.xml",
              CatalogueXml("Road", "Extra", "Extra roads", {{"Alley", "Alley", ""}}));
    // The file is new, but the id inside it is "Main", which the collection already has. The clash
    // can be seen only after the file is read.
    WriteText(base + "roads/Dup.xml", CatalogueXml("Road", "Main", "Another main", {}));
    {
        svtest::LogCapture log;
        EXPECT_FALSE(model->addExistingCatalog("", roads()));
        EXPECT_FALSE(model->addExistingCatalog("roads/Missing.xml", roads()));
        EXPECT_FALSE(model->addExistingCatalog("roads/Dup.xml", roads()));
        EXPECT_FALSE(model->addExistingCatalog("../../etc/x.xml", roads()));
        // One message for each of the four calls, in the order of the calls, so each was refused
        // for its own reason.
        EXPECT_EQ(InternalErrors(log),
                  std::vector<std::string>(
                      {"internal error: could not add existing catalog -- given path is empty.",
                       "internal error: could not load catalog roads/Missing.xml.",
                       "internal error: attempt to add a catalog with an id that is already "
                       "assigned in the current catalog collection (catID: Main",
                       "internal error: could not add existing catalog -- the path must be "
                       "relative, stay inside the catalog folder and end in \".xml\" (path: "
                       "../../etc/x.xml)."}));
    }
    // Adding an existing catalogue must leave its file as it was; only the collection file gains
    // an entry.
    const std::string extraBefore = ReadText(base + "roads/Extra.xml");
    ASSERT_TRUE(model->addExistingCatalog("roads/Extra.xml", roads()));
    EXPECT_EQ(childIds(roads()), QStringList({"Main", "Rural", "Extra"}));
    EXPECT_EQ(ReadText(base + "roads/Extra.xml"), extraBefore);
    EXPECT_NE(ReadText(base + "CatalogCollection.xml").find("roads/Extra.xml"), std::string::npos);

    // Rural leaves the manager behind the tree's back: its removal fails and is tried again in
    // every remaining step, so nothing behind it goes.
    auto* manager = CatalogueManager::GetInstance();
    const StyleCatalog<StreetStyle>* rural = nullptr;
    // Fetches the manager's own record, as removeCatalog takes the record and not an id.
    manager->getAPICatalog(L"Rural", rural);
    ASSERT_TRUE(manager->removeCatalog(rural));
    {
        svtest::LogCapture log;
        // Asks for rows 1 and 2. Rural cannot be removed and stays in row 1, so the second step
        // meets it again; the same error is logged twice and Extra in row 2 remains.
        EXPECT_FALSE(model->removeRows(1, 2, roads()));
        const std::string notFound = "internal error: attempt to remove a catalog that was not "
                                     "found in the current catalog collection (catalogId: Rural";
        EXPECT_EQ(log.messages(kError), std::vector<std::string>({notFound, notFound}));
        EXPECT_EQ(childIds(roads()), QStringList({"Main", "Rural", "Extra"}));
    }
    auto* roadType = itemAt<orv::ACatalogueTypeItem>(roads());
    // Edge values on a type row: a count of zero succeeds, row 3 is already past the three rows
    // and fails, and row -1 is accepted here although a catalogue row refuses it.
    EXPECT_TRUE(model->removeRows(0, 0, roads()));
    EXPECT_FALSE(model->removeRows(3, 1, roads()));
    EXPECT_TRUE(model->removeRows(-1, 1, roads()));
    EXPECT_FALSE(roadType->removeCatalog(""));
    // The count reaches past the end and is cut to what is there, so only row 2 goes.
    ASSERT_TRUE(model->removeRows(2, 5, roads()));
    EXPECT_EQ(childIds(roads()), QStringList({"Main", "Rural"}));
    // Removing a catalogue takes it out of the collection and leaves its file on disk.
    EXPECT_EQ(ReadText(base + "CatalogCollection.xml").find("roads/Extra.xml"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(base + "roads/Extra.xml"));
}

// ---------------------------------------------------------------------------------------------
// Catalogue items

STYLE_SCENE_TEST(Catalogues, CatalogRenames) {
    const std::string file = folder.styles() + "roads/Main.xml";
    QStandardItem* main = model->itemFromIndex(mainRoads());
    const std::string before = ReadText(file);
    // The name is the one already set, so the file must not change.
    model->setData(mainRoads(), "Main roads", Qt::EditRole);
    EXPECT_EQ(ReadText(file), before);
    // Upper and lower case differ, so this counts as a real rename and reaches the item, the
    // manager and the file.
    model->setData(mainRoads(), "main roads", Qt::EditRole);
    EXPECT_EQ(main->text(), "main roads");
    EXPECT_EQ(CatalogueManager::GetInstance()->findCatalog<StreetStyle>(L"Main")->name,
              L"main roads");
    EXPECT_NE(ReadText(file).find("name=\"main roads\""), std::string::npos);
    const std::string renamed = ReadText(file);
    // An empty name is shown by the item but goes no further; file and manager keep the last
    // proper one.
    model->setData(mainRoads(), "", Qt::EditRole);
    EXPECT_EQ(main->text(), "");
    EXPECT_EQ(ReadText(file), renamed);
    // Only the edit role renames the catalogue. The display role changes the shown text alone, so
    // the tree and the file may differ after it.
    model->setData(mainRoads(), "Shown only", Qt::DisplayRole);
    EXPECT_EQ(ReadText(file), renamed);
    EXPECT_EQ(CatalogueManager::GetInstance()->findCatalog<StreetStyle>(L"Main")->name,
              L"main roads");
    // Another catalogue's name is accepted.
    model->setData(mainRoads(), "Rural roads", Qt::EditRole);
    EXPECT_EQ(childNames(roads()), QStringList({"Rural roads", "Rural roads"}));
}

STYLE_SCENE_TEST(Catalogues, DirectoryWhereTheCatalogFileGoes) {
    const std::string file = folder.styles() + "roads/Main.xml";
    std::filesystem::remove(file);
    // A folder at the file's path makes each write fail without depending on file permissions.
    std::filesystem::create_directory(file);
    svtest::LogCapture log;
    // Three new styles: three writes, each refused by the directory.
    ASSERT_TRUE(model->insertRows(3, 3, mainRoads()));
    EXPECT_EQ(Count(log.messages(kError), "Could not write catalog 'Main roads' to file."), 3);
    EXPECT_EQ(childIds(mainRoads()),
              QStringList({"Avenue", "Lane", "Street", "Road", "Road (2)", "Road (3)"}));
    EXPECT_EQ(childNames(mainRoads()).mid(3),
              QStringList({"New Road", "New Road (2)", "New Road (3)"}));
    EXPECT_TRUE(CatalogueManager::GetInstance()->resolve<StreetStyle>(L"Main:Road (3)"));
    // The error text already has the new name, which shows that the rename is applied before the
    // write is tried.
    model->setData(mainRoads(), "Renamed", Qt::EditRole);
    EXPECT_EQ(Count(log.messages(kError), "Could not write catalog 'Renamed' to file."), 1);
    EXPECT_EQ(model->itemFromIndex(mainRoads())->text(), "Renamed");
    EXPECT_TRUE(std::filesystem::is_directory(file));
}

STYLE_SCENE_TEST(Styles, InsertingAndRemovingStyles) {
    const std::string file = folder.styles() + "roads/Main.xml";
    // Inserting no rows counts as success.
    EXPECT_TRUE(model->insertRows(0, 0, mainRoads()));
    // The new styles go in at row 1 in the order of their numbers, which pushes Lane and Street
    // down to rows 3 and 4.
    ASSERT_TRUE(model->insertRows(1, 2, mainRoads()));
    EXPECT_EQ(childIds(mainRoads()), QStringList({"Avenue", "Road", "Road (2)", "Lane", "Street"}));
    EXPECT_NE(ReadText(file).find("id=\"Road (2)\""), std::string::npos);
    // A negative row is refused for both operations, and so is removal at row 5, one past the last
    // of the five rows. The count checked below shows that nothing was changed.
    EXPECT_FALSE(model->insertRows(-1, 1, mainRoads()));
    EXPECT_FALSE(model->removeRows(-1, 1, mainRoads()));
    EXPECT_FALSE(model->removeRows(5, 1, mainRoads()));
    EXPECT_TRUE(model->removeRows(0, 0, mainRoads()));
    EXPECT_EQ(model->rowCount(mainRoads()), 5);

    // Nine rows are asked for, but only rows 3 and 4 exist, so Lane and Street go and the call
    // still succeeds.
    ASSERT_TRUE(model->removeRows(3, 9, mainRoads()));
    EXPECT_EQ(childIds(mainRoads()), QStringList({"Avenue", "Road", "Road (2)"}));
    // The UI library hears of each style once, in row order.
    EXPECT_EQ(ui.removed, std::vector<std::wstring>({L"Lane", L"Street"}));
    EXPECT_EQ(ReadText(file).find("id=\"Lane\""), std::string::npos);
    EXPECT_FALSE(CatalogueManager::GetInstance()->resolve<StreetStyle>(L"Main:Lane"));

    auto* main = itemAt<orv::CatalogueItem<StreetStyle>>(mainRoads());
    svtest::LogCapture log;
    // The removal needs a full reference to this catalogue: an empty one, one with another
    // catalogue's prefix and one with an unknown style each fail with a message of their own.
    EXPECT_FALSE(main->removeStyle(""));
    EXPECT_FALSE(main->removeStyle("Rural:Track"));
    EXPECT_FALSE(main->removeStyle("Main:Nothing"));
    StreetStyle taken(L"Avenue", L"Other");
    EXPECT_FALSE(main->addStyle(nullptr, 0));
    // A negative row is refused before the manager gets the style.
    const StreetStyle negative(L"Negative", L"Negative");
    EXPECT_FALSE(main->addStyle(&negative, -1));
    EXPECT_FALSE(CatalogueManager::GetInstance()->resolve<StreetStyle>(L"Main:Negative"));
    EXPECT_TRUE(main->addStyle(&taken, 0)); // the id is made unique first
    EXPECT_EQ(childIds(mainRoads()).first(), "Avenue (2)");
    // The capture spans the add calls too, so exactly three messages also shows that the null
    // style and the negative row were refused without an error in the log.
    EXPECT_EQ(log.messages(kError),
              std::vector<std::string>(
                  {"internal error: cannot remove existing style -- given style id is empty.",
                   "internal error: attempt to remove a style that is not part of this referenced "
                   "catalog (styleRefId: Rural:Track, catalogId: Main).",
                   "internal error: attempt to remove a style that was not found in this "
                   "referenced catalog (styleRefId: Main:Nothing, catalogId: Main)."}));
}

STYLE_SCENE_TEST(Styles, AddRefusedWhenTheManagerKnowsTheIdOrLostTheCatalog) {
    auto* manager = CatalogueManager::GetInstance();
    auto* main = itemAt<orv::CatalogueItem<StreetStyle>>(mainRoads());
    // The manager has a style the tree does not show.
    ASSERT_TRUE(manager->addStyle(L"Main", new StreetStyle(L"Road", L"Hidden")));
    {
        svtest::LogCapture log;
        // New ids are made unique against the rows in the tree, where "Road" is still free. The
        // manager knows better and refuses; as no row was added, the second step proposes "Road"
        // again and fails in the same way.
        EXPECT_FALSE(model->insertRows(0, 2, mainRoads()));
        EXPECT_EQ(log.messages(kError),
                  std::vector<std::string>(
                      {"internal error: attempt to add a style with an id that is already "
                       "assigned in this referenced catalog (styleRefId: Main:Road).",
                       "internal error: attempt to add a style with an id that is already "
                       "assigned in this referenced catalog (styleRefId: Main:Road)."}));
        EXPECT_EQ(model->rowCount(mainRoads()), 3);
    }
    // The catalogue leaves the manager behind the tree's back: the new style cannot be placed.
    const StyleCatalog<StreetStyle>* rural = nullptr;
    manager->getAPICatalog(L"Rural", rural);
    // Taken before the removal. The manager's change does not touch the tree, so the row and this
    // index remain.
    const QModelIndex ruralIndex = model->catalogIndex(Catalogue_Street, "Rural");
    ASSERT_TRUE(manager->removeCatalog(rural));
    // With the record gone the manager cannot take the style, so no row may appear and the old row
    // count stays.
    EXPECT_FALSE(model->insertRows(0, 1, ruralIndex));
    EXPECT_EQ(model->rowCount(ruralIndex), 1);
    (void)main;
}

// ---------------------------------------------------------------------------------------------
// Style items

STYLE_SCENE_TEST(Styles, StyleRenamesAndUpdates) {
    const std::string file = folder.styles() + "roads/Main.xml";
    const QModelIndex lane = model->styleIndex(Catalogue_Street, "Main:Lane");
    auto* item = itemAt<orv::StyleItem<StreetStyle>>(lane);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->type(), 1004);
    EXPECT_EQ(item->catalogueType(), Catalogue_Street);
    EXPECT_TRUE(item->isEditable());
    // Styles are the leaves of the tree, so even a search for the style's own id finds no child.
    EXPECT_EQ(item->child(QStringLiteral("Lane")), nullptr);

    // Two reads of role 34 give distinct copies; the catalogue changes only when one comes back.
    const SP<StreetStyle> a = lane.data(AStylizationItem::kObjectRole).value<SP<StreetStyle>>();
    const SP<StreetStyle> b = lane.data(AStylizationItem::kObjectRole).value<SP<StreetStyle>>();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_NE(a.get(), item->styleObject());
    // Changes the copy in hand; the catalogue's style keeps its name until the copy is set back
    // further down.
    a->setName(L"Edited lane");
    EXPECT_EQ(item->styleObject()->name, L"Lane");

    (void)lane.data(Qt::DecorationRole);
    const std::string before = ReadText(file);
    // Neither the same name nor an empty one may change the file.
    model->setData(lane, "Lane", Qt::EditRole);
    model->setData(lane, "", Qt::EditRole);
    EXPECT_EQ(ReadText(file), before);
    model->setData(lane, "Quiet lane", Qt::EditRole);
    EXPECT_EQ(lane.data().toString(), "Quiet lane");
    EXPECT_NE(ReadText(file).find("name=\"Quiet lane\""), std::string::npos);
    (void)lane.data(Qt::DecorationRole); // a rename asks for no new preview
    // Handing the copy back replaces the whole style, so its name also overrides the rename made
    // in between.
    model->setData(lane, QVariant::fromValue(a), AStylizationItem::kObjectRole);
    EXPECT_EQ(lane.data().toString(), "Edited lane");
    EXPECT_NE(ReadText(file).find("name=\"Edited lane\""), std::string::npos);
    (void)lane.data(Qt::DecorationRole);
    (void)lane.data(Qt::DecorationRole);
    // Setting the decoration role carries no picture; it marks the preview as out of date, and the
    // next read asks for a new one.
    model->setData(lane, QVariant(), Qt::DecorationRole);
    (void)lane.data(Qt::DecorationRole);
    std::vector<bool> flags;
    for (const auto& p : ui.previews)
        flags.push_back(p.second);
    // One flag for each of the five reads: the first is plain, a rename does not call for a new
    // picture, the object update does, the read after that is plain again, and setting the
    // decoration role calls for one once more.
    EXPECT_EQ(flags, std::vector<bool>({false, false, true, false, true}));

    // Role 35 takes the common base; a style of another kind is ignored.
    const SP<StyleBase> base = model->getStyle(Catalogue_Street, "Main:Lane");
    const_cast<StyleBase&>(*base).setName(L"Via base");
    model->setData(lane, QVariant::fromValue(base), AStylizationItem::kStyleBaseRole);
    EXPECT_EQ(lane.data().toString(), "Via base");
    // The id matches the row's style, but the kind does not. It is offered under both roles, and
    // neither may alter the name or the style object.
    const SP<StyleBase> barrier(std::make_shared<BarrierStyle>(L"Lane", L"Not a road"));
    model->setData(lane, QVariant::fromValue(barrier), AStylizationItem::kStyleBaseRole);
    model->setData(lane,
                   QVariant::fromValue(
                       SP<BarrierStyle>(std::make_shared<BarrierStyle>(L"Lane", L"Not a road"))),
                   AStylizationItem::kObjectRole);
    EXPECT_EQ(lane.data().toString(), "Via base");
    EXPECT_EQ(item->styleObject()->name, L"Via base");

    svtest::LogCapture log;
    // A style has no file of its own, so this call only warns; saving goes through the catalogue.
    item->writeToFile();
    EXPECT_EQ(log.messages(kWarn),
              std::vector<std::string>({"writing of style items to file is currently not "
                                        "supported - use the parental catalog item instead!"}));
}

STYLE_SCENE_TEST(Styles, UpdateOfAStyleThatIsGoneRefillsTheCatalog) {
    const QModelIndex lane = model->styleIndex(Catalogue_Street, "Main:Lane");
    // The copy is taken while the style still exists, so there is something to hand back after its
    // removal.
    const SP<StreetStyle> copy = lane.data(AStylizationItem::kObjectRole).value<SP<StreetStyle>>();
    auto* manager = CatalogueManager::GetInstance();
    // The style is removed in the manager alone, so the tree still shows a row for it.
    ASSERT_TRUE(manager->removeStyle(manager->resolve<StreetStyle>(L"Main:Lane")));
    svtest::LogCapture log;
    // The update finds no style to replace. It logs that and fills the catalogue's rows anew from
    // the manager, which drops Lane, so the old index must not be used after this call.
    model->setData(lane, QVariant::fromValue(copy), AStylizationItem::kObjectRole);
    EXPECT_EQ(Count(log.messages(kError), "internal error: the style Main:Lane was not found after "
                                          "its update; the catalog is shown anew."),
              1);
    EXPECT_EQ(childIds(mainRoads()), QStringList({"Avenue", "Street"}));
}

STYLE_SCENE_TEST(Styles, Tooltips) {
    const std::string base = folder.styles();
    // Each style covers one case: no name, no name plus a missing file, a name with markup and a
    // place marker, and a built-in id.
    WriteText(base + "roads/Odd.xml", CatalogueXml("Road", "Odd", "Odd <roads>",
                                                   {{"Broken", "", ""},
                                                    {"Missing", "", "nothing.png"},
                                                    {"Tricky", "A %2 <b>&", ""},
                                                    {"BUILTIN_WATER_SHADER", "Water", ""}}));
    ASSERT_TRUE(model->addExistingCatalog("roads/Odd.xml", roads()));
    // A built-in style's name cannot be edited in a view.
    EXPECT_FALSE(
        model->itemFromIndex(model->styleIndex(Catalogue_Street, "Odd:BUILTIN_WATER_SHADER"))
            ->isEditable());
    EXPECT_TRUE(
        model->itemFromIndex(model->styleIndex(Catalogue_Street, "Odd:Tricky"))->isEditable());
    // Looks the style up by its reference and returns the text a view would show in its tooltip.
    auto tip = [&](const char* ref) {
        return model->styleIndex(Catalogue_Street, ref).data(Qt::ToolTipRole).toString();
    };
    // Builds the expected table from texts that are already escaped for HTML, so the expectations
    // below contain "&lt;roads&gt;" where the catalogue's name has "<roads>".
    auto table = [](const QString& name, const QString& catalogue, const QString& id,
                    const QString& catId) {
        return "<table border=\"0\"><tr><td>Style Name:</td><td>" + name +
               "</td></tr><tr><td>Catalog Name:</td><td>" + catalogue +
               "</td></tr><tr><td>Style ID:</td><td>" + id +
               "</td></tr><tr><td>Catalog ID:</td><td>" + catId + "</td></tr></table>";
    };
    const QString invalid = "<hr>The style configuration is currently <br>invalid/incomplete!";
    const QString fix = "Please fix the style configuration <br>before applying the style to any "
                        "feature.";
    EXPECT_EQ(tip("Main:Lane"), table("Lane", "Main roads", "Lane", "Main"));
    // The "%2" in the name must come through untouched. Filling the text by chained QString::arg
    // calls would take it for a place marker and put another value there.
    EXPECT_EQ(tip("Odd:Tricky"),
              table("A %2 &lt;b&gt;&amp;", "Odd &lt;roads&gt;", "Tricky", "Odd"));
    EXPECT_EQ(tip("Odd:Broken"), table("", "Odd &lt;roads&gt;", "Broken", "Odd") + invalid +
                                     "<p>Details: <br> - The style has no name.</p>" + fix);
    // Two faults at once: both reasons are listed in one paragraph, joined by a line break, and
    // the advice appears a single time after them.
    EXPECT_EQ(
        tip("Odd:Missing"),
        table("", "Odd &lt;roads&gt;", "Missing", "Odd") + invalid +
            "<p>Details: <br> - The style has no name. <br> - The file &quot;nothing.png&quot; "
            "of parameter &quot;texture&quot; does not exist.</p>" +
            fix);
}

STYLE_SCENE_TEST(Styles, PayloadResolvesThroughTheModel) {
    const QModelIndex lane = model->styleIndex(Catalogue_Street, "Main:Lane");
    // Reading this role hands over a raw pointer that the test takes into ownership, hence the
    // unique_ptr.
    std::unique_ptr<orv::StyleMimeData> payload(
        lane.data(AStylizationItem::kMimeDataRole).value<orv::StyleMimeData*>());
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->catalogueType(), Catalogue_Street);
    EXPECT_EQ(payload->styleRef(), "Main:Lane");
    EXPECT_EQ(payload->reference(), itemAt(lane)->styleObject());
    // Resolving through the model gives the same object as the pointer stored in the payload, as
    // long as the style exists.
    EXPECT_EQ(model->resolveStyle(payload.get()), payload->reference());
    ASSERT_TRUE(model->removeRows(lane.row(), 1, mainRoads()));
    // After the removal the stored pointer may no longer be followed, so the payload has to be
    // resolved through the model, which answers null.
    EXPECT_EQ(model->resolveStyle(payload.get()), nullptr);
    // A payload made without a style must resolve to null and report -1 as its type.
    orv::StyleMimeData bare(nullptr);
    EXPECT_EQ(model->resolveStyle(&bare), nullptr);
    EXPECT_EQ(bare.catalogueType(), -1);
}

STYLE_SCENE_TEST(Model, WithoutUiLibraryErrorsAndNoNotice) {
    orv::TownweaveUIWrapper::SetInstance(nullptr);
    svtest::LogCapture log;
    const QModelIndex lane = model->styleIndex(Catalogue_Street, "Main:Lane");
    // Without a library there is no picture, and the view gets a null icon instead.
    EXPECT_TRUE(lane.data(Qt::DecorationRole).value<QIcon>().isNull());
    // The reset and the following init each have one notice to pass on, which explains the two
    // equal messages after the one for the preview.
    model->reset(false);
    model->init(city, true);
    EXPECT_EQ(
        log.messages(kError),
        std::vector<std::string>(
            {"no city-object UI library is registered: a style preview request not passed on",
             "no city-object UI library is registered: the reset of the style tree not passed "
             "on",
             "no city-object UI library is registered: the reset of the style tree not passed "
             "on"}));
    // The single reset is the one from the scene's constructor, when the recorder was still
    // installed. The later two went to the log.
    EXPECT_EQ(ui.resets, 1);
    EXPECT_TRUE(model->rootIndex().isValid());
}

STYLE_SCENE_TEST(Model, UniquenessChecks) {
    auto* main = itemAt(mainRoads());
    // The argument works both ways: a name that is taken gives false and is replaced by a free
    // one, so the variable has to be set again before the next check.
    QString name = "Avenue";
    EXPECT_FALSE(main->isUniqueChildName(name, nullptr));
    EXPECT_EQ(name, "Avenue (2)");
    // The comparison respects case, so "avenue" is free beside "Avenue".
    name = "avenue";
    EXPECT_TRUE(main->isUniqueChildName(name, nullptr));
    QString id = "Lane";
    // The item's own id does not count as taken, so a style can keep its id when it is checked
    // against its siblings.
    EXPECT_TRUE(model->isUniqueSiblingId(model->styleIndex(Catalogue_Street, "Main:Lane"), id));
    EXPECT_EQ(id, "Lane");
    // An empty id is refused and replaced by a proposal from the type, here "Road".
    id.clear();
    EXPECT_FALSE(model->isUniqueChildId(roads(), id));
    EXPECT_EQ(id, "Road");
    id = "x";
    // Under an invalid parent there are no children to clash with, so the id is accepted as it is.
    EXPECT_TRUE(model->isUniqueChildId(QModelIndex(), id));
}

// ---------------------------------------------------------------------------------------------
// The document's style model

STYLE_SCENE_TEST(Model, DocumentMakesItsModelOnceAndResetsIt) {
    CityDocument document;
    // Without a city the document still returns a model, which is empty, so callers need not test
    // for null.
    const std::shared_ptr<StyleModel> empty = document.GetStyleModel();
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->rootIndex().isValid());
    document.city = city;
    const std::shared_ptr<StyleModel> first = document.GetStyleModel();
    // The same object is filled once a city is there, so anyone who fetched the model early sees
    // the tree as well.
    EXPECT_EQ(first, empty);
    ASSERT_TRUE(first->rootIndex().isValid());
    const QModelIndex root = first->rootIndex();
    // Fetching the model again must not rebuild it. The index comparison includes the item behind
    // it, so a new tree would show up here.
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(document.GetStyleModel()->rootIndex(), root);
    const int resets = ui.resets;
    document.ResetStyleModel();
    EXPECT_EQ(ui.resets, resets + 1);
    // The test's own reference keeps the old model alive after the document lets go of it; its
    // tree must be empty and the shared catalogues unloaded.
    EXPECT_FALSE(first->rootIndex().isValid());
    EXPECT_FALSE(CatalogueManager::GetInstance()->loaded);
    // The next request makes a new model and loads the catalogues again, since the reset has
    // unloaded them.
    const std::shared_ptr<StyleModel> second = document.GetStyleModel();
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->catalogIndex(Catalogue_Street, "Main").isValid());
    // The second reset comes when the document has no model left and must pass without trouble.
    document.ResetStyleModel();
    document.ResetStyleModel();
}

// The text passed on must equal the first argument of STYLE_SCENE_TEST, as the scenes are selected
// by comparing these strings.
TEST(StyleModelTree, Model) {
    RunScenes("Model");
}

// Covers both the type rows and the catalogue rows, since the scenes of either are registered
// under this one group.
TEST(StyleModelTree, Catalogues) {
    RunScenes("Catalogues");
}

TEST(StyleModelTree, Styles) {
    RunScenes("Styles");
}

} // namespace style_model_test
