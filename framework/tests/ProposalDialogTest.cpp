// The proposals panel over a copy of the sample city whose versions are real git branches:
// binding, adding, switching, removing and merging versions, the statistics tree and its ties
// to the selection. Expected values come from git, sqlite3 and SpatiaLite over the same files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "FeatureDocument.h"
#include "featuredb/Utf8.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svdata/CityObject.h"
#include "svdata/DataSource.h"
#include "svdata/Database.h"
#include "svdata/Layer.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"
#include "svframework/Widgets/ProposalCallback.h"
#include "svframework/Widgets/ProposalDialog.h"
#include "svtest/FgfBytes.h"
#include "svtest/Process.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"
#include "svversions/DbVersions.h"
#include "townweave/TownweaveGenerator.h"
#include "townweave/styles/CatalogueManager.h"

namespace proposal_dialog_test {

// Shapes near the sample city, given once as FGF for the model and as WKT for SpatiaLite.
constexpr double kX = 500000;
// The test shapes are written as small offsets from this point: the offset 10, 10 stands for
// 500010, 5400010. This keeps the lists readable while the model gets coordinates of a realistic
// size.
constexpr double kY = 5400000;

struct Shape {
    std::vector<unsigned char> fgf;
    // May stand alone: a shape with empty fgf is used further down just to have SpatiaLite measure
    // a geometry read from the file.
    std::string wkt;
};

// Adds the origin while writing the pairs, as Polygon and Line do for the binary form; both must
// shift alike or the expected measures would belong to another shape.
std::string Coords(const std::vector<double>& xy) {
    std::ostringstream s;
    s.precision(17);
    for (std::size_t i = 0; i + 1 < xy.size(); i += 2)
        s << (i ? "," : "") << kX + xy[i] << " " << kY + xy[i + 1];
    return s.str();
}

// One ring, which the caller closes by repeating its first point. The header is the FGF polygon
// type, plain XY, one ring and the number of points.
Shape Polygon(const std::vector<double>& ring) {
    svtest::Fgf f;
    f.I(3).I(0).I(1).I(static_cast<int>(ring.size() / 2));
    for (std::size_t i = 0; i + 1 < ring.size(); i += 2)
        f.P(kX + ring[i], kY + ring[i + 1]);
    return {f.bytes(), "POLYGON((" + Coords(ring) + "))"};
}

Shape Line(const std::vector<double>& points) {
    svtest::Fgf f;
    f.I(2).I(0).I(static_cast<int>(points.size() / 2));
    for (std::size_t i = 0; i + 1 < points.size(); i += 2)
        f.P(kX + points[i], kY + points[i + 1]);
    return {f.bytes(), "LINESTRING(" + Coords(points) + ")"};
}

std::string Output(const std::vector<std::string>& args) {
    const svtest::ProcessResult r = svtest::RunProcess(args);
    // The first two arguments are printed with a failure, enough to tell which command it was. The
    // output is returned even then.
    EXPECT_EQ(r.exitCode, 0) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    return r.out;
}

// Command output ends with a newline that would spoil comparisons with plain strings. Newlines
// inside the text stay, so a list of branches can still be compared line by line.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Measures the shapes one after the other in separate sqlite3 runs and adds up the results, so a
// list gives the total that the panel shows for a group. An empty list gives 0.
double Spatialite(const std::string& function, const std::vector<Shape>& shapes) {
    double sum = 0;
    for (const Shape& s : shapes) {
        const std::string out = Output({"sqlite3", ":memory:", "-cmd", ".load mod_spatialite",
                                        "SELECT " + function + "(GeomFromText('" + s.wkt + "'));"});
        // Reads the last line of the output: the search skips the final newline, and when no other
        // is found npos + 1 wraps to 0, the start of the text.
        sum += std::stod(out.substr(out.rfind('\n', out.size() - 2) + 1));
    }
    return sum;
}

QString Whole(double value) {
    // Rounds to a whole number without an exponent, so the text can be joined with a unit and
    // compared with a cell of the tree.
    return QString::number(value, 'f', 0);
}

const char* const kCollection = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<collection version=\"1\">\n"
                                "  <catalog type=\"Road\" path=\"roads/Streets.xml\"/>\n"
                                "</collection>\n";
// One style with a width of 8. A road of 1100 m in this style has an area of 8800; a road without
// a style has a length but no area.
const char* const kStreets = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<catalog version=\"1\" type=\"Road\" id=\"Streets\" name=\"S\">\n"
                             "  <style id=\"Wide\" name=\"Wide\">\n"
                             "    <param name=\"width\" type=\"real\" value=\"8\"/>\n"
                             "  </style>\n"
                             "</catalog>\n";

// A model whose generation requests are recorded instead of run.
class RegenCity : public fwtest::RecordingCity {
public:
    // One request for generation, copied, since the regions belong to the caller and are looked at
    // after the call.
    struct Call {
        // True when Generate was given no regions at all, which is how a request for the entire
        // model arrives. It differs from a request with an empty set of regions.
        bool whole = false;
        Regions regions;
    };
    std::vector<Call> calls;
    // Keeps the request and generates nothing. The two flags are not recorded, so no test here can
    // check them.
    void Generate(const Regions* regions, bool, bool) override {
        calls.push_back({regions == nullptr, regions ? *regions : Regions()});
    }
};

class ProposalDocument : public fwtest::FeatureDocument {
public:
    std::shared_ptr<orv::ModelExplorerModel> explorer;
    std::shared_ptr<orv::ModelExplorerModel> GetModelExplorerModel() const override {
        return explorer;
    }
};

// Throws away the application left by an earlier test and makes a new one, so that settings, units
// and the active document start afresh.
fwtest::DocumentApp& FreshApp() {
    svtest::DestroyWidgetApp();
    return svtest::WidgetApp<fwtest::DocumentApp>();
}

// A copy of the sample city (no repository yet) shown by the active document.
struct Town {
    fwtest::DocumentApp& app;
    // Declared ahead of the paths and the document: the paths are built from it, and as members
    // are destroyed in reverse order the document is gone before its folder is.
    svtest::TempDir dir{"proposal-panel"};
    std::string file = dir.sub("town.sqlite");
    std::string repo = dir.sub("town.files");
    std::unique_ptr<ProposalDocument> doc;
    // The same object as doc->model and doc->city, which own it. This plain pointer gives access
    // to the recorded calls and is valid as long as the document keeps its model.
    RegenCity* city = nullptr;

