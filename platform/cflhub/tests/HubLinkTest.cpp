#include "cflhub/CflHub.h"
#include "cflhub/CflTrace.h"

#include "HubFolders.h"
#include "svtest/Process.h"
#include "svtest/ScopedEnv.h"
#include "svtest/Threads.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hub_link_test {

namespace {

const std::string kPeer = std::string(SV_BIN_DIR) + "/cflhub_peer";

// What the hub's callbacks delivered, in order, and where they ran.
struct Record {
    std::mutex mutex;
    std::vector<std::string> log; // "m:<text>", "e:<event>", "f:<feedback>"
    std::vector<int> stateEvents;
    std::vector<int> started;
    std::atomic<int> notifications{0};
    std::atomic<bool> notifiedOnOtherThread{false};
    std::atomic<bool> calledOutsideDispatch{false};
    std::thread::id testThread = std::this_thread::get_id();
    bool inDispatch = false; // the test thread's alone
};

Record* g_record = nullptr;
std::mutex g_traceMutex;
std::string g_trace;

void CollectTrace(void*, const char* text) {
    std::lock_guard<std::mutex> lock(g_traceMutex);
    g_trace += text;
}

void Check() {
    if (!g_record->inDispatch || std::this_thread::get_id() != g_record->testThread)
        g_record->calledOutsideDispatch = true;
}

void OnMessage(void*, int link, const void* bytes, int size) {
    Check();
    std::lock_guard<std::mutex> lock(g_record->mutex);
    g_record->log.push_back("m" + std::to_string(link) + ":" +
                            std::string(static_cast<const char*>(bytes), size_t(size)));
}

void OnEvent(void*, int link, int event) {
    Check();
    std::lock_guard<std::mutex> lock(g_record->mutex);
    if (event == CFLHUB_EVENT_STATE_CHANGED)
        g_record->stateEvents.push_back(link);
    else
        g_record->log.push_back("e" + std::to_string(link) + ":" + std::to_string(event));
}

void OnFeedback(void*, int link, int feedback) {
    Check();
    std::lock_guard<std::mutex> lock(g_record->mutex);
    g_record->log.push_back("f" + std::to_string(link) + ":" + std::to_string(feedback));
}

void Watch(int link) {
    CflHub_AppLink_addMessageCallback(link, nullptr, OnMessage);
    CflHub_AppLink_addEventCallback(link, nullptr, OnEvent);
    CflHub_AppLink_addFeedbackCallback(link, nullptr, OnFeedback);
}

void OnLinkStarted(void*, int link) {
    Check();
    {
        std::lock_guard<std::mutex> lock(g_record->mutex);
        g_record->started.push_back(link);
    }
    Watch(link);
}

void OnNotify(void*) {
    ++g_record->notifications;
    if (std::this_thread::get_id() != g_record->testThread)
        g_record->notifiedOnOtherThread = true;
}

std::string RemoteName(int link) {
    const int size = CflHub_AppLink_getRemoteAppName(link, nullptr, 0);
    if (size <= 1)
        return std::string();
    std::string name(static_cast<size_t>(size - 1), '\0');
    const int got = CflHub_AppLink_getRemoteAppName(link, name.data(), size - 1);
    name.resize(static_cast<size_t>(got - 1));
    return name;
}

// A frame of the hub's protocol as a peer writes it: kind and length, then the payload.
std::string Frame(std::uint32_t kind, const std::string& payload) {
    const std::uint32_t header[2] = {kind, std::uint32_t(payload.size())};
    return std::string(reinterpret_cast<const char*>(header), 8) + payload;
}

// A connection to the hub's socket made by hand, as a peer of another make would; -1 when
// it cannot be made.
int ConnectTo(const std::string& socket) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int FindInfo(const std::string& name) {
    const int count = CflHub_AppDir_getAllInfos(nullptr, 0);
    std::vector<int> infos(static_cast<size_t>(count));
    CflHub_AppDir_getAllInfos(infos.data(), count);
    for (int info : infos) {
        if (name == CflHub_AppInfo_getName(info))
            return info;
    }
    return -1;
}

// Two registered programs (this test program as "CflHubTests" and the peer as "CflHubPeer"),
// a hub client with its server, and the callbacks recorded.
class HubLink : public ::testing::Test {
protected:
    void SetUp() override {
        char* self = realpath("/proc/self/exe", nullptr);
        ASSERT_NE(self, nullptr);
        m_folders.writeRegistration("tests.cflcfg", "CflHubTests", "1.0.0.0", self);
        std::free(self);
        m_folders.writeRegistration("peer.cflcfg", "CflHubPeer", "1.0.0.0", kPeer);
        g_record = &m_record;
        m_client = CflHub_Init_initialize("HubLinkTest");
        ASSERT_GT(m_client, 0);
        ASSERT_EQ(CflHub_Dispatcher_setNotificationCallback(nullptr, OnNotify), 1);
        ASSERT_EQ(CflHub_AppLink_addLinkStartedCallback(nullptr, OnLinkStarted), 1);
        ASSERT_EQ(CflHub_AppLink_startServer(), 1);
    }

