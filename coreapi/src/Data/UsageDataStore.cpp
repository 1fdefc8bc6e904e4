/*
 * Appends usage reports as tab-separated lines to a log file, but only between Initialize and
 * Uninitialize and only while the user's answer is yes. One process-wide state holds the folder,
 * the prompt, the running flag and the answer. The public methods take its mutex and the helpers
 * that read the state rely on that. The answer is kept in a small file beside the log, read by
 * Initialize and SetFolder and written after the prompt has been answered.
 */
#include "svcoreapi/Data/UsageDataStore.h"

#include "svcore/files/File.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/DateTime.h"
#include "svcore/text/Utf8.h"

#include <fstream>
#include <iterator>
#include <mutex>

namespace orv {

namespace {

const wchar_t* const kLogFile = L"usage-data.log";
const wchar_t* const kConsentFile = L"usage-data-consent";

enum class Consent { Unknown, Yes, No };

struct StoreState {
    std::mutex mutex;
    std::wstring folder;
    UsageDataStore::ConsentPrompt prompt;
    bool initialized = false;
    Consent consent = Consent::Unknown;
};

// The state is built on the first call, which C++ makes thread-safe, so a caller running during
// static initialization finds it ready too.
StoreState& Store() {
    static StoreState state;
    return state;
}

// The caller holds the lock.
std::wstring FolderLocked(const StoreState& state) {
    // A folder set explicitly wins over the log folder. With neither, the result is empty, and
    // Append and WriteConsent then write nothing.
    if (!state.folder.empty())
        return state.folder;
    const wchar_t* logs = Log::getLogPath(nullptr, nullptr);
    return logs ? logs : L"";
}

Consent ReadConsent(const std::wstring& folder) {
    std::ifstream in(W2A_SLOW(File::ConcatPaths(folder, kConsentFile)), std::ios::binary);
    std::string answer;
    in >> answer;
    // The comparison is exact, so "Yes" counts as Unknown. A missing file leaves the text empty
    // and gives Unknown as well, while the line end that WriteConsent adds is dropped by the
    // stream extraction.
    return answer == "yes" ? Consent::Yes : answer == "no" ? Consent::No : Consent::Unknown;
}

void WriteConsent(const std::wstring& folder, Consent consent) {
    if (folder.empty() || !File::CheckCreateDirectory(folder))
        return;
    std::ofstream out(W2A_SLOW(File::ConcatPaths(folder, kConsentFile)),
                      std::ios::binary | std::ios::trunc);
    out << (consent == Consent::Yes ? "yes\n" : "no\n");
}

// Tabs and line ends would break the one-line-per-report form.
std::wstring Clean(const std::wstring& text) {
    std::wstring out = text;
    for (wchar_t& c : out)
        if (c == L'\t' || c == L'\n' || c == L'\r')
            c = L' ';
    return out;
}

// "t:", "i:", "r:" or "b:" before an attribute's name tells its kind.
const wchar_t* KindTag(UsageDataStore::Kind kind) {
    switch (kind) {
    case UsageDataStore::Kind::Integer:
        return L"i:";
    case UsageDataStore::Kind::Real:
        return L"r:";
    case UsageDataStore::Kind::Boolean:
        return L"b:";
    default:
        return L"t:";
    }
}

// Flattens the waypoint into tab-separated fields: a waypoint "Start" with a state "Doc" and an
// integer attribute n of 3 gives "Start", "Doc" and "i:n=3". Null gives an empty text, so the line
// simply ends after its details.
std::wstring Describe(const UsageDataStore::Waypoint* waypoint) {
    if (!waypoint)
        return std::wstring();
    std::wstring text = Clean(waypoint->name);
    for (const UsageDataStore::State& state : waypoint->states) {
        text += L"\t" + Clean(state.name);
        for (const UsageDataStore::Attribute& a : state.attributes)
            text += L"\t" + std::wstring(KindTag(a.kind)) + Clean(a.name) + L"=" + Clean(a.value);
    }
    return text;
}

// The caller holds the lock.
void Append(const StoreState& state, const std::wstring& what, const std::wstring& details,
            const UsageDataStore::Waypoint* waypoint) {
    const std::wstring folder = FolderLocked(state);
    if (folder.empty() || !File::CheckCreateDirectory(folder))
        return;
    const std::wstring line = DateTime::Now() + L"\t" + Clean(what) + L"\t" + Clean(details) +
                              L"\t" + Describe(waypoint) + L"\n";
    std::ofstream out(W2A_SLOW(File::ConcatPaths(folder, kLogFile)),
                      std::ios::binary | std::ios::app);
    out << W2A_SLOW(line);
}

} // namespace

void UsageDataStore::SetFolder(const std::wstring& folder) {
    StoreState& state = Store();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.folder = folder;
    // The answer lives in the folder, so another folder can mean another answer. Before Initialize
    // there is nothing to refresh, as Initialize reads the file itself.
    if (state.initialized)
        state.consent = ReadConsent(FolderLocked(state));
}

std::wstring UsageDataStore::Folder() {
    StoreState& state = Store();
    std::lock_guard<std::mutex> lock(state.mutex);
    return FolderLocked(state);
}

void UsageDataStore::SetConsentPrompt(ConsentPrompt prompt) {
    StoreState& state = Store();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.prompt = std::move(prompt);
}

void UsageDataStore::Initialize(const Waypoint* startup, const std::wstring& applicationName) {
    StoreState& state = Store();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.initialized = true;
    state.consent = ReadConsent(FolderLocked(state));
    if (state.consent == Consent::Yes)
        Append(state, L"Initialize", applicationName, startup);
}

void UsageDataStore::Uninitialize(const Waypoint* shutdown) {
    StoreState& state = Store();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.initialized && state.consent == Consent::Yes)
        Append(state, L"Uninitialize", std::wstring(), shutdown);
    state.initialized = false;
}

void UsageDataStore::DisplayOptInDialog(void* parentWindow, bool firstRun) {
    ConsentPrompt prompt;
    std::wstring folder;
    {
        StoreState& state = Store();
        std::lock_guard<std::mutex> lock(state.mutex);
        folder = FolderLocked(state);
        // On a first run an answer already on file, yes or no, spares the user the question.
        // Otherwise the prompt is shown again and its answer replaces the old one.
        if (firstRun && ReadConsent(folder) != Consent::Unknown)
            return;
        // Prompt and folder are copied out for use after unlocking. The mutex is not recursive, so
        // a prompt that called IsActive or Report under the lock would block itself.
        prompt = state.prompt;
    }
    if (!prompt)
        return;
    // Asked without the lock: the prompt may take its time, and reports go on meanwhile.
    const Consent answer = prompt(parentWindow) ? Consent::Yes : Consent::No;
    StoreState& state = Store();
    std::lock_guard<std::mutex> lock(state.mutex);
    WriteConsent(folder, answer);
    // Set even if the file could not be written, so the answer holds for the running process at
    // least.
    state.consent = answer;
}

bool UsageDataStore::IsActive() {
    StoreState& state = Store();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.initialized && state.consent == Consent::Yes;
}

void UsageDataStore::Report(const std::wstring& what, const std::wstring& details,
                            const Waypoint* waypoint) {
    StoreState& state = Store();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.initialized && state.consent == Consent::Yes)
        Append(state, what, details, waypoint);
}

} // namespace orv
