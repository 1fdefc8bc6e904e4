/*
 * Tests the model exchange of the Relaylink handler at three depths. Documents encoded in memory
 * go straight into messageReceived to check decoding, logging and the order of the update
 * callbacks; registration files written to a test folder decide which peers are found or refused;
 * and a peer program that really runs echoes what it is sent, so that the outgoing text can be
 * compared. The callbacks are plain functions, so they report through globals that the tests clear
 * or set before each case. The registrations in Peers have to exist before a handler looks for
 * them, and a live link has to reach state 2 before its echo can be watched.
 */
#include "svframework/Relaylink/RelaylinkHandler.h"
#include "svframework/Relaylink/Confluo/RelaylinkBrume.h"
#include "svframework/Relaylink/Confluo/RelaylinkDCC.h"
#include "svframework/Relaylink/Confluo/RelaylinkGlazeworth.h"
#include "svframework/Relaylink/Confluo/RelaylinkPacetor.h"

#include "Relaylink/RelaylinkHandlerImpl.h"

#include "cflhub/CflHub.h"
#include "cflhub/CflXml.h"

#include "FrameworkTestApp.h"
#include "PeerDirectory.h"
#include "RelaylinkTraceCapture.h"

#include "svcore/runtime/Enumerate.h"
#include "svcore/text/Utf8.h"
#include "svtest/LogCapture.h"
#include "svtest/Threads.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace relaylink_handler_test {

// The running program registered as "Stratavo" 2012 (or not). The test application's
// environment is made first: it sets the folders this one overrides while it lives.
class Peers : public fwtest::PeerDirectory {
public:
    // The comma expression runs Env() before the base constructor and drops its result, so the
    // order holds although both stand in one initializer.
    explicit Peers(bool registered = true, const std::string& localName = "Stratavo")
        : PeerDirectory((fwtest::Env(), "relayhandler")) {
        // Without this entry the hub finds no program to match the running one, which is the case
        // where create() gives null.
        if (registered)
            local("2012.0.1.0.0", "x86_64", localName);
    }
    // A peer that really runs: the hub's test peer, which sends every message back.
    void livePeer(const std::string& file, const std::string& name) {
        registration(file, name, "2012.0.0.0", std::string(SV_BIN_DIR) + "/cflhub_peer", "x86_64");
    }
};

// Hands received documents to the implementation as the link handler does.
class Probe : public orv::RelaylinkHandler::Impl {
public:
    // The exit command needs a connected link (state 2), so it goes out before shutdown(). Its
    // size of 9 is the 8 characters of the text and the terminating zero.
    ~Probe() override {
        // The peer program ends when told to.
        if (currentLink().state() == 2)
            CflHub_AppLink_sendMessage(currentLink().handle(), "cmd:exit", 9);
        shutdown();
    }
    using Impl::messageReceived;
    using RelaylinkInterAppHandler::currentLink;
};

// Collects what an enumeration hands out and can end it early, since returning false asks the
// enumerating side to stop.
class Names : public orv::IEnumerate<const wchar_t*> {
public:
    explicit Names(int stopAfter = -1) : m_stopAfter(stopAfter) {}
    bool Enumerate(const wchar_t* const& name) override {
        names.emplace_back(name);
        // With the default of -1 no size ever matches, so the enumeration runs to its end. With 1
        // the first name makes the size 1 and the answer false, so one name is kept.
        return static_cast<int>(names.size()) != m_stopAfter;
    }
    std::vector<std::wstring> names;

private:
    int m_stopAfter;
};

// The calls the callbacks saw, in order.
std::vector<std::string> g_calls;
// What CallbackB answers: true ends the asking, false passes the model on to the next older
// callback. It outlives a test, so whoever changes it sets it back to true.
bool g_bAnswer = true;
bool CallbackA(const wchar_t* path) {
    g_calls.push_back("A " + orv::W2A_SLOW(path));
    return true;
}
bool CallbackB(const wchar_t* path) {
    g_calls.push_back("B " + orv::W2A_SLOW(path));
    return g_bAnswer;
}

// Takes the place of the hub: the document is encoded and handed over directly, with no link
// involved. The document stays owned here and is closed once messageReceived has returned, so the
// handler must be finished with it by then.
void Receive(Probe& probe, const std::function<void(int)>& encode) {
    const int document = CflXml_createDocument();
    encode(document);
    probe.messageReceived(document);
    CflXml_closeDocument(document);
}