    // Builds everything a panel expects to find, from the style catalogue to the opened model, its
    // selection and its explorer. Expectations are used rather than assertions, because a
    // constructor cannot return early through a gtest assertion.
    explicit Town(fwtest::DocumentApp& a) : app(a) {
        std::filesystem::copy_file(SV_SAMPLE_CITY, file);
        std::filesystem::create_directories(repo + "/styles");
        dir.write("styles/styles/CatalogCollection.xml", kCollection);
        dir.write("styles/styles/roads/Streets.xml", kStreets);
        Townweave::TownweaveGenerator::Settings settings;
        settings.setCityPath(dir.wsub("styles/"));
        settings.setResourcePath(dir.wsub("resources/"));
        Townweave::CatalogueManager::GetInstance()->load(settings, true);

        svtest::WidgetEnvironment::Get().writeIdentity(fwtest::kIdentity);
        EXPECT_TRUE(app.LoadSettings());
        const svtest::WidgetEnvironment& env = svtest::WidgetEnvironment::Get();
        env.dir().mkdir("resources/assets");
        env.dir().mkdir("resources/styles");
        app.SetResourceDataPath(QString::fromStdString(env.dir().sub("resources")));
        // Comes before the model is opened, so that its database can offer versions.
        orv::RegisterDatabaseVersions();
        doc = std::make_unique<ProposalDocument>();
        auto model = std::make_shared<RegenCity>();
        city = model.get();
        EXPECT_TRUE(model->OpenAt(fdo::FromUtf8(file.c_str())));
        doc->model = model;
        doc->city = model;
        // Made after OpenAt because the selection works on the opened database.
        doc->selection = std::make_shared<orv::SelectionSet>(model->Db());
        // The direct connection runs the document's signal inside the selection's own, so a test
        // sees the panel's reaction as soon as the selecting call returns.
        QObject::connect(doc->selection.get(), &orv::SelectionSet::SelectionChanged, doc.get(),
                         &orv::OrvDocument::SelectionChanged, Qt::DirectConnection);
        doc->explorer = std::make_shared<orv::ModelExplorerModel>(doc->city);
        // Last of all, when the document is complete. A panel created afterwards takes the active
        // document from the application.
        app.active = doc.get();
    }
    ~Town() {
        // Runs before the members are destroyed, so the application is not left with a pointer to
        // a document that is gone.
        app.active = nullptr;
        Townweave::CatalogueManager::GetInstance()->clearCatalogs();
    }
    // The first call creates the repository if there is none; it makes no commit.
    orv::DbVersions& versions() const { return *doc->db()->Versions(); }
    // "master" committed, and a proposal "P1" made from it and checked out.
    void ToProposal() {
        ASSERT_TRUE(versions().CommitChanges(false, L"Initial commit."));
        ASSERT_TRUE(versions().CreateVersion(L"P1"));
        ASSERT_TRUE(versions().SwitchVersion(L"P1", nullptr));
    }
    // Runs git inside the model's repository. It is a process of its own and therefore reports
    // what is really stored there, not what the panel believes.
    std::string git(std::vector<std::string> args) const {
        args.insert(args.begin(), {"git", "-C", repo});
        return Trimmed(Output(args));
    }
    // Opens the file read-only from a second process, so it sees what has been written to the
    // database and changes nothing.
    std::string sql(const std::string& statement) const {
        return Trimmed(Output({"sqlite3", "-batch", "-readonly", file, statement}));
    }
    // The model's class id: the place of the class among the registered classes.
    short classId(const std::string& name) const {
        return static_cast<short>(
            std::stoi(sql("SELECT count(*) FROM svdata_classes WHERE class_id < (SELECT "
                          "class_id FROM svdata_classes WHERE name = '" +
                          name + "');")));
    }
    // Inserts an object without committing it. A negative roof height or a null style means that
    // the value is not set at all, which is not the same as a height of 0 or an empty style.
    std::int64_t add(const wchar_t* cls, const Shape& shape, double roofHeight = -1,
                     const wchar_t* style = nullptr) {
        orv::DatabaseObject o(doc->db(), cls);
        o.setGeometry(shape.fgf);
        if (roofHeight >= 0)
            o.setValue(orv::Building::_RoofHeight, roofHeight);
        if (style)
            o.setValue(orv::CityFeature::_ManualStyle, std::wstring(style));
        std::int64_t id = 0;
        EXPECT_TRUE(o.insert(&id));
        return id;
    }
};

struct Panel {
    Town& town;
    // Creating the dialog already binds it to the active document. The town must therefore be
    // complete, and any prompt the binding may cause must have its answer queued before a Panel is
    // made.
    std::unique_ptr<orv::ProposalDialog> widget = std::make_unique<orv::ProposalDialog>();

