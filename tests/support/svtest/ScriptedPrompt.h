/*
 * Stands in for the user wherever code under test asks through orv::UiPrompt. The answer methods
 * pack a reply into an Answer and append it with push; the overrides flatten what they were asked
 * into a Request and pass it to take, which logs it and compares its kind with the front of the
 * queue. Replies are consumed in the order they were queued, so a test scripts them before it runs
 * the code that prompts, then inspects the log. The queue and the log share one mutex.
 */
#pragma once

// A prompt service for tests: answers come from a queue the test fills, every request is
// recorded, and a request with no queued answer (or one of another kind) fails the test and is
// answered as cancelled. Install it for a scope with ScopedPrompt.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "svcore/runtime/UiPrompt.h"

namespace svtest {

class ScriptedPrompt : public orv::UiPrompt {
public:
    // What was asked, flattened for assertions.
    struct Request {
        // An override fills only the fields its kind of prompt has; the others keep these
        // defaults, so a menu request has an empty title.
        Kind kind = Kind::Message;
        Icon icon = Icon::None;
        std::wstring title;
        std::wstring text; // message text, input label, start folder of a file dialog
        std::uint32_t buttons = 0;
        std::uint32_t defaultButton = 0;
        std::wstring filter;
        std::vector<std::wstring> items;
        std::vector<MenuEntry> entries;
        std::string className;
        // Not owned: the log can outlive the dialog, so compare this pointer later rather than
        // follow it.
        void* widget = nullptr;
        std::uint32_t initialColor = 0; // 0xAARRGGBB a colour chooser starts on
        bool alpha = false;             // whether it offers the alpha channel
    };

    // Fills an own dialog (a QDialog or QMenu handle) before its answer is returned.
    using FillHook = std::function<void(void* widget, const std::string& className)>;

    void answerMessage(std::uint32_t button) {
        Answer a;
        a.value = button;
        push(Kind::Message, std::move(a));
    }
    // The kind must equal the one the code will ask with. Empty paths give the caller the same
    // result as a cancelled prompt, but without a test failure.
    void answerFile(Kind kind, std::vector<std::wstring> paths) {
        Answer a;
        a.paths = std::move(paths);
        push(kind, std::move(a));
    }
    void answerColor(bool accepted, std::uint32_t argb) {
        Answer a;
        a.colour = {accepted, argb};
        push(Kind::Color, std::move(a));
    }
    void answerInput(Kind kind, bool accepted, std::wstring text) {
        Answer a;
        a.input = {accepted, std::move(text)};
        push(kind, std::move(a));
    }
    void answerMenu(int id) {
        Answer a;
        a.value = id;
        push(Kind::Menu, std::move(a));
    }
    void answerDialog(std::intptr_t result, FillHook fill = {}) {
        Answer a;
        a.value = result;
        a.fill = std::move(fill);
        push(Kind::Dialog, std::move(a));
    }

    // Returns a copy made under the lock, so prompts that arrive later don't change it.
    std::vector<Request> requests() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    // Leftover answers raise no failure by themselves; a test that expects them all to be used
    // compares this with 0.
    std::size_t pending() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_answers.size();
    }

    // The scripted button is returned without a check against r.buttons, so queue one the message
    // offers.
    std::uint32_t message(const Message& r) override {
        Request q;
        q.kind = Kind::Message;
        q.icon = r.icon;
        q.title = r.title;
        q.text = r.text;
        q.buttons = r.buttons;
        q.defaultButton = r.defaultButton;
        Answer a;
        return take(std::move(q), a) ? static_cast<std::uint32_t>(a.value) : Cancel;
    }
    std::vector<std::wstring> file(const File& r) override {
        Request q;
        q.kind = r.kind;
        q.title = r.title;
        q.text = r.folder;
        q.filter = r.filter;
        Answer a;
        return take(std::move(q), a) ? a.paths : std::vector<std::wstring>();
    }
    ColorAnswer color(const Color& r) override {
        Request q;
        q.kind = Kind::Color;
        q.title = r.title;
        q.initialColor = r.initial;
        q.alpha = r.alpha;
        Answer a;
        return take(std::move(q), a) ? a.colour : ColorAnswer();
    }
    InputAnswer input(const Input& r) override {
        Request q;
        q.kind = r.kind;
        q.title = r.title;
        q.text = r.label;
        q.items = r.items;
        Answer a;
        return take(std::move(q), a) ? a.input : InputAnswer();
    }
    int menu(const Menu& r) override {
        Request q;
        q.kind = Kind::Menu;
        q.entries = r.entries;
        Answer a;
        return take(std::move(q), a) ? static_cast<int>(a.value) : 0;
    }
    std::intptr_t dialog(const Dialog& r) override {
        Request q;
        q.kind = Kind::Dialog;
        q.className = r.className;
        q.widget = r.widget;
        Answer a;
        if (!take(std::move(q), a))
            return 0;
        // Runs after take has released the mutex, so the hook may itself raise prompts or queue
        // answers without deadlocking.
        if (a.fill)
            a.fill(r.widget, r.className);
        return a.value;
    }

private:
    // One shape for all kinds: value carries a message's button, a menu's id or a dialog's result,
    // and an override reads only the members of its own kind.
    struct Answer {
        std::intptr_t value = 0;
        std::vector<std::wstring> paths;
        ColorAnswer colour;
        InputAnswer input;
        FillHook fill;
    };
    void push(Kind kind, Answer a) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers.emplace_back(kind, std::move(a));
    }
    // The request is logged before matching, so a refused one is still in requests(). A mismatch
    // leaves the queue alone: with Message then Color queued, an early Color request fails, and a
    // following Message request still gets its answer.
    bool take(Request q, Answer& out) {
        std::unique_lock<std::mutex> lock(m_mutex);
        const Kind kind = q.kind;
        const std::wstring title = q.title;
        m_requests.push_back(std::move(q));
        if (m_answers.empty() || m_answers.front().first != kind) {
            const std::string expected =
                m_answers.empty() ? std::string("nothing") : KindName(m_answers.front().first);
            // The expected kind was copied out while locked; the failure is reported unlocked, so
            // a test listener that calls back into this object can't deadlock.
            lock.unlock();
            ADD_FAILURE() << "Unexpected " << KindName(kind) << " prompt \""
                          << std::string(title.begin(), title.end()) << "\"; the script expected "
                          << expected;
            return false;
        }
        out = std::move(m_answers.front().second);
        m_answers.pop_front();
        return true;
    }

    mutable std::mutex m_mutex;
    std::deque<std::pair<Kind, Answer>> m_answers;
    std::vector<Request> m_requests;
};

// Installs a scripted prompt for its lifetime and puts back what was there.
class ScopedPrompt {
public:
    ScopedPrompt() : m_prompt(std::make_shared<ScriptedPrompt>()) {
        // The previous prompt is kept for the destructor to put back, so nested scopes must end in
        // reverse order of their creation.
        m_previous = orv::UiPrompt::Install(m_prompt);
    }
    ~ScopedPrompt() { orv::UiPrompt::Install(m_previous); }
    ScopedPrompt(const ScopedPrompt&) = delete;
    ScopedPrompt& operator=(const ScopedPrompt&) = delete;
    ScriptedPrompt* operator->() const { return m_prompt.get(); }
    ScriptedPrompt& operator*() const { return *m_prompt; }

private:
    std::shared_ptr<ScriptedPrompt> m_prompt;
    std::shared_ptr<orv::UiPrompt> m_previous;
};

} // namespace svtest