void DccMessage(int document) {
    Confluo::RelaylinkDCCToDCCMessage::encode(document, Confluo::TargetScene::New, "/m/a.fbx",
                                              Confluo::ObjectAction::Add, "???");
}

// The unregistered case has its own scope, so its folder overrides end before the registered Peers
// sets up its own.
TEST(RelaylinkHandler, CreateNeedsTheHubToKnowTheProgram) {
    fwtest::App();
    {
        Peers peers(false);
        EXPECT_EQ(orv::RelaylinkHandler::create(), nullptr);
        // The registration written is the inactive one, in the folder of this test.
        EXPECT_TRUE(std::filesystem::exists(
            peers.data("Velmora/Confluo/" +
                       std::filesystem::read_symlink("/proc/self/exe").filename().string() +
                       ".cflcfg.do_not_use")));
    }
    Peers peers;
    EXPECT_NE(orv::RelaylinkHandler::create(), nullptr);
}

// Version 2012.0.1.0.0 runs here, so the 2012.0 and 2012.1 entries match by their major number and
// the 2013 one does not. Two installations of one name give that name twice, and the 32-bit one
// counts as well.
TEST(RelaylinkHandler, PeersOfTheRunningMajorVersionOncePerInstallation) {
    Peers peers;
    peers.peer("a.cflcfg", "Orlith", "2012.0.0.0", "x86_64");
    peers.peer("b.cflcfg", "Orlith", "2012.1.0.0", "x86_32");
    peers.peer("c.cflcfg", "Pacetor", "2013.0.0.0", "x86_64");
    // Declared after the registrations, so it is destroyed while they and their folders still
    // exist.
    Probe handler;
    Names all;
    handler.getAvailableApplications(all);
    EXPECT_EQ(all.names, (std::vector<std::wstring>{L"Orlith", L"Orlith"}));
    // Returning false after the first name has to keep the second Orlith from being delivered.
    Names first(1);
    handler.getAvailableApplications(first);
    EXPECT_EQ(first.names, (std::vector<std::wstring>{L"Orlith"}));
    EXPECT_TRUE(handler.isAvailable(L"Orlith"));
    EXPECT_FALSE(handler.isAvailable(L"Pacetor"));
    // Names are compared with their case, and the running program does not count as its own peer.
    EXPECT_FALSE(handler.isAvailable(L"orlith"));
    EXPECT_FALSE(handler.isAvailable(L"Stratavo"));
}