    explicit Panel(Town& t) : town(t) {}
    ~Panel() { widget.reset(); }
    QComboBox* combo() const {
        return widget->findChild<QComboBox*>(QStringLiteral("proposalsComboBox"));
    }
    QStringList versions() const {
        QStringList names;
        for (int i = 0; i < combo()->count(); ++i)
            names << combo()->itemText(i);
        return names;
    }
    // A missing child is reported by name, but the null pointer is still returned, so the caller's
    // next access fails right after the message.
    template <class T> T* find(const char* name) const {
        T* child = widget->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QTreeWidget* tree() const { return find<QTreeWidget>("treeWidget"); }
    // The user picks a version in the combo box.
    void pick(const QString& name) const {
        combo()->setCurrentIndex(combo()->findText(name));
        emit combo()->textActivated(name);
    }
    // Finds a top-level node by the text shown, which need not be the name of the table: "Trees"
    // stands for the table Forests.
    QTreeWidgetItem* group(const char* text) const {
        for (int i = 0; i < tree()->topLevelItemCount(); ++i)
            if (tree()->topLevelItem(i)->text(0) == QLatin1String(text))
                return tree()->topLevelItem(i);
        ADD_FAILURE() << text;
        return nullptr;
    }
    // Column 1 of a row ("Added", ...) of a group that holds one table.
    QString value(const char* group, int row) const {
        QTreeWidgetItem* node = this->group(group);
        return node && node->childCount() > row ? node->child(row)->text(1) : QString("?");
    }
    // The details are the fifth child, after the four value rows. Null means that the group is
    // missing or has no rows, as when no document is bound.
    QTreeWidgetItem* details(const char* group) const {
        QTreeWidgetItem* node = this->group(group);
        return node && node->childCount() > 4 ? node->child(4) : nullptr;
    }
    // The order of these flags is the one the tests spell out: combo box, add, remove, select all,
    // filter, add to tree.
    std::vector<bool> enabled() const {
        return {combo()->isEnabled(),
                find<QToolButton>("addProposalButton")->isEnabled(),
                find<QToolButton>("removeProposalButton")->isEnabled(),
                find<QPushButton>("selectAllButton")->isEnabled(),
                find<QPushButton>("filterButton")->isEnabled(),
                find<QCheckBox>("addToTreeBox")->isEnabled()};
    }
};

// Types the name into the new-proposal dialog and presses OK.
svtest::ScriptedPrompt::FillHook TypeName(const QString& name) {
    // The name is captured by copy because the hook runs later, when the dialog opens. The hook
    // just fills in the field; the answer it is queued with closes the dialog.
    return [name](void* widget, const std::string& className) {
        EXPECT_EQ(className, "orv::NewProposalDialog");
        auto* dialog = static_cast<QDialog*>(static_cast<QWidget*>(widget));
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("nameLineEdit"));
        field->clear();
        field->setText(name);
    };
}

// Collects the selected ids as a set, so order does not matter. A selected feature of another
// class fails the test instead of being passed over.
std::set<std::int64_t> Selected(const orv::SelectionSet& selection, short classId) {
    std::vector<orv::api::SelectionSet::ClassFeatureID> ids;
    orv::EnumerateIntoPushBackContainer<orv::api::SelectionSet::ClassFeatureID,
                                        std::vector<orv::api::SelectionSet::ClassFeatureID>>
        sink(&ids);
    selection.queryClassFeatureIDs(sink, -1, -1);
    std::set<std::int64_t> of;
    for (const auto& id : ids) {
        EXPECT_EQ(id.first, classId);
        of.insert(id.second);
    }
    return of;
}

TEST(ProposalDialogTest, BindingCommitsTheFirstVersionAndUnbindingClearsThePanel) {
    fwtest::RunIsolated([] {
        Town town(FreshApp());
        // Shows that there is no commit yet, so the one found after creating the panel must come
        // from the binding. Git complains here as expected, which is why its error output is
        // silenced.
        EXPECT_NE(svtest::RunProcess({"git", "-C", town.repo, "rev-parse", "HEAD"},
                                     svtest::ProcessOptions().QuietStderr())
                      .exitCode,
                  0);
        Panel panel(town);
        EXPECT_EQ(town.git({"log", "--format=%s"}), "Initial commit.");
        EXPECT_EQ(town.git({"branch", "--show-current"}), "master");
        EXPECT_EQ(panel.versions(), QStringList({"master"}));
        //                         combo add   remove select filter box
        EXPECT_EQ(panel.enabled(), std::vector<bool>({true, true, false, false, false, false}));
        EXPECT_EQ(panel.widget->windowTitle(), QStringLiteral("Proposals"));

        // Groups of one table carry the rows themselves, shown as the group measures.
        QTreeWidgetItem* roads = panel.group("Roads");
        ASSERT_EQ(roads->childCount(), 5);
        // The node keeps the name of its table beside the text it shows. The two differ for
        // "Trees", whose table is Forests.
        EXPECT_EQ(roads->data(0, Qt::UserRole).toString(), QStringLiteral("Roads"));
        QTreeWidgetItem* trees = panel.group("Trees");
        ASSERT_EQ(trees->childCount(), 5);
        EXPECT_EQ(trees->data(0, Qt::UserRole).toString(), QStringLiteral("Forests"));
        const std::vector<bool> treeRows = {
            trees->child(2)->isHidden(), trees->child(3)->isHidden(), trees->child(4)->isHidden()};
        // The length row and the details are hidden for trees and the area row is shown. Hidden
        // rows still exist, so the row numbers are the same in all the groups looked at here.
        EXPECT_EQ(treeRows, std::vector<bool>({true, false, true}));
        panel.widget->UpdateContent();
        EXPECT_EQ(panel.value("Buildings", 0), QStringLiteral("0"));
        EXPECT_EQ(panel.value("Roads", 2), QStringLiteral("0 m"));
        EXPECT_EQ(panel.value("Roads", 3), QStringLiteral("0 sq. m"));

        // The same document again changes nothing; none unbinds.
        panel.widget->DocumentActivated(town.doc.get());
        // Still one commit: binding the same document again does not commit a second first
        // version.
        EXPECT_EQ(town.git({"rev-list", "--count", "HEAD"}), "1");
        panel.widget->DocumentActivated(nullptr);
        EXPECT_EQ(panel.combo()->count(), 0);
        EXPECT_EQ(panel.enabled(), std::vector<bool>({false, false, false, false, false, false}));
        // Without a document the rows themselves are taken away, not just their values.
        EXPECT_EQ(panel.group("Roads")->childCount(), 0);
    });
}

TEST(ProposalDialogTest, AddingSwitchesToTheNewProposalAndRefusesDuplicates) {
    fwtest::RunIsolated([] {
        Town town(FreshApp());
        Panel panel(town);
        // The spies are connected before the click, because the whole change of version happens
        // within it.
        QSignalSpy changed(panel.widget.get(), &orv::ProposalDialog::ProposalChanged);
        QSignalSpy explorer(town.doc->explorer.get(), &orv::ModelExplorerModel::proposalChanged);
        svtest::ScopedPrompt prompt;
        // The answer has to be queued first: the click opens the dialog and does not return until
        // it has been dealt with.
        prompt->answerDialog(QDialog::Accepted, TypeName(QStringLiteral("P1")));
        QTest::mouseClick(panel.find<QToolButton>("addProposalButton"), Qt::LeftButton);
        EXPECT_EQ(town.git({"branch", "--show-current"}), "P1");
        EXPECT_EQ(town.git({"log", "-1", "--format=%s", "master"}), "Initial commit.");
        EXPECT_EQ(panel.versions(), QStringList({"master", "P1"}));
        EXPECT_EQ(panel.combo()->currentText(), QStringLiteral("P1"));
        // Asserted, not just expected, since the next line reads the first recorded signal.
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed[0][0].toString(), QStringLiteral("P1"));
        ASSERT_EQ(explorer.count(), 1);
        // On a proposal, removing and selecting become possible. The filter stays off because
        // nothing is selected that it could narrow down.
        EXPECT_EQ(panel.enabled(), std::vector<bool>({true, true, true, true, false, true}));

        // A duplicate name (compared whole and case-sensitively) brings the dialog back; a name
        // git would keep otherwise is refused too.
        prompt->answerDialog(QDialog::Accepted, TypeName(QStringLiteral("P1")));
        prompt->answerMessage(orv::UiPrompt::Ok);
        prompt->answerDialog(QDialog::Accepted, TypeName(QStringLiteral("/lead")));
        prompt->answerMessage(orv::UiPrompt::Ok);
        prompt->answerDialog(QDialog::Rejected);
        panel.widget->OnAddProposal();
        const auto requests = prompt->requests();
        ASSERT_EQ(requests.size(), 6u);
        EXPECT_EQ(requests[2].text,
                  L"Proposal \"P1\" already exists.<br>Please enter unique proposal name.");
        EXPECT_EQ(requests[2].title, L"Stratavo Test");
        EXPECT_EQ(requests[2].icon, orv::UiPrompt::Icon::Warning);
        EXPECT_EQ(requests[4].text, L"Failed to create proposal \"/lead\"");
        // Git lists branches in byte order, so the capital P comes before the small m.
        EXPECT_EQ(town.git({"branch", "--format=%(refname:short)"}), "P1\nmaster");
        // The count from the first part has not moved: refused names and the cancelled dialog
        // announce no change of proposal.
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(prompt->pending(), 0u);
    });
}

