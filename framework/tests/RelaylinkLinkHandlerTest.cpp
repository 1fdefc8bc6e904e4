#include "svframework/Relaylink/Confluo/RelaylinkBusyState.h"
#include "svframework/Relaylink/Confluo/RelaylinkDCC.h"
#include "svframework/Relaylink/Confluo/RelaylinkInterAppHandler.h"

#include "cflhub/CflHub.h"
#include "cflhub/CflXml.h"

#include "PeerDirectory.h"
#include "RelaylinkTraceCapture.h"

#include "svtest/Threads.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace relaylink_link_handler_test {

// The running program registered as "Stratavo" 2012 and the hub's peer program as "Orlith"
// 2012, both 64-bit.
class Peers : public fwtest::PeerDirectory {
public:
    Peers() : PeerDirectory("linkhandler") {
        local("2012.0.0.0", "x86_64");
        registration("orlith.cflcfg", "Orlith", "2012.0.0.0",
                     std::string(SV_BIN_DIR) + "/cflhub_peer", "x86_64");
    }
    // A second peer program under another name. The hub knows a running program by its
    // executable, so this one is a copy of the peer program.
    void quennel() {
        const std::string copy = sub("bin/quennel_peer");
        std::filesystem::copy_file(std::string(SV_BIN_DIR) + "/cflhub_peer", copy);
        chmod(copy.c_str(), 0755);
        registration("quennel.cflcfg", "Quennel", "2012.0.0.0", copy, "x86_64");
    }
};

// Records what the handler hands to the application.
class Handler : public Confluo::RelaylinkInterAppHandler {
public:
    ~Handler() override {
        // The peer program ends when told to.
        if (currentLink().state() == 2)
            CflHub_AppLink_sendMessage(currentLink().handle(), "cmd:exit", 9);
        shutdown();
    }
    std::vector<std::string> received; // the FBX paths of the messages handled
    std::vector<bool> busyWhileHandling;
    int stateChanges = 0;
    std::atomic<int> dispatchRequests{0};
    int raised = 0;
    using RelaylinkInterAppHandler::currentLink;

    // Dispatches until the condition holds.
    template <class F> bool until(F condition) {
        return svtest::Eventually([&] {
            dispatch();
            return condition();
        });
    }

protected:
    void messageReceived(int document) override {
        Confluo::TargetScene t;
        Confluo::ObjectAction a;
        std::string f, s;
        received.push_back(Confluo::RelaylinkDCCToDCCMessage::decode(document, t, f, a, s)
                               ? f
                               : "not a DCC message");
        busyWhileHandling.push_back(isBusy());
    }
    void connectionStateChanged() override { ++stateChanges; }
    void requestDispatch() override { ++dispatchRequests; }
    void showApplicationWindow() override { ++raised; }
};

