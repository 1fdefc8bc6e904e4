#include "svframework/Relaylink/RelaylinkTrace.h"

#include <map>
#include <mutex>

namespace orv {

namespace {

struct TraceTable {
    std::mutex mutex;
    std::map<std::string, int> handles;
};

TraceTable& Table() {
    static TraceTable* table = new TraceTable;
    return *table;
}

// The messaging code's categories exist from the moment the library is loaded.
const bool g_registered = [] {
    const char* categories[][2] = {
        {"CflRelaylinkInterAppHandler", "RelaylinkInterAppHandler.cpp"},
        {"CflRelaylinkInterAppHandlerMessages", "RelaylinkInterAppHandler.cpp"},
        {"CflRelaylinkDCC", "RelaylinkDCC.cpp"},
        {"CflRelaylinkBrume", "RelaylinkBrume.cpp"},
        {"CflRelaylinkPacetor", "RelaylinkPacetor.cpp"},
        {"CflRelaylinkGlazeworth", "RelaylinkGlazeworth.cpp"},
    };
    for (const auto& category : categories)
        RelaylinkTrace::Register(category[0], category[1]);
    return true;
}();

} // namespace

int RelaylinkTrace::Handle(const std::string& category) {
    TraceTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.handles.find(category);
    return it == t.handles.end() ? 0 : it->second;
}

int RelaylinkTrace::Register(const std::string& category, const std::string& /*sourceFile*/) {
    TraceTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.handles.find(category);
    if (it != t.handles.end())
        return it->second;
    const int handle = static_cast<int>(t.handles.size()) + 1;
    t.handles.emplace(category, handle);
    return handle;
}

} // namespace orv
