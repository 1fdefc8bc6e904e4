#pragma once

#include "cflhub/CflHub.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace cflhub {

// One link to a peer process. Its fields are guarded by the hub's mutex, except the socket,
// which writers use under `writeMutex` and only the I/O thread opens and closes.
struct HubLink {
    int handle = -1;
    int state = 1;
    int initiator = 0;
    pid_t remotePid = 0;
    std::string remoteName;
    // Where a link started here connects: a known socket, or the socket of the started child.
    std::string socketPath;
    pid_t childPid = 0;
    bool started = false;
    bool welcomed = false;
    std::chrono::steady_clock::time_point deadline;
    std::vector<std::pair<void*, CflHub_MessageCallback>> messageCallbacks;
    std::vector<std::pair<void*, CflHub_EventCallback>> eventCallbacks;
    std::vector<std::pair<void*, CflHub_FeedbackCallback>> feedbackCallbacks;

    std::mutex writeMutex;
    int fd = -1;
    bool closeRequested = false;

    // Bytes read and not yet taken as frames, and bytes of a refused message still to skip;
    // the I/O thread's alone.
    std::string input;
    size_t skip = 0;
};

// The hub of this process: one I/O thread that accepts and reads links, and the queue of
// callbacks that CflHub_Dispatcher_dispatch runs on its caller's thread.
class Hub {
public:
    static Hub& Instance();

    int initialize();
    int finalize(int client);

    int startServer();
    int stopServer();
    int existingLinks(int info, int* links, int count);
    int startProcess(int info, const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment);
    int start(int link, int timeoutMs);
    int stop(int link);
    int sendMessage(int link, const void* bytes, int size);
    int sendEvent(int link, int event);
    int state(int link);
    int initiator(int link);
    int remotePid(int link);
    std::string remoteName(int link, bool* found);

    // Adds (add true) or removes a callback of the link; above 0 when it was done.
    int messageCallback(int link, void* user, CflHub_MessageCallback callback, bool add);
    int eventCallback(int link, void* user, CflHub_EventCallback callback, bool add);
    int feedbackCallback(int link, void* user, CflHub_FeedbackCallback callback, bool add);
    int linkStartedCallback(void* user, CflHub_LinkStartedCallback callback, bool add);
    int setNotification(void* user, CflHub_NotificationCallback callback);
    int clearNotification(void* user, CflHub_NotificationCallback callback);
    int dispatch();

    // The folder of the hub sockets of this user, made when missing; empty when it cannot be
    // made or is not this user's alone.
    static std::string SocketFolder();
    // The part of a socket name that names the application: its name with every character
    // but letters, digits, '-' and '_' replaced.
    static std::string SocketStem(const std::string& appName);
    // The registered name of the running program; empty when it is not registered.
    static std::string LocalName();

private:
    enum class EntryKind { LinkStarted, Message, Event, Feedback };
    struct Entry {
        EntryKind kind;
        int link;
        std::string bytes;
        int value;
    };
    struct Incoming {
        int fd;
        pid_t pid;
        std::string input;
        std::chrono::steady_clock::time_point deadline;
    };

    Hub() = default;
    std::shared_ptr<HubLink> find(int link);
    std::shared_ptr<HubLink> newLink();      // with the mutex held
    void enqueue(Entry entry);               // with the mutex held
    void setState(HubLink& link, int state); // with the mutex held
    void wake();
    void run();
    void serviceConnecting(const std::shared_ptr<HubLink>& link);
    void readLink(const std::shared_ptr<HubLink>& link);
    // Hands on the whole frames in the link's input; stops the link on a frame out of place,
    // and once they are handed on when its peer has closed (`open` false).
    void takeFrames(const std::shared_ptr<HubLink>& link, bool open);
    void acceptIncoming();
    bool readIncoming(Incoming& incoming);
    void closeLinkSocket(HubLink& link);
    void reapChildren();

    std::mutex m_mutex;
    std::map<int, std::shared_ptr<HubLink>> m_links;
    int m_nextLink = 1;
    int m_clients = 0;
    int m_nextClient = 1;
    bool m_stopping = false;
    std::thread m_thread;
    std::thread::id m_ioThread;
    int m_wakeFd = -1;
    int m_listenFd = -1;
    std::string m_socketPath;
    std::vector<Incoming> m_incoming; // the I/O thread's alone
    std::vector<pid_t> m_children;
    std::deque<Entry> m_queue;
    bool m_notifyPending = false;
    void* m_notifyUser = nullptr;
    CflHub_NotificationCallback m_notify = nullptr;
    // Whether the I/O thread is inside the notification callback; clearing waits on it.
    bool m_notifying = false;
    std::condition_variable m_notifyDone;
    std::vector<std::pair<void*, CflHub_LinkStartedCallback>> m_linkStarted;
};

} // namespace cflhub
