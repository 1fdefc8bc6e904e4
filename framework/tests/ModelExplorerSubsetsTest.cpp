// The explorer model's subsets, highlights and selections on a copy of the sample city: the
// features highlighted and selected are checked against the ids the sqlite3 tool finds, and the
// theme question is answered by a scripted prompt.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QMessageBox>
#include <QStandardItem>

#include <gtest/gtest.h>

#include "ExplorerSample.h"
#include "ThemingTestSupport.h"
#include "svcore/images/Color4B.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcoreapi/Theming/ThemingItem.h"
#include "svdata/DatabaseObject.h"
#include "svframework/Model/FdoTableModel.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerItems.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerProxyModel.h"
#include "svtest/LogCapture.h"
#include "svtest/ScriptedPrompt.h"

namespace model_explorer_subsets_test {

using explorer_sample::Sample;
using orv::ModelExplorerModel;

// These three are opaque, so they come back from the highlight manager as the alpha 255 values
// that ColourGroups names "red", "green" and "blue".
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kBlue(0, 0, 255);

// Reads column 0 of the direct children only, in row order, so a comparison with a list checks the
// order of the rows as well as their names.
QStringList Children(const ModelExplorerModel& model, const QModelIndex& parent) {
    QStringList names;
    for (int r = 0; r < model.rowCount(parent); ++r)
        names << model.index(r, 0, parent).data().toString();
    return names;
}

// Gives the first direct child with that name, or an invalid index when there is none. The result
// is a plain index: take it afresh, or keep it in a QPersistentModelIndex, once rows may have been
// added, removed or sorted.
QModelIndex Child(const ModelExplorerModel& model, const QModelIndex& parent, const QString& name) {
    for (int r = 0; r < model.rowCount(parent); ++r)
        if (model.index(r, 0, parent).data().toString() == name)
            return model.index(r, 0, parent);
    return QModelIndex();
}

// A subset below `parent` with a name and filter of the test's.
QModelIndex AddSubset(ModelExplorerModel& model, const QModelIndex& parent, const QString& name,
                      const QString& filter, const QColor& colour = kBlue) {
    // Sorting moves the parent's rows too.
    const QPersistentModelIndex owner(parent);
    // newSubset hands the new row back through this reference. The checks below are EXPECTs
    // because gtest's ASSERTs return without a value and so cannot stand in a function that
    // returns one.
    QModelIndex created;
    model.newSubset(created, owner, filter);
    EXPECT_TRUE(created.isValid());
    EXPECT_TRUE(model.setData(created, name));
    // The new name can give the row another place among its siblings, so it is looked up again by
    // name instead of trusting `created`. This needs the name to be unique below the parent.
    const QModelIndex made = Child(model, owner, name);
    // The colour goes straight into the item, so it is in place before the tests switch the row's
    // highlight on.
    model.itemFromIndex(made)->setData(colour, orv::MxColorRole);
    return made;
}

// The explorer colours of the features the ids name: "none" for those without one.
std::map<std::string, std::set<std::int64_t>> ColourGroups(Sample& s, const wchar_t* className,
                                                           const std::set<std::int64_t>& ids) {
    const std::int16_t classId = s.classId(className);
    // Every id is entered with an all-zero colour first, and getColors fills in the entries it has
    // a colour for. What is still all zero afterwards has no highlight and lands in "none".
    orv::HighlightColors colors;
    for (std::int64_t id : ids)
        colors[orv::ObjectInfo(classId, id)] = orv::Color4B(0, 0, 0, 0);
    s.view.manager->getColors(colors);
    // A group exists only if some feature has its colour, which is what makes count() usable on
    // the result. Reading a missing group with [] gives an empty set but also adds the key, which
    // matters when two maps are compared whole.
    std::map<std::string, std::set<std::int64_t>> groups;
    for (const auto& [object, color] : colors) {
        // Any colour outside the three constants, a mixed or half-transparent one for instance,
        // ends up here and so makes the tests' comparisons fail.
        std::string name = "other";
        if (color == orv::Color4B(0, 0, 0, 0))
            name = "none";
        else if (color == orv::Color4B(255, 0, 0, 255))
            name = "red";
        else if (color == orv::Color4B(0, 255, 0, 255))
            name = "green";
        else if (color == orv::Color4B(0, 0, 255, 255))
            name = "blue";
        groups[name].insert(object.featureID());
    }
    return groups;
}

// A subset's effective filter ANDs its own with those of the subsets above it; a subset
// without a filter adds no clause (an empty "()" would be no filter at all).
TEST(ModelExplorerSubsetsTest, AnEmptyFilterAddsNoClauseToTheEffectiveFilter) {
    fwtest::App();
    // Each row is a chain of three nested filters. The path is built from the top down, with what
    // has been gathered so far bracketed as one operand: the first case joins 10 and 20, then
    // brackets that pair before adding 30. A single remaining clause gets no brackets, and a
    // filter of blanks counts as empty, as the fifth case shows.
    const struct {
        const char* top;
        const char* middle;
        const char* bottom;
        const char* effective; // of the bottom subset
    } cases[] = {
        {"Height > 10", "Height > 20", "Height > 30",
         "((Height > 10) AND (Height > 20)) AND (Height > 30)"},
        {"", "Height > 20", "Height > 30", "(Height > 20) AND (Height > 30)"},
        {"Height > 10", "", "Height > 30", "(Height > 10) AND (Height > 30)"},
        {"Height > 10", "Height > 20", "", "(Height > 10) AND (Height > 20)"},
        {" ", "", "Height > 30", "Height > 30"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        // The feature type is a plain item, not a SubTypeItem, and gives no clause. It lives on
        // the stack and owns the chain through appendRow, so the three subsets made with new are
        // deleted with it.
        QStandardItem type(QStringLiteral("Buildings"));
        auto* top = new orv::SubTypeItem("top", c.top, QString());
        auto* middle = new orv::SubTypeItem("middle", c.middle, QString());
        auto* bottom = new orv::SubTypeItem("bottom", c.bottom, QString());
        type.appendRow(top);
        top->appendRow(middle);
        middle->appendRow(bottom);
        EXPECT_EQ(bottom->fdoExpressionPath(), QString::fromLatin1(c.effective))
            << c.top << "|" << c.middle << "|" << c.bottom;
    }
}

TEST(ModelExplorerSubsetsTest, NewSubsetsAreNamedAndNumberedAndCopiesStayUnhighlighted) {
    fwtest::RunIsolated([] {
        Sample s("mx-new");
        svtest::ScopedPrompt prompt; // nothing may be asked
        ModelExplorerModel model(s.city, nullptr);
        const QModelIndex buildings = model.getModelExplorerItemIndex("Buildings");
        ASSERT_TRUE(buildings.isValid());

        QModelIndex first;
        model.newSubset(first, buildings, "_Height > 10");
        ASSERT_TRUE(first.isValid());
        EXPECT_EQ(first.data().toString(), "Subset");
        EXPECT_EQ(first.data(orv::MxSubsetIdRole).toULongLong(), 1u);
        EXPECT_EQ(first.data(orv::MxClassNameRole).toString(), "Buildings");
        EXPECT_EQ(first.data(orv::MxColorRole), buildings.data(orv::MxColorRole));
        EXPECT_EQ(static_cast<orv::SubTypeItem*>(model.itemFromIndex(first))->fdoExpression(),
                  "_Height > 10");
        QModelIndex second;
        model.newSubset(second, buildings, "_Height > 20");
        EXPECT_EQ(second.data().toString(), "Subset (2)");
        EXPECT_EQ(second.data(orv::MxSubsetIdRole).toULongLong(), 2u);
        // Frees the name "Subset" and leaves "Subset (2)" with id 2. The next subset takes the
        // free name again but gets id 3, so a name can come back while the id of a removed subset
        // is not handed out again here.
        model.removeSubset({Child(model, buildings, "Subset")});
        QModelIndex third;
        model.newSubset(third, buildings, "_Height > 30");
        EXPECT_EQ(third.data().toString(), "Subset");
        EXPECT_EQ(third.data(orv::MxSubsetIdRole).toULongLong(), 3u);
        // The row with id 3 stands before the older one with id 2, so creation order does not
        // decide the place.
        EXPECT_EQ(Children(model, buildings), QStringList({"Subset", "Subset (2)"}));

        // A copy of A beside "A - Copy": unique name, its sub-subsets, unique ids, unlit.
        const QModelIndex a = AddSubset(model, buildings, "A", "_Storeys > 2");
        AddSubset(model, a, "Inner", "_Height > 15");
        AddSubset(model, buildings, "A - Copy", "_Storeys > 5");
        // The source is lit before it is copied. Otherwise the checks that the copy is unlit would
        // pass without showing anything.
        model.doHighlighting({Child(model, buildings, "A")});
        model.copySubset(Child(model, buildings, "A"));
        const QModelIndex copy = Child(model, buildings, "A - Copy (2)");
        ASSERT_TRUE(copy.isValid());
        EXPECT_EQ(Children(model, copy), QStringList({"Inner"}));
        EXPECT_FALSE(copy.data(orv::MxHighlightRole).toBool());
        EXPECT_EQ(copy.sibling(copy.row(), orv::MxHighlightColumn).data(Qt::CheckStateRole),
                  Qt::Unchecked);
        // A set drops duplicates, so equal sizes mean distinct ids. There are five rows at this
        // point: "Subset", "Subset (2)", "A", "A - Copy" and "A - Copy (2)". The subsets nested
        // below them are not covered.
        std::set<qulonglong> ids;
        for (int r = 0; r < model.rowCount(buildings); ++r)
            ids.insert(model.index(r, 0, buildings).data(orv::MxSubsetIdRole).toULongLong());
        EXPECT_EQ(ids.size(), static_cast<size_t>(model.rowCount(buildings)));
        // No save is called here: copySubset itself must have brought the file up to date.
        const std::string file =
            svtest::ReadText((s.city->GetCityDataFolder() + "ModelExplorer.xml").toStdString());
        EXPECT_NE(file.find("A - Copy (2)"), std::string::npos);

        // Editing replaces the own filter; a highlighted subset is lit with the new one.
        const QModelIndex lit = Child(model, buildings, "A");
        model.editSubset(lit, "_Height > 40");
        EXPECT_EQ(static_cast<orv::SubTypeItem*>(model.itemFromIndex(lit))->fdoExpression(),
                  "_Height > 40");
        // The condition "1" holds for every row, so all buildings are looked up and one still lit
        // by the old filter, `_Storeys > 2`, would show as an extra blue id. Blue is the colour
        // AddSubset gives by default.
        EXPECT_EQ(ColourGroups(s, L"Buildings", s.ids("Buildings", "1"))["blue"],
                  s.ids("Buildings", "_Height > 40"));

        // Unbound, nothing is made and `created` keeps its value.
        ModelExplorerModel unbound(nullptr, nullptr);
        // Starts as a valid index, so that a call which cleared or replaced it would be noticed.
        QModelIndex kept = buildings;
        unbound.newSubset(kept, QModelIndex(), "x = 1");
        EXPECT_EQ(kept, buildings);
    });
}

TEST(ModelExplorerSubsetsTest, HighlightsCutOutLitChildrenAndRestoreTheParentsColour) {
    fwtest::RunIsolated([] {
        Sample s("mx-light");
        ModelExplorerModel model(s.city, nullptr);
        const QModelIndex buildings = model.getModelExplorerItemIndex("Buildings");
        const QModelIndex sIndex = AddSubset(model, buildings, "S", "_Height > 10", kRed);
        const QModelIndex tIndex = AddSubset(model, sIndex, "T", "_Storeys > 3", kGreen);
        // Persistent copies, because the rows are used through many model calls below and a plain
        // index does not follow a row that moves.
        const QPersistentModelIndex S(sIndex), T(tIndex);
        const std::set<std::int64_t> all = s.ids("Buildings", "1");
        // T's effective filter includes that of S. A building with height 25 and 5 storeys is in T
        // and turns green; one with height 25 and 2 storeys is only in S and turns red; one with
        // height 8 and 5 storeys stays uncoloured, although it meets T's own filter.
        const std::set<std::int64_t> inT = s.ids("Buildings", "_Height > 10 AND _Storeys > 3");
        const std::set<std::int64_t> sWithoutT =
            s.ids("Buildings", "_Height > 10 AND NOT (_Height > 10 AND _Storeys > 3)");
        // With either set empty, the colour comparisons below would hold without a child having
        // been cut out of its parent.
        ASSERT_FALSE(inT.empty());
        ASSERT_FALSE(sWithoutT.empty());

        // Through the highlight column, as the tree's check box does.
        EXPECT_TRUE(model.setData(S.sibling(S.row(), orv::MxHighlightColumn), Qt::Checked,
                                  Qt::CheckStateRole));
        model.doHighlighting({T});
        auto groups = ColourGroups(s, L"Buildings", all);
        EXPECT_EQ(groups["green"], inT);
        EXPECT_EQ(groups["red"], sWithoutT);
        // The two sets do not overlap, so what is left of all buildings must be without a colour.
        EXPECT_EQ(groups["none"].size(), all.size() - inT.size() - sWithoutT.size());
        EXPECT_EQ(model.highlightedItems(), QList<QModelIndex>({S, T}));

        // Applied again from nothing: the same colours.
        s.view.manager->clearMxHighlighting();
        model.updateHighlighting();
        EXPECT_EQ(ColourGroups(s, L"Buildings", all), groups);

        // Switched on in the other order, the parent's filter leaves the child out.
        model.removeHighlighting({S, T});
        // An empty manager is the starting point for the reversed order. Colours left over from
        // the first round could otherwise make the comparison below pass.
        EXPECT_TRUE(s.view.manager->isEmpty());
        model.doHighlighting({T});
        model.doHighlighting({S});
        EXPECT_EQ(ColourGroups(s, L"Buildings", all), groups);

        // T off: its features take S's colour again.
        model.removeHighlighting({T});
        groups = ColourGroups(s, L"Buildings", all);
        EXPECT_EQ(groups["red"], s.ids("Buildings", "_Height > 10"));
        // The count is taken before any groups["green"] on this new map, since that access would
        // create the key and make the count 1.
        EXPECT_EQ(groups.count("green"), 0u);
        EXPECT_FALSE(T.data(orv::MxHighlightRole).toBool());
        EXPECT_EQ(T.sibling(T.row(), orv::MxHighlightColumn).data(Qt::CheckStateRole),
                  Qt::Unchecked);

        // A new colour re-lights the highlighted rows in it.
        model.setHighlightingColor({S}, kBlue);
        EXPECT_EQ(ColourGroups(s, L"Buildings", all)["blue"], s.ids("Buildings", "_Height > 10"));

        // A category passes its colour to feature types whose own flag is clear.
        model.removeHighlighting({S});
        QModelIndex category;
        // Takes the first top-level row with at least two feature types, as one is needed with its
        // own highlight and one without. The loop ends as soon as `category` is valid.
        for (int r = 0; r < model.rowCount() && !category.isValid(); ++r)
            if (model.rowCount(model.index(r, 0)) >= 2)
                category = model.index(r, 0);
        ASSERT_TRUE(category.isValid());
        const QModelIndex own = model.index(0, 0, category);
        const QModelIndex passed = model.index(1, 0, category);
        // Three different colours tell the sources apart: green can only be the first type's own,
        // red only the category's, and blue would mean that the second type used its own colour
        // though it was never switched on.
        model.itemFromIndex(category)->setData(kRed, orv::MxColorRole);
        model.itemFromIndex(own)->setData(kGreen, orv::MxColorRole);
        model.itemFromIndex(passed)->setData(kBlue, orv::MxColorRole);
        model.doHighlighting({own});
        model.doHighlighting({category});
        // The wide string is a temporary that lives until the end of the full expression, so its
        // pointer is valid for the classId call but must not be kept.
        const auto classOf = [&](const QModelIndex& row) {
            return s.classId(row.data(orv::MxClassNameRole).toString().toStdWString().c_str());
        };
        // Class colours reach every feature of the class, whatever its id.
        orv::HighlightColors colors{
            {orv::ObjectInfo(classOf(own), 1), orv::Color4B(0, 0, 0, 0)},
            {orv::ObjectInfo(classOf(passed), 1), orv::Color4B(0, 0, 0, 0)}};
        s.view.manager->getColors(colors);
        EXPECT_EQ(colors[orv::ObjectInfo(classOf(own), 1)], orv::Color4B(0, 255, 0, 255));
        EXPECT_EQ(colors[orv::ObjectInfo(classOf(passed), 1)], orv::Color4B(255, 0, 0, 255));
        // Off again: the category's feature types lose their class colour.
        model.removeHighlighting({category});
        model.removeHighlighting({own});
        EXPECT_TRUE(s.view.manager->isEmpty());
    });
}

TEST(ModelExplorerSubsetsTest, FiltersThatDoNotParseAreLoggedWithTheTextBuilt) {
    fwtest::RunIsolated([] {
        Sample s("mx-parse");
        ModelExplorerModel model(s.city, nullptr);
        const QModelIndex buildings = model.getModelExplorerItemIndex("Buildings");
        // A lit child whose filter does not parse: the parent's cut-out names it.
        const QPersistentModelIndex p(AddSubset(model, buildings, "P", "_Height > 10", kRed));
        const QPersistentModelIndex bad(AddSubset(model, p, "Bad", "_Storeys >", kGreen));
        // A parent without a filter adds no clause: it and its child are lit without a word.
        const QPersistentModelIndex e(AddSubset(model, buildings, "E", "", kRed));
        const QPersistentModelIndex f(AddSubset(model, e, "F", "_Storeys > 3", kGreen));
        // Capture starts only after the subsets exist, so the warnings counted below come from the
        // highlighting calls alone.
        svtest::LogCapture log(log4cplus::WARN_LOG_LEVEL);
        // The child goes first so that it is already lit when the parent's filter is built; only
        // lit children are cut out.
        model.doHighlighting({bad});
        model.doHighlighting({p});
        std::vector<std::string> warnings = log.messages(log4cplus::WARN_LOG_LEVEL);
        // An ASSERT, because the next checks index into the vector and would read past its end if
        // a warning were absent.
        ASSERT_EQ(warnings.size(), 2u);
        EXPECT_NE(warnings[0].find("\"(_Height > 10) AND (_Storeys >)\""), std::string::npos);
        // The parent's own clause is followed by NOT and the child's whole effective path, not
        // just its own `_Storeys >`. That path stands in two pairs of brackets here.
        EXPECT_NE(
            warnings[1].find("\"(_Height > 10) AND NOT (((_Height > 10) AND (_Storeys >)))\""),
            std::string::npos);
        // Nothing was lit, and the program went on.
        EXPECT_TRUE(s.view.manager->isEmpty());
        // Same order as above, child before parent, so E's filter consists of the cut-out alone.
        // The capture is still running, so a count that stays at 2 means no new warning.
        model.doHighlighting({f});
        model.doHighlighting({e});
        EXPECT_EQ(log.messages(log4cplus::WARN_LOG_LEVEL).size(), 2u);
        EXPECT_FALSE(s.view.manager->isEmpty());
    });
}

// Answers the theme question by clicking the button with the text, and keeps the box's text.
svtest::ScriptedPrompt::FillHook Click(const QString& button, QString* text) {
    // The hook keeps the button text by value but only a pointer to `text`, so the caller's
    // QString must outlive the dialog. The button is matched by its exact text, and if none
    // matches nothing is clicked.
    return [button, text](void* widget, const std::string&) {
        auto* box = qobject_cast<QMessageBox*>(static_cast<QWidget*>(widget));
        ASSERT_TRUE(box);
        *text = box->text();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == button)
                b->click();
    };
}

TEST(ModelExplorerSubsetsTest, RemovingSubsetsAsksAboutTheirThemes) {
    fwtest::RunIsolated([] {
        Sample s("mx-remove");
        ModelExplorerModel model(s.city, nullptr);
        orv::ThemingModel* themes = s.document.themes.get();
        const QModelIndex buildings = model.getModelExplorerItemIndex("Buildings");
        const QPersistentModelIndex a(AddSubset(model, buildings, "A", "_Height > 10"));
        const QPersistentModelIndex inner(AddSubset(model, a, "In", "_Storeys > 3"));
        AddSubset(model, buildings, "B", "_Height > 20");
        AddSubset(model, buildings, "C", "_Height > 30");
        // The theme is tied to its subset by this path. It is read from the model so that the
        // recipe below carries exactly what the model will look for.
        const QString path =
            static_cast<orv::SubTypeItem*>(model.itemFromIndex(inner))->subsetPath();
        theming_test_support::ThemeRecipe recipe;
        recipe.name = L"Tall";
        recipe.subsetName = L"In";
        recipe.subsetExpression = L"(_Height > 10) AND (_Storeys > 3)";
        recipe.subsetPath = path.toStdWString();
        themes->addTheme(theming_test_support::MakeTheme(s.city->Db(), recipe));
        ASSERT_TRUE(s.view.themings->getThemeByName(L"Tall"));
        svtest::ScopedPrompt prompt;
        // Lit now, so that the later removal of the row has a highlight to take away.
        model.doHighlighting({inner});

        QString text;
        // The answer is set up before the call because the question is put inside removeSubset.
        // The theme belongs to "In", but removing its parent "A" asks about it too, since the
        // child would go with it.
        prompt->answerDialog(0, Click("Cancel", &text));
        model.removeSubset({a});
        EXPECT_TRUE(a.isValid());
        EXPECT_TRUE(s.view.themings->getThemeByName(L"Tall"));
        EXPECT_EQ(text, "Themes exist for the subset(s) you are removing. What would you like to "
                        "remove?" +
                            QString(21, ' ') + "<br><br><i>Tall</i>");

        // Only the row goes. The theme stays and still carries the path of a subset that no longer
        // exists.
        prompt->answerDialog(0, Click("Subset(s) Only", &text));
        model.removeSubset({inner});
        EXPECT_FALSE(inner.isValid());
        EXPECT_TRUE(s.view.themings->getThemeByName(L"Tall"));
        // The highlight went with its row.
        EXPECT_TRUE(model.highlightedItems().isEmpty());
        EXPECT_TRUE(s.view.manager->isEmpty());

        const QPersistentModelIndex again(AddSubset(model, a, "In", "_Storeys > 3"));
        // A subset of the same name in the same place gets the same path, so the theme left behind
        // belongs to it again. Without this the next removal would have no theme to ask about.
        ASSERT_EQ(static_cast<orv::SubTypeItem*>(model.itemFromIndex(again))->subsetPath(), path);
        prompt->answerDialog(0, Click("All", &text));
        // The list holds a parent and its own child, so removing the one also takes away the
        // other. Both are covered by a single question.
        model.removeSubset({a, again});
        EXPECT_FALSE(a.isValid());
        EXPECT_FALSE(s.view.themings->getThemeByName(L"Tall"));
        EXPECT_EQ(themes->rowCount(), 0);
        const auto requests = prompt->requests();
        // One question for each of the three removals so far: cancelled, subsets only, and all.
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[0].className, "QMessageBox");

        // Two siblings in one call: exactly those two (no theme, no question).
        model.removeSubset({Child(model, buildings, "B"), Child(model, buildings, "C")});
        EXPECT_TRUE(Children(model, buildings).isEmpty());
    });
}

