// The other process of the hub's link tests. Without options it starts a hub client and its
// server and answers over every link: a message "cmd:exit" ends it, "cmd:events:A,B" sends
// those events back, any other message and any event but the state change go back unchanged.
//   --register NAME   writes its own registration under NAME first
//   --link-to NAME    starts a link to every running process of NAME
//   --bare-echo PATH  also listens on a plain Unix socket at PATH and sends back whatever one
//                     connection sends, through two threads (the benchmark's peer)
//   --raw-connect SOCKET NAME [--euid UID]
//                     connects to a hub socket (as UID when given), names itself NAME and
//                     prints "welcome <name>" or "refused"
// It ends on its own when the process that started it has gone.

#include "cflhub/CflHub.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

std::mutex g_mutex;
std::condition_variable g_wake;
bool g_pending = false;
bool g_exit = false;

void Notify(void*) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_pending = true;
    g_wake.notify_all();
}

void OnMessage(void*, int link, const void* bytes, int size) {
    const std::string text(static_cast<const char*>(bytes), static_cast<size_t>(size));
    if (text.compare(0, 8, "cmd:exit") == 0) {
        g_exit = true;
    } else if (text.compare(0, 11, "cmd:events:") == 0) {
        size_t at = 11;
        while (at < text.size()) {
            CflHub_AppLink_sendEvent(link, std::atoi(text.c_str() + at));
            const size_t comma = text.find(',', at);
            at = comma == std::string::npos ? text.size() : comma + 1;
        }
    } else {
        CflHub_AppLink_sendMessage(link, bytes, size);
    }
}

void OnEvent(void*, int link, int event) {
    if (event != CFLHUB_EVENT_STATE_CHANGED)
        CflHub_AppLink_sendEvent(link, event);
}

void OnLinkStarted(void*, int link) {
    CflHub_AppLink_addMessageCallback(link, nullptr, OnMessage);
    CflHub_AppLink_addEventCallback(link, nullptr, OnEvent);
}

bool Register(const std::string& name) {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (!data)
        return false;
    const std::string folder = std::string(data) + "/Velmora/Confluo/";
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return false;
    exe[n] = '\0';
    std::ofstream out(folder + name + ".cflcfg");
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CflHubConfig SchemaVersion=\"1.0\">\n"
        << "  <Application\n    Name=\"" << name << "\"\n    StringVersion=\"" << name
        << " 1\"\n    NumericVersion=\"1.0.0.0\"\n    ExecutablePath=\"" << exe
        << "\"\n    Architecture=\"x86_64\"\n  />\n</CflHubConfig>\n";
    return static_cast<bool>(out);
}

// Ends at once after the answer: a process that changed its user id cannot be looked at by
// the leak checker at its normal exit.
int Answer(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
    _exit(0);
}

int RawConnect(const std::string& path, const std::string& name, int euid) {
    if (euid >= 0) {
        // Another user that can still reach the socket: the folder is passed as root (file
        // system id 0), the connection carries the other user id.
        if (seteuid(static_cast<uid_t>(euid)) != 0)
            return 2;
        setfsuid(0);
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return Answer("refused\n");
    }
    const std::uint32_t header[2] = {1, static_cast<std::uint32_t>(name.size())};
    std::string frame(reinterpret_cast<const char*>(header), sizeof header);
    frame += name;
    (void)!send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    char reply[512];
    size_t got = 0;
    for (;;) {
        const ssize_t n = recv(fd, reply + got, sizeof reply - got, 0);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
        if (got >= 8) {
            std::uint32_t h[2];
            std::memcpy(h, reply, 8);
            if (got >= 8 + h[1] || got == sizeof reply)
                break;
        }
    }
    if (got >= 8) {
        std::uint32_t h[2];
        std::memcpy(h, reply, 8);
        if (h[0] == 2 && got >= 8 + h[1]) {
            return Answer(("welcome " + std::string(reply + 8, h[1]) + "\n").c_str());
        }
    }
    return Answer("refused\n");
}

// Echoes one connection of a plain socket until it ends, passing the bytes between threads
// as the hub does: this thread waits in poll() and reads, as the hub's I/O thread does, and
// hands what it read to another thread, woken through a condition variable as a dispatching
// application is, which sends it back.
void BareEcho(int listener) {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    if (fd < 0)
        return;
    std::mutex mutex;
    std::condition_variable wake;
    std::string pending;
    bool done = false;
    std::thread answerer([&] {
        std::string out;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return done || !pending.empty(); });
                if (pending.empty())
                    return;
                out.swap(pending);
            }
            if (send(fd, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size()))
                return;
            out.clear();
        }
    });
    char buffer[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, -1) < 0 && errno != EINTR)
            break;
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            break;
        std::lock_guard<std::mutex> lock(mutex);
        pending.append(buffer, static_cast<size_t>(n));
        wake.notify_one();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        wake.notify_one();
    }
    answerer.join();
    close(fd);
}

int BareListener(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 1) != 0)
        return -1;
    return fd;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string registerName, linkTo, bareEcho;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--raw-connect" && i + 2 < args.size()) {
            int euid = -1;
            if (i + 4 < args.size() && args[i + 3] == "--euid")
                euid = std::atoi(args[i + 4].c_str());
            return RawConnect(args[i + 1], args[i + 2], euid);
        }
        if (args[i] == "--register" && i + 1 < args.size())
            registerName = args[++i];
        else if (args[i] == "--link-to" && i + 1 < args.size())
            linkTo = args[++i];
        else if (args[i] == "--bare-echo" && i + 1 < args.size())
            bareEcho = args[++i];
    }
    if (!registerName.empty() && !Register(registerName))
        return 3;
    std::thread bare;
    if (!bareEcho.empty()) {
        // Listening before the hub answers, so that whoever linked may connect at once.
        const int listener = BareListener(bareEcho);
        if (listener < 0)
            return 5;
        bare = std::thread(BareEcho, listener);
    }
    const pid_t parent = getppid();
    const int client = CflHub_Init_initialize("cflhub_peer");
    CflHub_Dispatcher_setNotificationCallback(nullptr, Notify);
    CflHub_AppLink_addLinkStartedCallback(nullptr, OnLinkStarted);
    if (CflHub_AppLink_startServer() <= 0)
        return 4;
    if (!linkTo.empty()) {
        const int count = CflHub_AppDir_getAllInfos(nullptr, 0);
        std::vector<int> infos(static_cast<size_t>(count));
        CflHub_AppDir_getAllInfos(infos.data(), count);
        for (int info : infos) {
            if (linkTo != CflHub_AppInfo_getName(info))
                continue;
            std::vector<int> links(16);
            const int n = CflHub_AppLink_getExistingAppLinks(info, links.data(), 16);
            for (int i = 0; i < n; ++i)
                CflHub_AppLink_start(links[static_cast<size_t>(i)], -1);
        }
    }
    while (!g_exit && getppid() == parent) {
        {
            std::unique_lock<std::mutex> lock(g_mutex);
            g_wake.wait_for(lock, std::chrono::milliseconds(200), [] { return g_pending; });
            g_pending = false;
        }
        CflHub_Dispatcher_dispatch();
    }
    CflHub_Dispatcher_clearNotificationCallback(nullptr, Notify);
    CflHub_AppLink_stopServer();
    CflHub_Init_finalize(client);
    if (bare.joinable())
        bare.join();
    return 0;
}
