#include "svcore/runtime/UiPrompt.h"

#include <mutex>
#include <utility>

#include "svcore/runtime/Log.h"

namespace orv {

namespace {

// Shows nothing: a request without a user interface to ask is a fault of the caller's set-up
// worth a log line, and cancelling is the answer that changes nothing.
class SilentPrompt : public UiPrompt {
public:
    std::uint32_t message(const Message& request) override {
        ORV_LOG_WARN("No prompt service installed; message box \""
                     << request.title << "\" (" << request.text << ") answered Cancel");
        return Cancel;
    }
    std::vector<std::wstring> file(const File& request) override {
        ORV_LOG_WARN("No prompt service installed; " << KindName(request.kind) << " dialog \""
                                                     << request.title << "\" cancelled");
        // An empty list means cancelled, which First turns into an empty path.
        return {};
    }
    ColorAnswer color(const Color& request) override {
        ORV_LOG_WARN("No prompt service installed; colour dialog \"" << request.title
                                                                     << "\" cancelled");
        return {};
    }
    InputAnswer input(const Input& request) override {
        ORV_LOG_WARN("No prompt service installed; " << KindName(request.kind) << " input dialog \""
                                                     << request.title << "\" cancelled");
        return {};
    }
    int menu(const Menu& request) override {
        ORV_LOG_WARN("No prompt service installed; pop-up menu of " << request.entries.size()
                                                                    << " entries cancelled");
        // 0 stands for no choice, so a real entry needs another number.
        return 0;
    }
    std::intptr_t dialog(const Dialog& request) override {
        ORV_LOG_WARN("No prompt service installed; dialog " << request.className << " cancelled");
        return 0;
    }
};

struct PromptState {
    std::mutex mutex;
    std::shared_ptr<UiPrompt> installed;
    // Created together with the state, so Current() always has a prompt to return.
    std::shared_ptr<UiPrompt> silent = std::make_shared<SilentPrompt>();
};

// Never destroyed: prompts may be asked from static destructors of other libraries.
PromptState& Prompts() {
    static PromptState* state = new PromptState;
    return *state;
}

std::wstring First(const std::vector<std::wstring>& paths) {
    return paths.empty() ? std::wstring() : paths.front();
}

} // namespace

UiPrompt::~UiPrompt() = default;

// Returns a shared pointer, so a prompt replaced while its dialog is open lives until the caller
// lets go. The mutex is released before the prompt is used, so an open dialog does not block
// Install().
std::shared_ptr<UiPrompt> UiPrompt::Current() {
    PromptState& s = Prompts();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.installed ? s.installed : s.silent;
}

// Returns the previously installed prompt, or null if there was none, so a caller can put it back
// later. Installing null brings back the silent prompt.
std::shared_ptr<UiPrompt> UiPrompt::Install(std::shared_ptr<UiPrompt> prompt) {
    PromptState& s = Prompts();
    std::lock_guard<std::mutex> lock(s.mutex);
    // After the swap the old prompt is in the parameter and leaves with the return, so its
    // destructor does not run under the mutex.
    std::swap(s.installed, prompt);
    return prompt;
}

// Returns the first chosen path, or an empty string when the dialog was cancelled.
std::wstring UiPrompt::OpenFileName(const std::wstring& title, const std::wstring& folder,
                                    const std::wstring& filter, void* parent) {
    return First(Current()->file({Kind::OpenFile, title, folder, filter, parent}));
}

std::wstring UiPrompt::SaveFileName(const std::wstring& title, const std::wstring& folder,
                                    const std::wstring& filter, void* parent) {
    return First(Current()->file({Kind::SaveFile, title, folder, filter, parent}));
}

std::wstring UiPrompt::FolderName(const std::wstring& title, const std::wstring& folder,
                                  void* parent) {
    // A folder choice has no file filter, so that field stays empty.
    return First(Current()->file({Kind::Folder, title, folder, std::wstring(), parent}));
}

const char* UiPrompt::KindName(Kind kind) {
    // There is no default label, so compilers can warn when a new Kind has no name here.
    switch (kind) {
    case Kind::Message:
        return "message";
    case Kind::OpenFile:
        return "open-file";
    case Kind::OpenFiles:
        return "open-files";
    case Kind::SaveFile:
        return "save-file";
    case Kind::Folder:
        return "folder";
    case Kind::Color:
        return "colour";
    case Kind::Text:
        return "text";
    case Kind::Item:
        return "item";
    case Kind::Menu:
        return "menu";
    case Kind::Dialog:
        return "dialog";
    }
    // Reached only by a value that matches no case above; the log lines still get a printable
    // name.
    return "unknown";
}

} // namespace orv
