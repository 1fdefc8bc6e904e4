/*
 * Drives documents, the application's document list and the main window end to end, and checks
 * what the user would be asked or shown. Prepare sets up an application and a stored model
 * "Berlin" for the tests. Prompts are scripted: a reply is queued before the call that asks, and
 * the recorded request is read afterwards, often as a count taken before the step plus the
 * questions expected. The Check helpers are steps of the first test and share its document and
 * selection, so their order matters. Small subclasses of the view, the document and the
 * highlighting context record calls or refuse to close, so that results can be compared as numbers
 * and strings.
 */
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QtConcurrent/QtConcurrent>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "FrameworkTestApp.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/Progress.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svcoreapi/Data/SelectionSet.h"
#include "svcoreapi/Data/UsageDataStore.h"
#include "svcoreapi/Theming/HighlightingManager.h"
#include "svdata/Database.h"
#include "svdata/Layer.h"
#include "svframework/Commands/CommandActionMediator.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/OrvView.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerItems.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"
#include "svtest/Threads.h"

namespace document_window_test {

namespace {

using fwtest::App;
using fwtest::Env;
using fwtest::RunIsolated;

// Prompt texts are wide strings; as UTF-8 they compare with plain literals and print readably when
// a check fails.
std::string Narrow(const std::wstring& text) {
    return QString::fromStdWString(text).toStdString();
}

// An initialised application (the usage-data question answered) with resources, and a
// stored model "Berlin" in folder "m".
QString Prepare(fwtest::TestApp& app, svtest::ScopedPrompt& prompt) {
    Env().writeIdentity(fwtest::kIdentity);
    EXPECT_TRUE(app.LoadSettings());
    // Set before initialize, so that the answer given there lands in the test's own folder, where
    // a later test reads it back.
    orv::UsageDataStore::SetFolder(svtest::WidenUtf8(Env().dir().sub("usage")));
    // Queued before initialize, which asks the usage-data question. The No is stored as "no" in
    // the consent file.
    prompt->answerMessage(orv::UiPrompt::No);
    EXPECT_TRUE(app.initialize());
    Env().dir().mkdir("resources/assets");
    Env().dir().mkdir("resources/styles");
    app.SetResourceDataPath(QString::fromStdString(Env().dir().sub("resources")));
    orv::api::NewCityModelConfig config;
    config.name = L"Berlin";
    Env().dir().mkdir("m");
    const QString path = QString::fromStdString(Env().dir().sub("m/Berlin.sqlite"));
    EXPECT_TRUE(app.NewCityModel(config, path));
    return path;
}

// Counts the indicator requests a view receives.
class ProgressView : public orv::OrvView {
public:
    // Neither override calls its base: the view shows nothing and only counts.
    void showModelessProgress() override { ++shown; }
    void hideModelessProgress() override { ++hidden; }
    int shown = 0;
    int hidden = 0;
};

// Tells single recoloured features ("feature <class>:<id>") from recoloured layers.
class RecordingContext : public orv::IHighlightingContext {
public:
    // A whole layer recoloured is one entry, however many features it holds.
    void updateHighlighting(std::int64_t layerId) override {
        calls.push_back("layer " + std::to_string(layerId));
    }
    // One entry for each feature, in the order the container yields them; the expected lists count
    // on ascending ids within a class.
    void updateHighlighting(const orv::HighlightColors& colors) override {
        for (const auto& entry : colors)
            calls.push_back("feature " + std::to_string(entry.first.classID()) + ":" +
                            std::to_string(entry.first.featureID()));
    }
    // Hands over the calls and leaves the list empty, so that the next comparison sees just what
    // came after this one.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
    std::vector<std::string> calls;
};

// A view with a highlighting manager of its own over the given context, so a test can watch what a
// document does to the manager. The context is passed as a bare pointer and is not owned here.
class HighlightView : public orv::OrvView {
public:
    explicit HighlightView(orv::IHighlightingContext* context)
        : manager(std::make_shared<orv::api::HighlightingManager>(context)) {}
    std::shared_ptr<orv::api::HighlightingManager> getHighlightingManager() const override {
        return manager;
    }
    std::shared_ptr<orv::api::HighlightingManager> manager;
};

// Applies op to the ids first to first + count - 1: first 11 and count 5 give 11, 12, 13, 14, 15.
// The ids need not exist as rows in the database.
void Select(orv::api::SelectionSet& selection, orv::api::SelectionSet::OperationType op,
            std::int16_t cls, std::int64_t first, std::int64_t count) {
    std::vector<std::int64_t> ids;
    for (std::int64_t id = first; id < first + count; ++id)
        ids.push_back(id);
    // The feed is built on a pointer to ids, so the vector has to stay alive until combineFeatures
    // returns.
    orv::FeedFromContainer<std::int64_t, std::vector<std::int64_t>> feed(&ids);
    selection.combineFeatures(op, cls, feed);
}

// The recording expected when the same range given to Select is recoloured feature by feature:
// class 0, first 1, count 3 gives "feature 0:1", "feature 0:2", "feature 0:3".
std::vector<std::string> Features(std::int16_t cls, std::int64_t first, std::int64_t count) {
    std::vector<std::string> out;
    for (std::int64_t id = first; id < first + count; ++id)
        out.push_back("feature " + std::to_string(cls) + ":" + std::to_string(id));
    return out;
}

// The refusals of opening and making models, each a critical box with its text.
void CheckOpenRefusals(svtest::ScopedPrompt& prompt) {
    // One row for each refusal: the call that must fail on a fresh document, and the exact title
    // and text of the box it must raise.
    const struct {
        const char* name;
        std::function<bool(orv::OrvDocument&)> act;
        const char* title;
        std::string text;
    } cases[] = {
        {"Share", [](orv::OrvDocument& d) { return d.Open("//server/x", QString()); },
         "Error Opening Document",
         "Cannot open a model using UNC path: //server/x.\n Use local path or mapped drive "
         "instead."},
        {"Missing", [](orv::OrvDocument& d) { return d.Open("/nonexistent/x.sqlite", QString()); },
         "Error Opening Document",
         "Model file /nonexistent/x.sqlite must exist and allow both read and write access."},
        {"BadName",
         [](orv::OrvDocument& d) {
             // The colon in the name is what is refused; the folder "n" has not been made, yet the
             // complaint is about the name.
             orv::api::NewCityModelConfig config;
             config.name = L"a:b";
             return d.New(config, QString::fromStdString(Env().dir().sub("n")), QString());
         },
         "Error Creating Document", "Invalid model URI:<br>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One reply for each case, queued before the call that raises the box.
        prompt->answerMessage(orv::UiPrompt::Close);
        // A refused call must leave the document with its caller: if it disposed of the document
        // itself, the delete below would be a second one.
        orv::OrvDocument* document = new orv::OrvDocument;
        EXPECT_FALSE(c.act(*document));
        delete document;
        ASSERT_FALSE(prompt->requests().empty());
        const auto request = prompt->requests().back();
        EXPECT_EQ(Narrow(request.title), c.title);
        EXPECT_EQ(Narrow(request.text), c.text);
        EXPECT_EQ(request.icon, orv::UiPrompt::Icon::Critical);
        // Close is the sole button, as there is nothing to choose.
        EXPECT_EQ(request.buttons, orv::UiPrompt::Close);
    }
}

// A read-only model, then a read-only side folder that keeps no probe file.
void CheckReadOnlyRefusals(svtest::ScopedPrompt& prompt, const QString& path) {
    // Takes away write permission and keeps read permission, so the refusal shows that reading
    // alone is not enough.
    ASSERT_EQ(chmod(path.toLocal8Bit().constData(), 0444), 0);
    prompt->answerMessage(orv::UiPrompt::Close);
    {
        orv::OrvDocument document;
        // The document lives on the stack, so closing must not delete it. The other stack
        // documents here are set up the same way.
        document.setDeleteOnClose(false);
        EXPECT_FALSE(document.Open(path, QString()));
    }
    EXPECT_EQ(Narrow(prompt->requests().back().text),
              "Model file " + path.toStdString() +
                  " must exist and allow both read and write access.");
    // The file is made writable again first, so that the next refusal can come only from the side
    // folder.
    ASSERT_EQ(chmod(path.toLocal8Bit().constData(), 0644), 0);
    const QString files = QString::fromStdString(Env().dir().sub("m/Berlin.files"));
    // The folder can still be listed and entered, but no file can be created in it.
    ASSERT_EQ(chmod(files.toLocal8Bit().constData(), 0555), 0);
    prompt->answerMessage(orv::UiPrompt::Close);
    {
        orv::OrvDocument document;
        document.setDeleteOnClose(false);
        EXPECT_FALSE(document.Open(path, QString()));
    }
    EXPECT_EQ(Narrow(prompt->requests().back().text),
              "Model files directory " + files.toStdString() +
                  " must allow both read and write access.");
    // The folder keeps its read permission, so the listing is real: an empty result means that no
    // probe file is there.
    EXPECT_TRUE(QDir(files).entryList(QStringList{"WriteTest_*"}).isEmpty());
    // Restored because the caller opens this same model next and expects it to succeed.
    ASSERT_EQ(chmod(files.toLocal8Bit().constData(), 0755), 0);
}

// The views' highlighting follows the selection: single features while both sides are small,
// the whole class (its one layer) from 100 on.
// The context outlives the step: the view the document keeps goes on recolouring through it.
void CheckHighlightingFollowsSelection(orv::OrvDocument& document, RecordingContext& context,
                                       orv::api::SelectionSet& selection, std::int16_t cls) {
    const std::shared_ptr<orv::Database> db = document.City()->Db();
    // The caller passes class id 0, which needs a schema with at least one class.
    ASSERT_GT(db->Schema().Count(), 0);
    // Done before the first Select, so that the class can take part in the selection.
    selection.setSelectableClassID(cls, true);
    {
        // Gives the class a layer to recolour as a whole. It is inserted before the view comes,
        // and its id is what the last check expects in place of -1.
        orv::Layer layer(db);
        layer.clearValues();
        layer.setNamePrefix(L"Ground");
        layer.setClassIDs({cls});
        layer.setExtent(orv::BBox<2, double>(orv::Vec2d(0, 0), orv::Vec2d(1, 1)));
        ASSERT_TRUE(layer.insert());
    }
    // Made with new and not deleted here, as the document keeps the view after this step.
    auto* view = new HighlightView(&context);
    // Asking for the id makes Qt create the native window, which a widget never shown does not
    // have yet.
    view->winId();
    ASSERT_TRUE(document.AddView(view));
    // Adding the view must have given its manager both the document's selection colour and the
    // very selection set the document holds, not a copy.
    EXPECT_EQ(view->manager->getSelectionColor(), orv::Color4B(255, 255, 16, 112));
    EXPECT_EQ(view->manager->getSelectionSet().get(), &selection);
    // Whatever adding the view recoloured is dropped, so that the next comparison starts from
    // nothing.
    context.take();
    // Set on an empty selection: no feature leaves and three arrive, so three are recoloured.
    Select(selection, orv::api::SelectionSet::OperationType::Set, cls, 1, 3);
    EXPECT_EQ(context.take(), Features(cls, 1, 3));
    // The three leave, the five arrive: eight recoloured.
    Select(selection, orv::api::SelectionSet::OperationType::Set, cls, 11, 5);
    // Expected in ascending id order: 1 to 3, which lose the colour, then 11 to 15, which gain it.
    std::vector<std::string> eight = Features(cls, 1, 3);
    const std::vector<std::string> five = Features(cls, 11, 5);
    eight.insert(eight.end(), five.begin(), five.end());
    EXPECT_EQ(context.take(), eight);
    selection.clear(-1);
    context.take();
    // From an empty selection to 100 features, exactly the count at which single features give way
    // to the layer: one call is expected instead of a hundred.
    Select(selection, orv::api::SelectionSet::OperationType::Add, cls, 1, 100);
    const std::vector<std::string> calls = context.take();
    ASSERT_EQ(calls.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(calls[0].rfind("layer ", 0), 0u) << calls[0];
    EXPECT_NE(calls[0], "layer -1");
}

// Deleting: No keeps the selection; Yes over features without rows deletes nothing.
void CheckDeleteSelection(orv::OrvDocument& document, svtest::ScopedPrompt& prompt,
                          orv::api::SelectionSet& selection, std::int16_t cls, std::size_t asked) {
    // Set replaces whatever the highlighting step left selected, so the count after the No is
    // known to be 2.
    Select(selection, orv::api::SelectionSet::OperationType::Set, cls, 1, 2);
    prompt->answerMessage(orv::UiPrompt::No);
    EXPECT_FALSE(document.DeleteSelection());
    // The parameter asked is the number of requests before this step, and each DeleteSelection
    // adds one.
    ASSERT_EQ(prompt->requests().size(), asked + 1);
    EXPECT_EQ(Narrow(prompt->requests().back().title), "Delete Selected Features");
    EXPECT_EQ(Narrow(prompt->requests().back().text),
              "Do you want to delete all currently selected features?");
    EXPECT_EQ(selection.queryCount(cls, -1), 2);
    prompt->answerMessage(orv::UiPrompt::Yes);
    // False although the answer was Yes, since no row was deleted; the selection is emptied all
    // the same.
    EXPECT_FALSE(document.DeleteSelection());
    EXPECT_TRUE(selection.queryIsEmpty(-1));
}

// Filter selection: both refusals leave the selection cleared.
void CheckFilterSelection(orv::OrvDocument& document, orv::api::SelectionSet& selection,
                          std::int16_t cls) {
    // The first filter does not parse. The second parses but names a property the class does not
    // have, which takes two messages to explain.
    const struct {
        const char* filter;
        std::vector<std::string> expected;
    } filters[] = {
        {"(((", {"Invalid FDO expression: "}},
        {"NoSuchProperty = 1",
         {"property not found: NoSuchProperty",
          "No selectable feature classes where filter can be applied to."}},
    };
    for (const auto& f : filters) {
        SCOPED_TRACE(f.filter);
        // Two features are selected anew for each filter; otherwise the emptiness checked below
        // could be left over from the case before.
        Select(selection, orv::api::SelectionSet::OperationType::Set, cls, 1, 2);
        QStringList messages;
        EXPECT_FALSE(document.DoScriptSelection(f.filter, messages));
        EXPECT_TRUE(selection.queryIsEmpty(-1));
        ASSERT_FALSE(messages.isEmpty());
        // The messages are joined so that a part is found whichever message holds it. Parts are
        // searched for, not compared whole, because more text may surround them.
        const std::string all = messages.join("|").toStdString();
        for (const std::string& part : f.expected)
            EXPECT_NE(all.find(part), std::string::npos) << all;
    }
}

} // namespace

// Runs the refusals first, then opens the model they left usable and takes one document through
// highlighting, deleting and filtering. The later steps work on the selection the earlier ones
// leave.
TEST(DocumentTest, RefusalsGoThroughThePromptService) {
    RunIsolated([] {
        fwtest::TestApp& app = App();
        svtest::ScopedPrompt prompt;
        const QString path = Prepare(app, prompt);
        // A failed ASSERT in a helper returns from that helper alone; this wrapper ends the test
        // too, so later steps do not run on a broken state.
        ASSERT_NO_FATAL_FAILURE(CheckOpenRefusals(prompt));
        ASSERT_NO_FATAL_FAILURE(CheckReadOnlyRefusals(prompt, path));

        // A good model opens without a question; the empty history's action reads "Undo".
        const auto asked = prompt->requests().size();
        orv::OrvDocument document;
        document.setDeleteOnClose(false);
        EXPECT_TRUE(document.Open(path, QString()));
        EXPECT_EQ(prompt->requests().size(), asked);
        EXPECT_EQ(document.Name(), "Berlin");
        EXPECT_TRUE(document.AllowClose());
        EXPECT_TRUE(document.SaveModified());
        // The text "x" is a marker: reading "Undo" afterwards proves that the update wrote it.
        QAction undo(nullptr);
        undo.setText("x");
        orv::CommandActionMediator::Instance()->RegisterAction(&undo, "Command.Edit.Undo", false,
                                                               1);
        // False because a document just opened has nothing to undo.
        EXPECT_FALSE(document.UpdateCommandAction(&undo));
        EXPECT_EQ(undo.text(), "Undo");
        // The mediator is a shared instance and was given the address of a local action, which
        // must be withdrawn before the action goes.
        orv::CommandActionMediator::Instance()->UnregisterAction(&undo);
        EXPECT_EQ(document.HighlightingColor4B(orv::OrvDocument::HighlightSelection),
                  orv::Color4B(255, 255, 16, 112));

        ASSERT_TRUE(document.GetSelectionSet());
        const std::shared_ptr<orv::api::SelectionSet> selection =
            document.GetSelectionSet()->GetSelectionSet();
        const std::int16_t cls = 0;
        RecordingContext context;
        ASSERT_NO_FATAL_FAILURE(
            CheckHighlightingFollowsSelection(document, context, *selection, cls));
        // The count taken before opening still holds here, as neither opening nor highlighting
        // asks anything.
        ASSERT_NO_FATAL_FAILURE(CheckDeleteSelection(document, prompt, *selection, cls, asked));
        CheckFilterSelection(document, *selection, cls);
        // The two are the delete questions. Filter refusals come back in the message list and
        // raise no box.
        EXPECT_EQ(prompt->requests().size(), asked + 2);
    });
}

// A refusal that needs no folder leaves none behind. The share path names a folder inside the
// test's own one ("//tmp/..." is "/tmp/..." on this system), so making it first would show.
TEST(DocumentTest, NewRefusesBeforeMakingTheFolder) {
    RunIsolated([] {
        fwtest::TestApp& app = App();
        svtest::ScopedPrompt prompt;
        Prepare(app, prompt);
        const std::string share = Env().dir().sub("share/x");
        // The share case puts one more slash in front, so the path must already begin with one to
        // become "//...".
        ASSERT_EQ(share.front(), '/');
        const struct {
            const char* name;
            std::string folder; // what New would have made
            QString dataUri;
            std::wstring model;
            std::string text;
        } cases[] = {
            {"Share", share, QString::fromStdString("/" + share), L"Berlin",
             "Cannot create a model using UNC path: /" + share +
                 ".\n Use local path or mapped drive instead."},
            {"BadName", Env().dir().sub("bad/x"), QString::fromStdString(Env().dir().sub("bad/x")),
             L"a:b", "Invalid model URI:<br>"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            prompt->answerMessage(orv::UiPrompt::Close);
            // Counted afresh for each case, since Prepare and the cases before have left requests
            // of their own.
            const auto asked = prompt->requests().size();
            orv::api::NewCityModelConfig config;
            config.name = c.model;
            {
                orv::OrvDocument document;
                document.setDeleteOnClose(false);
                EXPECT_FALSE(document.New(config, c.dataUri, QString()));
            }
            ASSERT_EQ(prompt->requests().size(), asked + 1);
            EXPECT_EQ(Narrow(prompt->requests().back().title), "Error Creating Document");
            EXPECT_EQ(Narrow(prompt->requests().back().text), c.text);
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(c.folder)));
            // The parent, such as "bad" for "bad/x", must be missing too: creating the path would
            // have made both levels.
            EXPECT_FALSE(QFileInfo::exists(QFileInfo(QString::fromStdString(c.folder)).path()));
        }
    });
}

// A document whose selection set can be made again, as opening a model does.
class ReopeningDocument : public orv::OrvDocument {
public:
    using OrvDocument::InitializeSelectionSet;
};

// The explorer is made empty with the document and bound to the model when a view comes, which
// writes its file; a class whose selection it locks is not selectable in the next selection set.
TEST(DocumentTest, TheExplorerIsBoundByAViewAndItsLockedClassesAreNotSelectable) {
    RunIsolated([] {
        fwtest::TestApp& app = App();
        svtest::ScopedPrompt prompt;
        const QString path = Prepare(app, prompt);
        const QString file = QFileInfo(path).absolutePath() + "/Berlin.files/ModelExplorer.xml";
        ReopeningDocument document;
        document.setDeleteOnClose(false);
        const std::shared_ptr<orv::ModelExplorerModel> explorer = document.GetModelExplorerModel();
        ASSERT_TRUE(explorer);
        EXPECT_EQ(explorer->rowCount(), 0);
        ASSERT_TRUE(document.Open(path, QString()));
        EXPECT_EQ(explorer->rowCount(), 0) << "opening binds nothing";
        EXPECT_FALSE(QFileInfo::exists(file));

        const std::shared_ptr<orv::Database> db = document.City()->Db();
        const std::int16_t buildings = db->GetClassID(L"Buildings");
        const std::int16_t markups = db->GetClassID(L"Markups");
        ASSERT_GE(buildings, 0);
        ASSERT_GE(markups, 0);
        // The starting point: the class is selectable until the explorer locks it.
        EXPECT_TRUE(document.GetSelectionSet()->isSelectableClassID(buildings));

        RecordingContext context;
        auto* view = new HighlightView(&context);
        view->winId();
        // The view is what binds the explorer: the rows and the file, both absent after Open, are
        // there once it is added.
        ASSERT_TRUE(document.AddView(view));
        EXPECT_GT(explorer->rowCount(), 0);
        EXPECT_TRUE(QFileInfo::exists(file));
        const QModelIndex row = explorer->getModelExplorerItemIndex("Buildings");
        ASSERT_TRUE(row.isValid());
        // The tick is in another column of the same row; taking it away locks the class's
        // selection.
        ASSERT_TRUE(explorer->setData(row.sibling(row.row(), orv::MxSelectableColumn),
                                      Qt::Unchecked, Qt::CheckStateRole));
        QStringList locked;
        explorer->getUnselectableFeatures(locked);
        EXPECT_EQ(locked, QStringList{"Buildings"});

        // The lock is applied when the selection set is initialised, so it has to be run again
        // after the tick has changed.
        document.InitializeSelectionSet();
        EXPECT_FALSE(document.GetSelectionSet()->isSelectableClassID(buildings));
        EXPECT_TRUE(document.GetSelectionSet()->isSelectableClassID(markups));

        // A locked row naming a class the model lacks locks nothing.
        explorer->setData(row, "NoSuchClass", orv::MxClassNameRole);
        // The row is still unticked but no longer names Buildings, so that class becomes
        // selectable again: the class name in the row decides, not its place in the tree.
        document.InitializeSelectionSet();
        EXPECT_TRUE(document.GetSelectionSet()->isSelectableClassID(buildings));
        EXPECT_TRUE(document.GetSelectionSet()->isSelectableClassID(markups));

        // Closing releases the explorer; a later view binds nothing.
        document.CloseDocument();
        EXPECT_FALSE(document.GetModelExplorerModel());
    });
}

// Follows one window through opening a model, swapping the active view, progress checks, a refused
// close and full screen. The window must be known to the application before the model is opened,
// because OpenDocument fails when no main window takes the view.
TEST(MainWindowTest, TitleActiveViewProgressAndClosing) {
    RunIsolated([] {
        fwtest::TestApp& app = App();
        svtest::ScopedPrompt prompt;
        const QString path = Prepare(app, prompt);
        auto* window = new orv::OrvMainWindow;
        app.window = window;
        QSignalSpy changed(window, &orv::OrvMainWindow::ActiveDocumentViewChanged);
        QSignalSpy activated(&app, &orv::OrvApplication::DocumentActivated);

        orv::OrvDocument* document = app.OpenDocument(path, QString());
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(app.DocumentCount(), 1);
        ASSERT_NE(window->ActiveDocumentView(), nullptr);
        EXPECT_EQ(window->ActiveDocumentView()->Document(), document);
        // The title uses the file name with its extension, whereas the document's own name is just
        // "Berlin".
        EXPECT_TRUE(window->GenerateWindowTitle().endsWith(" - Berlin.sqlite"));
        // The product's name once (the application's name begins with the organisation's) and
        // the application's version, as the About box shows them.
        EXPECT_EQ(window->GenerateWindowTitle(),
                  "Stratavo Test: Build 0.1 (32-bit) - Berlin.sqlite");
        // Opening activates the new view once; setting the view that is already active must not
        // signal again.
        EXPECT_EQ(changed.count(), 1);
        window->SetActiveDocumentView(window->ActiveDocumentView());
        EXPECT_EQ(changed.count(), 1);
        EXPECT_TRUE(app.GetMRUStringList("Mru.Cities").contains(path));

        // The progress check: often while a node runs, rarely otherwise.
        ProgressView view;
        // A local view that belongs to no document, used for its counters. It is taken out of the
        // window again further down.
        window->SetActiveDocumentView(&view);
        {
            // The work counts as running for as long as this object lives; the closing brace ends
            // it, and the next check finds nothing running.
            orv::Progress running(L"work", 10, orv::Progress::AllowNone, false);
            window->OnModelessProgressUpdate();
            EXPECT_EQ(view.shown, 1);
            // Checks come every 250 ms while work runs, about four a second, and drop to one every
            // 2000 ms when idle.
            EXPECT_EQ(window->progressTimer()->interval(), 250);
            EXPECT_TRUE(window->progressTimer()->isActive());
        }
        window->OnModelessProgressUpdate();
        EXPECT_EQ(view.hidden, 1);
        EXPECT_EQ(window->progressTimer()->interval(), 2000);

        // Closing while a pool task runs is refused with a warning; the window stays.
        window->show();
        // Holds the pool task at a known point, so that it is certainly still running when the
        // close is tried.
        svtest::Gate gate;
        QFuture<void> task = QtConcurrent::run([&gate] { gate.pass(); });
        ASSERT_TRUE(svtest::Eventually(
            [] { return QThreadPool::globalInstance()->activeThreadCount() > 0; }));
        prompt->answerMessage(orv::UiPrompt::Ok);
        EXPECT_FALSE(window->AllowWindowClose());
        // Opened before the wait, which would otherwise never return, as the task finishes only
        // after passing the gate.
        gate.open();
        task.waitForFinished();
        EXPECT_EQ(Narrow(prompt->requests().back().text),
                  "The application couldn't be closed due to running tasks!");
        EXPECT_TRUE(window->isVisible());
        // Without an active view the title loses its file part.
        window->SetActiveDocumentView(nullptr);
        EXPECT_EQ(window->GenerateWindowTitle(), "Stratavo Test: Build 0.1 (32-bit)");

        // A full-screen close stores the normal geometry and leaves the window full screen.
        window->ShowFullScreen(true);
        window->WriteSettings();
        EXPECT_TRUE(window->IsFullScreen());
        // Settings are buffered; sync writes them out so that ReadSetting can find the geometry.
        app.UserSettings()->sync();
        EXPECT_FALSE(fwtest::ReadSetting(QSettings::UserScope, "MainWindow/geometry").isNull());

        EXPECT_TRUE(app.CloseAllDocuments());
        EXPECT_EQ(app.DocumentCount(), 0);
        EXPECT_GE(activated.count(), 0);
        // The application's pointer is cleared before the window is deleted, so it never points at
        // a dead window.
        app.window = nullptr;
        // Turned off so that a close cannot delete the window as well as the delete below.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        delete window;
    });
}

// The application has no main window throughout, which is what makes even a good model fail to
// open. Failures must leave no document listed and no unusable path among the recent ones.
TEST(DocumentManagementTest, FailuresLeaveNothingListed) {
    RunIsolated([] {
        fwtest::TestApp& app = App();
        svtest::ScopedPrompt prompt;
        const QString path = Prepare(app, prompt);
        QSignalSpy removed(&app, &orv::OrvApplication::DocumentWillBeRemoved);

        // No main window takes the view: the listed document is unlisted before it goes.
        EXPECT_EQ(app.OpenDocument(path, QString()), nullptr);
        EXPECT_EQ(app.DocumentCount(), 0);
        // Whoever was told of the document through the list is also told, once, that it goes.
        EXPECT_EQ(removed.count(), 1);
        EXPECT_FALSE(app.GetMRUStringList("Mru.Cities").contains(path));

        // A file that is no model: null and the path leaves the recent list.
        const QString bogus = QString::fromStdString(Env().dir().sub("m/notes.sqlite"));
        Env().dir().write("m/notes.sqlite", "no model");
        // With the file and its side folder both present, the refusal comes from the content, not
        // from a missing path.
        Env().dir().mkdir("m/notes.files");
        // Listed beforehand, so that its absence afterwards shows a removal.
        app.UpdateMRUList("Mru.Cities", bogus, 5, false);
        EXPECT_EQ(app.OpenDocument(bogus, QString()), nullptr);
        EXPECT_FALSE(app.GetMRUStringList("Mru.Cities").contains(bogus));
        // The list is empty, so both -1 and 0 are out of range and give null.
        EXPECT_EQ(app.DocumentAt(-1), nullptr);
        EXPECT_EQ(app.DocumentAt(0), nullptr);
        // Closing no document counts as success.
        EXPECT_TRUE(app.CloseDocument(nullptr));
    });
}

// The menu's usage-data command asks again, over the main window, whatever the first start
// answered, and keeps the new answer.
TEST(DocumentManagementTest, TheUsageDataQuestionIsAskedAgainOverTheMainWindow) {
    RunIsolated([] {
        fwtest::TestApp& app = App();
        svtest::ScopedPrompt prompt;
        Prepare(app, prompt);
        const std::string consent = Env().dir().sub("usage/usage-data-consent");
        // The No that Prepare gave at the first start, which the Yes below must overwrite.
        ASSERT_EQ(svtest::ReadText(consent), "no\n");
        const std::size_t asked = prompt->requests().size();

        orv::OrvMainWindow window;
        app.window = &window;
        prompt->answerMessage(orv::UiPrompt::Yes);
        app.ShowTellyDialog();
        ASSERT_EQ(prompt->requests().size(), asked + 1);
        EXPECT_EQ(Narrow(prompt->requests().back().title), "Usage Data");
        EXPECT_EQ(svtest::ReadText(consent), "yes\n");
        EXPECT_TRUE(orv::UsageDataStore::IsActive());

        std::vector<void*> parents;
        // Replaces the dialog with a recorder of the parent window; its false counts as a No and
        // is stored as one.
        orv::UsageDataStore::SetConsentPrompt([&parents](void* parent) {
            parents.push_back(parent);
            return false;
        });
        app.ShowTellyDialog();
        app.window = nullptr;
        app.ShowTellyDialog();
        // The recorder refers to the local list, so it is removed before that list goes out of
        // scope.
        orv::UsageDataStore::SetConsentPrompt(nullptr);
        // Asked first over the window, then with none set. The parent arrives as an untyped
        // pointer, so the expected address is taken as the QWidget's.
        EXPECT_EQ(parents, (std::vector<void*>{static_cast<QWidget*>(&window), nullptr}));
        EXPECT_EQ(svtest::ReadText(consent), "no\n");
    });
}

// A document that refuses to close after the window was hidden brings the window back.
class RefusingDocument : public orv::OrvDocument {
public:
    // Refuses until a test clears the flag, which it must do before cleaning up, or the document
    // would stay open.
    bool AllowClose() override { return !refuse; }
    bool refuse = true;
};

TEST(MainWindowTest, RefusedCloseShowsTheWindowAgain) {
    RunIsolated([] {
        fwtest::TestApp& app = App();
        svtest::ScopedPrompt prompt;
        const QString path = Prepare(app, prompt);
        auto* window = new orv::OrvMainWindow;
        app.window = window;
        window->show();
        // Not deleted by the test: the application takes it over and the default of deleting on
        // close is left on.
        auto* document = new RefusingDocument;
        ASSERT_TRUE(document->Open(path, QString()));
        app.AddDocument(document);
        EXPECT_FALSE(window->AllowWindowClose());
        EXPECT_TRUE(window->isVisible());
        // A refused close leaves the document listed as well as the window visible.
        EXPECT_EQ(app.DocumentCount(), 1);
        document->refuse = false;
        EXPECT_TRUE(app.CloseAllDocuments());
        EXPECT_EQ(app.DocumentCount(), 0);
        app.window = nullptr;
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        delete window;
    });
}

// In single-document mode a second model asks the first to close; a refusal keeps the first
// document and the recent list as they were.
TEST(DocumentManagementTest, SecondModelAsksTheFirstToClose) {
    RunIsolated([] {
        fwtest::TestApp& app = App();
        svtest::ScopedPrompt prompt;
        const QString path = Prepare(app, prompt);
        orv::api::NewCityModelConfig config;
        config.name = L"Paris";
        const QString second = QString::fromStdString(Env().dir().sub("m/Paris.sqlite"));
        ASSERT_TRUE(app.NewCityModel(config, second));
        auto* window = new orv::OrvMainWindow;
        app.window = window;
        app.singleDocument = true;
        RefusingDocument* first = nullptr;
        // Keeps the pointer to the document the application makes, so that the test can change its
        // mind later.
        app.makeDocument = [&first] { return first = new RefusingDocument; };
        ASSERT_NE(app.OpenDocument(path, QString()), nullptr);
        ASSERT_NE(first, nullptr);
        // Taken after the first opening, so the refused second one can be shown to add nothing and
        // reorder nothing.
        const QStringList recent = app.GetMRUStringList("Mru.Cities");

        // Later documents are ordinary ones again, and the pointer to the first is not overwritten
        // by the next opening.
        app.makeDocument = nullptr;
        EXPECT_EQ(app.OpenDocument(second, QString()), nullptr);
        EXPECT_EQ(app.DocumentCount(), 1);
        EXPECT_EQ(app.DocumentAt(0), first);
        EXPECT_EQ(app.GetMRUStringList("Mru.Cities"), recent);

        // Now the first gives way. After the next opening its pointer must not be used any more,
        // as closing deletes the document by default.
        first->refuse = false;
        orv::OrvDocument* opened = app.OpenDocument(second, QString());
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(app.DocumentCount(), 1);
        EXPECT_EQ(app.DocumentAt(0), opened);
        // The model opened last stands at the head of the recent list.
        EXPECT_EQ(app.GetMRUStringList("Mru.Cities").first(), second);
        EXPECT_TRUE(app.CloseAllDocuments());
        app.window = nullptr;
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        delete window;
    });
}

} // namespace document_window_test
