// The themes model over a model the test fills: bucket rows and their range texts, renaming
// through the prompt service, bucket colours, priorities and recomputation recolouring the
// right classes of a recording highlighting manager, loading, saving and importing, and rows
// removed while a theme is recomputed.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QRunnable>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include "ThemingTestSupport.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcoreapi/Theming/ThemingConfig.h"
#include "svframework/Widgets/Theming/ThemingModel.h"
#include "svframework/Widgets/Theming/ThemingModelItem.h"
#include "svframework/Widgets/Theming/ThemingModelSerializerDeserializer.h"
#include "svtest/LogCapture.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"

namespace theming_model_test {

using orv::ThemingModel;
using theming_test_support::FreshApp;
using theming_test_support::MakeTheme;
using theming_test_support::ThemeRecipe;
using theming_test_support::Town;
using Theme = std::shared_ptr<orv::ThemingItem>;

// Packs a colour as 0xAARRGGBB, the form the colour roles deliver: Color4B(0x11, 0x22, 0x33,
// 0x80), given as red, green, blue, alpha, becomes 0x80112233. The arithmetic has to be unsigned,
// because an alpha of 128 or more times 16777216 does not fit a signed 32-bit int.
std::uint32_t Packed(const orv::Color4B& c) {
    return static_cast<std::uint32_t>(c.a()) * 16777216u + c.r() * 65536u + c.g() * 256u + c.b();
}

// Finds a top-level row by its display text and takes the first match. A name that is not there
// gives an invalid index, which Qt reads as the root when it is passed as a parent, so rowCount of
// a failed lookup counts the themes and not the buckets.
QModelIndex Row(const ThemingModel& model, const std::wstring& name) {
    for (int r = 0; r < model.rowCount(); ++r)
        if (model.index(r, 0).data().toString() == QString::fromStdWString(name))
            return model.index(r, 0);
    return QModelIndex();
}

// Takes the recipe by value, so a test may go on changing its own recipe for the next theme. The
// check is EXPECT and not ASSERT because gtest's fatal assertions work only in functions that
// return void.
Theme Added(ThemingModel& model, const Town& town, ThemeRecipe recipe) {
    const Theme theme = MakeTheme(town.doc->db(), recipe);
    EXPECT_TRUE(theme);
    model.addTheme(theme);
    return theme;
}

TEST(ThemingModelTest, BucketRowsShowColoursAndRanges) {
    fwtest::RunIsolated([] {
        Town town(FreshApp(), 65);
        ThemingModel model(town.doc->city);
        EXPECT_EQ(model.columnCount(), 2);
        EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Theme");
        // The header text depends on the section alone: the vertical orientation gives the same
        // kind of answer as the horizontal one.
        EXPECT_EQ(model.headerData(1, Qt::Vertical).toString(), "Range");
        EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

        ThemeRecipe equal;
        equal.name = L"Heights";
        // 64 and 65 buckets are the two sides of the display limit: 64 still get a row each, while
        // 65 collapse into a single row. Changing either number moves the test off that boundary.
        equal.buckets = 64;
        equal.enabled = true;
        const Theme heights = Added(model, town, equal);
        ThemeRecipe names;
        names.name = L"Names";
        names.property = L"_Name";
        names.type = orv::Individual;
        names.buckets = 65;
        names.paletteType = 1;
        names.enabled = true;
        names.colors.clear();
        const Theme named = Added(model, town, names);
        ASSERT_EQ(model.rowCount(), 2);

        // 64 buckets: a row each, both cells enabled only.
        const QModelIndex h = Row(model, L"Heights");
        ASSERT_EQ(heights->getNumValidBuckets(), 64u);
        ASSERT_EQ(model.rowCount(h), 64);
        EXPECT_EQ(model.columnCount(h), 2);
        for (int i : {0, 1, 63}) {
            const QModelIndex color = model.index(i, 0, h);
            EXPECT_EQ(color.data(orv::StartColorRole).toUInt(),
                      Packed(heights->getColorAtIndex(static_cast<unsigned>(i))));
            // A row for one bucket carries the same colour at both ends and a count of 1; only a
            // summary row has two different ends to show.
            EXPECT_EQ(color.data(orv::EndColorRole).toUInt(),
                      color.data(orv::StartColorRole).toUInt());
            EXPECT_EQ(color.data(orv::ColorCountRole).toUInt(), 1u);
            EXPECT_EQ(color.data(orv::PaletteTypeRole).toInt(), 0);
            EXPECT_EQ(model.flags(color), Qt::ItemIsEnabled);
            EXPECT_EQ(model.flags(model.index(i, 1, h)), Qt::ItemIsEnabled);
            // The colour cell has no bounds of its own, so its text is the same placeholder that a
            // missing lower bound gets in the cases below.
            EXPECT_EQ(color.data().toString(), "<empty>");
        }
        // Heights 10 to 74 in 64 equal intervals of 1.
        EXPECT_EQ(model.index(0, 1, h).data().toString(), "10.00 - 11.00");
        // The interval width is (74 - 10) / 64 = 1, so bucket i runs from 10 + i to 11 + i, and
        // the last one, i = 63, from 73 to 74.
        EXPECT_EQ(model.index(63, 1, h).data().toString(), "73.00 - 74.00");

        // 65 buckets: one summary row from the first to the last bucket.
        const QModelIndex n = Row(model, L"Names");
        ASSERT_EQ(named->getNumValidBuckets(), 65u);
        ASSERT_EQ(model.rowCount(n), 1);
        // The summary takes its start colour and lower bound from bucket 0 and its end colour and
        // upper bound from bucket 64. Text order compares character by character, so a name such
        // as "B64" sorts before "B9" and the upper bound is "B9".
        const QModelIndex summary = model.index(0, 0, n);
        EXPECT_EQ(summary.data(orv::ColorCountRole).toUInt(), 65u);
        EXPECT_EQ(summary.data(orv::StartColorRole).toUInt(), Packed(named->getColorAtIndex(0)));
        EXPECT_EQ(summary.data(orv::EndColorRole).toUInt(), Packed(named->getColorAtIndex(64)));
        EXPECT_EQ(summary.data(orv::PaletteTypeRole).toInt(), 1);
        // The names in text order run from "B0" to "B9".
        EXPECT_EQ(model.index(0, 1, n).data().toString(), "B0 - B9");

        // Theme rows: their id, class, transparency and a plain two-state box.
        EXPECT_EQ(h.data(orv::ThemeIdRole).toLongLong(), heights->uniqueID());
        EXPECT_EQ(h.data(orv::ClassNameRole).toString(), "Buildings");
        EXPECT_EQ(h.data(orv::PriorityRole).toUInt(), heights->priority());
        EXPECT_EQ(h.data(Qt::CheckStateRole).toInt(), Qt::Checked);
        EXPECT_EQ(model.flags(h), Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                                      Qt::ItemIsEnabled | Qt::ItemIsEditable);
        EXPECT_EQ(model.flags(model.index(h.row(), 1)), Qt::NoItemFlags);
        EXPECT_EQ(model.itemFromIndex(h)->type(), 1001);
        // The lookup takes a 32-bit id while uniqueID is wider, hence the cast here and at the
        // other calls by id. An unknown id gives a null pointer, not an item.
        EXPECT_EQ(model.themeItem(static_cast<std::uint32_t>(named->uniqueID())),
                  model.itemFromIndex(n));
        EXPECT_EQ(model.themeItem(999999u), nullptr);

        // Range texts of given bounds.
        struct Case {
            QVariant lower, upper;
            const char* text;
        };
        // Doubles print with two decimals, but 0.001 and 0.004 would then both read 0.00, so they
        // get five. Integers print without decimals, equal bounds shrink to one value, and an
        // empty bound shows as the placeholder.
        const std::vector<Case> cases = {
            {0.001, 0.004, "0.00100 - 0.00400"},
            {10.0, 20.0, "10.00 - 20.00"},
            {1.5, 1.5, "1.50"},
            {QString(), QVariant::fromValue<qlonglong>(3), "<empty> - 3"},
            {QVariant::fromValue<qlonglong>(7), QVariant::fromValue<qlonglong>(7), "7"},
            {QString("a"), QString("b"), "a - b"},
        };
        const QModelIndex range = model.index(0, 1, h);
        // Every case writes both bounds into the same cell, so nothing is left over from the case
        // before. The writes succeed although the cell is not flagged editable: in Qt the flags
        // guide the views and do not stop a direct setData.
        for (const Case& c : cases) {
            EXPECT_TRUE(model.setData(range, c.lower, orv::RangeMinRole));
            EXPECT_TRUE(model.setData(range, c.upper, orv::RangeMaxRole));
            EXPECT_EQ(range.data().toString(), c.text);
        }
    });
}

TEST(ThemingModelTest, EditsRecolourTheirClassesThroughTheActiveView) {
    fwtest::RunIsolated([] {
        Town town(FreshApp());
        svtest::ScopedPrompt prompt;
        // A reference to the recorder's own list, so clearing it empties the recorder. Each step
        // below clears it first, to see only the recolouring it causes itself.
        std::vector<std::int64_t>& layers = town.recorder.layers;
        ThemingModel model(town.doc->city);
        ThemeRecipe one;
        one.name = L"One";
        one.enabled = true;
        // Three different colours, so that replacing the middle one later can show that its
        // neighbours stayed as they were.
        one.colors = {orv::Color4B(1, 1, 1, 255), orv::Color4B(2, 2, 2, 255),
                      orv::Color4B(3, 3, 3, 255)};
        const Theme first = Added(model, town, one);
        ThemeRecipe two;
        two.name = L"Two";
        const Theme second = Added(model, town, two);
        ThemeRecipe pipes;
        pipes.name = L"Pipes";
        pipes.className = L"Pipelines";
        pipes.property = L"_Diameter";
        pipes.enabled = true;
        const Theme third = Added(model, town, pipes);
        // Each new row recolours its class as it is built, and the addition once more.
        EXPECT_EQ(layers, std::vector<std::int64_t>({town.buildingsLayer, town.buildingsLayer,
                                                     town.buildingsLayer, town.buildingsLayer,
                                                     town.pipelinesLayer, town.pipelinesLayer}));
        layers.clear();
        // Priorities are handed out in the order of addition and run across classes: the Pipelines
        // theme gets 3, not a 1 of its own.
        EXPECT_EQ(first->priority(), 1u);
        EXPECT_EQ(second->priority(), 2u);
        EXPECT_EQ(third->priority(), 3u);

        // Renaming: blanks are refused, a taken name offers the free variant.
        const QModelIndex row = Row(model, L"One");
        // Answers are queued before the edit, because setData asks its question in the middle of
        // the call. A blank name brings a warning with Ok as its only button, so even Ok ends in a
        // refusal.
        prompt->answerMessage(orv::UiPrompt::Ok);
        EXPECT_FALSE(model.setData(row, "   "));
        prompt->answerMessage(orv::UiPrompt::Cancel);
        EXPECT_FALSE(model.setData(row, "Two"));
        EXPECT_EQ(first->name(), L"One");
        prompt->answerMessage(orv::UiPrompt::Ok);
        // Ok accepts the offered name, not the typed one: "Two" is taken, so both the theme and
        // its row become "Two (2)".
        EXPECT_TRUE(model.setData(row, "Two"));
        EXPECT_EQ(first->name(), L"Two (2)");
        EXPECT_EQ(row.data().toString(), "Two (2)");
        EXPECT_TRUE(model.setData(row, " Free ")); // no question, kept untrimmed
        EXPECT_EQ(first->name(), L" Free ");
        const auto requests = prompt->requests();
        // Three questions for four edits: the blank name, the cancelled rename and the accepted
        // one. The last edit used a free name and asked nothing.
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[0].title, L"Rename Theme");
        EXPECT_EQ(requests[0].icon, orv::UiPrompt::Icon::Warning);
        EXPECT_EQ(requests[0].text, L"Theme name can't be empty.");
        EXPECT_EQ(requests[0].buttons, orv::UiPrompt::Ok);
        const std::wstring question = L"Do you want to rename \"Two\" to \"Two (2)\"?<br>" +
                                      std::wstring(22, L' ') +
                                      L"There is already a theme with the same name.";
        EXPECT_EQ(requests[1].icon, orv::UiPrompt::Icon::Information);
        EXPECT_EQ(requests[1].buttons, orv::UiPrompt::Ok | orv::UiPrompt::Cancel);
        EXPECT_EQ(requests[1].text, question);
        // The same offer twice shows that the cancelled attempt did not use up "Two (2)".
        EXPECT_EQ(requests[2].text, question);
        EXPECT_TRUE(layers.empty()); // renaming colours nothing

        // One bucket's colour: a user-defined palette, the other colours kept.
        ASSERT_GE(model.rowCount(row), 3);
        // The value is packed as in Packed: alpha 0x80, red 0x11, green 0x22, blue 0x33. Writing
        // it must change the theme and both end colours of the bucket's row, and recolour the
        // class a single time.
        EXPECT_TRUE(model.setData(model.index(1, 0, row), 0x80112233u, orv::BucketColorRole));
        EXPECT_EQ(static_cast<int>(first->paletteType()), 3);
        EXPECT_EQ(first->getColorAtIndex(0), orv::Color4B(1, 1, 1, 255));
        EXPECT_EQ(first->getColorAtIndex(1), orv::Color4B(0x11, 0x22, 0x33, 0x80));
        EXPECT_EQ(first->getColorAtIndex(2), orv::Color4B(3, 3, 3, 255));
        EXPECT_EQ(model.index(1, 0, row).data(orv::StartColorRole).toUInt(), 0x80112233u);
        EXPECT_EQ(model.index(1, 0, row).data(orv::EndColorRole).toUInt(), 0x80112233u);
        EXPECT_EQ(layers, std::vector<std::int64_t>({town.buildingsLayer}));

        // Swapping within a class recolours it; across classes nothing.
        layers.clear();
        // The index still points at the first theme although its name has changed twice. Looking
        // it up again as "One" would fail, so the index is kept from before the renaming.
        model.swapPriorities(row, Row(model, L"Two"));
        EXPECT_EQ(first->priority(), 2u);
        EXPECT_EQ(second->priority(), 1u);
        EXPECT_EQ(row.data(orv::PriorityRole).toUInt(), 2u);
        EXPECT_EQ(layers, std::vector<std::int64_t>({town.buildingsLayer}));
        layers.clear();
        // The priorities 2 and 3 change places, but among the Buildings themes "Two" with 1 still
        // comes before this one with 3, and the Pipelines class has a single theme. No order
        // within a class changes, so nothing needs recolouring.
        model.swapPriorities(row, Row(model, L"Pipes"));
        EXPECT_EQ(first->priority(), 3u);
        EXPECT_EQ(third->priority(), 2u);
        EXPECT_TRUE(layers.empty());

        // Recomputing everything recolours all classes once.
        model.updateAll();
        // One entry with the invalid layer id stands for all classes, in place of one entry per
        // class.
        EXPECT_EQ(layers, std::vector<std::int64_t>({orv::InvalidLayerID()}));
        layers.clear();
        model.updateTheme(static_cast<std::uint32_t>(second->uniqueID()), true);
        EXPECT_EQ(layers, std::vector<std::int64_t>({town.buildingsLayer}));

        // Switching a theme off recolours its class.
        layers.clear();
        EXPECT_TRUE(model.setData(Row(model, L"Pipes"), Qt::Unchecked, Qt::CheckStateRole));
        EXPECT_FALSE(third->enabled());
        EXPECT_EQ(layers, std::vector<std::int64_t>({town.pipelinesLayer}));

        // Removing: an unknown id or name changes nothing.
        layers.clear();
        model.removeThemeById(999999u);
        model.removeTheme("Nope");
        EXPECT_EQ(model.rowCount(), 3);
        EXPECT_TRUE(layers.empty());
        model.removeTheme("Pipes");
        EXPECT_EQ(model.rowCount(), 2);
        // Removal takes the theme out of the manager's list as well as out of the model. The
        // test's own shared pointer keeps the object alive, so its id can still be read here.
        EXPECT_FALSE(town.view.themings->getThemeById(third->uniqueID()));
        EXPECT_EQ(layers, std::vector<std::int64_t>({town.pipelinesLayer}));
        // Nothing pending means that every queued answer was asked for.
        EXPECT_TRUE(prompt->pending() == 0u);
    });
}

