/*
 * Turns trace calls into text lines marked with their category and indented by call depth. A
 * category name is registered once for an integer handle, and entering or printing with that
 * handle writes nothing unless the category is enabled. One process-wide state, guarded by one
 * mutex, holds the handles, the enabled names, the open scopes and the output. Entering returns a
 * scope number that must be passed to the exit call on the same thread, because the depth is kept
 * per thread. The C functions at the end forward to the class.
 */
#include "Trace.h"

#include "cflhub/CflTrace.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace cflhub {

namespace {

struct TraceScope {
    int level = 0;
    std::string function;
};

class TraceState {
public:
    static TraceState& Instance() {
        // Allocated and never deleted, so code that traces from static destructors at process exit
        // still finds a live state.
        static TraceState* state = new TraceState;
        return *state;
    }

    std::mutex mutex;
    std::map<std::string, int> handles;
    std::vector<std::string> names{std::string()}; // by handle; 0 is none
    std::set<std::string> enabled;
    bool all = false;
    std::map<int, TraceScope> scopes;
    int nextScope = 1;
    void (*hook)(void*, const char*) = nullptr;
    void* hookUser = nullptr;
    FILE* file = nullptr;
    bool fileTried = false;

    TraceState() { readEnvironment(); }

    void readEnvironment() {
        enabled.clear();
        all = false;
        const char* value = std::getenv("CFL_TRACE");
        std::string list = value ? value : "";
        size_t start = 0;
        // The bound is inclusive so the last name is taken too: "A, B" has size 4, start goes 0,
        // 2, 5, and the pass at 2 yields " B", trimmed to "B". An empty list makes one pass whose
        // empty name is dropped.
        while (start <= list.size()) {
            size_t comma = list.find(',', start);
            if (comma == std::string::npos)
                comma = list.size();
            std::string name = list.substr(start, comma - start);
            while (!name.empty() && name.front() == ' ')
                name.erase(name.begin());
            while (!name.empty() && name.back() == ' ')
                name.pop_back();
            if (name == "*")
                all = true;
            else if (!name.empty())
                enabled.insert(name);
            start = comma + 1;
        }
    }

    // The range check comes first because it protects the index into names; it also keeps handle 0
    // disabled even when "*" is set.
    bool isEnabled(int level) const {
        return level > 0 && level < static_cast<int>(names.size()) &&
               (all || enabled.count(names[static_cast<size_t>(level)]) != 0);
    }

    // Writes one finished text; called with the mutex held, so texts of threads never mix.
    void emit(const std::string& text) {
        // The hook runs with the non-recursive mutex held, so it must not call back into tracing.
        if (hook) {
            hook(hookUser, text.c_str());
            return;
        }
        // Marked before opening, so a path that fails to open is not retried for each text; output
        // then goes to standard error.
        if (!fileTried) {
            fileTried = true;
            const char* path = std::getenv("CFL_TRACE_FILE");
            if (path && *path)
                file = std::fopen(path, "ae");
        }
        FILE* out = file ? file : stderr;
        std::fwrite(text.data(), 1, text.size(), out);
        std::fflush(out);
    }
};

thread_local int t_depth = 0;

// The level must already have passed isEnabled, as it indexes names unchecked. At depth 2,
// category "Net" gives "[Net] " and four more spaces.
std::string Prefix(const TraceState& s, int level) {
    return "[" + s.names[static_cast<size_t>(level)] + "] " +
           std::string(static_cast<size_t>(t_depth) * 2, ' ');
}

} // namespace

int Trace::RegisterLevel(const std::string& category) {
    TraceState& s = TraceState::Instance();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.handles.find(category);
    if (it != s.handles.end())
        return it->second;
    // Slot 0 is already occupied, so the first category gets handle 1, equal to its index in
    // names.
    const int handle = static_cast<int>(s.names.size());
    s.names.push_back(category);
    s.handles.emplace(category, handle);
    return handle;
}

bool Trace::IsEnabled(int level) {
    TraceState& s = TraceState::Instance();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.isEnabled(level);
}

int Trace::Enter(int level, const char* function, const char* file, int line) {
    TraceState& s = TraceState::Instance();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.isEnabled(level))
        return 0;
    const std::string name = function ? function : "";
    std::string text = Prefix(s, level) + "> " + name;
    if (file && *file)
        text += " (" + std::string(file) + ":" + std::to_string(line) + ")";
    s.emit(text + "\n");
    // Raised only after the "> " line is written, so nested lines are indented one step further
    // than it.
    ++t_depth;
    const int scope = s.nextScope++;
    s.scopes.emplace(scope, TraceScope{level, name});
    return scope;
}

void Trace::Exit(int scope) {
    if (scope <= 0)
        return;
    TraceState& s = TraceState::Instance();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.scopes.find(scope);
    if (it == s.scopes.end())
        return;
    // Lowered before the prefix is built, so "< " lines up with its "> ". The enabled state is not
    // checked again: a scope that was entered is closed even if its category has since been
    // disabled, which keeps the depth balanced.
    if (t_depth > 0)
        --t_depth;
    s.emit(Prefix(s, it->second.level) + "< " + it->second.function + "\n");
    s.scopes.erase(it);
}

void Trace::Print(int level, const std::string& text) {
    TraceState& s = TraceState::Instance();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.isEnabled(level))
        return;
    std::string line = Prefix(s, level) + text;
    if (line.empty() || line.back() != '\n')
        line += '\n';
    s.emit(line);
}

void Trace::SetHook(void (*hook)(void*, const char*), void* user) {
    TraceState& s = TraceState::Instance();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.hook = hook;
    s.hookUser = user;
    // Enabled categories follow the current CFL_TRACE from here on, while handles already given
    // out stay valid.
    s.readEnvironment();
    // CFL_TRACE_FILE is looked up again at the next text written without a hook.
    if (s.file)
        std::fclose(s.file);
    s.file = nullptr;
    s.fileTried = false;
}

void Trace::Hub(const std::string& text) {
    static const int level = RegisterLevel("CflHub");
    Print(level, text);
}

} // namespace cflhub

extern "C" {

int CflTrace_registerLevel(const char* category, const char* /*file*/) {
    // Handle 0 is never enabled, so later calls made with it write nothing.
    if (!category || !*category)
        return 0;
    return cflhub::Trace::RegisterLevel(category);
}

int CflTrace_isEnabled(int level) {
    return cflhub::Trace::IsEnabled(level) ? 1 : 0;
}

int CflTrace_entering(int level, const char* function, const char* file, int line) {
    return cflhub::Trace::Enter(level, function, file, line);
}

void CflTrace_exiting(int scope) {
    cflhub::Trace::Exit(scope);
}

void CflTrace_print(int level, const char* /*file*/, int /*line*/, const char* text) {
    cflhub::Trace::Print(level, text ? text : "");
}

void CflTrace_setHook(CflTrace_HookFunction hook, void* user) {
    cflhub::Trace::SetHook(hook, user);
}

} // extern "C"