// Every kind that carries a model is handled and logged with its fields; the others are
// logged with their text.
TEST(RelaylinkHandler, ReceivedCommandsAreDecodedAndLogged) {
    using Confluo::ObjectAction;
    using Confluo::TargetScene;
    // The expected text is the file path, the target scene, the action and the scene path,
    // separated by tabs. New is logged as 1 and Current as 0, Add as 1 and Update as 0, so a New
    // scene with Update reads "1" then "0".
    const struct {
        const char* kind;
        std::function<void(int)> encode;
        const char* expected;
    } rows[] = {
        {"DCC to DCC",
         [](int d) {
             Confluo::RelaylinkDCCToDCCMessage::encode(d, TargetScene::New, "/m/a.fbx",
                                                       ObjectAction::Add, "/s/a");
         },
         "/m/a.fbx\t1\t1\t/s/a"},
        {"DCC to Brume",
         [](int d) {
             // This kind carries more than the log line shows: "x", "cam", "p" and "/c" are
             // encoded but must not appear in the expected text.
             Confluo::RelaylinkDCCToBrumeMessage::encode(d, TargetScene::Current, "/m/b.fbx", {"x"},
                                                         ObjectAction::Update, "cam", "p", "/c",
                                                         "/s/b");
         },
         "/m/b.fbx\t0\t0\t/s/b"},
        {"DCC to Glazeworth",
         [](int d) {
             Confluo::RelaylinkDCCToGlazeworthMessage::encode(d, TargetScene::Current, "/m/c.fbx",
                                                              ObjectAction::Add, "/s/c");
         },
         "/m/c.fbx\t0\t1\t/s/c"},
        {"Glazeworth to DCC",
         [](int d) {
             Confluo::RelaylinkGlazeworthToDCCMessage::encode(
                 d, TargetScene::New, "/m/d.fbx", ObjectAction::Update,
                 Confluo::AspectsToUpdate::Meshes, "/s/d");
         },
         "/m/d.fbx\t1\t0\t/s/d"},
        {"DCC to Pacetor",
         [](int d) {
             Confluo::RelaylinkDCCToPacetorMessage::encode(d, TargetScene::New, "/m/e.fbx",
                                                           ObjectAction::Add, "/s/e");
         },
         "/m/e.fbx\t1\t1\t/s/e"},
        {"Pacetor to DCC",
         [](int d) {
             Confluo::RelaylinkPacetorToDCCMessage::encode(d, TargetScene::Current, "/m/f.fbx",
                                                           ObjectAction::Add, "/s/f");
         },
         "/m/f.fbx\t0\t1\t/s/f"},
    };
    Peers peers;
    Probe handler;
    handler.addUpdateModelCallback(&CallbackA);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        g_calls.clear();
        // A fresh capture for each row, so the comparison below also proves that a command logs
        // exactly one info message.
        svtest::LogCapture log;
        Receive(handler, row.encode);
        EXPECT_EQ(
            log.messages(log4cplus::INFO_LOG_LEVEL),
            (std::vector<std::string>{
                std::string("Relaylink: update model command received from: \n") + row.expected}));
        EXPECT_TRUE(log.messages(log4cplus::ERROR_LOG_LEVEL).empty());
        // Takes the characters before the first tab, so "/m/a.fbx\t1\t1\t/s/a" gives "/m/a.fbx",
        // the path the callback must have been given.
        const std::string path(row.expected, std::string(row.expected).find('\t'));
        EXPECT_EQ(g_calls, (std::vector<std::string>{"A " + path}));
    }

    // The caches a Brume node sends back are no model to update.
    g_calls.clear();
    svtest::LogCapture log;
    Receive(handler, [](int d) {
        // The document is well formed and even names an FBX file, so the refusal rests on its kind
        // and not on a missing field.
        Confluo::RelaylinkBrumeToDCCMessage::encode(d, {}, {{"g", "/c/g.abc"}}, TargetScene::New,
                                                    "/m/g.fbx", ObjectAction::Add,
                                                    Confluo::UpVectorType::z, "/s/g");
    });
    const std::vector<std::string> errors = log.messages(log4cplus::ERROR_LOG_LEVEL);
    // Asserted rather than expected, because the checks below read errors[0].
    ASSERT_EQ(errors.size(), 1u);
    const std::string head = "Relaylink: could not decode command received from: \n";
    EXPECT_EQ(errors[0].substr(0, head.size()), head);
    // The error must quote the message itself, both its element name and its content, so that the
    // log shows what was turned down.
    EXPECT_NE(errors[0].find("<RelaylinkBrumeSendToDCC"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("/m/g.fbx"), std::string::npos) << errors[0];
    EXPECT_TRUE(log.messages(log4cplus::INFO_LOG_LEVEL).empty());
    EXPECT_TRUE(g_calls.empty());
}

