#include "Hub.h"

#include "AppDirectory.h"
#include "Trace.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace cflhub {

namespace {

// Frames: a kind and a payload length (32 bits each, this machine's order, as both ends are
// on it), then the payload.
enum FrameKind : std::uint32_t { kHello = 1, kWelcome = 2, kMessage = 3, kEvent = 4 };
constexpr size_t kHeaderSize = 8;
constexpr size_t kMaxNameSize = 4096;
constexpr int kDefaultStartTimeoutMs = 30000;
constexpr int kHandshakeTimeoutMs = 10000;
// How often a link waiting for its child's socket looks for it.
constexpr int kConnectingPollMs = 20;

using Clock = std::chrono::steady_clock;

// Sends a frame in one call where the socket takes it whole, so that the reader wakes once.
bool SendFrame(int fd, std::uint32_t kind, const void* payload, size_t size) {
    if (fd < 0)
        return false;
    char header[kHeaderSize];
    const std::uint32_t length = static_cast<std::uint32_t>(size);
    std::memcpy(header, &kind, 4);
    std::memcpy(header + 4, &length, 4);
    iovec parts[2] = {{header, sizeof header}, {const_cast<void*>(payload), size}};
    iovec* part = parts;
    int count = size > 0 ? 2 : 1;
    while (count > 0) {
        msghdr message{};
        message.msg_iov = part;
        message.msg_iovlen = static_cast<size_t>(count);
        ssize_t n = sendmsg(fd, &message, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        while (count > 0 && static_cast<size_t>(n) >= part->iov_len) {
            n -= static_cast<ssize_t>(part->iov_len);
            ++part;
            --count;
        }
        if (count > 0) {
            part->iov_base = static_cast<char*>(part->iov_base) + n;
            part->iov_len -= static_cast<size_t>(n);
        }
    }
    return true;
}

// Reads what the socket holds without waiting; false at its end or on an error.
bool ReadAvailable(int fd, std::string& input) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            input.append(buffer, static_cast<size_t>(n));
            if (static_cast<size_t>(n) < sizeof buffer)
                return true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

bool PeekHeader(const std::string& input, std::uint32_t& kind, std::uint32_t& length) {
    if (input.size() < kHeaderSize)
        return false;
    std::memcpy(&kind, input.data(), 4);
    std::memcpy(&length, input.data() + 4, 4);
    return true;
}

// The process id of a socket's peer when it runs as this user; 0 otherwise.
pid_t SameUserPeer(int fd) {
    ucred cred{};
    socklen_t size = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || cred.uid != getuid())
        return 0;
    return cred.pid;
}

bool MakeAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool ProcessRuns(pid_t pid) {
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

// "<stem>.<pid>.sock" -> pid; 0 when the name is not a socket of that stem.
pid_t SocketPid(const std::string& name, const std::string& stem) {
    const std::string end = ".sock";
    if (name.size() <= stem.size() + 1 + end.size() || name.compare(0, stem.size(), stem) != 0 ||
        name[stem.size()] != '.' || name.compare(name.size() - end.size(), end.size(), end) != 0)
        return 0;
    const std::string digits =
        name.substr(stem.size() + 1, name.size() - stem.size() - 1 - end.size());
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return static_cast<pid_t>(std::atol(digits.c_str()));
}

} // namespace

std::string Hub::LocalName() {
    auto record = AppDirectory::Find(AppDirectory::LocalInfo());
    return record ? record->name : std::string();
}

Hub& Hub::Instance() {
    static Hub* hub = new Hub;
    return *hub;
}

std::string Hub::SocketStem(const std::string& appName) {
    std::string stem = appName.substr(0, 64);
    for (char& c : stem) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!keep)
            c = '_';
    }
    return stem;
}

std::string Hub::SocketFolder() {
    std::string folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/') {
        folder = std::string(runtime) + "/confluo";
    } else {
        const char* tmp = std::getenv("TMPDIR");
        folder = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/confluo-" +
                 std::to_string(static_cast<unsigned long>(getuid()));
    }
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string();
    // Someone else's folder, or one others may enter, would let them listen in or pose as
    // a peer.
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 077) != 0) {
        Trace::Hub("Socket folder " + folder + " refused: not this user's alone\n");
        return std::string();
    }
    return folder + "/";
}

int Hub::initialize() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_clients == 0) {
        m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_wakeFd < 0)
            return -1;
        m_stopping = false;
        m_thread = std::thread([this] { run(); });
    }
    ++m_clients;
    return m_nextClient++;
}

