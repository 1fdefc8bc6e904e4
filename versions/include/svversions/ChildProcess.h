#pragma once

#include "svversions/ReadStream.h"
#include "svversions/SvVersionsExport.h"

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orv {

// One running child: its standard output and standard error come through two pipes of
// their own. Reading the output also drains the error pipe, so a child that writes much
// to standard error never blocks while its caller waits for output.
class SVVERSIONS_EXPORT ChildProcess : public IReadStream {
public:
    // Starts the program argv[0], searched on PATH, with the argument vector as it is (no
    // shell). `workingFolder` becomes the child's current folder (empty: the caller's);
    // the caller's own current folder never changes. `environment` holds "NAME=VALUE"
    // entries that replace or add to the caller's environment, and "NAME" entries that
    // remove a variable. Standard input is the caller's, unless `detached`: then it reads
    // nothing (/dev/null) and the child runs in a session of its own, without a controlling
    // terminal, so that nothing it starts can wait for a person at a terminal. With a time
    // limit (seconds, 0 for none) a detached child that has not ended by then is ended with
    // everything it started: asked to stop first, killed after a short grace. Null, with an
    // ERROR line, when the program cannot be started.
    static ChildProcess* Start(const std::vector<std::string>& argv,
                               const std::string& workingFolder,
                               const std::vector<std::string>& environment, bool detached = false,
                               int timeLimitSeconds = 0);
    // As a detached Start, with standard input a pipe that Write feeds until CloseInput (or
    // Finish) closes it.
    static ChildProcess* StartWithInput(const std::vector<std::string>& argv,
                                        const std::string& workingFolder,
                                        const std::vector<std::string>& environment);

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Ends a child that was not finished: closes the pipes and waits for it.
    ~ChildProcess() override;

    std::size_t Read(char* buffer, std::size_t capacity) override;
    // Writes all of `data` to the child's standard input, reading its standard error
    // meanwhile so that neither side waits for the other. False when the child has no input
    // pipe or no longer reads it; the calling process is not ended by that (no SIGPIPE).
    bool Write(const char* data, std::size_t length);
    // The child reads the end of its input.
    void CloseInput();

    // Closes the output pipe, reads what is left on the error pipe and waits for the
    // child. Returns its exit code, or -2 when it did not exit normally (killed by a
    // signal) or the wait failed. A second call returns the first result.
    int Finish();
    // What the child wrote to standard error (complete once Finish has returned).
    const std::string& ErrorOutput() const { return m_errors; }
    pid_t Pid() const { return m_pid; }
    // True when the child was ended because its time limit passed.
    bool TimedOut() const { return m_timedOut; }

private:
    ChildProcess() = default;
    static ChildProcess* Spawn(const std::vector<std::string>& argv,
                               const std::string& workingFolder,
                               const std::vector<std::string>& environment, bool detached,
                               int timeLimitSeconds, bool input);
    void DrainErrors(bool block);
    void CloseFd(int& fd);
    // Milliseconds left before the time limit; -1 without one.
    int Remaining() const;
    // Ends the child and what it started, and reaps it.
    void Terminate();

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    int m_err = -1;
    bool m_finished = false;
    int m_exitCode = -2;
    std::string m_errors;
    bool m_group = false;
    bool m_reaped = false;
    int m_status = 0;
    bool m_timedOut = false;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_hasDeadline = false;
};

} // namespace orv
