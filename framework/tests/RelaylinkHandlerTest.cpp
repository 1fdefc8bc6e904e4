#include "svframework/Relaylink/RelaylinkHandler.h"
#include "svframework/Relaylink/Confluo/RelaylinkBrume.h"
#include "svframework/Relaylink/Confluo/RelaylinkDCC.h"
#include "svframework/Relaylink/Confluo/RelaylinkGlazeworth.h"
#include "svframework/Relaylink/Confluo/RelaylinkPacetor.h"

#include "Relaylink/RelaylinkHandlerImpl.h"

#include "cflhub/CflXml.h"

#include "FrameworkTestApp.h"
#include "RelaylinkTraceCapture.h"

#include "svcore/runtime/Enumerate.h"
#include "svcore/text/Utf8.h"
#include "svtest/LogCapture.h"
#include "svtest/ScopedEnv.h"
#include "svtest/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace relaylink_handler_test {

// A registration folder and socket folder of their own; the running program registered as
// "Stratavo" 2012 (or not), and peers whose executables exist.
class Peers {
public:
    explicit Peers(bool registered = true)
        : m_data("XDG_DATA_HOME", (fwtest::Env(), m_dir.sub("data"))),
          m_run("XDG_RUNTIME_DIR", m_dir.sub("run")) {
        m_dir.mkdir("data/Velmora/Confluo");
        m_dir.mkdir("bin");
        m_dir.mkdir("run");
        chmod(m_dir.sub("data/Velmora/Confluo").c_str(), 0755);
        chmod(m_dir.sub("run").c_str(), 0700);
        if (registered)
            write("local.cflcfg", "Stratavo", "2012.0.1.0.0",
                  std::filesystem::read_symlink("/proc/self/exe").string(), "x86_64");
    }
    void peer(const std::string& file, const std::string& name, const std::string& version,
              const std::string& architecture) {
        const std::string executable = m_dir.sub("bin/" + file);
        m_dir.write("bin/" + file, "#!/bin/sh\n");
        chmod(executable.c_str(), 0755);
        write(file, name, version, executable, architecture);
    }
    std::string data(const std::string& path) const { return m_dir.sub("data/" + path); }

private:
    void write(const std::string& file, const std::string& name, const std::string& version,
               const std::string& executable, const std::string& architecture) {
        const std::string path = "data/Velmora/Confluo/" + file;
        m_dir.write(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<CflHubConfig SchemaVersion=\"1.0\">\n  <Application\n    Name=\"" +
                              name + "\"\n    StringVersion=\"" + name +
                              "\"\n    NumericVersion=\"" + version + "\"\n    ExecutablePath=\"" +
                              executable + "\"\n    Architecture=\"" + architecture +
                              "\"\n  />\n</CflHubConfig>\n");
        chmod(m_dir.sub(path).c_str(), 0644);
    }

    svtest::TempDir m_dir{"relayhandler"};
    svtest::ScopedEnv m_data;
    svtest::ScopedEnv m_run;
};

// Hands received documents to the implementation as the link handler does.
class Probe : public orv::RelaylinkHandler::Impl {
public:
    using Impl::messageReceived;
};

class Names : public orv::IEnumerate<const wchar_t*> {
public:
    explicit Names(int stopAfter = -1) : m_stopAfter(stopAfter) {}
    bool Enumerate(const wchar_t* const& name) override {
        names.emplace_back(name);
        return static_cast<int>(names.size()) != m_stopAfter;
    }
    std::vector<std::wstring> names;

private:
    int m_stopAfter;
};

// The calls the callbacks saw, in order.
std::vector<std::string> g_calls;
bool g_bAnswer = true;
bool CallbackA(const wchar_t* path) {
    g_calls.push_back("A " + orv::W2A_SLOW(path));
    return true;
}
bool CallbackB(const wchar_t* path) {
    g_calls.push_back("B " + orv::W2A_SLOW(path));
    return g_bAnswer;
}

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