int Hub::finalize(int client) {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (client <= 0 || client >= m_nextClient || m_clients == 0)
            return 0;
        if (--m_clients > 0)
            return 1;
        m_stopping = true;
        thread = std::move(m_thread);
    }
    wake();
    if (thread.joinable())
        thread.join();
    stopServer();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& entry : m_links) {
        HubLink& link = *entry.second;
        link.state = 3;
        closeLinkSocket(link);
        link.messageCallbacks.clear();
        link.eventCallbacks.clear();
        link.feedbackCallbacks.clear();
    }
    for (Incoming& incoming : m_incoming)
        close(incoming.fd);
    m_incoming.clear();
    m_queue.clear();
    m_linkStarted.clear();
    m_notify = nullptr;
    m_notifyUser = nullptr;
    m_notifyPending = false;
    close(m_wakeFd);
    m_wakeFd = -1;
    return 1;
}

int Hub::startServer() {
    const int info = AppDirectory::LocalInfo();
    auto local = AppDirectory::Find(info);
    const std::string folder = SocketFolder();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_listenFd >= 0)
        return 1;
    if (!local || folder.empty() || m_clients == 0) {
        Trace::Hub("Server not started: this program is not registered or has no socket folder\n");
        return 0;
    }
    const std::string path = folder + SocketStem(local->name) + "." +
                             std::to_string(static_cast<long>(getpid())) + ".sock";
    sockaddr_un address;
    if (!MakeAddress(path, address))
        return 0;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return 0;
    unlink(path.c_str()); // a socket left by an earlier process of this id
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 16) != 0) {
        close(fd);
        return 0;
    }
    m_listenFd = fd;
    m_socketPath = path;
    wake();
    return 1;
}

int Hub::stopServer() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_listenFd < 0)
        return 0;
    // The I/O thread may be polling the socket: it finds it closed and takes it out.
    unlink(m_socketPath.c_str());
    close(m_listenFd);
    m_listenFd = -1;
    m_socketPath.clear();
    wake();
    return 1;
}

std::shared_ptr<HubLink> Hub::find(int link) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_links.find(link);
    return it == m_links.end() ? nullptr : it->second;
}

std::shared_ptr<HubLink> Hub::newLink() {
    auto link = std::make_shared<HubLink>();
    link->handle = m_nextLink++;
    m_links.emplace(link->handle, link);
    return link;
}

void Hub::enqueue(Entry entry) {
    m_queue.push_back(std::move(entry));
    m_notifyPending = true;
    // The I/O thread notifies at the end of its round anyway; others wake it for that.
    if (m_wakeFd >= 0 && std::this_thread::get_id() != m_ioThread) {
        const std::uint64_t one = 1;
        (void)!write(m_wakeFd, &one, sizeof one);
    }
}

void Hub::setState(HubLink& link, int state) {
    if (link.state == state)
        return;
    link.state = state;
    if (state == 3)
        link.closeRequested = true;
    enqueue(Entry{EntryKind::Event, link.handle, std::string(), CFLHUB_EVENT_STATE_CHANGED});
}

void Hub::wake() {
    std::uint64_t one = 1;
    if (m_wakeFd >= 0)
        (void)!write(m_wakeFd, &one, sizeof one);
}

int Hub::existingLinks(int info, int* links, int count) {
    auto record = AppDirectory::Find(info);
    const std::string folder = SocketFolder();
    if (!record || folder.empty())
        return 0;
    const std::string stem = SocketStem(record->name);
    std::vector<std::pair<pid_t, std::string>> sockets;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const pid_t pid = SocketPid(entry->d_name, stem);
            if (pid > 0 && pid != getpid() && ProcessRuns(pid))
                sockets.emplace_back(pid, folder + entry->d_name);
        }
        closedir(dir);
    }
    std::sort(sockets.begin(), sockets.end());
    if (!links)
        return static_cast<int>(sockets.size());
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (const auto& socket : sockets) {
        if (n >= count)
            break;
        auto link = newLink();
        link->remoteName = record->name;
        link->remotePid = socket.first;
        link->socketPath = socket.second;
        enqueue(Entry{EntryKind::Event, link->handle, std::string(), CFLHUB_EVENT_STATE_CHANGED});
        links[n++] = link->handle;
    }
    return n;
}

