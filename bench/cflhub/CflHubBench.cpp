// A 1 KiB message to the peer program and back through a hub link and the dispatcher, against
// the same bytes echoed over a plain Unix socket between the same two processes and passed
// between the same threads: in each process a thread that waits in poll() and reads wakes
// another. A round trip is four thread wake-ups on both sides, and the ratio shows what the
// hub adds to them (framing, queue, dispatch). Against an echo without those threads it came
// out anywhere from 3 to 8 times, with the wake-ups' latency on this machine.

#include "cflhub/CflHub.h"

#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svtest/ScopedEnv.h"
#include "svtest/TempDir.h"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::mutex g_mutex;
std::condition_variable g_wake;
bool g_pending = false;
size_t g_received = 0;

void Notify(void*) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_pending = true;
    g_wake.notify_all();
}

void OnMessage(void*, int, const void*, int size) {
    g_received += size_t(size);
}

void WriteRegistration(const std::string& path, const std::string& name, const std::string& exe) {
    svtest::WriteText(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CflHubConfig "
                            "SchemaVersion=\"1.0\">\n  <Application\n    Name=\"" +
                                name +
                                "\"\n    StringVersion=\"1\"\n    NumericVersion=\"1\"\n"
                                "    ExecutablePath=\"" +
                                exe + "\"\n    Architecture=\"x86_64\"\n  />\n</CflHubConfig>\n");
    chmod(path.c_str(), 0644);
}

// Waits for the peer's answer the way an application does: woken by the notification, then
// dispatching on its own thread.
void AwaitEcho(size_t bytes) {
    while (g_received < bytes) {
        {
            std::unique_lock<std::mutex> lock(g_mutex);
            g_wake.wait(lock, [] { return g_pending; });
            g_pending = false;
        }
        CflHub_Dispatcher_dispatch();
    }
}

void BM_HubRoundTrip1KiB(benchmark::State& state) {
    svtest::TempDir dir("cflhubbench");
    svtest::ScopedEnv data("XDG_DATA_HOME", dir.sub("data"));
    svtest::ScopedEnv run("XDG_RUNTIME_DIR", dir.sub("run"));
    dir.mkdir("data/Velmora/Confluo");
    dir.mkdir("run");
    chmod(dir.sub("run").c_str(), 0700);
    char* self = realpath("/proc/self/exe", nullptr);
    WriteRegistration(dir.sub("data/Velmora/Confluo/bench.cflcfg"), "CflHubBench", self);
    std::free(self);
    WriteRegistration(dir.sub("data/Velmora/Confluo/peer.cflcfg"), "CflHubPeer",
                      std::string(SV_BIN_DIR) + "/cflhub_peer");

    const int client = CflHub_Init_initialize("cflhub_bench");
    CflHub_Dispatcher_setNotificationCallback(nullptr, Notify);
    int info = -1;
    std::vector<int> infos(size_t(CflHub_AppDir_getAllInfos(nullptr, 0)));
    CflHub_AppDir_getAllInfos(infos.data(), int(infos.size()));
    for (int i : infos)
        info = std::string(CflHub_AppInfo_getName(i)) == "CflHubPeer" ? i : info;
    const std::string barePath = dir.sub("run/bare.sock");
    const char* args[] = {"--bare-echo", barePath.c_str()};
    const int link = CflHub_AppProcess_start(info, args, 2, nullptr, 0);
    CflHub_AppLink_addMessageCallback(link, nullptr, OnMessage);
    CflHub_AppLink_start(link, -1);
    while (CflHub_AppLink_getState(link) == 1) {
        std::unique_lock<std::mutex> lock(g_mutex);
        g_wake.wait_for(lock, std::chrono::milliseconds(10), [] { return g_pending; });
        g_pending = false;
    }
    CflHub_Dispatcher_dispatch();
    if (CflHub_AppLink_getState(link) != 2) {
        state.SkipWithError("the peer did not answer");
        CflHub_Init_finalize(client);
        return;
    }
    const int bare = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, barePath.c_str(), sizeof address.sun_path - 1);
    if (connect(bare, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        state.SkipWithError("no plain echo");
        CflHub_Init_finalize(client);
        return;
    }

    const std::string message(1024, 'm');
    const svbench::Side subject{[&] {
        g_received = 0;
        CflHub_AppLink_sendMessage(link, message.data(), int(message.size()));
        AwaitEcho(message.size());
    }};
    // The plain socket's answers are read the way the hub reads: a thread waits in poll() and
    // reads, and wakes the benchmark's thread through a condition variable.
    std::mutex bareMutex;
    std::condition_variable bareWake;
    size_t bareReceived = 0;
    std::thread bareReader([&] {
        char buffer[4096];
        for (;;) {
            pollfd p{bare, POLLIN, 0};
            if (poll(&p, 1, -1) < 0 && errno != EINTR)
                break;
            const ssize_t n = recv(bare, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            std::lock_guard<std::mutex> lock(bareMutex);
            bareReceived = n > 0 ? bareReceived + size_t(n) : SIZE_MAX;
            bareWake.notify_one();
            if (n <= 0)
                break;
        }
    });
    const svbench::Side peer{[&] {
        send(bare, message.data(), message.size(), MSG_NOSIGNAL);
        std::unique_lock<std::mutex> lock(bareMutex);
        bareWake.wait(lock, [&] { return bareReceived >= message.size(); });
        if (bareReceived != SIZE_MAX)
            bareReceived -= message.size();
    }};
    // Round trips of tens of microseconds, most of it the wake-ups: their latency changes
    // from one stretch of tens of milliseconds to the next, by a third and more, so many short
    // repetitions.
    svbench::InterleavedOptions options;
    options.minRepetitionSeconds = 0.02;
    options.repetitions = 101;
    svbench::ReportInterleaved(state, "SocketThreadsEchoPeer", subject, peer, options);

    shutdown(bare, SHUT_RDWR);
    bareReader.join();
    close(bare);
    CflHub_AppLink_sendMessage(link, "cmd:exit", 8);
    while (CflHub_AppLink_getState(link) != 3) {
        std::unique_lock<std::mutex> lock(g_mutex);
        g_wake.wait_for(lock, std::chrono::milliseconds(10), [] { return g_pending; });
        g_pending = false;
    }
    CflHub_Dispatcher_clearNotificationCallback(nullptr, Notify);
    CflHub_Init_finalize(client);
}
BENCHMARK(BM_HubRoundTrip1KiB)->Apply(svbench::Interleaved)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return svbench::RunWithRatios(argc, argv);
}