TEST(ProposalDialogTest, TheNamesThePanelCreatesAreThoseGitTakesAsTheyAre) {
    fwtest::RunIsolated([] {
        Town town(FreshApp());
        Panel panel(town);
        svtest::ScopedPrompt prompt;
        // Typed or pasted: the panel itself holds to the name rule.
        const char* const names[] = {"P1",    "a/b", "/lead", "tail/",
                                     "x{y}z", "#1",  "a..b",  "c.lock"};
        for (const char* name : names) {
            // Adds the name to the message of a failure, as the checks below are the same for the
            // whole list.
            SCOPED_TRACE(name);
            // Git itself is the judge of the names, so the expectation follows its rules without
            // repeating them here.
            const bool git =
                svtest::RunProcess({"git", "check-ref-format", std::string("refs/heads/") + name},
                                   svtest::ProcessOptions().QuietStderr())
                    .exitCode == 0;
            // A leading "/" is one git drops from the stored name.
            const bool kept = git && name[0] != '/';
            prompt->answerDialog(QDialog::Accepted, TypeName(QString::fromLatin1(name)));
            // A refused name takes two more answers, one for the warning and one to cancel the
            // dialog that comes back. Without them OnAddProposal would find nothing queued.
            if (!kept) {
                prompt->answerMessage(orv::UiPrompt::Ok);
                prompt->answerDialog(QDialog::Rejected);
            }
            panel.widget->OnAddProposal();
            EXPECT_EQ(prompt->pending(), 0u);
            // Both sides are truth values. After a refusal the branch from the last accepted name
            // is still checked out: "/lead" leaves "a/b" in place.
            EXPECT_EQ(town.git({"branch", "--show-current"}) == name, kept);
            EXPECT_EQ(panel.combo()->findText(QString::fromLatin1(name)) >= 0, kept);
        }
        // Five of the eight names exist beside each other with "master", in byte order: "#" before
        // capitals, capitals before small letters.
        EXPECT_EQ(town.git({"branch", "--format=%(refname:short)"}), "#1\nP1\na/b\nmaster\nx{y}z");
    });
}

TEST(ProposalDialogTest, TheTreeShowsWhatTheProposalChanged) {
    fwtest::RunIsolated([] {
        Town town(FreshApp());
        town.ToProposal();
        const std::int64_t lastBuilding = std::stoll(town.sql("SELECT max(_ID) FROM Buildings;"));
        // The areas are 10 * 10 = 100, 20 * 30 = 600 and 15 * 4 = 60, so the group is to show 760.
        const Shape hall = Polygon({0, 0, 10, 0, 10, 10, 0, 10, 0, 0});
        const Shape tower = Polygon({100, 100, 120, 100, 120, 130, 100, 130, 100, 100});
        const Shape shed = Polygon({200, 0, 215, 0, 215, 4, 200, 4, 200, 0});
        const std::int64_t b1 = town.add(L"Buildings", hall, 7.0);
        const std::int64_t b2 = town.add(L"Buildings", tower, 3.5);
        const std::int64_t b3 = town.add(L"Buildings", shed);
        // The avenue is 500 + 600 = 1100 long and in the wide style covers 8800. The lane adds its
        // 50 to the length but nothing to the area, as it has no style.
        const Shape avenue = Line({0, 0, 300, 400, 300, 1000});
        const Shape lane = Line({0, 0, 30, 40});
        const std::int64_t r1 = town.add(L"Roads", avenue, -1, L"Streets:Wide");
        town.add(L"Roads", lane);
        {
            orv::DatabaseObject road(town.doc->db(), L"Roads");
            road.setValue(orv::CityFeature::_ManualStyle, std::wstring(L"Streets:Wide"));
            EXPECT_EQ(road.update(std::int64_t(1)), 1);
        }
        // Read after the edit, which is fine because the edit set the style and left the line as
        // it was.
        const std::string editedWkt = [&] {
            const std::string out =
                Output({"ogrinfo", "-ro", "-q", town.file, "Roads", "-fid", "1"});
            const std::size_t at = out.find("LINESTRING");
            return out.substr(at, out.find('\n', at) - at);
        }();
        Panel panel(town);
        panel.widget->UpdateContent();
        // The edits above were not committed by the test. The statistics come from git, so the
        // panel commits what is pending before it computes them, and this message shows that it
        // did.
        EXPECT_EQ(town.git({"log", "-1", "--format=%s"}), "Commit before computing stats");

        EXPECT_EQ(panel.value("Buildings", 0), QStringLiteral("3"));
        EXPECT_EQ(panel.value("Buildings", 1), QStringLiteral("0"));
        const double area = Spatialite("ST_Area", {hall, tower, shed});
        EXPECT_EQ(panel.value("Buildings", 3), Whole(area) + " sq. m");
        EXPECT_TRUE(panel.group("Buildings")->isExpanded());
        QTreeWidgetItem* buildings = panel.details("Buildings");
        ASSERT_EQ(buildings->childCount(), 3);
        EXPECT_EQ(buildings->child(0)->text(0), QString::number(b1));
        EXPECT_GT(b1, lastBuilding);
        EXPECT_EQ(buildings->child(1)->text(0), QString::number(b2));
        EXPECT_EQ(buildings->child(2)->text(0), QString::number(b3));
        // Plan area and a floor every 3.5 m of roof height.
        EXPECT_EQ(buildings->child(1)->child(0)->text(0), QStringLiteral("Plan Area"));
        // Plan area and floor space agree because a roof height of 3.5 m makes exactly one floor;
        // the hall's 7 m makes two, hence 200. The shed without a height has none.
        EXPECT_EQ(buildings->child(1)->child(0)->text(1), QStringLiteral("600 sq. m"));
        EXPECT_EQ(buildings->child(1)->child(1)->text(1), QStringLiteral("600 sq. m"));
        EXPECT_EQ(buildings->child(0)->child(1)->text(1), QStringLiteral("200 sq. m"));
        EXPECT_EQ(buildings->child(2)->child(1)->text(1), QStringLiteral("0 sq. m"));

        // The edited road counts on both sides.
        EXPECT_EQ(panel.value("Roads", 0), QStringLiteral("3"));
        EXPECT_EQ(panel.value("Roads", 1), QStringLiteral("1"));
        // The inner braces make a shape without binary data, since SpatiaLite needs the text
        // alone.
        const double length =
            Spatialite("ST_Length", {avenue, lane}) + Spatialite("ST_Length", {{{}, editedWkt}});
        EXPECT_EQ(panel.value("Roads", 2), Whole(length) + " m");
        // Leaves out the lane: the area is the width of 8 times the length of the two roads that
        // have a style.
        const double wide =
            Spatialite("ST_Length", {avenue}) + Spatialite("ST_Length", {{{}, editedWkt}});
        EXPECT_EQ(panel.value("Roads", 3), Whole(8 * wide) + " sq. m");
        QTreeWidgetItem* road = nullptr;
        // The node is looked up by its id, so the test does not rely on the order in which the
        // roads are listed.
        for (int i = 0; i < panel.details("Roads")->childCount(); ++i)
            if (panel.details("Roads")->child(i)->text(0) == QString::number(r1))
                road = panel.details("Roads")->child(i);
        ASSERT_NE(road, nullptr);
        EXPECT_EQ(road->child(0)->text(0), QStringLiteral("Length"));
        EXPECT_EQ(road->child(0)->text(1), QStringLiteral("1100 m"));
        EXPECT_EQ(road->child(1)->text(1), QStringLiteral("8800 sq. m"));
        EXPECT_EQ(panel.value("Water", 0), QStringLiteral("0"));
        EXPECT_FALSE(panel.group("Water")->isExpanded());

        // Another length unit reformats every value.
        town.app.SetLengthUnit(orv::Feet);
        EXPECT_EQ(panel.value("Roads", 2), Whole(length / 0.3048) + " ft");
        EXPECT_EQ(panel.value("Buildings", 3), Whole(area / 0.3048 / 0.3048) + " sq. ft");
        EXPECT_EQ(buildings->child(0)->child(0)->text(1), Whole(100 / 0.3048 / 0.3048) + " sq. ft");

        // On "master" nothing was changed.
        panel.pick(QStringLiteral("master"));
        EXPECT_EQ(town.git({"branch", "--show-current"}), "master");
        EXPECT_EQ(panel.value("Buildings", 0), QStringLiteral("0"));
        EXPECT_EQ(panel.value("Roads", 1), QStringLiteral("0"));
        // The values are back at zero but the unit chosen before the switch stays.
        EXPECT_EQ(panel.value("Roads", 2), QStringLiteral("0 ft"));
        EXPECT_EQ(panel.details("Buildings")->childCount(), 0);
        EXPECT_FALSE(panel.group("Buildings")->isExpanded());
        EXPECT_EQ(panel.enabled(), std::vector<bool>({true, true, false, false, false, false}));
    });
}