TEST(ThemingModelTest, ThemesLoadSaveAndImport) {
    fwtest::RunIsolated([] {
        Town town(FreshApp());
        svtest::ScopedPrompt prompt;
        svtest::TempDir dir("theming-model");
        // Held by pointer so that the model can be built anew for the same city further down. In
        // that assignment the new model is constructed before the old one is destroyed, so both
        // exist for a moment.
        auto model = std::make_unique<ThemingModel>(town.doc->city);
        ThemeRecipe recipe;
        recipe.name = L"A";
        recipe.enabled = true;
        Added(*model, town, recipe);
        recipe.name = L"B";
        recipe.priority = 4;
        Added(*model, town, recipe);
        model->saveThemes();
        const std::string file =
            (town.doc->city->GetCityDataFolder() + "Thematics.xml").toStdString();
        EXPECT_NE(svtest::ReadText(file).find("name=\"B\""), std::string::npos);
        // Only the rows passed in are exported, so the file holds B without A. The import below
        // reads this file again.
        model->exportThemes({Row(*model, L"B")}, QString::fromStdString(dir.sub("b.xml")));
        EXPECT_EQ(svtest::ReadText(dir.sub("b.xml")).find("name=\"A\""), std::string::npos);

        // Binding again reads the file into the emptied theme list, every theme switched off.
        model = std::make_unique<ThemingModel>(town.doc->city);
        ASSERT_EQ(model->rowCount(), 2);
        EXPECT_EQ(model->index(1, 0).data().toString(), "B");
        // The recipe asked for priority 4, but after loading B has 2, the next number after A.
        EXPECT_EQ(model->index(1, 0).data(orv::PriorityRole).toUInt(), 2u);
        EXPECT_EQ(model->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
        std::vector<Theme> listed;
        orv::EnumerateIntoPushBackContainer<Theme, std::vector<Theme>> sink(&listed);
        town.view.themings->getThemes(sink);
        // Two and not four: binding replaces the themes already in the manager's list instead of
        // adding the file's themes to them. The sink appends to the vector, so the vector must be
        // cleared before the sink is used again.
        EXPECT_EQ(listed.size(), 2u);
        model->setCityModel(town.doc->city);
        EXPECT_EQ(model->rowCount(), 2);

        // Import: after the existing rows, with the priorities after the highest in use.
        model->importThemes(QString::fromStdString(dir.sub("b.xml")));
        ASSERT_EQ(model->rowCount(), 3);
        // The name is taken, so the imported theme gets the free variant without a question; the
        // single request counted further down belongs to the bad file. The highest priority in use
        // is 2, so it gets 3.
        EXPECT_EQ(model->index(2, 0).data().toString(), "B (2)");
        EXPECT_EQ(model->index(2, 0).data(orv::PriorityRole).toUInt(), 3u);

        // A file whose third theme is bad adds nothing and says so.
        const std::string good = "<Theme name=\"X\" active=\"true\" paletteType=\"0\" "
                                 "priority=\"1\"><ClassName>Buildings</ClassName><PropertyName>"
                                 "_Height</PropertyName><Type>2</Type><NumberOfRules>2"
                                 "</NumberOfRules><Transparency>0</Transparency><StartColor>1"
                                 "</StartColor><EndColor>2</EndColor></Theme>";
        std::string bad = good;
        // The searched text is 7 characters long, so the type value alone changes and the third
        // theme differs from the good ones in nothing else.
        bad.replace(bad.find("<Type>2"), 7, "<Type>7");
        // The two good themes come first, so the reader has already accepted them when it meets
        // the bad one. Import is all or nothing, and they must not stay behind.
        dir.write("bad.xml", "<Thematics version=\"1.0\">" + good + good + bad + "</Thematics>");
        prompt->answerMessage(orv::UiPrompt::Ok);
        const QString badPath = QString::fromStdString(dir.sub("bad.xml"));
        model->importThemes(badPath);
        EXPECT_EQ(model->rowCount(), 3);
        listed.clear();
        town.view.themings->getThemes(sink);
        // The manager's list is checked as well as the rows, since a theme could be left there
        // without a row.
        EXPECT_EQ(listed.size(), 3u);
        const auto requests = prompt->requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].title, L"Import Theme");
        EXPECT_EQ(requests[0].icon, orv::UiPrompt::Icon::Warning);
        EXPECT_EQ(requests[0].text,
                  (QString("File '%1'<br>is not a valid theme document.<br>No themes imported.")
                       .arg(badPath))
                      .toStdWString());

        // Without a theme list nothing is read or written.
        town.app.view = nullptr;
        // The saved file still exists at this point, so zero rows shows that loading was skipped
        // and not that there was nothing to load.
        ThemingModel unbound(town.doc->city);
        EXPECT_EQ(unbound.rowCount(), 0);
        // With the old file gone, any text found afterwards could only come from saveThemes.
        std::remove(file.c_str());
        unbound.saveThemes();
        EXPECT_TRUE(svtest::ReadText(file).empty());
    });
}