int Hub::startProcess(int info, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment) {
    auto record = AppDirectory::Find(info);
    const std::string folder = SocketFolder();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_clients == 0)
        return -1;
    auto link = newLink();
    link->state = 3;
    if (!record || !record->installed || folder.empty()) {
        Trace::Hub("Cannot start an application that is not installed\n");
        return link->handle;
    }
    link->remoteName = record->name;
    std::vector<std::string> argText{record->executablePath};
    argText.insert(argText.end(), arguments.begin(), arguments.end());
    // The given entries replace the inherited ones of the same name.
    std::vector<std::string> envText;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        const bool replaced = std::any_of(environment.begin(), environment.end(), [&](auto& x) {
            return x.compare(0, name.size(), name) == 0;
        });
        if (!replaced)
            envText.push_back(entry);
    }
    envText.insert(envText.end(), environment.begin(), environment.end());
    std::vector<char*> argv, envp;
    for (std::string& a : argText)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
        Trace::Hub("Cannot start " + record->executablePath + "\n");
        return link->handle;
    }
    m_children.push_back(pid);
    link->childPid = pid;
    link->remotePid = pid;
    link->socketPath =
        folder + SocketStem(record->name) + "." + std::to_string(static_cast<long>(pid)) + ".sock";
    link->deadline = Clock::now() + std::chrono::milliseconds(kDefaultStartTimeoutMs);
    link->state = 0;
    setState(*link, 1);
    return link->handle;
}

int Hub::start(int handle, int timeoutMs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_links.find(handle);
    if (it == m_links.end() || m_clients == 0)
        return 0;
    HubLink& link = *it->second;
    if (link.state == 3)
        return 0;
    if (link.state == 2 || link.started)
        return 1;
    link.started = true;
    link.deadline = Clock::now() +
                    std::chrono::milliseconds(timeoutMs < 0 ? kDefaultStartTimeoutMs : timeoutMs);
    wake();
    return 1;
}

int Hub::stop(int handle) {
    std::shared_ptr<HubLink> link = find(handle);
    if (!link)
        return 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        setState(*link, 3);
    }
    {
        // Ends a send under way; the I/O thread closes the socket.
        std::lock_guard<std::mutex> lock(link->writeMutex);
        if (link->fd >= 0)
            shutdown(link->fd, SHUT_RDWR);
    }
    wake();
    return 1;
}

int Hub::sendMessage(int handle, const void* bytes, int size) {
    if (size < 0 || size > CFLHUB_MAX_MESSAGE_SIZE || (!bytes && size > 0)) {
        Trace::Hub("Message of " + std::to_string(size) + " bytes refused\n");
        return 0;
    }
    std::shared_ptr<HubLink> link = find(handle);
    if (!link || state(handle) != 2)
        return 0;
    std::lock_guard<std::mutex> lock(link->writeMutex);
    return SendFrame(link->fd, kMessage, bytes, static_cast<size_t>(size)) ? 1 : 0;
}

int Hub::sendEvent(int handle, int event) {
    std::shared_ptr<HubLink> link = find(handle);
    if (!link || state(handle) != 2)
        return 0;
    const std::int32_t value = event;
    std::lock_guard<std::mutex> lock(link->writeMutex);
    return SendFrame(link->fd, kEvent, &value, sizeof value) ? 1 : 0;
}

int Hub::state(int handle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_links.find(handle);
    return it == m_links.end() ? 3 : it->second->state;
}

int Hub::initiator(int handle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_links.find(handle);
    return it == m_links.end() ? 0 : it->second->initiator;
}

int Hub::remotePid(int handle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_links.find(handle);
    return it == m_links.end() ? 0 : static_cast<int>(it->second->remotePid);
}

std::string Hub::remoteName(int handle, bool* found) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_links.find(handle);
    *found = it != m_links.end();
    return *found ? it->second->remoteName : std::string();
}

namespace {

template <class F>
int ChangeCallbacks(std::vector<std::pair<void*, F>>& list, void* user, F callback, bool add) {
    if (!callback)
        return 0;
    const auto pair = std::make_pair(user, callback);
    auto it = std::find(list.begin(), list.end(), pair);
    if (add) {
        if (it == list.end())
            list.push_back(pair);
        return 1;
    }
    if (it == list.end())
        return 0;
    list.erase(it);
    return 1;
}

} // namespace