TEST(ProposalDialogTest, SelectionFollowsTheProposalAndTheTree) {
    fwtest::RunIsolated([] {
        Town town(FreshApp());
        town.ToProposal();
        const std::int64_t b1 = town.add(L"Buildings", Polygon({0, 0, 10, 0, 10, 10, 0, 0}), 7.0);
        const std::int64_t b2 = town.add(L"Buildings", Polygon({50, 0, 60, 0, 60, 10, 50, 0}));
        Panel panel(town);
        panel.widget->UpdateContent();
        const short buildings = town.classId("Buildings");
        // The document's own index and the one counted from the file must agree, or the ids
        // compared below would belong to different classes.
        ASSERT_EQ(buildings, town.doc->classId(L"Buildings"));
        orv::SelectionSet& selection = *town.doc->selection;

        // Select All takes exactly what the proposal changed.
        const std::string changed = town.sql("SELECT group_concat(_ID) FROM Buildings WHERE _ID > "
                                             "(SELECT max(_ID) - 2 FROM Buildings);");
        EXPECT_EQ(changed, std::to_string(b1) + "," + std::to_string(b2));
        QTest::mouseClick(panel.find<QPushButton>("selectAllButton"), Qt::LeftButton);
        EXPECT_EQ(Selected(selection, buildings), (std::set<std::int64_t>{b1, b2}));
        EXPECT_TRUE(panel.find<QPushButton>("filterButton")->isEnabled());

        // Filter Selection keeps what is also the proposal's.
        selection.combineFeature(orv::api::FeatureSet::Set, buildings, 1);
        selection.combineFeature(orv::api::FeatureSet::Add, buildings, b2);
        QTest::mouseClick(panel.find<QPushButton>("filterButton"), Qt::LeftButton);
        EXPECT_EQ(Selected(selection, buildings), (std::set<std::int64_t>{b2}));
        // One selected feature picks its detail node.
        QTreeWidgetItem* details = panel.details("Buildings");
        ASSERT_EQ(details->childCount(), 2);
        // Nobody touched the tree: its current item followed the selection once that had come down
        // to a single feature.
        EXPECT_EQ(panel.tree()->currentItem(), details->child(1));

        // Picking a detail node, or one of its value rows, selects that feature.
        panel.tree()->setCurrentItem(details->child(0));
        EXPECT_EQ(Selected(selection, buildings), (std::set<std::int64_t>{b1}));
        // A value row has no feature of its own and stands for the feature of its parent, here b2.
        panel.tree()->setCurrentItem(details->child(1)->child(0));
        EXPECT_EQ(Selected(selection, buildings), (std::set<std::int64_t>{b2}));
        panel.tree()->setCurrentItem(details->child(0)->child(1));
        EXPECT_EQ(Selected(selection, buildings), (std::set<std::int64_t>{b1}));
        // The selection of one feature brings its detail node forward.
        EXPECT_EQ(panel.tree()->currentItem(), details->child(0));

        // A feature the proposal did not add leaves the tree as it is.
        selection.combineFeature(orv::api::FeatureSet::Set, buildings, 1);
        // Building 1 is from "master" and has no detail node, so the current item stays where it
        // was although the selection has moved on.
        EXPECT_EQ(panel.tree()->currentItem(), details->child(0));

        // The context menu of "Details" selects the class's changed features.
        svtest::ScopedPrompt prompt;
        // The action is triggered inside the hook, while the menu still exists. The answer itself
        // is 0, so the effect comes from the action and not from the menu's result.
        prompt->answerDialog(0, [](void* widget, const std::string& className) {
            EXPECT_EQ(className, "QMenu");
            auto* menu = static_cast<QMenu*>(static_cast<QWidget*>(widget));
            ASSERT_EQ(menu->actions().size(), 2);
            EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Select All"));
            EXPECT_TRUE(menu->actions()[1]->isEnabled());
            menu->actions()[0]->trigger();
        });
        // The handler takes a position in the tree. That position is meaningful once the panel is
        // shown, the nodes are unfolded, the item is scrolled into view and the pending layout
        // events have been handled.
        panel.widget->resize(348, 600);
        panel.widget->show();
        panel.tree()->expandAll();
        panel.tree()->scrollToItem(details);
        QCoreApplication::processEvents();
        panel.widget->OnContextMenuRequested(panel.tree()->visualItemRect(details).center());
        EXPECT_EQ(prompt->pending(), 0u);
        EXPECT_EQ(Selected(selection, buildings), (std::set<std::int64_t>{b1, b2}));
    });
}

// Another git program holding the repository's index: every commit fails until it is gone.
struct LockedIndex {
    explicit LockedIndex(const Town& town) : path(town.repo + "/.git/index.lock") {
        // The repository must exist already, or there would be no index to hold.
        EXPECT_TRUE(std::filesystem::is_directory(town.repo + "/.git"));
        EXPECT_TRUE(svtest::WriteText(path, ""));
    }
    // Unlocking twice is harmless: the error for a missing file is swallowed, so a test may unlock
    // early and leave the rest to the destructor.
    ~LockedIndex() { unlock(); }
    void unlock() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    std::string path;
};

