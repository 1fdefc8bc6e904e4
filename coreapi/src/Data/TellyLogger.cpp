/*
 * Turns application events into text reports for UsageDataStore. Each reporting method builds one
 * details string and gives it to Send, which checks that reporting is on, converts the waypoint
 * and passes both along. Initialize comes first: it records whether a debugger is attached, and if
 * so the store is neither started nor sent anything. UnInitialize closes the store at the end
 * under the same condition.
 */
#include "svcoreapi/Data/TellyLogger.h"

#include "Data/TellyAttribute.h"

#include "svcoreapi/Data/TellyWaypoint.h"
#include "svcoreapi/Data/UsageDataStore.h"

#include "svcore/runtime/Log.h"

#include <atomic>
#include <memory>

namespace orv {

namespace {

// Written once by Initialize, before other threads report.
std::atomic<bool> g_debuggerAttached{false};

// Read for every report, so reports stop as soon as the store is no longer active.
bool Reporting() {
    return !g_debuggerAttached.load() && UsageDataStore::IsActive();
}

// The store's form of a waypoint; none for a waypoint without a name.
std::unique_ptr<UsageDataStore::Waypoint> Convert(const TellyWaypoint& waypoint) {
    if (waypoint.getName().empty())
        return nullptr;
    auto out = std::make_unique<UsageDataStore::Waypoint>();
    out->name = waypoint.getName();
    for (const std::shared_ptr<TellyState>& state : waypoint.getStates()) {
        // Null states and null attributes may sit in the lists and are skipped, since both are
        // dereferenced here.
        if (!state)
            continue;
        UsageDataStore::State converted;
        converted.name = state->getName();
        for (const std::shared_ptr<TellyAttribute>& attribute : state->getAttributes())
            if (attribute)
                converted.attributes.push_back(attribute->create());
        out->states.push_back(converted);
    }
    return out;
}

void Send(const wchar_t* what, const std::wstring& details, const TellyWaypoint& waypoint) {
    if (!Reporting())
        return;
    // A waypoint without a name converts to null, and the report still goes out with its details
    // but no waypoint.
    const std::unique_ptr<UsageDataStore::Waypoint> converted = Convert(waypoint);
    UsageDataStore::Report(what, details, converted.get());
}

} // namespace

void TellyLogger::Initialize(const std::wstring& displayName, void* parentWindow,
                             const std::wstring& /*secondId*/, const std::wstring& /*runText*/,
                             const std::wstring& /*localeFolder*/, int /*localeId*/,
                             int /*runNumber*/, std::int64_t /*runValue1*/,
                             std::int64_t /*runValue2*/) {
    // The debugger is looked for only at this moment; attaching one later does not switch
    // reporting off.
    g_debuggerAttached.store(Log::IsDebuggerAttached());
    if (g_debuggerAttached.load())
        return;
    const UsageDataStore::Waypoint startup{L"COMMON.STARTUP", {}};
    UsageDataStore::Initialize(&startup, displayName);
    UsageDataStore::DisplayOptInDialog(parentWindow, true);
}

void TellyLogger::UnInitialize() {
    // Uses the flag stored at start, so a run that never started the store does not shut it down
    // either.
    if (g_debuggerAttached.load())
        return;
    const UsageDataStore::Waypoint shutdown{L"COMMON.SHUTDOWN", {}};
    UsageDataStore::Uninitialize(&shutdown);
}

void TellyLogger::ShowDialog(void* parentWindow) {
    if (!g_debuggerAttached.load())
        UsageDataStore::DisplayOptInDialog(parentWindow, false);
}

void TellyLogger::WaypointReached(const TellyWaypoint& waypoint) {
    Send(L"WaypointReached", std::wstring(), waypoint);
}

void TellyLogger::CommonCommandStart(const std::wstring& command, const TellyWaypoint& waypoint,
                                     std::int64_t value) {
    // Command "OPEN" with value 3 gives the details "OPEN 3".
    Send(L"CommonCommandStart", command + L" " + std::to_wstring(value), waypoint);
}

void TellyLogger::CommonCommandEnd(const std::wstring& command, const TellyWaypoint& waypoint) {
    Send(L"CommonCommandEnd", command, waypoint);
}

void TellyLogger::CommonCommandInvoked(const std::wstring& command, const TellyWaypoint& waypoint,
                                       std::int64_t value) {
    Send(L"CommonCommandInvoked", command + L" " + std::to_wstring(value), waypoint);
}

void TellyLogger::CommonFileInput(const std::wstring& fileType, std::int64_t size,
                                  const TellyWaypoint& waypoint, bool flag, int i1, int i2, int i3,
                                  int i4, int i5, int i6, int i7, int i8, const std::wstring& text1,
                                  const std::wstring& text2, const std::wstring& text3) {
    std::wstring details = fileType + L" " + std::to_wstring(size) + (flag ? L" true" : L" false");
    // All eight numbers are written, zeros included, so the first eleven fields keep their order:
    // type, size, flag, then i1 to i8.
    for (int v : {i1, i2, i3, i4, i5, i6, i7, i8})
        details += L" " + std::to_wstring(v);
    // Pointers spare copying the strings into the list. Empty texts are left out, so text3 alone
    // follows directly after the numbers.
    for (const std::wstring* text : {&text1, &text2, &text3})
        if (!text->empty())
            details += L" " + *text;
    Send(L"CommonFileInput", details, waypoint);
}

void TellyLogger::CommonFileCreate(const std::wstring& text1, const std::wstring& text2,
                                   const TellyWaypoint& waypoint) {
    Send(L"CommonFileCreate", text1 + L" " + text2, waypoint);
}

void TellyLogger::OnCrash(const TellyWaypoint& waypoint, unsigned code, std::int64_t value1,
                          std::int64_t value2) {
    // The code is written in decimal: 0xC0000005 appears as 3221225477.
    Send(L"OnCrash",
         std::to_wstring(code) + L" " + std::to_wstring(value1) + L" " + std::to_wstring(value2),
         waypoint);
}

} // namespace orv