TEST(ModelExplorerSubsetsTest, SelectingRowsGivesTheFeaturesSqliteFinds) {
    fwtest::RunIsolated([] {
        Sample s("mx-select");
        ModelExplorerModel model(s.city, nullptr);
        const std::shared_ptr<orv::SelectionSet> selection = s.document.selection;
        const std::int16_t buildingsId = s.classId(L"Buildings");
        const QModelIndex buildings = model.getModelExplorerItemIndex("Buildings");
        const QPersistentModelIndex tall(AddSubset(model, buildings, "Tall", "_Height > 30"));
        const QPersistentModelIndex many(AddSubset(model, buildings, "Many", "_Storeys > 10"));
        const QPersistentModelIndex inner(AddSubset(model, tall, "Inner", "_Storeys < 12"));
        const auto count = [&] { return selection->queryCount(buildingsId, -1); };
        // sqlite3 evaluates the condition on its own, and only the number of features is compared,
        // not their ids.
        const auto expected = [&](const std::string& where) {
            return static_cast<std::int64_t>(s.ids("Buildings", where).size());
        };

        struct Case {
            QList<QModelIndex> rows;
            QString attributes;
            std::string where;
        };
        // The filters of several rows are joined with OR, and the attribute text then narrows the
        // whole union. An office with height 35 and 5 storeys is selected in the fifth case
        // through "Tall" alone, and a public building of that size is not.
        const std::vector<Case> cases = {
            {{buildings}, "", "1"},
            {{buildings}, "_Usage = 'office'", "_Usage = 'office'"},
            {{tall, many}, "", "_Height > 30 OR _Storeys > 10"},
            {{tall, many},
             "_Usage = 'office'",
             "(_Height > 30 OR _Storeys > 10) AND _Usage = 'office'"},
            {{inner}, "", "_Height > 30 AND _Storeys < 12"},
            // The class is selected whole: its subset adds nothing.
            {{buildings.parent(), tall}, "_Usage = 'office'", "_Usage = 'office'"},
        };
        for (const Case& c : cases) {
            // All cases run on the same selection, so the exact counts also show that each call
            // replaces what the one before it selected.
            model.select(c.rows, c.attributes);
            EXPECT_EQ(count(), expected(c.where)) << c.where;
        }
        // Starting an attribute filter on a row selects the same features as select() with that
        // row and text.
        model.startAttributeFilter({many}, "_Usage = 'public'");
        EXPECT_EQ(count(), expected("_Storeys > 10 AND _Usage = 'public'"));

        // A filter that does not parse: one warning, the selection as it was.
        const std::int64_t before = count();
        svtest::LogCapture log(log4cplus::WARN_LOG_LEVEL);
        model.select({buildings}, "_Usage = ");
        EXPECT_EQ(count(), before);
        EXPECT_EQ(log.messages(log4cplus::WARN_LOG_LEVEL).size(), 1u);

        // A class the model does not know selects nothing at all, never every class.
        model.itemFromIndex(buildings)->appendRow(ModelExplorerModel::createSubsetRow(
            9, "Nope", "N", QString(), "_Height > 1", QColor(), QString()));
        model.select({Child(model, buildings, "N")}, "");
        std::vector<std::int16_t> used;
        orv::EnumerateIntoPushBackContainer<std::int16_t, std::vector<std::int16_t>> sink(&used);
        selection->getUsedClassIDs(sink);
        // Class ids may still be listed although nothing of theirs is selected, so each is asked
        // whether it is empty instead of expecting no ids. Unlike the filter that did not parse,
        // this call does clear the earlier selection.
        for (std::int16_t id : used)
            EXPECT_TRUE(selection->queryIsEmpty(id)) << id;
    });
}

