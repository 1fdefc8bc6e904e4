/*
 * Checks how the hub's handler chooses which registered peer application answers to a name. Each
 * test fills a temporary registration folder, asks a handler for the match, and compares the
 * executable path it leads to or the trace written on the way. The folder object is declared
 * before the handler in each test, so the environment variables that point into it are set before
 * the handler is built and stay set until it has shut down.
 */
#include "svframework/Relaylink/Confluo/AppInfo.h"
#include "svframework/Relaylink/Confluo/RelaylinkInterAppHandler.h"

#include "PeerDirectory.h"
#include "RelaylinkTraceCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace peer_matching_test {

using Directory = fwtest::PeerDirectory;

// The handler's application side does nothing here.
class Handler : public Confluo::RelaylinkInterAppHandler {
public:
    // Shuts down here because the overrides below can still be called; once this destructor has
    // finished, virtual calls no longer reach them.
    ~Handler() override { shutdown(); }

protected:
    void messageReceived(int) override {}
    void connectionStateChanged() override {}
    void requestDispatch() override {}
    void showApplicationWindow() override {}
};

// Turns the handler's number into a path, so that a test can tell apart peers that share name and
// version.
std::string PathOf(int info) {
    return Confluo::AppInfo(info).executablePath();
}

// The running application's architecture first, then the highest version; only its major
// version and installed peers of exactly the name count.
TEST(PeerMatching, TheBestInstalledPeerOfTheRunningMajorVersion) {
    // From a 2012 x86_32 program, peer 0 drops out as 2013, and peer 1 beats peer 2 on
    // architecture although 2012.5 is higher. From x86_64, peer 2 wins. Vantrel fits in version
    // and architecture, but its executable does not exist.
    const struct {
        const char* localVersion;
        const char* localArchitecture;
        const char* wanted;
        int expected; // index of the peer below, -1 for none
    } rows[] = {
        {"2012.0.1.0.0", "x86_32", "Orlith", 1},  {"2012.0.1.0.0", "x86_64", "Orlith", 2},
        {"2011.0.1.0.0", "x86_64", "Orlith", -1}, {"2012.0.1.0.0", "x86_64", "orlith", -1},
        {"2012.0.1.0.0", "x86_64", "Pacetor", 4}, {"2012.0.1.0.0", "x86_64", "Vantrel", -1},
        {nullptr, nullptr, "Orlith", -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.wanted) + " from " +
                     (row.localVersion ? row.localVersion : "no registration"));
        // A new folder for each row, so no registration or socket is left over from the row
        // before.
        Directory directory;
        if (row.localVersion)
            directory.local(row.localVersion, row.localArchitecture);
        // The positions in this list are the numbers that the rows expect.
        const std::vector<std::string> peers = {
            directory.peer("a.cflcfg", "Orlith", "2013.0.0.0", "x86_64"),
            directory.peer("b.cflcfg", "Orlith", "2012.0.0.0", "x86_32"),
            directory.peer("c.cflcfg", "Orlith", "2012.5.0.0", "x86_64"),
            // Two alike: the first in the directory.
            directory.peer("d.cflcfg", "Pacetor", "2012.1.0.0", "x86_64"),
            directory.peer("e.cflcfg", "Pacetor", "2012.2.0.0", "x86_64"),
            directory.peer("f.cflcfg", "Pacetor", "2012.2.0.0", "x86_64"),
            directory.peer("g.cflcfg", "Vantrel", "2012.0.0.0", "x86_64", false),
        };
        Handler handler;
        const int info = handler.getMatchingRemoteAppInfo(row.wanted);
        if (row.expected < 0) {
            EXPECT_EQ(info, -1);
        } else {
            EXPECT_EQ(PathOf(info), peers[static_cast<size_t>(row.expected)]);
        }
        // Installed means a usable match: for the 2011 row Orlith's executables exist, yet the
        // answer is false.
        EXPECT_EQ(handler.isRemoteAppInstalled(row.wanted), row.expected >= 0);
        EXPECT_FALSE(handler.hasRemoteAppInstance(row.wanted)) << "no peer runs";
        // The sockets appear after the same handler has answered false, so it must look again. A
        // socket alone is not enough: rows without a match still expect false.
        directory.running(row.wanted);
        directory.running("Vantrel");
        EXPECT_EQ(handler.hasRemoteAppInstance(row.wanted), row.expected >= 0);
    }
}

TEST(PeerMatching, TraceNamesEveryStep) {
    Directory directory;
    directory.local("2012.0.1.0.0", "x86_32");
    const std::string p0 = directory.peer("a.cflcfg", "Orlith", "2013.0.0.0", "x86_64");
    const std::string p1 = directory.peer("b.cflcfg", "Orlith", "2012.0.0.0", "x86_32");
    const std::string p2 = directory.peer("c.cflcfg", "Orlith", "2012.5.0.0", "x86_64");
    // Has the right architecture and the highest 2012 version, so only its missing executable
    // keeps it from winning over p1.
    const std::string p3 = directory.peer("d.cflcfg", "Orlith", "2012.9.0.0", "x86_32", false);
    directory.peer("e.cflcfg", "Pacetor", "2012.0.0.0", "x86_32");
    Handler handler;
    fwtest::RelaylinkTraceCapture trace("CflRelaylinkInterAppHandler");
    EXPECT_EQ(PathOf(handler.getMatchingRemoteAppInfo("Orlith")), p1);
    // Peers are considered in the order of their file names, and Pacetor's leaves no line because
    // its name differs. The candidates are then listed by architecture, and the result is p1, from
    // the first list.
    const std::vector<std::string> expected = {
        "> Confluo::RelaylinkInterAppHandler::getMatchingRemoteAppInfo",
        "remoteAppName: Orlith\n",
        "Looking for applications with major version: 2012\n",
        "Considering " + p0 + "\n",
        "Wrong major version: 2013\n",
        "Considering " + p1 + "\n",
        "> Found a candidate:",
        "Executable:   " + p1 + "\n",
        "Version:      2012.0.0.0\n",
        "Architecture: 32-bits\n",
        "< Found a candidate:",
        "Considering " + p2 + "\n",
        "> Found a candidate:",
        "Executable:   " + p2 + "\n",
        "Version:      2012.5.0.0\n",
        "Architecture: 64-bits\n",
        "< Found a candidate:",
        "Considering " + p3 + "\n",
        "Not installed.\n",
        "sameArchitectureApps.size(): 1\n",
        p1 + "\n",
        "otherArchitectureApps.size(): 1\n",
        p2 + "\n",
        "< Confluo::RelaylinkInterAppHandler::getMatchingRemoteAppInfo",
    };
    EXPECT_EQ(trace.texts(), expected);
}

TEST(PeerMatching, WithoutTheRunningApplicationNothingMatches) {
    Directory directory;
    directory.peer("a.cflcfg", "Orlith", "2012.0.0.0", "x86_64");
    fwtest::RelaylinkTraceCapture trace("CflRelaylinkInterAppHandler");
    Handler handler;
    EXPECT_EQ(handler.getMatchingRemoteAppInfo("Orlith"), -1);
    // The search stops before any peer is considered, though an installed Orlith is registered.
    EXPECT_EQ(trace.lines(),
              (std::vector<std::string>{
                  "remoteAppName: Orlith\n",
                  "Could not find local app, therefore cannot find matching remote app.\n"}));
    EXPECT_FALSE(Confluo::AppInfo(-1).isValid());
}

} // namespace peer_matching_test