// Asking starts with the callback added last and stops at the first that returns true. CallbackA
// always accepts, so only CallbackB can let the asking go on.
TEST(RelaylinkHandler, CallbacksAreAskedNewestFirst) {
    const struct {
        const char* name;
        std::function<void(Probe&)> setUp;
        bool bAnswer;
        std::vector<std::string> expected;
    } rows[] = {
        {"B handles it",
         [](Probe& h) {
             h.addUpdateModelCallback(&CallbackA);
             h.addUpdateModelCallback(&CallbackB);
         },
         true,
         {"B /m/a.fbx"}},
        {"B declines",
         [](Probe& h) {
             h.addUpdateModelCallback(&CallbackA);
             h.addUpdateModelCallback(&CallbackB);
         },
         false,
         {"B /m/a.fbx", "A /m/a.fbx"}},
        {"the oldest of two registrations is removed",
         [](Probe& h) {
             // Registered as B, A, B; removing the oldest B leaves A, B, which are asked as B and
             // then A. Had the newest B gone instead, A would be asked first and accept, and the
             // calls would be "A" alone.
             h.addUpdateModelCallback(&CallbackB);
             h.addUpdateModelCallback(&CallbackA);
             h.addUpdateModelCallback(&CallbackB);
             h.removeUpdateModelCallback(&CallbackB);
         },
         false,
         {"B /m/a.fbx", "A /m/a.fbx"}},
        {"removing one never registered changes nothing",
         [](Probe& h) {
             // The same function may be registered twice and is then asked twice, as both entries
             // decline.
             h.addUpdateModelCallback(&CallbackB);
             h.addUpdateModelCallback(&CallbackB);
             h.removeUpdateModelCallback(&CallbackA);
         },
         false,
         {"B /m/a.fbx", "B /m/a.fbx"}},
        {"none registered", [](Probe&) {}, true, {}},
    };
    Peers peers;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new handler for each row, so no callbacks are left over from the row before.
        Probe handler;
        row.setUp(handler);
        g_calls.clear();
        g_bAnswer = row.bAnswer;
        Receive(handler, &DccMessage);
        EXPECT_EQ(g_calls, row.expected);
    }
    // Later tests in the same process expect CallbackB to accept again.
    g_bAnswer = true;
}

// A peer that takes no models is refused before anything is linked or started.
TEST(RelaylinkHandler, AModelGoesOnlyToPeersThatTakeModels) {
    Peers peers;
    peers.peer("c.cflcfg", "Pacetor", "2012.0.0.0", "x86_64");
    Probe handler;
    // Pacetor is installed but takes no models, while the other two names have no registration
    // here. All three must fail with the same message.
    for (const wchar_t* name : {L"Pacetor", L"Vantrel", L"orlith"}) {
        SCOPED_TRACE(orv::W2A_SLOW(name));
        svtest::LogCapture log;
        fwtest::RelaylinkTraceCapture trace("CflRelaylinkInterAppHandler");
        EXPECT_FALSE(handler.sendModel(name, L"/m/a.fbx", true));
        EXPECT_EQ(log.messages(log4cplus::ERROR_LOG_LEVEL),
                  (std::vector<std::string>{"Relaylink: cannot send a model to: " +
                                            orv::W2A_SLOW(name)}));
        // A send that gets as far as the link handler leaves trace lines there, so an empty trace
        // shows that the refusal came earlier.
        EXPECT_TRUE(trace.texts().empty());
    }
}

// The texts a peer sent back, exactly as they arrived (the test peer sends every message back
// unchanged, so these are the bytes it received).
class RawEcho {
public:
    // The hub is given this object's address, so the object must stay in place until the
    // destructor takes the callback back. That is why copying is ruled out.
    explicit RawEcho(int link) : m_link(link) {
        CflHub_AppLink_addMessageCallback(link, this, &On);
    }
    ~RawEcho() { CflHub_AppLink_removeMessageCallback(m_link, this, &On); }
    RawEcho(const RawEcho&) = delete;
    RawEcho& operator=(const RawEcho&) = delete;
    std::vector<std::string> texts;

private:
    // Static because the hub calls a plain function; the object comes back through the user
    // pointer.
    static void On(void* user, int, const void* bytes, int size) {
        std::string text(static_cast<const char*>(bytes), static_cast<size_t>(size));
        // The size may count a terminating zero, which is dropped so that the texts compare equal
        // to plain string literals.
        if (!text.empty() && text.back() == '\0')
            text.pop_back();
        // The busy and ready states that go out around each handled message come back too.
        if (text.rfind("<RelaylinkBusyState ", 0) != 0)
            static_cast<RawEcho*>(user)->texts.push_back(text);
    }
    int m_link;
};

// Runs the application's events and the hub's callbacks until the condition holds.
template <class F> bool Until(Probe& handler, F condition) {
    // Each try first lets Qt and then the hub deliver what is waiting and only then tests the
    // condition, so a condition may depend on either.
    return svtest::Eventually([&] {
        QCoreApplication::processEvents();
        handler.dispatchMessages();
        return condition();
    });
}

// Links to the running peer "Orlith" through a raise request, which the peer sends back.
void LinkToOrlith(Probe& handler) {
    // A raise request makes the link without sending a model, so the first model command on the
    // link is the one the test sends itself.
    ASSERT_TRUE(handler.raiseApplicationWindow(L"Orlith"));
    ASSERT_TRUE(Until(handler, [&] { return handler.currentLink().state() == 2; }))
        << "the link to the peer never connected";
}

