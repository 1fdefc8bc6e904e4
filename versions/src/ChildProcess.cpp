/*
 * Starts a child process with its output, errors and, if asked, input on pipes, then feeds, reads
 * and reaps it. Start and StartWithInput go through Spawn; the caller uses Write and CloseInput or
 * Read, and Finish gives the exit code. Write and Read also collect what arrives on the error pipe
 * in m_errors, so that it does not fill up unread. A time limit is one deadline shared by Read,
 * DrainErrors and Finish, and whichever meets it calls Terminate. A descriptor of -1 is closed,
 * and m_reaped marks a pid that must not be signalled or waited for again.
 */
#include "svversions/ChildProcess.h"

#include "svcore/runtime/Log.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orv {

namespace {

// RAII holder of a posix_spawn file-actions object.
class SpawnActions {
public:
    SpawnActions() { m_ok = posix_spawn_file_actions_init(&m_actions) == 0; }
    ~SpawnActions() {
        if (m_ok)
            posix_spawn_file_actions_destroy(&m_actions);
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    bool ok() const { return m_ok; }
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
    bool m_ok = false;
};

// RAII holder of a posix_spawn attributes object.
class SpawnAttributes {
public:
    SpawnAttributes() { m_ok = posix_spawnattr_init(&m_attributes) == 0; }
    ~SpawnAttributes() {
        if (m_ok)
            posix_spawnattr_destroy(&m_attributes);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    bool ok() const { return m_ok; }
    posix_spawnattr_t* get() { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
    bool m_ok = false;
};

// "LANG=C" gives "LANG"; an entry without '=' is its own name. Given as an override, a bare "LANG"
// therefore removes the inherited variable, as Spawn drops the old entry and adds no new one.
std::string NameOf(const std::string& entry) {
    std::size_t eq = entry.find('=');
    return eq == std::string::npos ? entry : entry.substr(0, eq);
}

} // namespace

ChildProcess* ChildProcess::Start(const std::vector<std::string>& argv,
                                  const std::string& workingFolder,
                                  const std::vector<std::string>& environment, bool detached,
                                  int timeLimitSeconds) {
    return Spawn(argv, workingFolder, environment, detached, timeLimitSeconds, false);
}

// Detached and without a time limit, so Finish waits for as long as the child runs.
ChildProcess* ChildProcess::StartWithInput(const std::vector<std::string>& argv,
                                           const std::string& workingFolder,
                                           const std::vector<std::string>& environment) {
    return Spawn(argv, workingFolder, environment, true, 0, true);
}

// Returns null, after logging and closing the pipes it opened, when a step fails; otherwise a new
// object that the caller owns.
ChildProcess* ChildProcess::Spawn(const std::vector<std::string>& argv,
                                  const std::string& workingFolder,
                                  const std::vector<std::string>& environment, bool detached,
                                  int timeLimitSeconds, bool input) {
    if (argv.empty() || argv[0].empty()) {
        ORV_LOG_ERROR("Error creating child process: no program given");
        return nullptr;
    }
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    int inPipe[2] = {-1, -1};
    // Close-on-exec keeps the pipe ends out of other children, where a stray write end would hold
    // back the end of the output. The dup2 copies made for this child do not carry the flag.
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        ORV_LOG_ERROR("Error creating child process: " << errno);
        return nullptr;
    }
#ifdef F_SETPIPE_SZ
    // Long outputs (a diff of a whole proposal) are read while the child writes: room for a
    // megabyte lets it run ahead of the reader instead of waiting on every 64 KB. Without
    // the room (a system limit) the default pipe serves.
    (void)fcntl(outPipe[0], F_SETPIPE_SZ, 1 << 20);
#endif
    if (pipe2(errPipe, O_CLOEXEC) != 0 || (input && pipe2(inPipe, O_CLOEXEC) != 0)) {
        // Saved first, since close may change errno. A pipe that was not made still holds -1, and
        // the input pipe, tried last, cannot be open here.
        int error = errno;
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
            if (fd >= 0)
                close(fd);
        ORV_LOG_ERROR("Error creating child process: " << error);
        return nullptr;
    }