int Hub::messageCallback(int handle, void* user, CflHub_MessageCallback callback, bool add) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_links.find(handle);
    return it == m_links.end() ? 0
                               : ChangeCallbacks(it->second->messageCallbacks, user, callback, add);
}

int Hub::eventCallback(int handle, void* user, CflHub_EventCallback callback, bool add) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_links.find(handle);
    return it == m_links.end() ? 0
                               : ChangeCallbacks(it->second->eventCallbacks, user, callback, add);
}

int Hub::feedbackCallback(int handle, void* user, CflHub_FeedbackCallback callback, bool add) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_links.find(handle);
    return it == m_links.end()
               ? 0
               : ChangeCallbacks(it->second->feedbackCallbacks, user, callback, add);
}

int Hub::linkStartedCallback(void* user, CflHub_LinkStartedCallback callback, bool add) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return ChangeCallbacks(m_linkStarted, user, callback, add);
}

int Hub::setNotification(void* user, CflHub_NotificationCallback callback) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!callback)
        return 0;
    m_notify = callback;
    m_notifyUser = user;
    return 1;
}

int Hub::clearNotification(void* user, CflHub_NotificationCallback callback) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_notify != callback || m_notifyUser != user)
        return 0;
    m_notify = nullptr;
    m_notifyUser = nullptr;
    // The caller frees what the callback uses once this returns, so a call still running on the
    // I/O thread is waited for; from inside that call, waiting would never end.
    if (m_notifying && std::this_thread::get_id() != m_ioThread) {
        Trace::Hub("Waiting for the notification callback to return\n");
        m_notifyDone.wait(lock, [&] { return !m_notifying; });
    }
    return 1;
}

int Hub::dispatch() {
    std::deque<Entry> batch;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        batch.swap(m_queue);
    }
    // The callbacks are looked up entry by entry: one that an earlier callback removed is not
    // called any more, one that it added is.
    for (const Entry& entry : batch) {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto it = m_links.find(entry.link);
        if (entry.kind == EntryKind::LinkStarted) {
            auto callbacks = m_linkStarted;
            lock.unlock();
            for (const auto& c : callbacks)
                c.second(c.first, entry.link);
            continue;
        }
        if (it == m_links.end())
            continue;
        switch (entry.kind) {
        case EntryKind::Message: {
            auto callbacks = it->second->messageCallbacks;
            lock.unlock();
            for (const auto& c : callbacks)
                c.second(c.first, entry.link, entry.bytes.data(),
                         static_cast<int>(entry.bytes.size()));
            break;
        }
        case EntryKind::Event: {
            auto callbacks = it->second->eventCallbacks;
            lock.unlock();
            for (const auto& c : callbacks)
                c.second(c.first, entry.link, entry.value);
            break;
        }
        case EntryKind::Feedback: {
            auto callbacks = it->second->feedbackCallbacks;
            lock.unlock();
            for (const auto& c : callbacks)
                c.second(c.first, entry.link, entry.value);
            break;
        }
        default:
            break;
        }
    }
    return static_cast<int>(batch.size());
}

void Hub::closeLinkSocket(HubLink& link) {
    std::lock_guard<std::mutex> lock(link.writeMutex);
    if (link.fd >= 0)
        close(link.fd);
    link.fd = -1;
}

void Hub::reapChildren() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_children.begin(); it != m_children.end();) {
        int status = 0;
        const pid_t done = waitpid(*it, &status, WNOHANG);
        if (done == *it || (done < 0 && errno == ECHILD)) {
            for (auto& entry : m_links) {
                HubLink& link = *entry.second;
                // A child that ends before it answered will never answer.
                if (link.childPid == *it && link.state == 1)
                    setState(link, 3);
                if (link.childPid == *it)
                    link.childPid = 0;
            }
            it = m_children.erase(it);
        } else {
            ++it;
        }
    }
}