// The peer receives the model command exactly, for a new scene and then the current one; a
// refused send to a peer that takes no models sends nothing and leaves the link as it was.
TEST(RelaylinkHandler, AModelSentToAPeerArrivesAsItsCommand) {
    fwtest::App();
    Peers peers;
    peers.livePeer("orlith.cflcfg", "Orlith");
    peers.peer("pacetor.cflcfg", "Pacetor", "2012.0.0.0", "x86_64");
    Probe handler;
    LinkToOrlith(handler);
    // Kept to show later that a refused send has not replaced the link with another.
    const int link = handler.currentLink().handle();
    // Declared after the handler, so its callback is removed before the handler shuts the link
    // down.
    RawEcho echo(link);

    ASSERT_TRUE(handler.sendModel(L"Orlith", L"/m/a.fbx", true));
    // Waiting for each echo before the next send ties every text to its own call.
    ASSERT_TRUE(Until(handler, [&] { return echo.texts.size() == 1; }));
    ASSERT_TRUE(handler.sendModel(L"Orlith", L"/m/b.fbx", false));
    ASSERT_TRUE(Until(handler, [&] { return echo.texts.size() == 2; }));
    EXPECT_EQ(echo.texts,
              (std::vector<std::string>{
                  "<RelaylinkDCCSend Version=\"1.0\" TargetScene=\"New\" "
                  "FbxFilePath=\"/m/a.fbx\" ObjectAction=\"Add\" DCCSenePath=\"???\"/>",
                  "<RelaylinkDCCSend Version=\"1.0\" TargetScene=\"Current\" "
                  "FbxFilePath=\"/m/b.fbx\" ObjectAction=\"Add\" DCCSenePath=\"???\"/>"}));

    for (const wchar_t* name : {L"Pacetor", L"Vantrel"}) {
        SCOPED_TRACE(orv::W2A_SLOW(name));
        svtest::LogCapture log;
        EXPECT_FALSE(handler.sendModel(name, L"/m/refused.fbx", true));
        EXPECT_EQ(log.messages(log4cplus::ERROR_LOG_LEVEL),
                  (std::vector<std::string>{"Relaylink: cannot send a model to: " +
                                            orv::W2A_SLOW(name)}));
        EXPECT_EQ(handler.currentLink().handle(), link);
        EXPECT_EQ(handler.currentLink().state(), 2);
        EXPECT_EQ(handler.currentLink().remoteAppName(), "Orlith");
    }
    // Only the next model reaches the peer: nothing of the refused sends went out before it.
    ASSERT_TRUE(handler.sendModel(L"Orlith", L"/m/c.fbx", true));
    // Had a refused send gone out, its echo would be the third text and the check of "/m/c.fbx"
    // below would fail.
    ASSERT_TRUE(Until(handler, [&] { return echo.texts.size() == 3; }));
    EXPECT_NE(echo.texts[2].find("FbxFilePath=\"/m/c.fbx\""), std::string::npos) << echo.texts[2];
}

// A program registered as "Glazeworth" sends its own kind of model command.
TEST(RelaylinkHandler, AProgramRegisteredAsGlazeworthSendsItsOwnKind) {
    // The name of the sending program decides the kind of command; the peer is Orlith as in the
    // test before.
    fwtest::App();
    Peers peers(true, "Glazeworth");
    peers.livePeer("orlith.cflcfg", "Orlith");
    Probe handler;
    LinkToOrlith(handler);
    RawEcho echo(handler.currentLink().handle());
    ASSERT_TRUE(handler.sendModel(L"Orlith", L"/m/g.fbx", true));
    ASSERT_TRUE(Until(handler, [&] { return echo.texts.size() == 1; }));
    // rfind with position 0 matches only at the start of the text, and the space at the end of the
    // prefix rules out longer element names.
    EXPECT_EQ(echo.texts[0].rfind("<RelaylinkGlazeworthSendToDCC ", 0), 0u) << echo.texts[0];
    EXPECT_NE(echo.texts[0].find("FbxFilePath=\"/m/g.fbx\""), std::string::npos) << echo.texts[0];
}

} // namespace relaylink_handler_test