// The first version that cannot be committed is said; the panel then lists no version.
TEST(ProposalDialogTest, AFirstVersionThatCannotBeCommittedIsTold) {
    fwtest::RunIsolated([] {
        Town town(FreshApp());
        town.versions(); // the repository, without a commit
        // Taken before the panel exists, since the commit to be blocked is the one made while
        // binding.
        LockedIndex lock(town);
        svtest::ScopedPrompt prompt;
        // Queued ahead of the panel, whose constructor already shows the warning.
        prompt->answerMessage(orv::UiPrompt::Ok);
        Panel panel(town);
        const auto requests = prompt->requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].icon, orv::UiPrompt::Icon::Warning);
        EXPECT_EQ(requests[0].text, L"The model's first version could not be committed, so it "
                                    L"has no proposals yet. See the log for details.");
        EXPECT_EQ(panel.combo()->count(), 0);
    });
}

// Edits that cannot be committed are said to the user: the statistics and the selection do not
// go on as if they had been (once git works again both take them in).
TEST(ProposalDialogTest, AFailedCommitIsToldAndTheFiguresAndSelectionDoNotPretend) {
    fwtest::RunIsolated([] {
        Town town(FreshApp());
        town.ToProposal();
        Panel panel(town);
        // Establishes the figures before the failure: zero buildings, with nothing left to commit.
        // The later zero then means that the old figures were kept.
        panel.widget->UpdateContent();
        const short buildings = town.classId("Buildings");
        orv::SelectionSet& selection = *town.doc->selection;
        ASSERT_EQ(panel.value("Buildings", 0), QStringLiteral("0"));
        // Written to the model before the lock is taken. The lock blocks git, not the database, so
        // the building exists while its commit fails.
        const std::int64_t b1 = town.add(L"Buildings", Polygon({0, 0, 10, 0, 10, 10, 0, 0}), 7.0);

        LockedIndex lock(town);
        svtest::ScopedPrompt prompt;
        const std::wstring stats = L"The changes could not be committed, so the statistics of "
                                   L"the proposal are not shown. See the log for details.";
        // One answer for the two refreshes that follow; the number of requests below proves that
        // the second one stayed silent.
        prompt->answerMessage(orv::UiPrompt::Ok);
        panel.widget->UpdateContent();
        EXPECT_EQ(panel.value("Buildings", 0), QStringLiteral("0"));
        // The statistics follow every edit: told once, not at every refresh.
        panel.widget->UpdateContent();
        ASSERT_EQ(prompt->requests().size(), 1u);
        EXPECT_EQ(prompt->requests()[0].text, stats);

        // A selection that differs from the proposal's features. It must survive the failed Select
        // All, neither emptied nor replaced.
        selection.combineFeature(orv::api::FeatureSet::Set, buildings, 1);
        prompt->answerMessage(orv::UiPrompt::Ok);
        QTest::mouseClick(panel.find<QPushButton>("selectAllButton"), Qt::LeftButton);
        EXPECT_EQ(Selected(selection, buildings), (std::set<std::int64_t>{1}));
        // The button is a request of the user, so its failure is told although the statistics have
        // reported theirs already.
        ASSERT_EQ(prompt->requests().size(), 2u);
        EXPECT_EQ(prompt->requests()[1].text,
                  L"The changes could not be committed, so the features of the proposal were "
                  L"not selected. See the log for details.");

        lock.unlock();
        // The refresh succeeds now, takes in the building and ends the silence: the next failure
        // counts as a new one.
        panel.widget->UpdateContent();
        EXPECT_EQ(panel.value("Buildings", 0), QStringLiteral("1"));
        QTest::mouseClick(panel.find<QPushButton>("selectAllButton"), Qt::LeftButton);
        EXPECT_EQ(Selected(selection, buildings), (std::set<std::int64_t>{b1}));
        // A later failure is told again.
        LockedIndex again(town);
        town.add(L"Buildings", Polygon({50, 0, 60, 0, 60, 10, 50, 0}));
        prompt->answerMessage(orv::UiPrompt::Ok);
        panel.widget->UpdateContent();
        EXPECT_EQ(prompt->requests().size(), 3u);
    });
}

// Drives the detail nodes of a group directly, at the sizes where the list gives up.
class DetailPanel : public orv::ProposalDialog {
public:
    using ProposalDialog::UpdateBuildingStats;
    using ProposalDialog::UpdateRailwayStats;
};

TEST(ProposalDialogTest, TooManyAddedFeaturesAreNotListed) {
    fwtest::RunIsolated([] {
        // No history is read: a new model's first commit is all the binding costs.
        fwtest::DocumentApp& app = FreshApp();
        orv::RegisterDatabaseVersions();
        std::unique_ptr<fwtest::FeatureDocument> doc = fwtest::MakeFeatureDocument(app);
        DetailPanel panel;
        QTreeWidget* tree = panel.findChild<QTreeWidget*>();
        QTreeWidgetItem* railways = nullptr;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->text(0) == "Railways")
                railways = tree->topLevelItem(i);
        ASSERT_NE(railways, nullptr);
        ASSERT_EQ(railways->childCount(), 5);
        QTreeWidgetItem* details = railways->child(4);
        // Without versions it could compute nothing, and Run is not called. It merely carries the
        // list that the test fills in by hand.
        orv::StatComputer stats(nullptr, nullptr);
        auto& list = stats.railwayDetails[L"Railways"];
        // The first size that is refused. One less is listed in full, so the two halves of the
        // test hold the limit from both sides.
        list.resize(150000);
        panel.UpdateRailwayStats(&stats);
        EXPECT_EQ(details->text(1), QStringLiteral("Too many items"));
        EXPECT_TRUE(details->isDisabled());
        EXPECT_EQ(details->childCount(), 0);
        list.resize(149999);
        // Marks the last entry, to check below that the list is shown to its very end.
        list.back().id = 42;
        panel.UpdateRailwayStats(&stats);
        EXPECT_EQ(details->text(1), QString());
        // The same node must recover from the refusal: its text and its disabled state are taken
        // back once the list fits.
        EXPECT_FALSE(details->isDisabled());
        ASSERT_EQ(details->childCount(), 149999);
        EXPECT_EQ(details->child(149998)->text(0), QStringLiteral("42"));
        // The document is destroyed at the end of this block, so the application must let go of it
        // first.
        app.active = nullptr;
    });
}

