#pragma once

#include "svcoreapi/SvCoreApiExport.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orv {

// The local usage-data store behind TellyLogger: reports go to "usage-data.log" in the log
// folder, and only after the user agreed (the answer is kept in "usage-data-consent" there).
// Nothing leaves the machine. Safe to call from several threads.
class SVCOREAPI_EXPORT UsageDataStore {
public:
    enum class Kind { Text, Integer, Real, Boolean };
    struct Attribute {
        std::wstring name;
        Kind kind = Kind::Text;
        std::wstring value;
    };
    struct State {
        std::wstring name;
        std::vector<Attribute> attributes;
    };
    struct Waypoint {
        std::wstring name;
        std::vector<State> states;
    };
    // Asks the user whether usage data may be kept; true for yes.
    using ConsentPrompt = std::function<bool(void* parentWindow)>;

    // The folder of the two files; until one is set, the program's log folder.
    static void SetFolder(const std::wstring& folder);
    static std::wstring Folder();
    // Without a prompt the question is not asked and the answer stays as it was (no answer
    // counts as no).
    static void SetConsentPrompt(ConsentPrompt prompt);

    static void Initialize(const Waypoint* startup, const std::wstring& applicationName);
    static void Uninitialize(const Waypoint* shutdown);
    // Asks on the first run only (no answer kept yet), or always when `firstRun` is false.
    static void DisplayOptInDialog(void* parentWindow, bool firstRun);
    // Initialized, and the user agreed.
    static bool IsActive();

    // One line: the UTC time, `what`, `details`, then the waypoint's name and each state's
    // name followed by its attributes as "<kind>:<name>=<value>" (kind t, i, r or b), all
    // separated by tabs.
    static void Report(const std::wstring& what, const std::wstring& details,
                       const Waypoint* waypoint);
};

} // namespace orv