    void TearDown() override {
        for (int link : m_links)
            CflHub_AppLink_stop(link);
        CflHub_AppLink_removeLinkStartedCallback(nullptr, OnLinkStarted);
        CflHub_Dispatcher_clearNotificationCallback(nullptr, OnNotify);
        CflHub_AppLink_stopServer();
        CflHub_Init_finalize(m_client);
        CflHub_Dispatcher_dispatch(); // nothing waits after the end
        g_record = nullptr;
    }

    // Dispatches until the condition holds (or about five seconds passed).
    template <class F> bool Pump(F condition) {
        return svtest::Eventually([&] {
            m_record.inDispatch = true;
            CflHub_Dispatcher_dispatch();
            m_record.inDispatch = false;
            return condition();
        });
    }

    std::vector<std::string> Log() {
        std::lock_guard<std::mutex> lock(m_record.mutex);
        return m_record.log;
    }
    size_t StateEvents(int link) {
        std::lock_guard<std::mutex> lock(m_record.mutex);
        size_t n = 0;
        for (int l : m_record.stateEvents)
            n += l == link;
        return n;
    }
    std::vector<int> Started() {
        std::lock_guard<std::mutex> lock(m_record.mutex);
        return m_record.started;
    }

    // Starts the peer through the hub and waits until its link is connected.
    int StartPeer(std::vector<const char*> arguments = {}) {
        const int info = FindInfo("CflHubPeer");
        EXPECT_GT(info, 0);
        EXPECT_EQ(CflHub_AppInfo_isInstalled(info), 1);
        const int link = CflHub_AppProcess_start(info, arguments.data(),
                                                 static_cast<int>(arguments.size()), nullptr, 0);
        m_links.push_back(link);
        EXPECT_EQ(CflHub_AppLink_getState(link), 1);
        Watch(link);
        EXPECT_GT(CflHub_AppLink_start(link, -1), 0);
        EXPECT_TRUE(Pump([&] { return CflHub_AppLink_getState(link) == 2; }));
        return link;
    }

    std::string SocketOf(const std::string& name, long pid) {
        return m_folders.dir().sub("run/confluo/") + name + "." + std::to_string(pid) + ".sock";
    }

    cflhub_test::HubFolders m_folders;
    Record m_record;
    int m_client = -1;
    std::vector<int> m_links;
};

} // namespace