    // The environment: the caller's, with the given entries replacing those of the same name.
    std::vector<std::string> envStrings;
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        std::string name = NameOf(entry);
        bool replaced = false;
        for (const std::string& over : environment)
            if (NameOf(over) == name)
                replaced = true;
        if (!replaced)
            envStrings.push_back(entry);
    }
    for (const std::string& over : environment)
        if (over.find('=') != std::string::npos)
            envStrings.push_back(over);
    // These pointers lead into envStrings, which must stay unchanged until the spawn.
    std::vector<char*> envp;
    for (std::string& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    // Copied because posix_spawnp takes pointers to non-const characters.
    std::vector<std::string> args(argv);
    std::vector<char*> argp;
    for (std::string& s : args)
        argp.push_back(s.data());
    argp.push_back(nullptr);

    SpawnActions actions;
    SpawnAttributes attributes;
    int rc = actions.ok() && attributes.ok() ? 0 : ENOMEM;
    // Each step runs only while rc is 0, so the first error is the one reported.
    if (rc == 0 && !workingFolder.empty())
        rc = posix_spawn_file_actions_addchdir_np(actions.get(), workingFolder.c_str());
    if (rc == 0)
        rc = posix_spawn_file_actions_adddup2(actions.get(), outPipe[1], STDOUT_FILENO);
    if (rc == 0)
        rc = posix_spawn_file_actions_adddup2(actions.get(), errPipe[1], STDERR_FILENO);
    // The input pipe takes precedence over the null device. A child that is neither detached nor
    // given input keeps this process's standard input.
    if (rc == 0 && input)
        rc = posix_spawn_file_actions_adddup2(actions.get(), inPipe[0], STDIN_FILENO);
    else if (rc == 0 && detached)
        rc =
            posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The new session makes the child the leader of a process group whose id is its pid; Terminate
    // relies on this when it signals -m_pid.
    if (rc == 0 && detached)
        rc = posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    if (rc == 0)
        rc = posix_spawnp(&pid, argp[0], actions.get(), attributes.get(), argp.data(), envp.data());
    // This process must drop its copies of the child's ends: while it held a write end, Read would
    // never see the end of the output.
    close(outPipe[1]);
    close(errPipe[1]);
    if (input)
        close(inPipe[0]);
    if (rc != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        if (input)
            close(inPipe[1]);
        ORV_LOG_ERROR("Error creating child process: " << rc << " (" << std::strerror(rc)
                                                       << ") starting " << argv[0]);
        return nullptr;
    }
    ChildProcess* child = new ChildProcess();
    child->m_pid = pid;
    child->m_out = outPipe[0];
    child->m_err = errPipe[0];
    child->m_in = input ? inPipe[1] : -1;
    child->m_group = detached;
    // The limit is applied to detached children only; without one, Remaining answers -1.
    if (detached && timeLimitSeconds > 0) {
        child->m_hasDeadline = true;
        child->m_deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(timeLimitSeconds);
    }
    return child;
}

// Milliseconds in the form poll takes: -1 waits without end, 0 means the deadline has passed.
// Fractions are cut off, so 0.6 ms left already counts as passed.
int ChildProcess::Remaining() const {
    if (!m_hasDeadline)
        return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        m_deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(std::min<long long>(left.count(), INT32_MAX)) : 0;
}

void ChildProcess::Terminate() {
    // Finish can come here again after Read hit the deadline; by then the pid may belong to
    // another process.
    if (m_reaped)
        return;
    // Makes Finish answer -2 even if the child exits with 0 during the grace.
    m_timedOut = true;
    // A detached child leads a process group of its own: what it started (a transport, ssh)
    // goes with it.
    const pid_t target = m_group ? -m_pid : m_pid;
    // SIGKILL follows to the same target even when the leader stops in time, since others in its
    // group may still run.
    kill(target, SIGTERM);
    // git removes what an interrupted clone left when asked to stop; a child that does not
    // stop within the grace is killed.
    const auto grace = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < grace) {
        siginfo_t info{};
        // With WNOHANG, waitid also returns 0 while the child runs and leaves si_pid at zero,
        // hence the comparison. WNOWAIT keeps the child unreaped, so its pid stays reserved.
        if (waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == m_pid)
            break;
        usleep(10000);
    }
    // The leader is not reaped yet, so its group cannot have been taken by another.
    kill(target, SIGKILL);
    pid_t r;
    do {
        r = waitpid(m_pid, &m_status, 0);
    } while (r < 0 && errno == EINTR);
    m_reaped = true;
    if (r != m_pid)
        m_status = -1;
    ORV_LOG_ERROR("Child process " << m_pid << " was ended: it ran past its time limit.");
}

// Waits for the child if Finish was not called before, so destroying the object can block.
ChildProcess::~ChildProcess() {
    Finish();
}

void ChildProcess::CloseFd(int& fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// With `block`, reads until the error pipe ends or the deadline passes; without it, takes at most
// one buffer of what is already there.
void ChildProcess::DrainErrors(bool block) {
    char buffer[4096];
    while (m_err >= 0) {
        pollfd p = {m_err, POLLIN, 0};
        const int wait = block ? Remaining() : 0;
        const int ready = poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        // After a timeout in Read the wait is 0: what is still buffered is read first, then poll
        // answers 0, Terminate returns at once and the pipe is closed.
        if (ready == 0 && block) {
            Terminate();
            CloseFd(m_err);
            return;
        }
        if (ready <= 0)
            return;
        ssize_t n = read(m_err, buffer, sizeof buffer);
        if (n > 0) {
            m_errors.append(buffer, static_cast<std::size_t>(n));
            if (!block)
                return;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // The end of the pipe or a read error; the -1 left in m_err ends the loop.
            CloseFd(m_err);
        }
    }
}

bool ChildProcess::Write(const char* data, std::size_t length) {
    // A child that stopped reading must not end this process: SIGPIPE is held back on this
    // thread while it writes, and one it raised is taken out of the queue again.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE that was pending before belongs to someone else and must still be pending
    // afterwards.
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    bool ok = m_in >= 0;
    while (ok && length > 0) {
        pollfd fds[2] = {{m_in, POLLOUT, 0}, {m_err, POLLIN, 0}};
        // No deadline applies here: m_in is open only after StartWithInput, which sets none.
        const int n = poll(fds, m_err >= 0 ? 2 : 1, -1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (m_err >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
            DrainErrors(false);
        // On a pipe's write end this means that the read end is closed, so writing would only
        // fail.
        if (fds[0].revents & POLLERR) {
            ok = false;
            break;
        }
        if (!(fds[0].revents & POLLOUT))
            continue;
        const ssize_t written = write(m_in, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            ok = false;
            break;
        }
        // A write may take fewer bytes than offered; the rest goes in the next round.
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    if (!ok && m_in >= 0 && !wasPending) {
        // A zero timeout takes a pending signal without waiting. This has to happen before the old
        // mask returns, or the signal would be delivered then.
        const timespec none = {0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &none) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return ok;
}

// Ends the child's input; a child that reads to the end of it waits until this is called or Finish
// does the same.
void ChildProcess::CloseInput() {
    CloseFd(m_in);
}

// `capacity` must be above 0: a read of no bytes returns 0, which is taken for the end of the
// output.
std::size_t ChildProcess::Read(char* buffer, std::size_t capacity) {
    while (m_out >= 0) {
        pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
        int n = poll(fds, m_err >= 0 ? 2 : 1, Remaining());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            CloseFd(m_out);
            return 0;
        }
        if (n == 0) {
            // The time limit passed: the output ends here.
            Terminate();
            CloseFd(m_out);
            return 0;
        }
        // Errors are taken while the output is read; a child blocked on a full error pipe would
        // stop writing output as well.
        if (m_err >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
            DrainErrors(false);
        // A hang-up counts as readable: bytes left in the pipe are still delivered, and read
        // returns 0 after them.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t got = read(m_out, buffer, capacity);
            if (got > 0)
                return static_cast<std::size_t>(got);
            if (got < 0 && errno == EINTR)
                continue;
            CloseFd(m_out);
            return 0;
        }
    }
    return 0;
}

int ChildProcess::Finish() {
    // Later calls, the destructor's among them, get the stored code.
    if (m_finished)
        return m_exitCode;
    m_finished = true;
    // The input goes first, so that a child reading it sees its end. Closing the output makes
    // further writes there fail instead of blocking, and the errors are then read to their end.
    CloseFd(m_in);
    CloseFd(m_out);
    DrainErrors(true);
    while (!m_reaped) {
        // Both pipes are closed: the child may still run (a grandchild held them), up to its
        // time limit.
        siginfo_t info{};
        const int wait = Remaining();
        if (wait == 0) {
            Terminate();
            break;
        }
        // Under a deadline the child is probed without being reaped, at most 20 ms apart, or 7 ms
        // if only 7 are left. Without one, the waitpid below simply blocks.
        if (wait > 0 &&
            (waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
             info.si_pid != m_pid)) {
            usleep(static_cast<useconds_t>(std::min(wait, 20) * 1000));
            continue;
        }
        pid_t r;
        do {
            r = waitpid(m_pid, &m_status, 0);
        } while (r < 0 && errno == EINTR);
        m_reaped = true;
        if (r != m_pid)
            m_status = -1;
    }
    // A normal exit gives 0 to 255; -2 stands for a timeout, a death by signal or a failed wait.
    if (!m_timedOut && m_status != -1 && WIFEXITED(m_status))
        m_exitCode = WEXITSTATUS(m_status);
    else
        m_exitCode = -2;
    return m_exitCode;
}

} // namespace orv
