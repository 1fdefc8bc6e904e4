#pragma once

#include <string>

namespace cflhub {

// The trace service behind CflTrace_*: categories by name, enabled through CFL_TRACE, output
// to standard error, to CFL_TRACE_FILE or to a hook.
class Trace {
public:
    static int RegisterLevel(const std::string& category);
    static bool IsEnabled(int level);
    static int Enter(int level, const char* function, const char* file, int line);
    static void Exit(int scope);
    static void Print(int level, const std::string& text);
    static void SetHook(void (*hook)(void*, const char*), void* user);

    // A line of the hub's own category "CflHub".
    static void Hub(const std::string& text);

private:
    Trace() = delete;
};

} // namespace cflhub
