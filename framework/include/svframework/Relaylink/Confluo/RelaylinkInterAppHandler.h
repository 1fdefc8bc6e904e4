#pragma once

#include "svframework/Relaylink/Confluo/AppLink.h"
#include "svframework/SvFrameworkExport.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Confluo {

// The link handler of the messaging layer: keeps at most one link, to one peer application,
// starting the peer when none of its instances runs; queues outgoing messages and events until
// that link is connected; parses incoming messages, follows the peer's busy state and tells the
// peer while this application handles one. The application supplies the four operations.
//
// The hub asks for dispatches on its own threads (requestDispatch); everything else, the
// callbacks included, runs on the thread that calls dispatch and the public operations.
class SVFRAMEWORK_EXPORT RelaylinkInterAppHandler {
public:
    // Starts a hub client and this application's server.
    RelaylinkInterAppHandler();
    virtual ~RelaylinkInterAppHandler();
    RelaylinkInterAppHandler(const RelaylinkInterAppHandler&) = delete;
    RelaylinkInterAppHandler& operator=(const RelaylinkInterAppHandler&) = delete;

    // Queues the document's text for the peer of that name (null or empty: the current peer),
    // linking to it first when needed; false when no link could be had.
    bool sendMessage(int document, const char* remoteAppName);
    // Queues the raise-window event for the peer, as sendMessage does.
    bool raiseRemoteAppWindow(const char* remoteAppName);
    // Asks the hub to stop the current link.
    bool disconnect();
    // Runs the hub's waiting callbacks on the calling thread.
    void dispatch();

    // The info handle of the installed peer of that name to use, -1 when none fits: only
    // installed applications of exactly that name and of the running application's major
    // version count; those of the running application's architecture come before the others,
    // and within each the highest version wins (the first in the directory among equal ones).
    // -1 too when the hub does not know the running application.
    int getMatchingRemoteAppInfo(const char* remoteAppName) const;
    // Whether that peer is installed.
    bool isRemoteAppInstalled(const char* remoteAppName) const;
    // Whether that peer runs (installed or not).
    bool hasRemoteAppInstance(const char* remoteAppName) const;

    // How a peer of that name is started; kept only when none are stored for it yet.
    void setStartOptions(const char* appName, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>* environment);

    bool isBusy() const { return m_busyCount > 0; }
    bool isRemoteAppBusy() const { return m_remoteAppBusy; }
    void clearRemoteAppBusy() { m_remoteAppBusy = false; }

protected:
    // A parsed incoming message; the handler closes the document afterwards.
    virtual void messageReceived(int document) = 0;
    virtual void connectionStateChanged() = 0;
    // Called on any thread: the application calls dispatch on its own thread.
    virtual void requestDispatch() = 0;
    virtual void showApplicationWindow() = 0;

    const AppLink& currentLink() const { return m_link; }

    // Stops the server and the current link and ends the hub's calls, the one made on the hub's
    // thread included, so that none reaches an object half destroyed: a subclass calls it first
    // in its destructor. Later calls do nothing.
    void shutdown();

private:
    struct OutputEntry {
        std::string message;
        int event = -1;
    };
    struct StartOptions {
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
    };
    class BusyStateGuard;

    bool ensureConnectionIsInitiated(const char* name);
    void startUsingLink(int link);
    void flushOutputQueue();
    void linkStarted(int link);
    void linkStateChanged(int link);
    void allowRemoteForeground();
    void dropCurrentLink();
    void sendBusyState(bool busy);

    static void notificationCallback(void* user);
    static void linkStartedCallback(void* user, int link);
    static void messageCallback(void* user, int link, const void* bytes, int size);
    static void eventCallback(void* user, int link, int event);

    int m_client = -1;
    AppLink m_link;
    bool m_notificationRegistered = false;
    std::deque<OutputEntry> m_outputQueue;
    std::map<std::string, std::unique_ptr<StartOptions>> m_startOptions;
    int m_busyCount = 0;
    bool m_remoteAppBusy = false;
    bool m_shutDown = false;
};

} // namespace Confluo