// Listing again over rows already shown: each node shows the new figures, an opened one is
// closed as a new one would be, longer lists grow and shorter ones shrink.
TEST(ProposalDialogTest, DetailsListedAgainShowTheNewFigures) {
    fwtest::RunIsolated([] {
        fwtest::DocumentApp& app = FreshApp();
        orv::RegisterDatabaseVersions();
        std::unique_ptr<fwtest::FeatureDocument> doc = fwtest::MakeFeatureDocument(app);
        DetailPanel panel;
        QTreeWidget* tree = panel.findChild<QTreeWidget*>();
        QTreeWidgetItem* buildings = nullptr;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->text(0) == "Buildings")
                buildings = tree->topLevelItem(i);
        ASSERT_NE(buildings, nullptr);
        ASSERT_EQ(buildings->childCount(), 5);
        // This node is used through all the lists that follow; listing again changes its children
        // and leaves the node itself in place.
        QTreeWidgetItem* details = buildings->child(4);
        // Hands a made-up list to the panel as if it had been computed. The numbers in an entry
        // are the id, the plan area and the floor space.
        const auto show = [&](std::vector<orv::StatComputer::FeatureDetail> list) {
            orv::StatComputer stats(nullptr, nullptr);
            stats.buildingDetails[L"Buildings"] = std::move(list);
            panel.UpdateBuildingStats(&stats);
        };
        // Flattens the nodes to one string each, such as "7|Plan Area=100 sq. m|...", so rows that
        // are missing, left over or out of order all show up in one comparison.
        const auto texts = [&] {
            std::vector<std::string> all;
            for (int i = 0; i < details->childCount(); ++i) {
                QTreeWidgetItem* item = details->child(i);
                std::string text = item->text(0).toStdString();
                for (int r = 0; r < item->childCount(); ++r)
                    text += "|" + item->child(r)->text(0).toStdString() + "=" +
                            item->child(r)->text(1).toStdString();
                all.push_back(text);
            }
            return all;
        };
        show({{7, 100, 200}, {8, 50, 50}});
        // Opens the second node, which shows building 8 and is about to show building 9. It must
        // not stay open for a feature the user has not opened.
        tree->expandItem(details->child(1));
        show({{7, 100, 200}, {9, 60, 120}, {11, 1, 2}});
        EXPECT_EQ(texts(),
                  (std::vector<std::string>{"7|Plan Area=100 sq. m|Floor Space (est.)=200 sq. m",
                                            "9|Plan Area=60 sq. m|Floor Space (est.)=120 sq. m",
                                            "11|Plan Area=1 sq. m|Floor Space (est.)=2 sq. m"}));
        EXPECT_FALSE(details->child(1)->isExpanded());
        // From three rows to one: the remaining node has to show the new id and figures, with no
        // trace of the two that went.
        show({{12, 3, 4}});
        EXPECT_EQ(texts(),
                  (std::vector<std::string>{"12|Plan Area=3 sq. m|Floor Space (est.)=4 sq. m"}));
        show({});
        EXPECT_EQ(details->childCount(), 0);
        app.active = nullptr;
    });
}

TEST(ProposalDialogTest, VersionChangesTellTheDataSourcesAndRegenerateWhatChanged) {
    fwtest::RunIsolated([] {
        Town town(FreshApp());
        town.ToProposal();
        // A triangle in the square from 0 to 10. Its bounding box is what the regeneration must
        // ask for when the building disappears.
        town.add(L"Buildings", Polygon({0, 0, 10, 0, 10, 10, 0, 0}));
        ASSERT_TRUE(town.versions().CommitChanges(false, L"Edit"));
        Panel panel(town);
        QSignalSpy sources(town.city, &orv::ModelCity::DataSourceChanged);
        QSignalSpy changed(panel.widget.get(), &orv::ProposalDialog::ProposalChanged);
        const std::int64_t source = std::stoll(town.sql("SELECT _ID FROM DataSources;"));

        // Creating the panel may have asked for generation already; what counts from here on is
        // the switch alone.
        town.city->calls.clear();
        panel.pick(QStringLiteral("master"));
        // One data source gives two signals, first with 1 and then with 0, as the two values read
        // below show.
        ASSERT_EQ(sources.count(), 2);
        EXPECT_EQ(sources[0][0].toLongLong(), source);
        EXPECT_EQ(sources[0][1].toInt(), 1);
        EXPECT_EQ(sources[1][1].toInt(), 0);
        ASSERT_EQ(town.city->calls.size(), 1u);
        const auto& regions = town.city->calls[0].regions;
        EXPECT_FALSE(town.city->calls[0].whole);
        std::vector<short> classes;
        for (const auto& r : regions)
            classes.push_back(r.first);
        // The sketches are regenerated with the switch although none was changed. Layers, terrain
        // or other classes must not turn up here.
        EXPECT_EQ(classes,
                  std::vector<short>({town.classId("Markups"), town.classId("Buildings")}));
        const orv::BBox2d box = regions.at(town.classId("Buildings"));
        // The corners of the box are those of the removed triangle, in model coordinates.
        EXPECT_NEAR(box.minimum()[0], kX, 1e-6);
        EXPECT_NEAR(box.maximum()[1], kY + 10, 1e-6);
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed[0][0].toString(), QStringLiteral("master"));

        // A changed layer record regenerates the whole model.
        panel.pick(QStringLiteral("P1"));
        {
            // Edited on "P1" and left uncommitted; the switch itself has to notice the difference.
            orv::Layer layer(town.doc->db());
            layer.setValue(orv::DatabaseObject::_Description, std::wstring(L"moved"));
            EXPECT_EQ(layer.update(std::int64_t(1)), 1);
        }
        town.city->calls.clear();
        panel.pick(QStringLiteral("master"));
        ASSERT_EQ(town.city->calls.size(), 1u);
        // No regions were passed: a change of a layer cannot be confined to a box the way a moved
        // building can.
        EXPECT_TRUE(town.city->calls[0].whole);

        // A switch git refuses: the warning, and the combo box names where git is.
        std::ofstream(town.repo + "/.git/HEAD.lock").put('x');
        svtest::ScopedPrompt prompt;
        prompt->answerMessage(orv::UiPrompt::Ok);
        changed.clear();
        panel.pick(QStringLiteral("P1"));
        EXPECT_EQ(prompt->pending(), 0u);
        ASSERT_EQ(prompt->requests().size(), 1u);
        EXPECT_EQ(prompt->requests()[0].text,
                  L"Switching to proposal \"P1\" failed. See the log for details.");
        EXPECT_EQ(town.git({"branch", "--show-current"}), "master");
        // The pick had already put "P1" into the box, so the panel must have set it back after the
        // failure.
        EXPECT_EQ(panel.combo()->currentText(), QStringLiteral("master"));
        EXPECT_EQ(changed.count(), 0);
        // Removed again, or the switches that follow would fail for the same reason.
        std::filesystem::remove(town.repo + "/.git/HEAD.lock");

        // Removing: after the question, back on "master" without the branch.
        panel.pick(QStringLiteral("P1"));
        ASSERT_EQ(town.git({"branch", "--show-current"}), "P1");
        sources.clear();
        changed.clear();
        prompt->answerMessage(orv::UiPrompt::Yes);
        QTest::mouseClick(panel.find<QToolButton>("removeProposalButton"), Qt::LeftButton);
        // The last request is taken because the prompt also still holds the one about the failed
        // switch.
        EXPECT_EQ(prompt->requests().back().text,
                  L"All changes to the \"P1\" proposal will be lost. Do you really want to "
                  L"proceed?");
        EXPECT_EQ(town.git({"branch", "--format=%(refname:short)"}), "master");
        EXPECT_EQ(panel.versions(), QStringList({"master"}));
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed[0][0].toString(), QStringLiteral("master"));
        // Removing the current proposal involves a switch to "master", so the data sources are
        // told as with any other.
        ASSERT_EQ(sources.count(), 2);
        EXPECT_EQ(sources[0][1].toInt(), 1);
        EXPECT_EQ(sources[1][1].toInt(), 0);
    });
}