TEST(ModelExplorerSubsetsTest, ProposalSubsetsComeFirstAndBelongByTheirExactName) {
    fwtest::RunIsolated([] {
        Sample s("mx-proposal");
        ModelExplorerModel model(s.city, nullptr);
        const QModelIndex buildings = model.getModelExplorerItemIndex("Buildings");
        AddSubset(model, buildings, "Mine", "_Height > 10");
        const std::string file = (s.city->GetCityDataFolder() + "ModelExplorer.xml").toStdString();
        // Read after "Mine" was added, so that the comparison below sees only what adding the
        // proposals might write.
        const std::string written = svtest::ReadText(file);
        const QMap<QString, QString> filters{
            {"Buildings", "_Height > 30"}, {"Roads", "_ID < 5"}, {"Nope", "_ID < 5"}};
        // The names are chosen to overlap: "A" is the end of "BA" and "P1" the beginning of "P10",
        // so matching by part of a name would pick the wrong rows. Each new row goes on top, which
        // puts the last one added, P10, first.
        for (const char* name : {"A", "BA", "P1", "P10"})
            model.addProposalItems(name, filters);
        EXPECT_EQ(svtest::ReadText(file), written); // not written
        EXPECT_EQ(Children(model, buildings),
                  QStringList({"\"P10\" proposal filter", "\"P1\" proposal filter",
                               "\"BA\" proposal filter", "\"A\" proposal filter", "Mine"}));
        const QModelIndex first = model.index(0, 0, buildings);
        // Proposal rows carry no subset id, unlike the rows newSubset makes.
        EXPECT_FALSE(first.data(orv::MxSubsetIdRole).isValid());
        EXPECT_TRUE(first.data(orv::MxProposalRole).toString().startsWith("P10"));
        EXPECT_EQ(first.data(orv::MxClassNameRole).toString(), "Buildings");
        EXPECT_EQ(static_cast<orv::SubTypeItem*>(model.itemFromIndex(first))->fdoExpression(),
                  "_Height > 30");
        // One row for each of the four proposals. The "Nope" entry of the map matches no feature
        // type.
        EXPECT_EQ(model.rowCount(model.getModelExplorerItemIndex("Roads")), 4);

        // With "P1" current, the subsets of "P10" are hidden.
        orv::ModelExplorerProxyModel proxy(1);
        proxy.setSourceModel(&model);
        proxy.setProposalFilter("P1");
        // The proxy numbers its rows itself, so the source index has to be mapped before it can
        // serve as a parent there.
        const QModelIndex shown = proxy.mapFromSource(buildings);
        QStringList visible;
        for (int r = 0; r < proxy.rowCount(shown); ++r)
            visible << proxy.index(r, 0, shown).data().toString();
        EXPECT_EQ(visible, QStringList({"\"P1\" proposal filter", "Mine"}));

        // Removing "A" leaves those of "BA".
        svtest::ScopedPrompt prompt; // no theme: no question
        model.removeProposalItems("A");
        EXPECT_EQ(Children(model, buildings),
                  QStringList({"\"P10\" proposal filter", "\"P1\" proposal filter",
                               "\"BA\" proposal filter", "Mine"}));
        EXPECT_EQ(model.rowCount(model.getModelExplorerItemIndex("Roads")), 3);
    });
}

