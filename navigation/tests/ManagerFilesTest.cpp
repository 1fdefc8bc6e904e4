// The navigation manager's storyboard files: the render-to-world mapping it keeps for the
// model, whole-story files, and one sequence saved through the file question and the sequence
// tile's menu.

#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

#include <gtest/gtest.h>

#include "ManagerSupport.h"
#include "NavSupport.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/runtime/Log.h"
#include "svnavui/Core/animation/Storyboard.h"
#include "svnavui/Core/animation/StoryboardData.h"
#include "svnavui/Core/view/ViewManager.h"
#include "svnavui/OrvOrbitraManager.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"

namespace manager_files_test {

using namespace Orbitra;
using orv::SRSCoordSys;

// Builds a manager around a temporary folder and a 1000 x 600 widget but leaves it stopped, so
// that tests can also look at the state before Start. The manager is given plain pointers to the
// view, the renderer and the settings; being declared after them, it is destroyed before them.
class ManagerFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // A QWidget needs the application object, so this comes before the view is made.
        navtest::App();
        store = std::make_unique<QSettings>(QString::fromStdString(dir.path() + "/nav.ini"),
                                            QSettings::IniFormat);
        view = std::make_unique<QWidget>();
        view->resize(1000, 600);
        manager = std::make_unique<orv::OrvOrbitraManager>(view.get(), nullptr);
        // The folder is static and outlives a manager. Clearing it here and in TearDown keeps one
        // test's save from deciding where another test's file question starts.
        orv::OrvOrbitraManager::SetSequenceStorageFolder(QString());
    }
    void TearDown() override { orv::OrvOrbitraManager::SetSequenceStorageFolder(QString()); }
    // A failing ASSERT_TRUE leaves just this helper, and the test body goes on. It may run again
    // after shutDown, with the same renderer and settings.
    void Start() {
        ASSERT_TRUE(manager->startUp(&renderer, false, store.get()));
        manager->viewResized(1000, 600);
    }
    // Sequences "First" (shot 1) and "Second" (shots 2 and 3), each shot at eye x = its number.
    void Fill() {
        const struct {
            const wchar_t* name;
            int shots;
        } sequences[] = {{L"First", 1}, {L"Second", 2}};
        // Runs on across the sequences, so the shot at index 1 of "Second" is number 3 and has eye
        // x = 3.
        int number = 0;
        for (const auto& s : sequences) {
            // The sequence and its shots are handed over as plain pointers and are not deleted
            // here. The storyboard is reached through the manager, so the tests call Start before
            // Fill.
            auto* sequence = new Sequence;
            sequence->name = s.name;
            for (int i = 0; i < s.shots; ++i) {
                ++number;
                auto* shot = new ShotData(navtest::MakeCamera(
                    Vector3(number, -10, 5), Vector3(number, 0, 0), Vector3(0, 0, 1)));
                shot->name = L"Shot " + std::to_wstring(number);
                sequence->AddShot(shot);
            }
            manager->storyboard()->AddSequence(sequence);
        }
    }
    // Looked up on each call, so a test keeps no reference to the story across a read or a reset.
    Story& Content() { return *manager->storyboard()->FirstStory(); }
    QString File(const char* name) { return QString::fromStdString(dir.sub(name)); }
    // A file that cannot be opened gives an empty string, so later checks see a count of 0 instead
    // of an error.
    static QString Text(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    svtest::TempDir dir;
    std::unique_ptr<QSettings> store;
    std::unique_ptr<QWidget> view;
    navtest::StartingViewRenderer renderer;
    std::unique_ptr<orv::OrvOrbitraManager> manager;
    std::shared_ptr<SRSCoordSys> utm = SRSCoordSys::Create(L"UTM84-32N");
    std::shared_ptr<SRSCoordSys> ll = SRSCoordSys::Create(L"LL84");
};