TEST(ProposalDialogTest, MergingMakesATwoParentCommit) {
    fwtest::RunIsolated([] {
        Town town(FreshApp());
        town.ToProposal();
        const std::int64_t b1 = town.add(L"Buildings", Polygon({0, 0, 10, 0, 10, 10, 0, 0}));
        ASSERT_TRUE(town.versions().CommitChanges(false, L"Edit"));
        // The merge goes into the version that is checked out, so "master" must be current before
        // the panel is created.
        ASSERT_TRUE(town.versions().SwitchVersion(L"master", nullptr));
        Panel panel(town);
        svtest::ScopedPrompt prompt;
        prompt->answerDialog(QDialog::Accepted, [](void* widget, const std::string& className) {
            EXPECT_EQ(className, "orv::MergeProposalsDialog");
            auto* list = static_cast<QWidget*>(widget)->findChild<QListView*>();
            // Picks the first version offered. That it is "P1" shows in the commit message checked
            // below.
            list->setCurrentIndex(list->model()->index(0, 0));
        });
        town.city->calls.clear();
        QTest::mouseClick(panel.find<QToolButton>("mergeProposalsButton"), Qt::LeftButton);
        EXPECT_EQ(town.git({"log", "-1", "--format=%s"}), "Committing merge P1");
        // The format lists the parent ids in one line, and splitting at blanks gives one entry per
        // parent. "master" has gained no commit since "P1" left it, so git could have just moved
        // the branch forward; two parents prove that a real merge was made.
        std::istringstream parents(town.git({"log", "-1", "--format=%P"}));
        std::vector<std::string> ids{std::istream_iterator<std::string>(parents), {}};
        EXPECT_EQ(ids.size(), 2u);
        EXPECT_EQ(
            town.sql("SELECT count(*) FROM Buildings WHERE _ID = " + std::to_string(b1) + ";"),
            "1");
        ASSERT_EQ(town.city->calls.size(), 1u);
        EXPECT_EQ(town.city->calls[0].regions.count(town.classId("Buildings")), 1u);
        EXPECT_EQ(panel.combo()->currentText(), QStringLiteral("master"));

        // Without a pick there is nothing to merge.
        const std::string head = town.git({"rev-parse", "HEAD"});
        // Accepts the dialog without choosing a row, unlike the first time, where the hook did so.
        prompt->answerDialog(QDialog::Accepted);
        panel.widget->OnMergeProposals();
        EXPECT_EQ(town.git({"rev-parse", "HEAD"}), head);
    });
}

TEST(ProposalDialogTest, AVersionSwitchRunsTheStatisticsAtMostTwice) {
    fwtest::RunIsolated([] {
        Town town(FreshApp());
        // The sample city brings one data source, so 49 more make 50. They are added before the
        // first commit and are therefore the same in both versions.
        for (int i = 0; i < 49; ++i) {
            orv::DataSource source(town.doc->db());
            source.setValue(orv::DatabaseObject::_Name, L"Source " + std::to_wstring(i));
            ASSERT_TRUE(source.insert());
        }
        town.ToProposal();
        ASSERT_EQ(town.sql("SELECT count(*) FROM DataSources;"), "50");
        // git, as the versioning layer finds it, counting the statistics' merge-base runs.
        const std::string bin = town.dir.sub("bin");
        const std::string counter = town.dir.sub("merge-bases");
        // Looked up while PATH is still unchanged. Afterwards the name would lead to the script
        // below, which would then start itself over and over.
        const std::string real = Trimmed(Output({"sh", "-c", "command -v git"}));
        // Stands in for git: it appends a line to the counter file if one of the arguments is
        // merge-base, then hands all arguments on to the real program. Git works as before and the
        // runs can be counted.
        town.dir.write("bin/git", "#!/bin/sh\nfor a in \"$@\"; do [ \"$a\" = merge-base ] && echo "
                                  "x >> '" +
                                      counter + "'; done\nexec '" + real + "' \"$@\"\n");
        // A written file is not executable by itself, and a git that cannot be run would be
        // skipped in the search along PATH.
        std::filesystem::permissions(bin + "/git", std::filesystem::perms::owner_all);
        // The folder goes in front, so the script is found before the real git, while the other
        // programs are still found behind it.
        setenv("PATH", (bin + ":" + std::getenv("PATH")).c_str(), 1);

        Panel panel(town);
        // Lets a refresh put off by the binding run out first. The counter is deleted after that,
        // so it holds nothing but the runs caused by the switch.
        QTest::qWait(400);
        std::filesystem::remove(counter);
        QSignalSpy sources(town.city, &orv::ModelCity::DataSourceChanged);
        panel.pick(QStringLiteral("master"));
        // Two signals for each of the 50 sources. Were each to start the statistics, there would
        // be about a hundred runs.
        EXPECT_EQ(sources.count(), 100);
        QTest::qWait(400);
        std::ifstream runs(counter);
        int count = 0;
        for (std::string line; std::getline(runs, line);)
            ++count;
        // At least one run shows that the script was really used and the statistics were
        // refreshed. The upper bound of two shows that the hundred signals were gathered.
        EXPECT_GE(count, 1);
        EXPECT_LE(count, 2);
    });
}

TEST(ProposalDialogTest, TheSketchToggleStoresTheModeAndRegeneratesTheMarkups) {
    fwtest::RunIsolated([] {
        Town town(FreshApp());
        Panel panel(town);
        QToolButton* toggle = panel.find<QToolButton>("displayModeButton");
        EXPECT_FALSE(toggle->isChecked());
        // Drops what the binding asked for, so the single call checked below is due to the click.
        town.city->calls.clear();
        QTest::mouseClick(toggle, Qt::LeftButton);
        // Read from the file, so the mode is stored by the click itself and does not wait for a
        // commit or for the model to close.
        EXPECT_EQ(town.sql("SELECT _Sketch2DMode FROM City WHERE _ID = 1;"), "1");
        ASSERT_EQ(town.city->calls.size(), 1u);
        EXPECT_FALSE(town.city->calls[0].whole);
        EXPECT_EQ(town.city->calls[0].regions.count(town.classId("Markups")), 1u);
        QTest::mouseClick(toggle, Qt::LeftButton);
        EXPECT_EQ(town.sql("SELECT _Sketch2DMode FROM City WHERE _ID = 1;"), "0");

        // A new binding reads the stored mode.
        QTest::mouseClick(toggle, Qt::LeftButton);
        Panel again(town);
        EXPECT_TRUE(again.find<QToolButton>("displayModeButton")->isChecked());
    });
}

} // namespace proposal_dialog_test