TEST_F(HubLink, StartedPeerConnectsExchangesInOrderAndStops) {
    const int link = StartPeer();
    ASSERT_EQ(CflHub_AppLink_getState(link), 2);
    // Connecting, then connected: one state event each, and the link reported as started.
    EXPECT_TRUE(Pump([&] { return StateEvents(link) >= 2; }));
    EXPECT_EQ(StateEvents(link), 2u);
    EXPECT_TRUE(Pump([&] { return Started() == std::vector<int>{link}; }));
    EXPECT_EQ(CflHub_AppLink_getInitiator(link), 0);
    EXPECT_EQ(RemoteName(link), "CflHubPeer");
    const int peerPid = CflHub_AppLink_getRemoteAppProcessId(link);
    EXPECT_GT(peerPid, 0);

    // Messages and events both ways, in the order sent; the peer sends each back.
    const std::string one = "<One/>";
    EXPECT_EQ(CflHub_AppLink_sendMessage(link, one.c_str(), int(one.size() + 1)), 1);
    EXPECT_EQ(CflHub_AppLink_sendEvent(link, 7), 1);
    EXPECT_EQ(CflHub_AppLink_sendMessage(link, "two", 3), 1);
    EXPECT_EQ(CflHub_AppLink_sendEvent(link, 0), 1);
    const std::string events = "cmd:events:11,12";
    EXPECT_EQ(CflHub_AppLink_sendMessage(link, events.data(), int(events.size())), 1);
    const std::string l = std::to_string(link);
    const std::vector<std::string> expected = {"m" + l + ":" + one + std::string(1, '\0'),
                                               "e" + l + ":7",
                                               "m" + l + ":two",
                                               "e" + l + ":0",
                                               "e" + l + ":11",
                                               "e" + l + ":12"};
    EXPECT_TRUE(Pump([&] { return Log().size() >= expected.size(); }));
    EXPECT_EQ(Log(), expected);

    // A message above the limit is refused on sending; the link goes on.
    const std::string big(size_t(2) << 20, 'x');
    EXPECT_EQ(CflHub_AppLink_sendMessage(link, big.data(), int(big.size())), 0);
    EXPECT_EQ(CflHub_AppLink_sendMessage(link, big.data(), CFLHUB_MAX_MESSAGE_SIZE), 1);
    EXPECT_TRUE(Pump([&] { return Log().size() == expected.size() + 1; }));
    EXPECT_EQ(Log().back().size(), l.size() + 2 + CFLHUB_MAX_MESSAGE_SIZE);

    // The peer ends: the link stops, with its state event.
    EXPECT_EQ(CflHub_AppLink_sendMessage(link, "cmd:exit", 8), 1);
    EXPECT_TRUE(Pump([&] { return CflHub_AppLink_getState(link) == 3; }));
    EXPECT_TRUE(Pump([&] { return StateEvents(link) == 3; }));
    EXPECT_EQ(CflHub_AppLink_sendMessage(link, "late", 4), 0);
    EXPECT_EQ(CflHub_AppLink_sendEvent(link, 1), 0);

    EXPECT_GT(m_record.notifications.load(), 0);
    EXPECT_TRUE(m_record.notifiedOnOtherThread.load());
    EXPECT_FALSE(m_record.calledOutsideDispatch.load());
}

TEST_F(HubLink, FindsRunningPeersAndTakesLinksThatPeersStart) {
    const int first = StartPeer();
    const int info = FindInfo("CflHubPeer");
    ASSERT_EQ(CflHub_AppLink_getExistingAppLinks(info, nullptr, 0), 1);
    int found = -1;
    ASSERT_EQ(CflHub_AppLink_getExistingAppLinks(info, &found, 1), 1);
    m_links.push_back(found);
    EXPECT_NE(found, first);
    EXPECT_EQ(CflHub_AppLink_getState(found), 1);
    EXPECT_EQ(RemoteName(found), "CflHubPeer");
    EXPECT_EQ(CflHub_AppLink_getRemoteAppProcessId(found),
              CflHub_AppLink_getRemoteAppProcessId(first));
    Watch(found);
    EXPECT_GT(CflHub_AppLink_start(found, -1), 0);
    EXPECT_TRUE(Pump([&] { return CflHub_AppLink_getState(found) == 2; }));
    EXPECT_EQ(CflHub_AppLink_sendMessage(found, "again", 5), 1);
    EXPECT_TRUE(Pump([&] { return !Log().empty(); }));
    EXPECT_EQ(Log(), std::vector<std::string>{"m" + std::to_string(found) + ":again"});

    // A second peer that links to this program itself: the link reaches the link-started
    // callback as started by the peer.
    const int second = StartPeer({"--link-to", "CflHubTests"});
    EXPECT_TRUE(Pump([&] { return Started().size() == 4; }));
    const std::vector<int> started = Started();
    ASSERT_EQ(started.size(), 4u);
    // The peer's link and the one this program started to it arrive in either order.
    int incoming = -1;
    for (int link : started)
        incoming = link != first && link != found && link != second ? link : incoming;
    ASSERT_GT(incoming, 0);
    m_links.push_back(incoming);
    EXPECT_EQ(CflHub_AppLink_getInitiator(incoming), 1);
    EXPECT_EQ(CflHub_AppLink_getState(incoming), 2);
    EXPECT_EQ(RemoteName(incoming), "CflHubPeer");
    EXPECT_EQ(CflHub_AppLink_getRemoteAppProcessId(incoming),
              CflHub_AppLink_getRemoteAppProcessId(second));
    EXPECT_EQ(CflHub_AppLink_sendEvent(incoming, 5), 1);
    EXPECT_TRUE(Pump([&] { return Log().size() == 2; }));
    EXPECT_EQ(Log().back(), "e" + std::to_string(incoming) + ":5");

    // Stopping a link here stops it at once.
    EXPECT_EQ(CflHub_AppLink_stop(found), 1);
    EXPECT_EQ(CflHub_AppLink_getState(found), 3);
    for (int link : {first, second})
        CflHub_AppLink_sendMessage(link, "cmd:exit", 8);
    EXPECT_TRUE(Pump([&] {
        return CflHub_AppLink_getState(first) == 3 && CflHub_AppLink_getState(second) == 3 &&
               CflHub_AppLink_getState(incoming) == 3;
    }));
    EXPECT_FALSE(m_record.calledOutsideDispatch.load());
}

