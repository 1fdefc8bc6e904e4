// The explorer model bound to a copy of the sample city: the file it writes (checked with
// xmllint against a DTD written from the file's element table, and with xmlstarlet), renaming
// through the prompt service, and the switches it pushes to a recording graphics context and
// selection set.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <QFile>
#include <QSignalSpy>
#include <QStandardItem>
#include <QStringList>

#include <gtest/gtest.h>

#include "DocumentApp.h"
#include "ExplorerRecordingContext.h"
#include "FrameworkTestApp.h"
#include "svdata/Database.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvView.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerItems.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"
#include "svtest/Process.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"

namespace model_explorer_model_test {

namespace fs = std::filesystem;
using orv::ModelExplorerModel;

// Written from the table of the explorer file's elements.
const char* const kDtd = R"(<!ELEMENT ModelExplorer (Category*)>
<!ATTLIST ModelExplorer version CDATA #REQUIRED>
<!ELEMENT Category (IconPath, Color?, Feature*)>
<!ATTLIST Category visible (true|false) #IMPLIED
                   lod (true|false) #IMPLIED
                   name CDATA #REQUIRED>
<!ELEMENT Feature (ToolTip?, Link?, IconPath?, Color?, SubType*)>
<!ATTLIST Feature className CDATA #REQUIRED
                  selectable (true|false) #REQUIRED
                  visible (true|false) #IMPLIED
                  lod (true|false) #IMPLIED>
<!ELEMENT SubType (PrettyPrint, FdoExpression, IconPath?, Color?, SubType*)>
<!ATTLIST SubType className CDATA #REQUIRED
                  id CDATA #REQUIRED
                  proposalName CDATA #IMPLIED>
<!ELEMENT ToolTip (#PCDATA)>
<!ELEMENT Link (#PCDATA)>
<!ELEMENT IconPath (#PCDATA)>
<!ELEMENT PrettyPrint (#PCDATA)>
<!ELEMENT FdoExpression (#PCDATA)>
<!ELEMENT Color (#PCDATA)>
<!ATTLIST Color alpha CDATA #REQUIRED>
)";

// Gives the tests a public call that takes a std::wstring path and passes nullptr as the second
// argument of the inherited open. Its bool is the result of that open.
class TestCity : public orv::ModelCity {
public:
    bool OpenAt(const std::wstring& path) { return open(path.c_str(), nullptr); }
};

using explorer_recording_context::Call;
using explorer_recording_context::RecordingContext;

// Hands out whatever graphics context the test has set, null until then. It holds a plain pointer
// and does not own it, so the recorder that supplies the context has to outlive its use here.
class GCView : public orv::OrvView {
public:
    orv::VeskGraphicsContext* gc = nullptr;
    orv::VeskGraphicsContext* GetGC() const override { return gc; }
};

// Notes each selectable switch and then forwards it to the real SelectionSet, so the base class
// state changes just as it would without the recording.
class RecordingSelection : public orv::SelectionSet {
public:
    using orv::SelectionSet::SelectionSet;
    // Pairs of class id and selectable flag in order of arrival, so back() is the latest push.
    // Tests clear it before they count pushes.
    std::vector<std::pair<std::int16_t, bool>> calls;
    void setSelectableClassID(std::int16_t classId, bool selectable) override {
        calls.emplace_back(classId, selectable);
        orv::SelectionSet::setSelectableClassID(classId, selectable);
    }
};

// Adds a settable selection set to the city document. The pointer starts out null, and the
// renaming test leaves it so, while the switch test installs a RecordingSelection.
class SelectionDocument : public fwtest::CityDocument {
public:
    std::shared_ptr<orv::SelectionSet> selection;
    std::shared_ptr<orv::SelectionSet> GetSelectionSet() const override { return selection; }
};

// Lets a test choose the active view. Both the const and the non-const getter are overridden to
// return the same pointer, so a caller gets the test's view through either one.
class ExplorerApp : public fwtest::DocumentApp {
public:
    using DocumentApp::DocumentApp;
    orv::OrvView* view = nullptr;
    orv::OrvView* ActiveDocumentView() const override { return view; }
    orv::OrvView* ActiveDocumentView() override { return view; }
};

// A copy of the sample city (its database and side files, not its tiles), opened by an
// application with its settings and resource folders.
std::shared_ptr<TestCity> OpenSampleCopy(ExplorerApp& app, const svtest::TempDir& dir) {
    fwtest::Env().writeIdentity(fwtest::kIdentity);
    EXPECT_TRUE(app.LoadSettings());
    fwtest::Env().dir().mkdir("resources/assets");
    fwtest::Env().dir().mkdir("resources/styles");
    app.SetResourceDataPath(QString::fromStdString(fwtest::Env().dir().sub("resources")));
    dir.mkdir("m/Sample.files");
    // The database and its side folder are renamed together, to Sample.svdb and Sample.files, so
    // that they keep a common base name.
    fs::copy_file(std::string(SV_TILED_SAMPLE) + "/sample.svdb", dir.sub("m/Sample.svdb"));
    const fs::path files = std::string(SV_TILED_SAMPLE) + "/sample.files";
    // An explorer file that lies in the source folder is left out on purpose: the tests need the
    // model to write its own, and the binding test asserts that none exists beforehand. The
    // recursive option brings subfolders over with their full depth.
    for (const fs::directory_entry& entry : fs::directory_iterator(files))
        if (entry.path().filename() != "TileCache" &&
            entry.path().filename() != "ModelExplorer.xml")
            fs::copy(entry.path(), dir.sub("m/Sample.files/" + entry.path().filename().string()),
                     fs::copy_options::recursive);
    // A failed open is recorded but does not stop the function, and the city is returned either
    // way. That is why callers assert city->Db() before they go on.
    auto city = std::make_shared<TestCity>();
    EXPECT_TRUE(city->OpenAt(svtest::WidenUtf8(dir.sub("m/Sample.svdb"))));
    return city;
}

// Moves along a row of the tree. The tests use column 0 for the name, 1 for the visible switch, 2
// for the lod switch and 3 for the selectable switch.
QModelIndex Sibling(const QModelIndex& index, int column) {
    return index.sibling(index.row(), column);
}

// Scans the top-level rows for the first one with the base-layer flag. The result is an invalid
// index if no row has it, so check isValid() before use.
QModelIndex BaseCategory(const ModelExplorerModel& model) {
    for (int r = 0; r < model.rowCount(); ++r)
        if (model.data(model.index(r, 0), orv::MxBaseLayerRole).toBool())
            return model.index(r, 0);
    return QModelIndex();
}

// Evaluates an XPath expression against the file and returns the printed value as text, which is
// why counts are compared with strings such as "1". A non-zero exit fails the test with the tool's
// output but still returns that output.
std::string Xmlstarlet(const std::string& file, const std::string& xpath) {
    const svtest::ProcessResult r =
        svtest::RunProcess({"xmlstarlet", "sel", "-t", "-v", xpath, file});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    std::string out = r.out;
    // Trailing line ends are dropped so that results compare equal to plain literals.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

TEST(ModelExplorerModelTest, BindingWritesTheFileAndRenamingAsksThroughThePrompt) {
    fwtest::RunIsolated([] {
        // Qt allows one application object at a time, so an existing one is destroyed before the
        // ExplorerApp is created.
        svtest::DestroyWidgetApp();
        ExplorerApp& app = svtest::WidgetApp<ExplorerApp>();
        svtest::TempDir dir("mx-bind");
        const std::shared_ptr<TestCity> city = OpenSampleCopy(app, dir);
        ASSERT_TRUE(city->Db());
        SelectionDocument document;
        document.city = city;
        app.active = &document;
        const std::string file = (city->GetCityDataFolder() + "ModelExplorer.xml").toStdString();
        ASSERT_FALSE(fs::exists(file));

        // The constructor alone binds the city and writes the file: it was absent on the line
        // before and is there on the line after, with no save call between.
        ModelExplorerModel model(city, nullptr);
        ASSERT_TRUE(fs::exists(file));
        dir.write("explorer.dtd", kDtd);
        // --dtdvalid checks against the DTD given on the command line, so the explorer file needs
        // no DOCTYPE of its own.
        const svtest::ProcessResult valid =
            svtest::RunProcess({"xmllint", "--noout", "--dtdvalid", dir.sub("explorer.dtd"), file});
        EXPECT_EQ(valid.exitCode, 0) << valid.out;
        const std::string base = "/ModelExplorer/Category[@name='Base Model Layers']";
        EXPECT_EQ(Xmlstarlet(file, "count(" + base + "[@visible='true'][@lod='true'])"), "1");
        // Guards the next check, which expects zero matches and would also pass if the category
        // had no features at all. Base features carry no visible or lod attribute; those two
        // switches sit on their category.
        EXPECT_NE(Xmlstarlet(file, "count(" + base + "/Feature)"), "0");
        EXPECT_EQ(Xmlstarlet(file, "count(" + base + "/Feature[@visible or @lod])"), "0");
        // The total is kept as text. A filtered count equal to it means that every feature meets
        // the filter, and the check against "0" keeps that from being true of an empty file.
        const std::string features = Xmlstarlet(file, "count(//Feature)");
        EXPECT_NE(features, "0");
        EXPECT_EQ(Xmlstarlet(file, "count(//Feature[Color='#993388'][Color/@alpha='255'])"),
                  features);
        EXPECT_EQ(Xmlstarlet(file, "count(//Feature[@selectable='true'])"), features);
        EXPECT_EQ(Xmlstarlet(file, "count(//Feature[not(../@name='Base Model Layers')]"
                                   "[@visible='true'][@lod='true'])"),
                  Xmlstarlet(file, "count(//Feature[not(../@name='Base Model Layers')])"));

        // Subsets below the buildings, renamed through the model.
        const QModelIndex buildings = model.getModelExplorerItemIndex("Buildings");
        ASSERT_TRUE(buildings.isValid());
        QStandardItem* item = model.itemFromIndex(buildings);
        // Ids 1 to 4 land in rows 0 to 3 in this order, so row r holds id r + 1. The renames below
        // address the subsets by row.
        for (const auto& s :
             std::vector<std::pair<int, QString>>{{1, "Roads"}, {2, "X"}, {3, "Y"}, {4, "Z"}})
            item->appendRow(ModelExplorerModel::createSubsetRow(
                static_cast<std::uint64_t>(s.first), "Buildings", s.second, QString(), "Height > 1",
                QColor(1, 2, 3), QString()));
        svtest::ScopedPrompt prompt;
        // %1 takes the name that was asked for and %2 the free name offered instead. The run of 22
        // spaces is part of the expected text, which is compared exactly.
        const QString question = "Do you want to rename \"%1\" to \"%2\"?<br>" + QString(22, ' ') +
                                 "There is already a subset with the same name.";
        prompt->answerMessage(orv::UiPrompt::Ok);
        // Row 1, "X", asks for "Roads", which row 0 already has. The prompt offers "Roads (2)"; Ok
        // accepts the offer, so setData returns true and stores the offered name, not the typed
        // one.
        EXPECT_TRUE(model.setData(model.index(1, 0, buildings), "Roads"));
        EXPECT_EQ(model.index(1, 0, buildings).data().toString(), "Roads (2)");
        prompt->answerMessage(orv::UiPrompt::Cancel);
        // "Roads (2)" is now taken by row 1. The offer counts on to "Roads (3)" and does not
        // become "Roads (2) (2)". Cancel makes setData return false and leaves "Y" in place.
        EXPECT_FALSE(model.setData(model.index(2, 0, buildings), "Roads (2)"));
        EXPECT_EQ(model.index(2, 0, buildings).data().toString(), "Y");
        prompt->answerMessage(orv::UiPrompt::Ok);
        // An empty name is refused whatever the answer: Ok merely closes the warning, setData
        // returns false and "Z" stays.
        EXPECT_FALSE(model.setData(model.index(3, 0, buildings), ""));
        EXPECT_EQ(model.index(3, 0, buildings).data().toString(), "Z");
        // With the file removed, its return after the next setData shows that an accepted rename
        // writes it. Giving a subset its own name does not count as a clash, so the number of
        // prompts stays at three.
        fs::remove(file);
        EXPECT_TRUE(model.setData(model.index(3, 0, buildings), "Z")); // no question
        EXPECT_TRUE(fs::exists(file));
        const auto requests = prompt->requests();
        // Fatal on purpose, because the lines below index requests 0 to 2.
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[0].title, L"Rename Subset");
        EXPECT_EQ(requests[0].icon, orv::UiPrompt::Icon::Information);
        EXPECT_EQ(requests[0].buttons, orv::UiPrompt::Ok | orv::UiPrompt::Cancel);
        EXPECT_EQ(requests[0].text, question.arg("Roads", "Roads (2)").toStdWString());
        EXPECT_EQ(requests[1].text, question.arg("Roads (2)", "Roads (3)").toStdWString());
        EXPECT_EQ(requests[2].icon, orv::UiPrompt::Icon::Warning);
        EXPECT_EQ(requests[2].text, L"Subset name can't be empty.");
        EXPECT_EQ(requests[2].buttons, orv::UiPrompt::Ok);

        // A rebind keeps what was written, and writes the same bytes again.
        const std::string written = svtest::ReadText(file);
        // The spy has to be connected before setModel, since the signal has already been emitted
        // by the time that call returns.
        QSignalSpy finished(&model, &ModelExplorerModel::modelCreationFinished);
        model.setModel(city);
        EXPECT_EQ(finished.count(), 1);
        EXPECT_EQ(svtest::ReadText(file), written);
        // Looked up afresh because the rebind rebuilds the rows, so the earlier buildings index
        // must not be used from here on.
        const QModelIndex again = model.getModelExplorerItemIndex("Buildings");
        QStringList names;
        for (int r = 0; r < model.rowCount(again); ++r)
            names << model.index(r, 0, again).data().toString();
        EXPECT_EQ(names, QStringList({"Roads", "Roads (2)", "Y", "Z"}));
    });
}

TEST(ModelExplorerModelTest, SwitchesReachTheActiveViewAndTheSelectionSet) {
    fwtest::RunIsolated([] {
        svtest::DestroyWidgetApp();
        ExplorerApp& app = svtest::WidgetApp<ExplorerApp>();
        svtest::TempDir dir("mx-switch");
        const std::shared_ptr<TestCity> city = OpenSampleCopy(app, dir);
        ASSERT_TRUE(city->Db());
        const std::shared_ptr<orv::Database> db = city->Db();
        auto selection = std::make_shared<RecordingSelection>(db);
        SelectionDocument document;
        document.city = city;
        document.selection = selection;
        app.active = &document;
        RecordingContext recorder;
        // A reference to the recorder's own list, so calls.clear() empties the recorder itself and
        // later comparisons see just the new calls.
        std::vector<Call>& calls = recorder.calls();
        GCView view;
        view.gc = recorder.gc();
        app.view = &view;

        // The layer ids as the sqlite3 tool reads them from the copy.
        std::map<std::string, std::int64_t> layerOf;
        const svtest::ProcessResult layers = svtest::RunProcess(
            {"sqlite3", dir.sub("m/Sample.svdb"), "SELECT _ClassNames, _ID FROM Layers"});
        ASSERT_EQ(layers.exitCode, 0);
        for (const QString& line :
             QString::fromStdString(layers.out).split('\n', Qt::SkipEmptyParts))
            layerOf[line.section('|', 0, 0).toStdString()] = line.section('|', 1).toLongLong();
        const std::int64_t buildingsLayer = layerOf.at("Buildings");
        // at() throws if the sample has no layer with exactly this joined list, whereas operator[]
        // would quietly add a layer id of 0.
        const std::int64_t groundLayer =
            layerOf.at("TerrainTextures;TerrainSurfaces;Water;Coverages;Roads;Railways");
        const std::int16_t buildingsId = db->GetClassID(L"Buildings");

        ModelExplorerModel model(city, nullptr);
        EXPECT_TRUE(calls.empty()); // nothing differs from the defaults
        const QModelIndex buildings = model.getModelExplorerItemIndex("Buildings");
        ASSERT_TRUE(buildings.isValid());
        EXPECT_EQ(model.data(Sibling(buildings, 1), Qt::ToolTipRole).toString(), "Layer Visible");

        // Hiding hides the layer and locks the class; showing it unlocks only a selectable one.
        EXPECT_TRUE(model.setData(Sibling(buildings, 1), Qt::Unchecked, Qt::CheckStateRole));
        EXPECT_EQ(calls, std::vector<Call>({Call("visible", buildingsLayer, false)}));
        EXPECT_EQ(selection->calls.back(), std::make_pair(buildingsId, false));
        EXPECT_EQ(model.data(Sibling(buildings, 1), Qt::ToolTipRole).toString(), "Layer Hidden");
        EXPECT_EQ(model.data(Sibling(buildings, 1), Qt::CheckStateRole).toInt(), Qt::Unchecked);
        EXPECT_TRUE(model.setData(Sibling(buildings, 1), Qt::Checked, Qt::CheckStateRole));
        EXPECT_EQ(selection->calls.back(), std::make_pair(buildingsId, true));
        // Traces the selectable flag through a hide and show. Column 3 off locks the class; hiding
        // locks it again; showing pushes false once more, because the row's own flag is still off.
        // With the flag on, the same show pushed true a few lines above.
        EXPECT_TRUE(model.setData(Sibling(buildings, 3), Qt::Unchecked, Qt::CheckStateRole));
        EXPECT_EQ(selection->calls.back(), std::make_pair(buildingsId, false));
        EXPECT_TRUE(model.setData(Sibling(buildings, 1), Qt::Unchecked, Qt::CheckStateRole));
        EXPECT_TRUE(model.setData(Sibling(buildings, 1), Qt::Checked, Qt::CheckStateRole));
        EXPECT_EQ(selection->calls.back(), std::make_pair(buildingsId, false));
        calls.clear();
        EXPECT_TRUE(model.setData(Sibling(buildings, 2), Qt::Unchecked, Qt::CheckStateRole));
        EXPECT_EQ(calls, std::vector<Call>({Call("lod", buildingsLayer, false)}));

        // The base-layer category switches the first "Ground" layer, once.
        const QModelIndex base = BaseCategory(model);
        ASSERT_TRUE(base.isValid());
        calls.clear();
        selection->calls.clear();
        // The base rows share one layer, so a single graphics call is enough, but selection works
        // by class: the set gets one push per row under the category, all of them false.
        EXPECT_TRUE(model.setData(Sibling(base, 1), Qt::Unchecked, Qt::CheckStateRole));
        EXPECT_EQ(calls, std::vector<Call>({Call("visible", groundLayer, false)}));
        EXPECT_EQ(selection->calls.size(), static_cast<size_t>(model.rowCount(base)));
        for (const auto& call : selection->calls)
            EXPECT_FALSE(call.second);

        // A class the model does not know: no layer, and never the all-classes id.
        const QModelIndex category = buildings.parent();
        // Appending at the end does not move the rows before it, so the buildings index stays
        // usable.
        model.itemFromIndex(category)->appendRow(ModelExplorerModel::createFeatureTypeRow(
            false, "Nope", "Nope", QColor(), true, true, true, "", "", ""));
        const QModelIndex nope = model.getModelExplorerItemIndex("Nope");
        ASSERT_TRUE(nope.isValid());
        calls.clear();
        selection->calls.clear();
        // Both switches report success and change the row, although nothing can be pushed for it.
        // The row's new unselectable state shows up in the list read further down.
        EXPECT_TRUE(model.setData(Sibling(nope, 1), Qt::Unchecked, Qt::CheckStateRole));
        EXPECT_TRUE(model.setData(Sibling(nope, 3), Qt::Unchecked, Qt::CheckStateRole));
        EXPECT_TRUE(calls.empty());
        EXPECT_TRUE(selection->calls.empty());

        // Subsets by id path, with or without the leading slash.
        QStandardItem* item = model.itemFromIndex(buildings);
        item->appendRow(
            ModelExplorerModel::createSubsetRow(3, "Buildings", "S", "", "A = 1", QColor(), ""));
        // rowCount() - 1 is the row just appended, however many subsets the class had before.
        item->child(item->rowCount() - 1)
            ->appendRow(ModelExplorerModel::createSubsetRow(1, "Buildings", "T", "", "A = 2",
                                                            QColor(), ""));
        // The path is made of subset ids, not row numbers: 3 finds "S" below Buildings, then 1
        // finds "T" below "S". An id that does not exist, such as 7, gives an invalid index.
        const QModelIndex t = model.getModelExplorerItemIndex("Buildings", "/3/1");
        ASSERT_TRUE(t.isValid());
        EXPECT_EQ(t.data().toString(), "T");
        EXPECT_EQ(model.getModelExplorerItemIndex("Buildings", "3/1"), t);
        EXPECT_FALSE(model.getModelExplorerItemIndex("Buildings", "/7").isValid());
        EXPECT_FALSE(model.getModelExplorerItemIndex("", "/3").isValid());

        // Two rows of one class list it twice.
        model.itemFromIndex(category)->appendRow(ModelExplorerModel::createFeatureTypeRow(
            false, "Buildings", "Again", QColor(), false, true, true, "", "", ""));
        QStringList unselectable;
        model.getUnselectableFeatures(unselectable);
        // One entry comes from the original row, whose column 3 was switched off above, and one
        // from the row just added. The list is per row and is not reduced to distinct names.
        EXPECT_EQ(unselectable.count("Buildings"), 2);
        EXPECT_TRUE(unselectable.contains("Nope"));
        QStringList selectable;
        model.getSelectableFeatures(selectable);
        EXPECT_FALSE(selectable.contains("Buildings"));
        EXPECT_FALSE(selectable.isEmpty());

        // Resynchronising pushes every row that has a layer.
        calls.clear();
        model.resyncVisualizationSettings();
        std::set<std::int64_t> pushed;
        for (const Call& call : calls)
            pushed.insert(std::get<1>(call));
        // Starts with the ground layer because the base category is skipped in the loop. Its
        // classes would not be found by single name anyway, as their layer is stored under the
        // joined key.
        std::set<std::int64_t> expected = {groundLayer};
        for (int r = 0; r < model.rowCount(); ++r) {
            const QModelIndex cat = model.index(r, 0);
            if (model.data(cat, orv::MxBaseLayerRole).toBool())
                continue;
            for (int c = 0; c < model.rowCount(cat); ++c) {
                const auto found = layerOf.find(
                    model.index(c, 0, cat).data(orv::MxClassNameRole).toString().toStdString());
                // "Nope" has no entry in layerOf and so adds nothing to the expected set.
                if (found != layerOf.end())
                    expected.insert(found->second);
            }
        }
        EXPECT_EQ(pushed, expected);
        // Each pushed row makes two calls, visible and lod, and the base category counts as one
        // row. The set holds the Buildings layer once, hence the extra 1: with 3 distinct layers
        // it would be 2 * (3 + 1) = 8 calls.
        EXPECT_EQ(calls.size(), 2 * (expected.size() + 1)); // Buildings has two rows
        // The base category was hidden earlier, so false here shows that the resync sends the
        // current state and not the defaults.
        EXPECT_TRUE(std::find(calls.begin(), calls.end(), Call("visible", groundLayer, false)) !=
                    calls.end());

        // Hiding a category without the base-layer flag hides each of its feature types.
        calls.clear();
        // Set through the role on the category's first column instead of the check state of column
        // 1; the value is passed down to the child rows.
        EXPECT_TRUE(model.setData(category, false, orv::MxVisibleRole));
        EXPECT_FALSE(model.data(category, orv::MxVisibleRole).toBool());
        for (int c = 0; c < model.rowCount(category); ++c)
            EXPECT_FALSE(model.index(c, 0, category).data(orv::MxVisibleRole).toBool());
        EXPECT_FALSE(calls.empty());
        // Element 2 of a call is the switch value. A lod push with true would fail here as well,
        // so hiding must not resend lod for rows that have it on.
        for (const Call& call : calls)
            EXPECT_FALSE(std::get<2>(call));

        // Tooltips and links are stored and written.
        model.setToolTip({buildings}, "a > b");
        model.setLink({buildings}, "http://127.0.0.1/x");
        // Read straight after the two setters, so they have to write the file themselves.
        const std::string text =
            svtest::ReadText((city->GetCityDataFolder() + "ModelExplorer.xml").toStdString());
        EXPECT_NE(text.find("<ToolTip>a &amp;gt; b</ToolTip>"), std::string::npos);
        EXPECT_NE(text.find("<Link>http://127.0.0.1/x</Link>"), std::string::npos);
        // The view and the document are locals of this lambda, so the application's pointers to
        // them are cleared before they go out of scope.
        app.view = nullptr;
        app.active = nullptr;
    });
}

} // namespace model_explorer_model_test
