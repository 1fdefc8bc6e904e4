#include "svframework/Relaylink/RelaylinkTrace.h"

#include "cflhub/CflTrace.h"

#include <mutex>
#include <set>

namespace orv {

namespace {

// The categories registered through this class: the hub's trace service hands out their
// handles, and a name never registered here has none.
struct TraceNames {
    std::mutex mutex;
    std::set<std::string> names;
};

TraceNames& Names() {
    static TraceNames* names = new TraceNames;
    return *names;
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
    TraceNames& t = Names();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (t.names.count(category) == 0)
        return 0;
    return CflTrace_registerLevel(category.c_str(), nullptr);
}

int RelaylinkTrace::Register(const std::string& category, const std::string& sourceFile) {
    const int handle = CflTrace_registerLevel(category.c_str(), sourceFile.c_str());
    if (handle <= 0)
        return 0;
    TraceNames& t = Names();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.names.insert(category);
    return handle;
}

} // namespace orv