TEST_F(HubLink, RefusesOtherUsersUnregisteredNamesAndOversizedMessages) {
    const std::string socket = SocketOf("CflHubTests", long(getpid()));
    // A registered peer of this user is let in: the refusals below are for the reasons named.
    EXPECT_EQ(svtest::RunProcess({kPeer, "--raw-connect", socket, "CflHubPeer"}).out,
              "welcome CflHubTests\n");
    EXPECT_TRUE(Pump([&] { return Started().size() == 1; }));
    EXPECT_EQ(svtest::RunProcess({kPeer, "--raw-connect", socket, "NotRegistered"}).out,
              "refused\n");
    EXPECT_EQ(svtest::RunProcess({kPeer, "--raw-connect", socket, ""}).out, "refused\n");
    if (getuid() == 0) {
        // The other user reaches the socket; the hub's check of its user id turns it away.
        svtest::ScopedEnv trace("CFL_TRACE", "CflHub");
        CflTrace_setHook(CollectTrace, nullptr);
        EXPECT_EQ(
            svtest::RunProcess({kPeer, "--raw-connect", socket, "CflHubPeer", "--euid", "65534"})
                .out,
            "refused\n");
        EXPECT_TRUE(svtest::Eventually([] {
            std::lock_guard<std::mutex> lock(g_traceMutex);
            return g_trace.find("[CflHub] Connection of another user refused\n") !=
                   std::string::npos;
        })) << g_trace;
        CflTrace_setHook(nullptr, nullptr);
    }

    // A peer that sends a message above the limit: it is dropped with a feedback, and what
    // follows it arrives.
    const int fd = ConnectTo(socket);
    ASSERT_GE(fd, 0);
    std::string out = Frame(1, "CflHubPeer") + Frame(3, std::string((size_t(1) << 20) + 1, 'x')) +
                      Frame(3, "after");
    const size_t startedBefore = Started().size();
    std::thread writer([&] {
        for (size_t at = 0; at < out.size();) {
            const ssize_t n = send(fd, out.data() + at, out.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            at += size_t(n);
        }
    });
    EXPECT_TRUE(Pump([&] { return Log().size() >= 2; }));
    writer.join();
    close(fd);
    const std::vector<int> started = Started();
    ASSERT_EQ(started.size(), startedBefore + 1);
    const std::string l = std::to_string(started.back());
    EXPECT_EQ(Log(), (std::vector<std::string>{"f" + l + ":1", "m" + l + ":after"}));
}

TEST_F(HubLink, FramesSentWithTheGreetingArriveWhileThePeerWaits) {
    // A peer that greets and sends its first message in one write, then waits for the answer:
    // the hub reads both at once and must not wait for more input before handing the message on.
    const std::string socket = SocketOf("CflHubTests", long(getpid()));
    auto connectAndSend = [&](const std::string& text) {
        const int fd = ConnectTo(socket);
        EXPECT_GE(fd, 0);
        const std::string out = Frame(1, "CflHubPeer") + text;
        EXPECT_EQ(send(fd, out.data(), out.size(), MSG_NOSIGNAL), ssize_t(out.size()));
        return fd;
    };
    const int fd = connectAndSend(Frame(3, "first") + Frame(3, "second"));
    EXPECT_TRUE(Pump([&] { return Log().size() >= 2; }));
    std::vector<int> started = Started();
    ASSERT_EQ(started.size(), 1u);
    const std::string l = std::to_string(started.back());
    EXPECT_EQ(Log(), (std::vector<std::string>{"m" + l + ":first", "m" + l + ":second"}));
    EXPECT_EQ(CflHub_AppLink_getState(started.back()), 2);
    close(fd);
    EXPECT_TRUE(Pump([&] { return CflHub_AppLink_getState(started.back()) == 3; }));

    // A peer that greets, sends and ends its side at once: its message still arrives, then its
    // link stops.
    const int last = connectAndSend(Frame(3, "last"));
    shutdown(last, SHUT_WR);
    EXPECT_TRUE(Pump([&] { return Started().size() == 2 && Log().size() >= 3; }));
    started = Started();
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(Log().back(), "m" + std::to_string(started.back()) + ":last");
    EXPECT_TRUE(Pump([&] { return CflHub_AppLink_getState(started.back()) == 3; }));
    close(last);
}

TEST_F(HubLink, StartedProgramThatEndsOrNeverAnswersStops) {
    // The quitter reads a pipe and ends when the test closes its end, so that it is still
    // running when the link starts however fast the machine reaps it.
    m_folders.writeRegistration("quitter.cflcfg", "Quitter", "1", "/bin/cat");
    m_folders.writeRegistration("sleeper.cflcfg", "Sleeper", "1", "/bin/sleep");
    const std::string fifo = m_folders.dir().sub("quit.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const char* quitterArguments[] = {fifo.c_str()};
    const int quitter =
        CflHub_AppProcess_start(FindInfo("Quitter"), quitterArguments, 1, nullptr, 0);
    Watch(quitter);
    EXPECT_GT(CflHub_AppLink_start(quitter, -1), 0);
    int writeEnd = -1;
    ASSERT_TRUE(Pump([&] { return (writeEnd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }));
    close(writeEnd);
    EXPECT_TRUE(Pump([&] { return CflHub_AppLink_getState(quitter) == 3; }));
    EXPECT_TRUE(Pump([&] { return StateEvents(quitter) == 2; }));

    const char* arguments[] = {"30"};
    const int sleeper = CflHub_AppProcess_start(FindInfo("Sleeper"), arguments, 1, nullptr, 0);
    const pid_t pid = CflHub_AppLink_getRemoteAppProcessId(sleeper);
    EXPECT_GT(CflHub_AppLink_start(sleeper, 50), 0);
    EXPECT_TRUE(Pump([&] { return CflHub_AppLink_getState(sleeper) == 3; }));
    kill(pid, SIGKILL);

    // Nothing is started for an application that is not installed.
    m_folders.writeRegistration("absent.cflcfg", "Absent", "1", "/no/such/program");
    EXPECT_EQ(CflHub_AppLink_getState(
                  CflHub_AppProcess_start(FindInfo("Absent"), nullptr, 0, nullptr, 0)),
              3);
    EXPECT_EQ(CflHub_AppLink_getState(CflHub_AppProcess_start(-1, nullptr, 0, nullptr, 0)), 3);
}

namespace {

// A notification callback that the test holds inside, and what it saw.
struct HeldNotification {
    svtest::Gate gate;
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
    std::atomic<bool> cleared{false};
    std::atomic<bool> clearReturnedWhileInside{false};
};

void OnHeldNotify(void* user) {
    auto* held = static_cast<HeldNotification*>(user);
    held->inside = true;
    ++held->calls;
    held->gate.pass();
    if (held->cleared)
        held->clearReturnedWhileInside = true;
    held->inside = false;
}

std::atomic<int> g_selfClear{-1};

void OnNotifyClearingItself(void* user) {
    g_selfClear = CflHub_Dispatcher_clearNotificationCallback(user, OnNotifyClearingItself);
}

} // namespace

TEST_F(HubLink, ClearingTheNotificationWaitsForACallInProgressAndEndsTheCalls) {
    const int link = StartPeer();
    svtest::ScopedEnv trace("CFL_TRACE", "CflHub");
    CflTrace_setHook(CollectTrace, nullptr);
    {
        std::lock_guard<std::mutex> lock(g_traceMutex);
        g_trace.clear();
    }
    auto traced = [](const std::string& line) {
        std::lock_guard<std::mutex> lock(g_traceMutex);
        return g_trace.find(line) != std::string::npos;
    };

    HeldNotification held;
    ASSERT_EQ(CflHub_Dispatcher_clearNotificationCallback(nullptr, OnNotify), 1);
    ASSERT_EQ(CflHub_Dispatcher_setNotificationCallback(&held, OnHeldNotify), 1);
    // The peer sends the message back: its arrival notifies on the hub's thread.
    EXPECT_EQ(CflHub_AppLink_sendMessage(link, "one", 3), 1);
    EXPECT_TRUE(svtest::Eventually([&] { return held.inside.load(); }));

    std::thread clearer([&] {
        EXPECT_EQ(CflHub_Dispatcher_clearNotificationCallback(&held, OnHeldNotify), 1);
        held.cleared = true;
    });
    // Clearing from another thread waits while the call is held inside.
    EXPECT_TRUE(svtest::Eventually(
        [&] { return traced("[CflHub] Waiting for the notification callback to return\n"); }));
    EXPECT_FALSE(held.cleared.load());
    held.gate.open();
    clearer.join();
    EXPECT_FALSE(held.clearReturnedWhileInside.load());
    EXPECT_FALSE(held.inside.load());

    // Once cleared, what arrives notifies no more.
    const int calls = held.calls.load();
    EXPECT_EQ(CflHub_AppLink_sendMessage(link, "two", 3), 1);
    const std::string l = std::to_string(link);
    EXPECT_TRUE(Pump([&] { return Log().size() >= 2 && Log().back() == "m" + l + ":two"; }));
    EXPECT_EQ(held.calls.load(), calls);

    // A callback that clears itself on the hub's thread does not wait for itself.
    ASSERT_EQ(CflHub_Dispatcher_setNotificationCallback(&g_selfClear, OnNotifyClearingItself), 1);
    EXPECT_EQ(CflHub_AppLink_sendMessage(link, "three", 5), 1);
    EXPECT_TRUE(svtest::Eventually([] { return g_selfClear.load() == 1; }));
    EXPECT_TRUE(Pump([&] { return Log().back() == "m" + l + ":three"; }));
    CflTrace_setHook(nullptr, nullptr);
    EXPECT_EQ(CflHub_Dispatcher_setNotificationCallback(nullptr, OnNotify), 1);
}

TEST(HubLinkWithoutHub, UnknownLinksReadAsStopped) {
    EXPECT_EQ(CflHub_AppLink_getState(-1), 3);
    EXPECT_EQ(CflHub_AppLink_getState(123456), 3);
    EXPECT_EQ(CflHub_AppLink_getRemoteAppName(-1, nullptr, 0), 0);
    EXPECT_EQ(CflHub_AppLink_start(-1, -1), 0);
    EXPECT_EQ(CflHub_AppLink_stop(-1), 0);
    EXPECT_EQ(CflHub_AppLink_sendMessage(-1, "x", 1), 0);
    EXPECT_EQ(CflHub_AppLink_sendEvent(-1, 0), 0);
    EXPECT_EQ(CflHub_AppProcess_start(-1, nullptr, 0, nullptr, 0), -1) << "no hub runs";
}

} // namespace hub_link_test
