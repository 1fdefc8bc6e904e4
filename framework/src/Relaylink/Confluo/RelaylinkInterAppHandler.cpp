/*
 * Keeps one link to a peer application and exchanges XML messages and small events with it.
 * Sending first makes sure of a link, reusing a running instance or starting one, then queues the
 * entry; the queue is flushed at once if connected, otherwise when the link has started. Static
 * callbacks lead back to the handler through their user pointer and report new links, state
 * changes and messages. Incoming busy messages update a flag, while others go to messageReceived
 * between a busy and a ready notice. The callbacks must be removed before the handler goes away,
 * which shutdown does.
 */
#include "svframework/Relaylink/Confluo/RelaylinkInterAppHandler.h"

#include "svframework/Relaylink/Confluo/AppInfo.h"
#include "svframework/Relaylink/Confluo/RelaylinkBusyState.h"

#include "MessageCoding.h"

#include "cflhub/CflHub.h"
#include "cflhub/CflXml.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>

namespace Confluo {

namespace {

const char* const kHandlerCategory = "CflRelaylinkInterAppHandler";
// A category of its own for whole message texts, so their level is looked up apart from that of
// the handler's other traces.
const char* const kMessagesCategory = "CflRelaylinkInterAppHandlerMessages";

int Level() {
    return coding::TraceLevel(kHandlerCategory);
}

void Trace(const std::string& text) {
    coding::TraceLine(Level(), text + "\n");
}

// A scope of the handler's category named after the operation.
class Scope : public coding::TraceScope {
public:
    explicit Scope(const char* function) : coding::TraceScope(Level(), function) {}
};

// The text of a document, indented or not.
std::string DocumentText(int document, bool indent) {
    std::string text;
    // The callback sizes the string to what the library asks for and returns its storage to be
    // written into. The size includes a terminating zero: "<a/>" asks for 5 bytes, and 4
    // characters remain after the pop. If the callback does not run, the text stays empty, hence
    // the test before the pop.
    CflXml_copyDocumentToString(
        document, indent ? 1 : 0,
        [](void* user, int size) -> void* {
            auto* out = static_cast<std::string*>(user);
            out->assign(static_cast<size_t>(size), '\0');
            return &(*out)[0];
        },
        &text);
    if (!text.empty())
        text.pop_back(); // the terminating zero
    return text;
}

std::string VersionText(const std::array<unsigned, 4>& version) {
    return std::to_string(version[0]) + "." + std::to_string(version[1]) + "." +
           std::to_string(version[2]) + "." + std::to_string(version[3]);
}

using Candidates = std::map<std::array<unsigned, 4>, AppInfo>;

// The map is sorted by version, so its last entry is the highest one, the same entry that
// getMatchingRemoteAppInfo picks from it.
void TraceCandidates(int level, const char* title, const Candidates& candidates) {
    coding::TraceLine(level, title + std::to_string(candidates.size()) + "\n");
    if (!candidates.empty())
        coding::TraceLine(level, candidates.rbegin()->second.executablePath() + "\n");
}

} // namespace

// The busy state told to the peer around the handling of one incoming message; nested
// handling tells nothing more.
class RelaylinkInterAppHandler::BusyStateGuard {
public:
    explicit BusyStateGuard(RelaylinkInterAppHandler& handler) : m_handler(handler) {
        // Only the outermost guard speaks. If handling one message leads to another arriving, the
        // count goes 1, 2, 1, 0: busy is sent at the first step and ready at the last.
        if (++m_handler.m_busyCount == 1 && LinkIsLive()) {
            m_handler.sendBusyState(true);
            m_sentBusy = true;
        }
    }
    ~BusyStateGuard() {
        // The link is tested again because the handling in between may have dropped it.
        if (--m_handler.m_busyCount == 0 && m_sentBusy && LinkIsLive())
            m_handler.sendBusyState(false);
    }
    BusyStateGuard(const BusyStateGuard&) = delete;
    BusyStateGuard& operator=(const BusyStateGuard&) = delete;

private:
    bool LinkIsLive() const {
        // A notice made in state 1 waits in the queue, since flushOutputQueue sends only in state
        // 2.
        const int state = m_handler.m_link.state();
        return state == 1 || state == 2;
    }