// The attribute table's selected rows become a subset of the first active explorer item whose
// filter names their ids, the ids sqlite3 finds with it; without an active item or without an
// identity cell among the selected cells nothing is added.
TEST(ModelExplorerSubsetsTest, TheTablesSelectedRowsBecomeASubsetOfTheActiveItem) {
    fwtest::RunIsolated([] {
        Sample s("mx-table-subset");
        auto model = std::make_shared<ModelExplorerModel>(s.city, nullptr);
        // The table is given only a connection and a class name, so the explorer is made available
        // through the document.
        s.document.explorer = model;
        const QPersistentModelIndex buildings = model->getModelExplorerItemIndex("Buildings");
        ASSERT_TRUE(buildings.isValid());
        orv::FdoTableModel table;
        ASSERT_TRUE(table.initialize(s.city->Db()->GetPooledConnection(), "Buildings", QString()));
        // The cells below come from rows 1, 2 and 5, which must exist.
        ASSERT_GT(table.rowCount(), 6);
        int idColumn = -1;
        for (int c = 0; c < table.columnCount(); ++c)
            if (table.data(table.index(0, c), orv::FdoTableModel::ColumnNameRole).toString() ==
                QString::fromWCharArray(orv::DatabaseObject::_ID))
                idColumn = c;
        ASSERT_GE(idColumn, 0);
        const int other = idColumn == 0 ? 1 : 0;
        // Row 5 gives its id cell, row 2 its id cell and another one, and row 1 only a cell
        // without the id. The subset must therefore name the ids of rows 5 and 2, once each, and
        // leave row 1 out.
        const QModelIndexList cells = {table.index(5, idColumn), table.index(1, other),
                                       table.index(2, idColumn), table.index(2, other)};
        const std::set<std::int64_t> chosen = {table.index(5, idColumn).data().toLongLong(),
                                               table.index(2, idColumn).data().toLongLong()};
        const int before = model->rowCount(buildings);

        table.createSubset(cells);
        EXPECT_EQ(model->rowCount(buildings), before) << "no active item";

        model->setActiveItems({buildings});
        table.createSubset({table.index(1, other)});
        EXPECT_EQ(model->rowCount(buildings), before) << "no identity cell";

        table.createSubset(cells);
        ASSERT_EQ(model->rowCount(buildings), before + 1);
        const QModelIndex made = Child(*model, buildings, "Subset");
        ASSERT_TRUE(made.isValid());
        const auto* subset = dynamic_cast<orv::SubTypeItem*>(model->itemFromIndex(made));
        ASSERT_NE(subset, nullptr);
        // The filter is run by sqlite3 and its result compared as a set, so neither the wording of
        // the filter nor the order of its ids matters.
        EXPECT_EQ(s.ids("Buildings", subset->fdoExpression().toStdString()), chosen)
            << subset->fdoExpression().toStdString();
    });
}

} // namespace model_explorer_subsets_test