bool Send(Confluo::RelaylinkInterAppHandler& handler, const char* path, const char* peer) {
    const int document = CflXml_createDocument();
    Confluo::RelaylinkDCCToDCCMessage::encode(document, Confluo::TargetScene::New, path,
                                              Confluo::ObjectAction::Add, "???");
    const bool sent = handler.sendMessage(document, peer);
    CflXml_closeDocument(document);
    return sent;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A peer that does not run is started; the message waits until the link connects, then goes
// out, and later ones go out at once, in order. The peer program sends every message back.
TEST(RelaylinkLinkHandler, StartsThePeerAndSendsOnceConnected) {
    Peers peers;
    fwtest::RelaylinkTraceCapture trace("CflRelaylinkInterAppHandler");
    Handler handler;
    ASSERT_TRUE(Send(handler, "/m/one.fbx", "Orlith"));
    std::vector<std::string> lines = trace.lines();
    EXPECT_TRUE(Has(lines, "appLinks.size(): 0\n"));
    EXPECT_TRUE(Has(lines, "Starting new instance of Orlith\n"));
    EXPECT_TRUE(Has(lines, "Not connected.  Nothing to do for now.\n"));
    ASSERT_TRUE(handler.until([&] { return handler.received.size() == 1; }))
        << "the message never came back";
    EXPECT_GT(handler.dispatchRequests.load(), 0);
    EXPECT_EQ(handler.currentLink().remoteAppName(), "Orlith");

    trace.clear();
    ASSERT_TRUE(Send(handler, "/m/two.fbx", "Orlith"));
    ASSERT_TRUE(Send(handler, "/m/three.fbx", nullptr));
    lines = trace.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Connection is already established.\n"), 2);
    ASSERT_TRUE(handler.until([&] { return handler.received.size() == 3; }));
    EXPECT_EQ(handler.received,
              (std::vector<std::string>{"/m/one.fbx", "/m/two.fbx", "/m/three.fbx"}));
    EXPECT_EQ(handler.busyWhileHandling, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(handler.isBusy());

    // Around each handling the peer was told "Busy", then "Ready", which it sent back.
    ASSERT_TRUE(handler.until([&] {
        const std::vector<std::string> l = trace.lines();
        return std::count(l.begin(), l.end(), "remoteAppBusy: 0\n") >= 1;
    }));
    EXPECT_TRUE(Has(trace.lines(), "remoteAppBusy: 1\n"));
}

// A peer's message without a terminating zero is read from its size.
TEST(RelaylinkLinkHandler, AMessageIsReadFromItsSize) {
    Peers peers;
    Handler handler;
    ASSERT_TRUE(Send(handler, "/m/first.fbx", "Orlith"));
    ASSERT_TRUE(handler.until([&] { return handler.received.size() == 1; }));
    // The peer sends these bytes back as they are: no zero after the text.
    const std::string text =
        "<RelaylinkDCCSend Version=\"1.0\" FbxFilePath=\"/m/raw.fbx\"/>garbage-after";
    const int size = static_cast<int>(text.find("garbage"));
    ASSERT_GT(CflHub_AppLink_sendMessage(handler.currentLink().handle(), text.data(), size), 0);
    ASSERT_TRUE(handler.until([&] { return handler.received.size() == 2; }));
    EXPECT_EQ(handler.received[1], "/m/raw.fbx");
}

// A raise request goes out as event 0; the peer's event 0 asks this application to show
// itself.
TEST(RelaylinkLinkHandler, RaiseWindowTravelsAsEventZero) {
    Peers peers;
    Handler handler;
    ASSERT_TRUE(handler.raiseRemoteAppWindow("Orlith"));
    ASSERT_TRUE(handler.until([&] { return handler.raised == 1; }))
        << "the peer's event 0 never came back";
    EXPECT_TRUE(handler.received.empty());
}

// Without an installed peer nothing is queued and no link remains.
TEST(RelaylinkLinkHandler, AnUnknownPeerIsNotReached) {
    Peers peers;
    fwtest::RelaylinkTraceCapture trace("CflRelaylinkInterAppHandler");
    Handler handler;
    EXPECT_FALSE(Send(handler, "/m/x.fbx", "Vantrel"));
    EXPECT_FALSE(handler.raiseRemoteAppWindow("Vantrel"));
    const std::vector<std::string> lines = trace.lines();
    EXPECT_TRUE(Has(lines, "Could not find app information for Vantrel\n"));
    EXPECT_TRUE(Has(lines, "Connection is not initiated, and cannot be started.\n"));
    EXPECT_EQ(handler.currentLink().state(), 3);
}

// Sending to another peer while linked leaves the first one (telling the application at once)
// and links to the other.
TEST(RelaylinkLinkHandler, SendingToAnotherPeerLeavesTheCurrentOne) {
    Peers peers;
    peers.quennel();
    fwtest::RelaylinkTraceCapture trace("CflRelaylinkInterAppHandler");
    Handler handler;
    ASSERT_TRUE(Send(handler, "/m/a.fbx", "Orlith"));
    ASSERT_TRUE(handler.until([&] { return handler.received.size() == 1; }));
    const pid_t orlith = CflHub_AppLink_getRemoteAppProcessId(handler.currentLink().handle());
    const int changesBefore = handler.stateChanges;

    trace.clear();
    ASSERT_TRUE(Send(handler, "/m/b.fbx", "Quennel"));
    const std::vector<std::string> lines = trace.lines();
    EXPECT_TRUE(Has(lines, "Disconnecting from Orlith\n"));
    EXPECT_TRUE(Has(lines, "Starting new instance of Quennel\n"));
    // The change was reported before the new link could connect.
    EXPECT_EQ(handler.stateChanges, changesBefore + 1);
    EXPECT_EQ(handler.currentLink().remoteAppName(), "Quennel");
    ASSERT_TRUE(handler.until([&] { return handler.received.size() == 2; }));
    EXPECT_EQ(handler.received[1], "/m/b.fbx");
    EXPECT_EQ(handler.currentLink().remoteAppName(), "Quennel");
    if (orlith > 0)
        kill(orlith, SIGTERM);
}

// A send the link refuses (larger than the hub carries) clears everything still queued; the
// link stays up and the next message goes out.
TEST(RelaylinkLinkHandler, ARefusedSendClearsThePendingEntries) {
    Peers peers;
    fwtest::RelaylinkTraceCapture trace("CflRelaylinkInterAppHandler");
    Handler handler;
    // Both usually wait in the queue while the peer starts; a peer that connects at once (as
    // under ThreadSanitizer) takes the oversized one alone, and the small one after it.
    const std::string huge(CFLHUB_MAX_MESSAGE_SIZE, 'x');
    ASSERT_TRUE(Send(handler, ("/m/" + huge + ".fbx").c_str(), "Orlith"));
    ASSERT_TRUE(Send(handler, "/m/small.fbx", "Orlith"));
    const std::string head = "Send error (0).  Clearing ";
    std::string refusal;
    ASSERT_TRUE(handler.until([&] {
        for (const std::string& line : trace.lines())
            if (line.rfind(head, 0) == 0)
                refusal = line;
        return !refusal.empty();
    })) << "the oversized message was not refused";
    const bool bothPending = refusal == head + "2 pending entries.\n";
    EXPECT_TRUE(bothPending || refusal == head + "1 pending entries.\n") << refusal;
    EXPECT_EQ(handler.currentLink().state(), 2);

    ASSERT_TRUE(Send(handler, "/m/after.fbx", nullptr));
    const std::vector<std::string> expected =
        bothPending ? std::vector<std::string>{"/m/after.fbx"}
                    : std::vector<std::string>{"/m/small.fbx", "/m/after.fbx"};
    ASSERT_TRUE(handler.until([&] { return handler.received.size() == expected.size(); }));
    EXPECT_EQ(handler.received, expected);
}

// What a handler being destroyed saw of the hub's requests for a dispatch.
struct DispatchWatch {
    svtest::Gate gate;
    std::atomic<bool> hold{false};
    std::atomic<bool> inside{false};
    std::atomic<bool> subclassAlive{true};
    std::atomic<bool> calledWithoutSubclass{false};
    std::atomic<bool> destroyed{false};
};

// Holds the hub's request for a dispatch inside when asked to; notes a request that comes
// once its own destructor has run.
class HeldHandler : public Confluo::RelaylinkInterAppHandler {
public:
    explicit HeldHandler(DispatchWatch& watch) : m_watch(watch) {}
    ~HeldHandler() override {
        if (currentLink().state() == 2)
            CflHub_AppLink_sendMessage(currentLink().handle(), "cmd:exit", 9);
        shutdown();
        m_watch.subclassAlive = false;
    }
    int received = 0;
    int currentLinkHandle() const { return currentLink().handle(); }

protected:
    void messageReceived(int) override { ++received; }
    void connectionStateChanged() override {}
    void requestDispatch() override {
        if (!m_watch.subclassAlive)
            m_watch.calledWithoutSubclass = true;
        if (!m_watch.hold.exchange(false))
            return;
        m_watch.inside = true;
        m_watch.gate.pass();
        if (!m_watch.subclassAlive)
            m_watch.calledWithoutSubclass = true;
    }
    void showApplicationWindow() override {}

private:
    DispatchWatch& m_watch;
};

// A request for a dispatch that the hub's thread is making while the handler is destroyed is
// waited for before any of the handler goes, and none comes after.
TEST(RelaylinkLinkHandler, DestructionWaitsForTheHubsRequestForADispatch) {
    Peers peers;
    DispatchWatch watch;
    auto* handler = new HeldHandler(watch);
    ASSERT_TRUE(Send(*handler, "/m/one.fbx", "Orlith"));
    ASSERT_TRUE(svtest::Eventually([&] {
        handler->dispatch();
        return handler->received == 1;
    }));
    fwtest::RelaylinkTraceCapture trace("CflHub");
    watch.hold = true;
    // The peer sends it back: its arrival asks for a dispatch on the hub's thread.
    ASSERT_GT(CflHub_AppLink_sendMessage(handler->currentLinkHandle(), "<x/>", 5), 0);
    EXPECT_TRUE(svtest::Eventually([&] { return watch.inside.load(); }));
    std::thread destroyer([&] {
        delete handler;
        watch.destroyed = true;
    });
    EXPECT_TRUE(svtest::Eventually(
        [&] { return Has(trace.lines(), "Waiting for the notification callback to return\n"); }));
    EXPECT_FALSE(watch.destroyed.load());
    watch.gate.open();
    destroyer.join();
    EXPECT_FALSE(watch.calledWithoutSubclass.load());
}

} // namespace relaylink_link_handler_test