TEST(ThemingModelTest, AThemesFileNestedTooDeepIsRefusedAndTheModelOpensWithoutThemes) {
    fwtest::RunIsolated([] {
        Town town(FreshApp());
        svtest::ScopedPrompt prompt;
        // A theme the reader would take, then elements nested 50,000 deep: Xerces-C took
        // seconds over it.
        std::string text = "<Thematics version=\"1.0\"><Theme name=\"X\" active=\"true\" "
                           "paletteType=\"0\" priority=\"1\"><ClassName>Buildings</ClassName>"
                           "<PropertyName>_Height</PropertyName><Type>2</Type><NumberOfRules>2"
                           "</NumberOfRules><Transparency>0</Transparency><StartColor>1"
                           "</StartColor><EndColor>2</EndColor></Theme><Deep>";
        // Every element is closed again, so the document is well formed and its depth is the only
        // reason to refuse it. The valid theme in front shows that the whole document is dropped,
        // not just the deep part.
        for (int i = 0; i < 50000; ++i)
            text += "<e>";
        for (int i = 0; i < 50000; ++i)
            text += "</e>";
        text += "</Deep></Thematics>";
        const std::string file =
            (town.doc->city->GetCityDataFolder() + "Thematics.xml").toStdString();
        {
            // Binary mode keeps the bytes equal to the text for the comparison at the end. The
            // block closes the stream, so the file is complete before the model reads it.
            std::ofstream out(file, std::ios::binary);
            out << text;
        }
        // Must exist before the model, because the constructor itself loads the themes and logs
        // the refusal. The measured time covers that load too.
        svtest::LogCapture log;
        const auto start = std::chrono::steady_clock::now();
        ThemingModel model(town.doc->city);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                  1.0);
        EXPECT_EQ(model.rowCount(), 0);
        const std::vector<std::string> errors = log.errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], "The XML document \"" + file +
                                 "\" is not read: its elements nest more than 256 levels deep.");
        EXPECT_EQ(svtest::ReadText(file), text); // left as it was
    });
}