// A link started here that has no socket yet: connects once its peer's socket exists, and
// gives up at its deadline.
void Hub::serviceConnecting(const std::shared_ptr<HubLink>& link) {
    std::string path, localName;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (link->state != 1 || !link->started || link->fd >= 0)
            return;
        if (Clock::now() > link->deadline) {
            Trace::Hub("Link to " + link->remoteName + " timed out\n");
            setState(*link, 3);
            return;
        }
        path = link->socketPath;
    }
    sockaddr_un address;
    if (!MakeAddress(path, address) || access(path.c_str(), F_OK) != 0)
        return;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        // A started child's socket exists before it listens on it: try again on the next
        // round. A running process's socket that refuses is left from an earlier process.
        if (link->childPid == 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            Trace::Hub("Link to " + path + " refused\n");
            setState(*link, 3);
        }
        return;
    }
    const pid_t peer = SameUserPeer(fd);
    localName = LocalName();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (peer == 0) {
        Trace::Hub("Link refused: " + path + " belongs to another user\n");
        close(fd);
        setState(*link, 3);
        return;
    }
    if (link->state != 1) {
        close(fd);
        return;
    }
    link->remotePid = peer;
    link->deadline = Clock::now() + std::chrono::milliseconds(kHandshakeTimeoutMs);
    std::lock_guard<std::mutex> writeLock(link->writeMutex);
    link->fd = fd;
    if (!SendFrame(fd, kHello, localName.data(), localName.size()))
        setState(*link, 3);
}

void Hub::readLink(const std::shared_ptr<HubLink>& link) {
    takeFrames(link, ReadAvailable(link->fd, link->input));
}

void Hub::takeFrames(const std::shared_ptr<HubLink>& link, bool open) {
    for (;;) {
        if (link->skip > 0) {
            const size_t n = std::min(link->skip, link->input.size());
            link->input.erase(0, n);
            link->skip -= n;
            if (link->skip > 0)
                break;
        }
        std::uint32_t kind = 0, length = 0;
        if (!PeekHeader(link->input, kind, length))
            break;
        if (kind == kMessage && length > CFLHUB_MAX_MESSAGE_SIZE) {
            Trace::Hub("Message of " + std::to_string(length) + " bytes from " + link->remoteName +
                       " dropped: larger than " + std::to_string(CFLHUB_MAX_MESSAGE_SIZE) +
                       " bytes\n");
            link->input.erase(0, kHeaderSize);
            link->skip = length;
            std::lock_guard<std::mutex> lock(m_mutex);
            enqueue(Entry{EntryKind::Feedback, link->handle, std::string(), 1});
            continue;
        }
        if (length > CFLHUB_MAX_MESSAGE_SIZE) {
            std::lock_guard<std::mutex> lock(m_mutex);
            setState(*link, 3);
            return;
        }
        if (link->input.size() < kHeaderSize + length)
            break;
        std::string payload = link->input.substr(kHeaderSize, length);
        link->input.erase(0, kHeaderSize + length);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (link->state == 3)
            return;
        if (kind == kWelcome && link->state == 1 && payload.size() < kMaxNameSize) {
            // The peer's registered name; a process of another application at the socket
            // of the one asked for is not it.
            if (payload != link->remoteName) {
                Trace::Hub("Link refused: " + payload + " answered for " + link->remoteName + "\n");
                setState(*link, 3);
                return;
            }
            setState(*link, 2);
            enqueue(Entry{EntryKind::LinkStarted, link->handle, std::string(), 0});
        } else if (kind == kMessage && link->state == 2) {
            enqueue(Entry{EntryKind::Message, link->handle, std::move(payload), 0});
        } else if (kind == kEvent && link->state == 2 && payload.size() == 4) {
            std::int32_t event = 0;
            std::memcpy(&event, payload.data(), 4);
            enqueue(Entry{EntryKind::Event, link->handle, std::string(), event});
        } else {
            Trace::Hub("Link to " + link->remoteName + " stopped: unexpected frame\n");
            setState(*link, 3);
            return;
        }
    }
    if (!open) {
        std::lock_guard<std::mutex> lock(m_mutex);
        setState(*link, 3);
    }
}

void Hub::acceptIncoming() {
    int listenFd;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        listenFd = m_listenFd;
    }
    if (listenFd < 0)
        return;
    for (;;) {
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        const pid_t peer = SameUserPeer(fd);
        if (peer == 0) {
            Trace::Hub("Connection of another user refused\n");
            close(fd);
            continue;
        }
        m_incoming.push_back(
            Incoming{fd, peer, std::string(),
                     Clock::now() + std::chrono::milliseconds(kHandshakeTimeoutMs)});
    }
}

