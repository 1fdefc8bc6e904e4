/*
 * Exercises the process-wide service through which code asks the user for something, in its
 * default state and with a scripted replacement. Requests go through static helpers such as Ask or
 * through the object that Current returns, and reach whichever service is installed. Without one,
 * each kind of request tried here is cancelled with a warning; the scripted one hands out queued
 * answers in order and records what was asked. Because the service is shared, a test that swaps it
 * has to put the previous one back.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "svcore/runtime/UiPrompt.h"
#include "svtest/LogCapture.h"
#include "svtest/ScriptedPrompt.h"

namespace ui_prompt_test {

using orv::UiPrompt;

namespace {

// With nothing installed every kind of request is cancelled and leaves a WARN that names it.
TEST(UiPromptDefault, EveryRequestIsCancelledWithAWarningNamingIt) {
    // Installing null selects the default service. The previous one is kept and reinstalled at the
    // end, so that other tests find it unchanged.
    auto previous = UiPrompt::Install(nullptr);
    svtest::LogCapture log;

    UiPrompt::Message box;
    box.icon = UiPrompt::Icon::Question;
    box.title = L"Save changes";
    box.text = L"The model was changed.";
    box.buttons = UiPrompt::Yes | UiPrompt::No;
    // Cancel comes back although only Yes and No were offered, so a caller has to handle it
    // whatever buttons it shows.
    EXPECT_EQ(UiPrompt::Ask(box), static_cast<std::uint32_t>(UiPrompt::Cancel));
    // The file and folder helpers have no separate flag: an empty name means cancelled.
    EXPECT_EQ(UiPrompt::OpenFileName(L"Open Model", L"/tmp", L"Models (*.sqlite)"), L"");
    EXPECT_EQ(UiPrompt::SaveFileName(L"Save Model As", L"/tmp", L""), L"");
    EXPECT_EQ(UiPrompt::FolderName(L"Choose Folder", L"/tmp"), L"");
    EXPECT_FALSE(
        UiPrompt::Current()->color({L"Pick Colour", 0xFF00FF00u, false, nullptr}).accepted);
    UiPrompt::Input text;
    text.title = L"Rename Layer";
    EXPECT_FALSE(UiPrompt::Current()->input(text).accepted);
    UiPrompt::Menu menu;
    menu.entries.push_back({7, L"Delete"});
    // 0 means that nothing was chosen, so an entry with id 0 could not be told from a cancelled
    // menu.
    EXPECT_EQ(UiPrompt::Current()->menu(menu), 0);
    EXPECT_EQ(UiPrompt::Current()->dialog({nullptr, "orv::PreferencesDialog", 0, 0}), 0);

    const std::vector<std::string> w = log.warnings();
    ASSERT_EQ(w.size(), 8u);
    // In the order of the requests above. The menu has no title and is named by its kind, and the
    // dialog goes by its class name.
    const char* names[] = {
        "Save changes", "Open Model",   "Save Model As", "Choose Folder",
        "Pick Colour",  "Rename Layer", "pop-up menu",   "orv::PreferencesDialog"};
    for (std::size_t i = 0; i < w.size(); ++i) {
        EXPECT_NE(w[i].find(names[i]), std::string::npos) << w[i];
        EXPECT_NE(w[i].find("No prompt service installed"), std::string::npos) << w[i];
    }
    UiPrompt::Install(previous);
}

TEST(UiPromptInstall, InstallReturnsThePreviousAndNullRestoresTheDefault) {
    auto first = std::make_shared<svtest::ScriptedPrompt>();
    auto before = UiPrompt::Install(first);
    EXPECT_EQ(UiPrompt::Current(), first);
    auto second = std::make_shared<svtest::ScriptedPrompt>();
    // Each Install returns the service it displaces: first the one called first, then the second.
    EXPECT_EQ(UiPrompt::Install(second), first);
    EXPECT_EQ(UiPrompt::Install(nullptr), second);
    EXPECT_NE(UiPrompt::Current(), first);
    EXPECT_NE(UiPrompt::Current(), second);
    UiPrompt::Install(before);
}

TEST(ScriptedPrompt, AnswersInOrderAndRecordsEveryRequest) {
    svtest::ScopedPrompt prompt;
    // The answers are queued in the order in which the requests will come, and each is tied to a
    // kind of request; the last test shows what happens when the kinds differ.
    prompt->answerMessage(UiPrompt::No);
    prompt->answerFile(UiPrompt::Kind::OpenFile, {L"/data/a.sqlite"});
    prompt->answerInput(UiPrompt::Kind::Item, true, L"B");
    prompt->answerMenu(3);
    prompt->answerColor(true, 0xFF123456u);

    UiPrompt::Message box;
    box.icon = UiPrompt::Icon::Warning;
    box.title = L"Delete";
    box.text = L"Delete the layer?";
    box.buttons = UiPrompt::Yes | UiPrompt::No;
    box.defaultButton = UiPrompt::No;
    EXPECT_EQ(UiPrompt::Ask(box), static_cast<std::uint32_t>(UiPrompt::No));
    EXPECT_EQ(UiPrompt::OpenFileName(L"Open", L"/data", L"Models (*.sqlite)"), L"/data/a.sqlite");
    UiPrompt::Input item;
    item.kind = UiPrompt::Kind::Item;
    item.title = L"Choose";
    item.label = L"Style:";
    item.items = {L"A", L"B"};
    UiPrompt::InputAnswer chosen = UiPrompt::Current()->input(item);
    EXPECT_TRUE(chosen.accepted);
    EXPECT_EQ(chosen.text, L"B");
    UiPrompt::Menu menu;
    // Id 3 exists only inside the submenu, so the answer stands for a nested entry; the menu call
    // returns its id with no sign of the level.
    UiPrompt::MenuEntry sub{2, L"More"};
    sub.subMenu.push_back({3, L"Inner"});
    menu.entries = {{1, L"First"}, UiPrompt::MenuEntry::Separator(), sub};
    EXPECT_EQ(UiPrompt::Current()->menu(menu), 3);
    UiPrompt::ColorAnswer colour = UiPrompt::Current()->color({L"Colour", 0, false, nullptr});
    EXPECT_TRUE(colour.accepted);
    EXPECT_EQ(colour.argb, 0xFF123456u);

    // Each request is recorded with the fields the caller filled in, in the order asked, so a test
    // can check what the user would have seen as well as the result.
    const auto r = prompt->requests();
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].kind, UiPrompt::Kind::Message);
    EXPECT_EQ(r[0].icon, UiPrompt::Icon::Warning);
    EXPECT_EQ(r[0].title, L"Delete");
    EXPECT_EQ(r[0].text, L"Delete the layer?");
    EXPECT_EQ(r[0].buttons, static_cast<std::uint32_t>(UiPrompt::Yes | UiPrompt::No));
    EXPECT_EQ(r[0].defaultButton, static_cast<std::uint32_t>(UiPrompt::No));
    EXPECT_EQ(r[1].kind, UiPrompt::Kind::OpenFile);
    EXPECT_EQ(r[1].filter, L"Models (*.sqlite)");
    EXPECT_EQ(r[2].items, (std::vector<std::wstring>{L"A", L"B"}));
    // The separator is recorded as an entry of its own, hence three.
    ASSERT_EQ(r[3].entries.size(), 3u);
    EXPECT_TRUE(r[3].entries[1].separator);
    ASSERT_EQ(r[3].entries[2].subMenu.size(), 1u);
    EXPECT_EQ(r[3].entries[2].subMenu[0].text, L"Inner");
    EXPECT_EQ(r[4].kind, UiPrompt::Kind::Color);
    // Nothing left in the queue: the five requests used up the five answers.
    EXPECT_EQ(prompt->pending(), 0u);
}

TEST(ScriptedPrompt, FillHookRunsOnTheOwnDialogBeforeTheAnswer) {
    svtest::ScopedPrompt prompt;
    int dialogState = 0;
    // The hook gets the caller's own object as an untyped pointer. The cast is valid only because
    // the request below passes the address of an int; a hook for a real dialog must cast to that
    // dialog's type.
    prompt->answerDialog(1, [](void* widget, const std::string& className) {
        EXPECT_EQ(className, "orv::ShotEditor");
        *static_cast<int*>(widget) = 42;
    });
    // The 1 is the result queued with answerDialog, and the changed dialogState shows that the
    // hook had run by the time the call returned.
    EXPECT_EQ(UiPrompt::Current()->dialog({&dialogState, "orv::ShotEditor", 0, 0}), 1);
    EXPECT_EQ(dialogState, 42);
    ASSERT_EQ(prompt->requests().size(), 1u);
    EXPECT_EQ(prompt->requests()[0].className, "orv::ShotEditor");
}

// A request the script did not expect fails the test and is cancelled.
TEST(ScriptedPrompt, UnexpectedRequestFailsAndCancels) {
    // The macro passes only if the block causes exactly one non-fatal failure containing the given
    // text. The check inside must therefore hold: besides failing the test, the request has to
    // come back cancelled.
    EXPECT_NONFATAL_FAILURE(
        {
            svtest::ScopedPrompt prompt;
            UiPrompt::Message box;
            box.title = L"Surprise";
            EXPECT_EQ(UiPrompt::Ask(box), static_cast<std::uint32_t>(UiPrompt::Cancel));
        },
        "Unexpected message prompt \"Surprise\"; the script expected nothing");
    // Here an answer is queued, but for a menu. It is not given to the folder request, which is
    // cancelled with an empty name, and the message states both kinds.
    EXPECT_NONFATAL_FAILURE(
        {
            svtest::ScopedPrompt prompt;
            prompt->answerMenu(1);
            EXPECT_EQ(UiPrompt::FolderName(L"Where", L"/"), L"");
        },
        "Unexpected folder prompt \"Where\"; the script expected menu");
}

} // namespace

} // namespace ui_prompt_test