// Holds the global pool's only thread until released, so that a theme's recomputation waits
// for the test.
class Gate : public QRunnable {
public:
    // Keeps only a reference, so the semaphore must outlive the pool's use of the gate.
    explicit Gate(QSemaphore& open) : m_open(open) {}
    // Blocks until a permit is released and takes that permit away, so one semaphore can serve
    // several gates in turn.
    void run() override { m_open.acquire(); }

private:
    QSemaphore& m_open;
};

TEST(ThemingModelTest, RowsRemovedDuringARecomputationAreNotTouched) {
    fwtest::RunIsolated([] {
        Town town(FreshApp());
        ThemingModel model(town.doc->city);
        ThemeRecipe recipe;
        recipe.name = L"Off";
        const Theme off = Added(model, town, recipe);
        recipe.name = L"Other";
        const Theme other = Added(model, town, recipe);
        // A precondition: switching on a theme that is up to date would not start the
        // recomputation this test needs.
        ASSERT_TRUE(off->outdated());
        // With a single thread, a waiting gate holds back every task queued after it. The setting
        // applies to the process-wide pool.
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        QSemaphore open;
        // Call this right before the edit. The gate takes the thread first, so the recomputation
        // queues behind it. The timer fires only when an event loop runs, which happens inside the
        // edit while it waits. The theme is captured by value, so it outlives its row.
        auto removeWhileWaiting = [&](const Theme& theme) {
            QThreadPool::globalInstance()->start(new Gate(open));
            QTimer::singleShot(0, &model, [&model, &open, theme] {
                // The row goes before the gate opens, so the recomputation cannot finish while the
                // row is still there.
                model.removeThemeById(static_cast<std::uint32_t>(theme->uniqueID()));
                open.release();
            });
        };

        // Switching on an outdated theme recomputes it; its row goes meanwhile.
        removeWhileWaiting(off);
        // The edit still reports success and the theme ends up enabled, although its row has gone
        // by the time the call returns.
        EXPECT_TRUE(model.setData(Row(model, L"Off"), Qt::Checked, Qt::CheckStateRole));
        EXPECT_FALSE(Row(model, L"Off").isValid());
        EXPECT_EQ(model.rowCount(), 1);
        EXPECT_TRUE(off->enabled());

        // The same while the row's theme is configured again.
        auto* item = model.themeItem(static_cast<std::uint32_t>(other->uniqueID()));
        ASSERT_NE(item, nullptr);
        orv::ThemingConfig config;
        // Filled with the theme's present settings first, so that only the name and the enabled
        // state differ when it is applied.
        item->getConfig(config);
        config.name = L"Renamed";
        config.enabled = true;
        removeWhileWaiting(other);
        // The item's row is removed during this call, so the pointer must not be used afterwards.
        // The checks that follow go through the model and the shared theme instead.
        item->configure(config);
        EXPECT_EQ(model.rowCount(), 0);
        EXPECT_EQ(other->name(), L"Renamed");
        // The gates refer to the local semaphore, so the pool has to be idle before the semaphore
        // is destroyed at the end of this block.
        QThreadPool::globalInstance()->waitForDone();
    });
}

} // namespace theming_model_test