// Reading and writing are refused before startUp, writing also after shutDown, and a refused write
// leaves no file behind. Index -1 stands for the whole story.
TEST_F(ManagerFiles, NothingIsReadOrWrittenWhileStopped) {
    const QString file = File("Flythread.xml");
    EXPECT_FALSE(manager->writeFlythreadState(file, -1));
    EXPECT_FALSE(manager->readFlythreadState(file, false));
    Start();
    manager->shutDown();
    EXPECT_FALSE(manager->writeFlythreadState(file, -1));
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(ManagerFiles, TheMappingFollowsTheModelsSystems) {
    ASSERT_TRUE(utm && ll);
    const orv::Vec<3, double> offset(400000.0, 5000000.0, 10.0);
    // No mapping yet: a change when both systems are known.
    EXPECT_FALSE(manager->isCoordinateSystemValid());
    EXPECT_TRUE(manager->coordinateSystemChanged(ll, utm, offset));
    // Without a mapping, a missing second system is no change. Once a mapping is kept, the same
    // arguments do count as one, as the check before shutDown shows.
    EXPECT_FALSE(manager->coordinateSystemChanged(ll, nullptr, offset));
    Start();
    Fill();
    // Does two things at once: it takes over the mapping and empties the story, so the two
    // sequences from Fill are gone.
    manager->resetStoryBoard(ll, utm, offset);
    EXPECT_TRUE(manager->isCoordinateSystemValid());
    EXPECT_EQ(Content().SequenceCount(), 0u);
    EXPECT_FALSE(manager->coordinateSystemChanged(ll, utm, offset));
    // This z is the next double above 10, so the offset is compared exactly and not within a
    // tolerance.
    EXPECT_TRUE(manager->coordinateSystemChanged(
        ll, utm, orv::Vec<3, double>(400000.0, 5000000.0, 10.000000000000002)));
    EXPECT_TRUE(manager->coordinateSystemChanged(ll, nullptr, offset));
    // The mapping outlives a restart of the view's navigation.
    manager->shutDown();
    Start();
    EXPECT_TRUE(manager->isCoordinateSystemValid());
    Fill();
    // A missing first system drops the mapping that was kept so far, and the story is emptied all
    // the same.
    manager->resetStoryBoard(nullptr, utm, offset);
    EXPECT_FALSE(manager->isCoordinateSystemValid());
    EXPECT_EQ(Content().SequenceCount(), 0u);
}

TEST_F(ManagerFiles, WholeStoryRoundTripsInWorldCoordinates) {
    Start();
    // Comes before Fill because a reset empties the story. With the same system on both sides the
    // mapping comes down to the offset: the eye of shot 1, (1, -10, 5), is written as (1001, 1990,
    // 5).
    manager->resetStoryBoard(utm, utm, orv::Vec<3, double>(1000.0, 2000.0, 0.0));
    Fill();
    const QString file = File("Flythread.xml");
    ASSERT_TRUE(manager->writeFlythreadState(file, -1));
    const QString text = Text(file);
    EXPECT_EQ(text.count("<sequence "), 2);
    // Render coordinates plus the tile-cache offset.
    EXPECT_TRUE(
        text.contains(R"(<eye x="1001.000000000000" y="1990.000000000000" z="5.000000000000"/>)"))
        << text.toStdString();
    // With true the file replaces the story, so two sequences remain; with false, further down,
    // the same two are appended and make four. Reading takes the offset off again: 1003 becomes 3.
    ASSERT_TRUE(manager->readFlythreadState(file, true));
    ASSERT_EQ(Content().SequenceCount(), 2u);
    EXPECT_EQ(Content().SequenceAt(1)->name, L"Second");
    ASSERT_EQ(Content().SequenceAt(1)->ShotCount(), 2u);
    const Vector3 eye = Content().SequenceAt(1)->ShotAt(1)->camera.eye;
    EXPECT_NEAR(eye.x, 3.0, 1e-9);
    EXPECT_NEAR(eye.y, -10.0, 1e-9);
    ASSERT_TRUE(manager->readFlythreadState(file, false));
    EXPECT_EQ(Content().SequenceCount(), 4u);
    orv::Log::setSilent(true); // the failure is logged with the file name
    EXPECT_FALSE(manager->readFlythreadState(File("missing.xml"), false));
    orv::Log::setSilent(false);
    EXPECT_EQ(Content().SequenceCount(), 4u);
}

TEST_F(ManagerFiles, SaveSequenceAsWritesThatSequenceAndRemembersTheFolder) {
    Start();
    Fill();
    svtest::ScopedPrompt prompt;
    const QString file = File("saved/second.xml");
    // The folder has to exist first: ASaveThatFailsIsTold names a missing one and gets a warning
    // instead of a file.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    // Queued beforehand, because saveSequenceAs asks its question and uses the answer before it
    // returns.
    prompt->answerFile(orv::UiPrompt::Kind::SaveFile, {file.toStdWString()});
    manager->saveSequenceAs(1);
    const std::vector<svtest::ScriptedPrompt::Request> requests = prompt->requests();
    ASSERT_EQ(requests.size(), 1u);
    const svtest::ScriptedPrompt::Request& asked = requests[0];
    EXPECT_EQ(asked.kind, orv::UiPrompt::Kind::SaveFile);
    EXPECT_EQ(asked.title, L"Save Sequence");
    // Before any save the question starts in the documents folder.
    EXPECT_EQ(asked.text,
              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdWString());
    EXPECT_EQ(asked.filter, L"Flythread XML Files (*.xml);;All Files (*.*)");
    EXPECT_EQ(orv::OrvOrbitraManager::GetSequenceStorageFolder(), QFileInfo(file).absolutePath());
    const QString text = Text(file);
    EXPECT_EQ(text.count("<sequence "), 1);
    EXPECT_TRUE(text.contains(R"(<sequence name="Second")")) << text.toStdString();
    EXPECT_EQ(text.count("<shot "), 2);

    // The next question starts where the last file went.
    prompt->answerFile(orv::UiPrompt::Kind::SaveFile, {});
    manager->saveSequenceAs(0);
    EXPECT_EQ(prompt->requests().back().text, QFileInfo(file).absolutePath().toStdWString());
}

// A sequence that cannot be written where the user chose is said, not only logged.
TEST_F(ManagerFiles, ASaveThatFailsIsTold) {
    Start();
    Fill();
    svtest::ScopedPrompt prompt;
    const QString file = File("no such folder/second.xml");
    prompt->answerFile(orv::UiPrompt::Kind::SaveFile, {file.toStdWString()});
    // Meant for the warning that follows the failed write, hence the two requests expected below:
    // first the file question, then the message.
    prompt->answerMessage(orv::UiPrompt::Ok);
    orv::Log::setSilent(true); // the failure is logged with the file name
    manager->saveSequenceAs(1);
    orv::Log::setSilent(false);
    EXPECT_FALSE(QFileInfo::exists(file));
    const std::vector<svtest::ScriptedPrompt::Request> requests = prompt->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].kind, orv::UiPrompt::Kind::Message);
    EXPECT_EQ(requests[1].icon, orv::UiPrompt::Icon::Warning);
    EXPECT_EQ(requests[1].title, L"Save Sequence");
    EXPECT_EQ(requests[1].text, L"The sequence could not be saved to \"" + file.toStdWString() +
                                    L"\". See the log for details.");
    EXPECT_EQ(requests[1].buttons, std::uint32_t(orv::UiPrompt::Ok));
}