    RelaylinkInterAppHandler& m_handler;
    // Set only if this guard announced busy, so that a ready notice does not go out without a busy
    // one before it.
    bool m_sentBusy = false;
};

RelaylinkInterAppHandler::RelaylinkInterAppHandler() {
    Scope scope("Confluo::RelaylinkInterAppHandler::RelaylinkInterAppHandler");
    m_client = CflHub_Init_initialize("RelaylinkInterAppHandler");
    // Remembered so that shutdown clears the callback only if it was really set.
    m_notificationRegistered =
        CflHub_Dispatcher_setNotificationCallback(this, &notificationCallback) != 0;
    m_link.setOwning(true);
    // Registered before the server starts, so that a link arriving right after the start is not
    // missed.
    CflHub_AppLink_addLinkStartedCallback(this, &linkStartedCallback);
    CflHub_AppLink_startServer();
}

RelaylinkInterAppHandler::~RelaylinkInterAppHandler() {
    Scope scope("Confluo::RelaylinkInterAppHandler::~RelaylinkInterAppHandler");
    shutdown();
}

void RelaylinkInterAppHandler::shutdown() {
    // The destructor calls shutdown too, so after an explicit call the second run must do nothing;
    // otherwise the link would be released and the client finalized twice.
    if (m_shutDown)
        return;
    m_shutDown = true;
    CflHub_AppLink_stopServer();
    // Callbacks are removed with the same this and function pairs they were added with, and before
    // the link is released and the client finalized, so none is left holding a pointer to a dead
    // handler.
    CflHub_AppLink_removeLinkStartedCallback(this, &linkStartedCallback);
    m_link.removeMessageCallback(this, &messageCallback);
    m_link.removeEventCallback(this, &eventCallback);
    m_startOptions.clear();
    m_outputQueue.clear();
    if (m_notificationRegistered)
        CflHub_Dispatcher_clearNotificationCallback(this, &notificationCallback);
    m_link.release();
    CflHub_Init_finalize(m_client);
}

bool RelaylinkInterAppHandler::sendMessage(int document, const char* remoteAppName) {
    Scope scope("Confluo::RelaylinkInterAppHandler::sendMessage");
    if (!ensureConnectionIsInitiated(remoteAppName)) {
        Trace("Connection is not initiated, and cannot be started.");
        return false;
    }
    // The text is taken now, so the caller may close the document as soon as this returns, as
    // sendBusyState does. A true result means the entry was accepted, not that the peer has
    // received it.
    m_outputQueue.push_back(OutputEntry{DocumentText(document, false), -1});
    const int messages = coding::TraceLevel(kMessagesCategory);
    // Asked first because the indented text is costly to build and would otherwise be made for
    // nothing.
    if (coding::Tracing(messages))
        coding::TraceLine(messages, "Sending message:\n" + DocumentText(document, true) + "\n");
    flushOutputQueue();
    return true;
}

bool RelaylinkInterAppHandler::raiseRemoteAppWindow(const char* remoteAppName) {
    Scope scope("Confluo::RelaylinkInterAppHandler::raiseRemoteAppWindow");
    if (!ensureConnectionIsInitiated(remoteAppName)) {
        Trace("Connection is not initiated, and cannot be started.");
        return false;
    }
    // An empty message marks the entry as an event. Event 0 is the one that eventCallback answers
    // on the other side with showApplicationWindow.
    m_outputQueue.push_back(OutputEntry{std::string(), 0});
    flushOutputQueue();
    return true;
}

bool RelaylinkInterAppHandler::disconnect() {
    Scope scope("Confluo::RelaylinkInterAppHandler::disconnect");
    return m_link.stop() > 0;
}

void RelaylinkInterAppHandler::dispatch() {
    Scope scope("Confluo::RelaylinkInterAppHandler::dispatch");
    CflHub_Dispatcher_dispatch();
}

void RelaylinkInterAppHandler::setStartOptions(
    const char* appName, const std::vector<std::string>& arguments,
    const std::map<std::string, std::string>* environment) {
    const std::string name = appName ? appName : "";
    // The first options set for a name stay; later calls for it change nothing. A null name is
    // stored under the empty string.
    if (m_startOptions.count(name) != 0)
        return;
    auto options = std::make_unique<StartOptions>();
    options->arguments = arguments;
    if (environment)
        options->environment = *environment;
    m_startOptions.emplace(name, std::move(options));
}

// Also clears the busy flag, which described the peer of the old link. It does not call
// connectionStateChanged; callers do that where it is wanted.
void RelaylinkInterAppHandler::dropCurrentLink() {
    m_link.release();
    m_link = AppLink();
    m_remoteAppBusy = false;
}

bool RelaylinkInterAppHandler::ensureConnectionIsInitiated(const char* name) {
    Scope scope("Confluo::RelaylinkInterAppHandler::ensureConnectionIsInitiated");
    if (name)
        Trace(name);
    // A null or empty name means the current peer, which is how sendBusyState replies without
    // knowing who is connected. The target then equals the link's own name, so the switch below is
    // not taken.
    const std::string target = name && *name ? std::string(name) : m_link.remoteAppName();
    if (m_link.state() != 3 && m_link.remoteAppName() != target) {
        Trace("Disconnecting from " + m_link.remoteAppName());
        dropCurrentLink();
        connectionStateChanged();
    }
    if (m_link.state() != 3) {
        Trace("Connection is already established.");
        return true;
    }
    const AppInfo info(getMatchingRemoteAppInfo(target.c_str()));
    if (!info.isValid() || !info.isInstalled()) {
        Trace("Could not find app information for " + target);
        return false;
    }
    const int counted = CflHub_AppLink_getExistingAppLinks(info.handle(), nullptr, 0);
    // The links may change between counting and fetching, so the smaller number counts. With 2
    // counted and 1 fetched, count is 1 and the leftover -1 is not used; with 2 counted and 3
    // reported, it stays within the 2 slots. A negative count becomes 0.
    std::vector<int> links(static_cast<size_t>(counted > 0 ? counted : 0), -1);
    int found = 0;
    if (!links.empty())
        found = CflHub_AppLink_getExistingAppLinks(info.handle(), links.data(),
                                                   static_cast<int>(links.size()));
    const int count = std::max(0, std::min(counted, found));
    Trace("appLinks.size(): " + std::to_string(count));
    int candidate = -1;
    if (count > 0) {
        Trace("Found existing instance of " + target);
        candidate = links[0];
    } else {
        Trace("Starting new instance of " + target);
        std::vector<const char*> arguments;
        std::vector<std::string> entries;
        auto options = m_startOptions.find(target);
        if (options != m_startOptions.end()) {
            for (const std::string& a : options->second->arguments)
                arguments.push_back(a.c_str());
            for (const auto& e : options->second->environment)
                entries.push_back(e.first + "=" + e.second);
        }
        // Pointers are taken only once entries is complete. Taken during the first loop, they
        // could dangle when the vector grows and moves its strings. A pair A and 1 becomes "A=1".
        std::vector<const char*> environment;
        for (const std::string& e : entries)
            environment.push_back(e.c_str());
        candidate = CflHub_AppProcess_start(
            info.handle(), arguments.empty() ? nullptr : arguments.data(),
            static_cast<int>(arguments.size()), environment.empty() ? nullptr : environment.data(),
            static_cast<int>(environment.size()));
        // A failed start shows as state 3 on the returned link, the same state that means no
        // connection in the tests above.
        if (CflHub_AppLink_getState(candidate) == 3) {
            Trace("Failed to start " + target);
            return false;
        }
    }
    // The callbacks have to be attached before the link starts, so that its first events and
    // messages reach this handler.
    startUsingLink(candidate);
    if (m_link.start(-1) > 0)
        return true;
    Trace("Failed to start link for " + target);
    dropCurrentLink();
    return false;
}

void RelaylinkInterAppHandler::startUsingLink(int link) {
    Scope scope("Confluo::RelaylinkInterAppHandler::startUsingLink");
    // ensureConnectionIsInitiated has often adopted the link already when linkStarted brings it
    // again. Going on would release the link in use and lose the busy flag.
    if (link == m_link.handle())
        return;
    if (m_link.state() != 3)
        Trace("Disconnecting from: " + m_link.remoteAppName());
    m_link.release();
    m_link = AppLink(link);
    m_remoteAppBusy = false;
    m_link.addMessageCallback(this, &messageCallback);
    m_link.addEventCallback(this, &eventCallback);
}

void RelaylinkInterAppHandler::flushOutputQueue() {
    Scope scope("Confluo::RelaylinkInterAppHandler::flushOutputQueue");
    Trace("_outputQueue.size(): " + std::to_string(m_outputQueue.size()));
    // Entries stay queued until linkStarted or a later send calls this again.
    if (m_link.state() != 2) {
        Trace("Not connected.  Nothing to do for now.");
        return;
    }
    while (!m_outputQueue.empty()) {
        const OutputEntry entry = m_outputQueue.front();
        int result = 0;
        if (!entry.message.empty()) {
            Trace("Sending pending message (" + std::to_string(entry.message.size() + 1) +
                  " bytes)" + entry.message.substr(0, 60) + "...");
            // The terminating zero is sent along, so a text of 10 characters goes out as 11 bytes.
            // messageCallback takes it off again.
            result = m_link.sendMessage(entry.message.c_str(),
                                        static_cast<int>(entry.message.size() + 1));
        } else {
            Trace("Sending pending event: " + std::to_string(entry.event));
            if (entry.event == 0)
                allowRemoteForeground();
            result = m_link.sendEvent(entry.event);
        }
        if (result < 1) {
            Trace("Send error (" + std::to_string(result) + ").  Clearing " +
                  std::to_string(m_outputQueue.size()) + " pending entries.");
            // One failed send drops everything still waiting, including entries not yet tried.
            m_outputQueue.clear();
            return;
        }
        // Removed only after a successful send, which keeps the entries in order.
        m_outputQueue.pop_front();
    }
}

// No foreground rights exist here to hand over to the peer before it raises its window.
void RelaylinkInterAppHandler::allowRemoteForeground() {}

void RelaylinkInterAppHandler::linkStarted(int link) {
    Scope scope("Confluo::RelaylinkInterAppHandler::linkStarted");
    const AppLink started(link);
    Trace("A link with " + started.remoteAppName() + " was started.");
    const int initiator = started.initiator();
    Trace(std::string("Connection initiated ") + (initiator != 0 ? "remotely." : "locally."));
    startUsingLink(link);
    // With initiator 1 the state is handled here directly; for other values that is left to event
    // 4. The flush comes last and tests the state again, as linkStateChanged may have dropped the
    // link.
    if (initiator == 1)
        linkStateChanged(link);
    flushOutputQueue();
}

void RelaylinkInterAppHandler::linkStateChanged(int link) {
    Scope scope("Confluo::RelaylinkInterAppHandler::linkStateChanged");
    // A late event from a replaced link must not tear down the present one.
    if (link != m_link.handle()) {
        Trace("Ignoring state change from another app than current: " +
              AppLink(link).remoteAppName());
        return;
    }
    const int state = m_link.state();
    Trace("state: " + std::to_string(state));
    if (state == 3 || state == 0) {
        Trace("Current app link has stopped.  Disconnecting from it.");
        dropCurrentLink();
    }
    connectionStateChanged();
}

void RelaylinkInterAppHandler::sendBusyState(bool busy) {
    const int document = CflXml_createDocument();
    RelaylinkBusyStateMessage::encode(document, busy);
    // The null name keeps the current peer. Passing through sendMessage puts the notice in the
    // same queue as other messages, so it cannot overtake them.
    sendMessage(document, nullptr);
    CflXml_closeDocument(document);
}

void RelaylinkInterAppHandler::notificationCallback(void* user) {
    Scope scope("Confluo::RelaylinkInterAppHandler::notificationCallback");
    // The cast is valid because this was registered as a pointer of exactly this type. The work is
    // passed to requestDispatch; dispatch is not called directly from here.
    static_cast<RelaylinkInterAppHandler*>(user)->requestDispatch();
}

void RelaylinkInterAppHandler::linkStartedCallback(void* user, int link) {
    Scope scope("Confluo::RelaylinkInterAppHandler::linkStartedCallback");
    static_cast<RelaylinkInterAppHandler*>(user)->linkStarted(link);
}

void RelaylinkInterAppHandler::eventCallback(void* user, int link, int event) {
    Scope scope("Confluo::RelaylinkInterAppHandler::eventCallback");
    auto* self = static_cast<RelaylinkInterAppHandler*>(user);
    Trace("event: " + std::to_string(event));
    if (event == 0)
        self->showApplicationWindow();
    else if (event == 4)
        self->linkStateChanged(link);
    else
        Trace("Unhandled event " + std::to_string(event) + " received from " +
              AppLink(link).remoteAppName());
}

void RelaylinkInterAppHandler::messageCallback(void* user, int link, const void* bytes, int size) {
    Scope scope("Confluo::RelaylinkInterAppHandler::messageCallback");
    auto* self = static_cast<RelaylinkInterAppHandler*>(user);
    Trace("messageSize: " + std::to_string(size));
    // Exactly the bytes that came: a peer's text need not end in a zero.
    std::string text;
    if (bytes && size > 0)
        text.assign(static_cast<const char*>(bytes), static_cast<size_t>(size));
    // Both forms give the same text: "abc" with a zero, 4 bytes, and "abc" without one, 3 bytes.
    if (!text.empty() && text.back() == '\0')
        text.pop_back();
    const int document = CflXml_parseDocument(text.c_str());
    if (CflXml_isDocumentIdValid(document) != 1) {
        Trace("Invalid XML document received from " + AppLink(link).remoteAppName());
        CflXml_closeDocument(document);
        return;
    }
    const int messages = coding::TraceLevel(kMessagesCategory);
    if (coding::Tracing(messages))
        coding::TraceLine(messages, "Received message:\n" + DocumentText(document, true) + "\n");
    // Busy notices are handled without a guard. With one, each notice would be answered by new
    // notices, and two peers running this code would keep answering each other.
    if (RelaylinkBusyStateMessage::matches(document)) {
        bool busy = false;
        RelaylinkBusyStateMessage::decode(document, busy);
        // connectionStateChanged is called only on a real change, so a repeated notice has no
        // effect.
        if (busy != self->m_remoteAppBusy) {
            Trace(std::string("remoteAppBusy: ") + (busy ? "1" : "0"));
            self->m_remoteAppBusy = busy;
            self->connectionStateChanged();
        }
    } else {
        BusyStateGuard guard(*self);
        // The document is closed right after this call, so messageReceived must take what it needs
        // before it returns.
        self->messageReceived(document);
    }
    CflXml_closeDocument(document);
}

// Picks the installed application of the wanted name and the local major version, with the local
// architecture first and the highest version second. For a local 64-bit 7.2, a 64-bit 7.1 wins
// over a 32-bit 7.9. The result is -1 if nothing fits or the local application is unknown.
int RelaylinkInterAppHandler::getMatchingRemoteAppInfo(const char* remoteAppName) const {
    const int level = coding::TraceLevel(kHandlerCategory);
    coding::TraceScope scope(level, "Confluo::RelaylinkInterAppHandler::getMatchingRemoteAppInfo");
    const std::string wanted = remoteAppName ? remoteAppName : "";
    coding::TraceLine(level, "remoteAppName: " + wanted + "\n");

    const AppInfo local = AppInfo::local();
    if (!local.isValid()) {
        coding::TraceLine(level,
                          "Could not find local app, therefore cannot find matching remote app.\n");
        return -1;
    }
    const int architecture = local.architecture();
    const unsigned major = local.numericVersion()[0];
    coding::TraceLine(
        level, "Looking for applications with major version: " + std::to_string(major) + "\n");

    Candidates sameArchitectureApps, otherArchitectureApps;
    for (const AppInfo& info : AppInfo::all()) {
        if (info.name() != wanted)
            continue;
        const std::string path = info.executablePath();
        coding::TraceLine(level, "Considering " + path + "\n");
        if (!info.isInstalled()) {
            coding::TraceLine(level, "Not installed.\n");
            continue;
        }
        const std::array<unsigned, 4> version = info.numericVersion();
        if (version[0] != major) {
            coding::TraceLine(level, "Wrong major version: " + std::to_string(version[0]) + "\n");
            continue;
        }
        const int itsArchitecture = info.architecture();
        {
            // Needs a name and a block of its own: the scope closes with the brace, so later
            // traces fall outside this candidate.
            coding::TraceScope candidate(level, "Found a candidate:");
            coding::TraceLine(level, "Executable:   " + path + "\n");
            coding::TraceLine(level, "Version:      " + VersionText(version) + "\n");
            coding::TraceLine(level, std::string("Architecture: ") +
                                         (itsArchitecture != 0 ? "64-bits" : "32-bits") + "\n");
        }
        // An equal version found later leaves the earlier one in place.
        (itsArchitecture == architecture ? sameArchitectureApps : otherArchitectureApps)
            .emplace(version, info);
    }
    TraceCandidates(level, "sameArchitectureApps.size(): ", sameArchitectureApps);
    TraceCandidates(level, "otherArchitectureApps.size(): ", otherArchitectureApps);
    if (!sameArchitectureApps.empty())
        return sameArchitectureApps.rbegin()->second.handle();
    if (!otherArchitectureApps.empty())
        return otherArchitectureApps.rbegin()->second.handle();
    return -1;
}

bool RelaylinkInterAppHandler::isRemoteAppInstalled(const char* remoteAppName) const {
    const AppInfo match(getMatchingRemoteAppInfo(remoteAppName));
    return match.isValid() && match.isInstalled();
}

bool RelaylinkInterAppHandler::hasRemoteAppInstance(const char* remoteAppName) const {
    const AppInfo match(getMatchingRemoteAppInfo(remoteAppName));
    // A null buffer of size 0 asks only for the number of links; none is adopted or started here.
    return match.isValid() && CflHub_AppLink_getExistingAppLinks(match.handle(), nullptr, 0) > 0;
}

} // namespace Confluo