TEST(RelaylinkHandler, PeersOfTheRunningMajorVersionOncePerInstallation) {
    Peers peers;
    peers.peer("a.cflcfg", "Orlith", "2012.0.0.0", "x86_64");
    peers.peer("b.cflcfg", "Orlith", "2012.1.0.0", "x86_32");
    peers.peer("c.cflcfg", "Pacetor", "2013.0.0.0", "x86_64");
    Probe handler;
    Names all;
    handler.getAvailableApplications(all);
    EXPECT_EQ(all.names, (std::vector<std::wstring>{L"Orlith", L"Orlith"}));
    Names first(1);
    handler.getAvailableApplications(first);
    EXPECT_EQ(first.names, (std::vector<std::wstring>{L"Orlith"}));
    EXPECT_TRUE(handler.isAvailable(L"Orlith"));
    EXPECT_FALSE(handler.isAvailable(L"Pacetor"));
    EXPECT_FALSE(handler.isAvailable(L"orlith"));
    EXPECT_FALSE(handler.isAvailable(L"Stratavo"));
}

// Every kind that carries a model is handled and logged with its fields; the others are
// logged with their text.
TEST(RelaylinkHandler, ReceivedCommandsAreDecodedAndLogged) {
    using Confluo::ObjectAction;
    using Confluo::TargetScene;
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
        svtest::LogCapture log;
        Receive(handler, row.encode);
        EXPECT_EQ(
            log.messages(log4cplus::INFO_LOG_LEVEL),
            (std::vector<std::string>{
                std::string("Relaylink: update model command received from: \n") + row.expected}));
        EXPECT_TRUE(log.messages(log4cplus::ERROR_LOG_LEVEL).empty());
        const std::string path(row.expected, std::string(row.expected).find('\t'));
        EXPECT_EQ(g_calls, (std::vector<std::string>{"A " + path}));
    }

    // The caches a Brume node sends back are no model to update.
    g_calls.clear();
    svtest::LogCapture log;
    Receive(handler, [](int d) {
        Confluo::RelaylinkBrumeToDCCMessage::encode(d, {}, {{"g", "/c/g.abc"}}, TargetScene::New,
                                                    "/m/g.fbx", ObjectAction::Add,
                                                    Confluo::UpVectorType::z, "/s/g");
    });
    const std::vector<std::string> errors = log.messages(log4cplus::ERROR_LOG_LEVEL);
    ASSERT_EQ(errors.size(), 1u);
    const std::string head = "Relaylink: could not decode command received from: \n";
    EXPECT_EQ(errors[0].substr(0, head.size()), head);
    EXPECT_NE(errors[0].find("<RelaylinkBrumeSendToDCC"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("/m/g.fbx"), std::string::npos) << errors[0];
    EXPECT_TRUE(log.messages(log4cplus::INFO_LOG_LEVEL).empty());
    EXPECT_TRUE(g_calls.empty());
}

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
             h.addUpdateModelCallback(&CallbackB);
             h.addUpdateModelCallback(&CallbackA);
             h.addUpdateModelCallback(&CallbackB);
             h.removeUpdateModelCallback(&CallbackB);
         },
         false,
         {"B /m/a.fbx", "A /m/a.fbx"}},
        {"removing one never registered changes nothing",
         [](Probe& h) {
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
        Probe handler;
        row.setUp(handler);
        g_calls.clear();
        g_bAnswer = row.bAnswer;
        Receive(handler, &DccMessage);
        EXPECT_EQ(g_calls, row.expected);
    }
    g_bAnswer = true;
}

// A peer that takes no models is refused before anything is linked or started.
TEST(RelaylinkHandler, AModelGoesOnlyToPeersThatTakeModels) {
    Peers peers;
    peers.peer("c.cflcfg", "Pacetor", "2012.0.0.0", "x86_64");
    Probe handler;
    for (const wchar_t* name : {L"Pacetor", L"Vantrel", L"orlith"}) {
        SCOPED_TRACE(orv::W2A_SLOW(name));
        svtest::LogCapture log;
        fwtest::RelaylinkTraceCapture trace("CflRelaylinkInterAppHandler");
        EXPECT_FALSE(handler.sendModel(name, L"/m/a.fbx", true));
        EXPECT_EQ(log.messages(log4cplus::ERROR_LOG_LEVEL),
                  (std::vector<std::string>{"Relaylink: cannot send a model to: " +
                                            orv::W2A_SLOW(name)}));
        EXPECT_TRUE(trace.texts().empty());
    }
}

} // namespace relaylink_handler_test