TEST_F(ManagerFiles, CancelledOrWholeStorySaveWritesNothing) {
    Start();
    Fill();
    svtest::ScopedPrompt prompt;
    // Just the string is compared, so this folder need not exist.
    orv::OrvOrbitraManager::SetSequenceStorageFolder("/kept");
    prompt->answerFile(orv::UiPrompt::Kind::SaveFile, {});
    manager->saveSequenceAs(0);
    EXPECT_EQ(orv::OrvOrbitraManager::GetSequenceStorageFolder(), "/kept");
    // Index -1 only takes the folder of the answer.
    const QString file = File("all.xml");
    prompt->answerFile(orv::UiPrompt::Kind::SaveFile, {file.toStdWString()});
    // Differs from writeFlythreadState, where -1 writes the whole story: here the folder is
    // remembered and no file appears.
    manager->saveSequenceAs(-1);
    EXPECT_EQ(orv::OrvOrbitraManager::GetSequenceStorageFolder(), QFileInfo(file).absolutePath());
    EXPECT_FALSE(QFileInfo::exists(file));
    // No answer is left over, so both calls did ask; the missing file is not the result of a
    // skipped question.
    EXPECT_EQ(prompt->pending(), 0u);
}

TEST_F(ManagerFiles, SequenceTileMenuSavesItsSequence) {
    Start();
    Fill();
    Storyboard* storyboard = manager->storyboard();
    storyboard->SetVisible(true);
    // The pointer over the second sequence tile, then the strip's context menu.
    manager->viewManager()->MouseMove(storyboard->PanelOriginX() + 79 + 134,
                                      storyboard->PanelOriginY() + 79);
    // The pointer is 134 further along than the offset of 79 that hits a first tile, hence index
    // 1. The index is noted here, before showContextMenu is called.
    storyboard->OpenContextMenu();
    ASSERT_EQ(storyboard->MenuSequenceIndex(), 1);

    svtest::ScopedPrompt prompt;
    // Receives the open menu as a void pointer. The cast goes back to QWidget first, and
    // qobject_cast then checks the real type. A failing ASSERT leaves just this lambda.
    prompt->answerDialog(0, [](void* widget, const std::string& className) {
        EXPECT_EQ(className, "orv::OrvOrbitraManager");
        auto* menu = qobject_cast<QMenu*>(static_cast<QWidget*>(widget));
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 2);
        EXPECT_EQ(menu->actions()[1]->text(), "Delete");
        EXPECT_EQ(menu->actions()[0]->text(), "Save As...");
        // Starts the save from inside the callback, so the file answer below must be queued before
        // showContextMenu runs.
        menu->actions()[0]->trigger();
    });
    const QString file = File("tile.xml");
    prompt->answerFile(orv::UiPrompt::Kind::SaveFile, {file.toStdWString()});
    // The result is false although the menu was shown; the used-up answers and the written file
    // show that the action ran.
    EXPECT_FALSE(manager->showContextMenu(6));
    EXPECT_EQ(prompt->pending(), 0u);
    const QString text = Text(file);
    EXPECT_EQ(text.count("<sequence "), 1);
    EXPECT_TRUE(text.contains(R"(<sequence name="Second")")) << text.toStdString();
    EXPECT_EQ(Content().SequenceCount(), 2u); // saving deletes nothing
}

} // namespace manager_files_test