// Reads a connection that has not named its application yet; false when it is done with
// (refused, or made into a link).
bool Hub::readIncoming(Incoming& incoming) {
    const bool open = ReadAvailable(incoming.fd, incoming.input);
    std::uint32_t kind = 0, length = 0;
    if (PeekHeader(incoming.input, kind, length)) {
        if (kind != kHello || length >= kMaxNameSize) {
            close(incoming.fd);
            return false;
        }
        if (incoming.input.size() >= kHeaderSize + length) {
            const std::string name = incoming.input.substr(kHeaderSize, length);
            if (name.empty() || !AppDirectory::IsRegistered(name)) {
                Trace::Hub("Connection refused: \"" + name +
                           "\" is not a registered application\n");
                close(incoming.fd);
                return false;
            }
            const std::string localName = LocalName();
            std::shared_ptr<HubLink> link;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                link = newLink();
                link->state = 2;
                link->initiator = 1;
                link->remotePid = incoming.pid;
                link->remoteName = name;
                link->started = true;
                {
                    std::lock_guard<std::mutex> writeLock(link->writeMutex);
                    link->fd = incoming.fd;
                    link->input = incoming.input.substr(kHeaderSize + length);
                    if (!SendFrame(link->fd, kWelcome, localName.data(), localName.size())) {
                        link->state = 3;
                        link->closeRequested = true;
                        return false;
                    }
                }
                enqueue(Entry{EntryKind::LinkStarted, link->handle, std::string(), 0});
            }
            // Frames that came in with the greeting are already read: the socket may stay
            // quiet until they are answered, so they are taken now, not on its next input.
            takeFrames(link, open);
            return false;
        }
    }
    if (!open || Clock::now() > incoming.deadline) {
        close(incoming.fd);
        return false;
    }
    return true;
}

void Hub::run() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ioThread = std::this_thread::get_id();
    }
    for (;;) {
        std::vector<std::shared_ptr<HubLink>> polled, connecting;
        std::vector<pollfd> fds;
        bool waiting = false;
        int listenFd = -1;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping)
                break;
            fds.push_back(pollfd{m_wakeFd, POLLIN, 0});
            listenFd = m_listenFd;
            for (auto& entry : m_links) {
                auto& link = entry.second;
                if (link->closeRequested) {
                    link->closeRequested = false;
                    closeLinkSocket(*link);
                }
                if (link->state == 3)
                    continue;
                if (link->fd >= 0)
                    polled.push_back(link);
                else if (link->state == 1)
                    connecting.push_back(link);
                // Links waiting for an answer or a child are looked at again soon.
                waiting = waiting || (link->state == 1 && (link->started || link->childPid));
            }
            waiting = waiting || !m_children.empty();
        }
        if (listenFd >= 0)
            fds.push_back(pollfd{listenFd, POLLIN, 0});
        const size_t firstLink = fds.size();
        for (auto& link : polled)
            fds.push_back(pollfd{link->fd, POLLIN, 0});
        const size_t firstIncoming = fds.size();
        for (auto& incoming : m_incoming)
            fds.push_back(pollfd{incoming.fd, POLLIN, 0});
        waiting = waiting || !m_incoming.empty();

        poll(fds.data(), fds.size(), waiting ? kConnectingPollMs : -1);

        if (fds[0].revents) {
            std::uint64_t value = 0;
            (void)!read(m_wakeFd, &value, sizeof value);
        }
        if (listenFd >= 0 && fds[1].revents)
            acceptIncoming();
        for (size_t i = 0; i < polled.size(); ++i) {
            if (fds[firstLink + i].revents)
                readLink(polled[i]);
        }
        std::vector<Incoming> still;
        for (size_t i = 0; i < m_incoming.size(); ++i) {
            Incoming& incoming = m_incoming[i];
            const bool ready = i + firstIncoming < fds.size() && fds[i + firstIncoming].revents;
            if (!ready && Clock::now() <= incoming.deadline) {
                still.push_back(incoming);
                continue;
            }
            if (readIncoming(incoming))
                still.push_back(incoming);
        }
        m_incoming.swap(still);
        for (auto& link : connecting)
            serviceConnecting(link);
        {
            // Links that wait for an answer time out too.
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto& link : polled) {
                if (link->state == 1 && Clock::now() > link->deadline) {
                    Trace::Hub("Link to " + link->remoteName + " timed out\n");
                    setState(*link, 3);
                }
            }
        }
        reapChildren();

        CflHub_NotificationCallback notify = nullptr;
        void* user = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_notifyPending && m_notify) {
                notify = m_notify;
                user = m_notifyUser;
                m_notifying = true;
            }
            m_notifyPending = false;
        }
        if (notify) {
            notify(user);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_notifying = false;
            m_notifyDone.notify_all();
        }
    }
}

} // namespace cflhub
