// One million log events from 8 threads through the root logger: stored by the log model (and
// announced to the GUI thread once the threads are done), against log4cplus writing the same
// events to a file appender. The logging call, the event and the logger's locks are the same
// on both sides; what differs is where the event goes. "bytes_per_event" is the memory the model
// holds per stored event: the growth of the heap or of the process's resident anonymous memory,
// whichever is larger (the model's large blocks are mapped outside the heap).

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>

#include <log4cplus/fileappender.h>
#include <log4cplus/logger.h>
#include <log4cplus/loglevel.h>

#include "svbench/RatioReporter.h"
#include "svframework/LogModel.h"
#include "svtest/TempDir.h"

namespace {

constexpr int kThreads = 8;
constexpr int kEvents = 1000000;

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "svframework_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

void LogFromThreads(log4cplus::Logger& logger) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&logger, t] {
            const std::string prefix = "thread " + std::to_string(t) + " event ";
            for (int i = 0; i < kEvents / kThreads; ++i)
                logger.log(log4cplus::INFO_LOG_LEVEL, prefix + std::to_string(i), __FILE__,
                           __LINE__);
        });
    for (std::thread& thread : threads)
        thread.join();
}

// Resident anonymous memory of this process, in bytes.
double AnonymousResident() {
    double bytes = 0;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "RssAnon:", 8) == 0)
                bytes = std::strtod(line + 8, nullptr) * 1024;
        std::fclose(status);
    }
    return bytes;
}

// The root logger alone, with the given appender, at INFO.
class RootWith {
public:
    explicit RootWith(log4cplus::SharedAppenderPtr appender)
        : m_root(log4cplus::Logger::getRoot()) {
        m_saved = m_root.getAllAppenders();
        m_level = m_root.getLogLevel();
        m_root.removeAllAppenders();
        m_root.addAppender(appender);
        m_root.setLogLevel(log4cplus::INFO_LOG_LEVEL);
    }
    ~RootWith() {
        m_root.removeAllAppenders();
        for (auto& appender : m_saved)
            m_root.addAppender(appender);
        m_root.setLogLevel(m_level);
    }
    log4cplus::Logger& logger() { return m_root; }

private:
    log4cplus::Logger m_root;
    log4cplus::SharedAppenderPtrList m_saved;
    log4cplus::LogLevel m_level;
};

void BM_LogModelEvents(benchmark::State& state) {
    App();
    orv::LogModel* model = new orv::LogModel;
    RootWith root{log4cplus::SharedAppenderPtr(model)};
    double bytes = 0;
    for (auto _ : state) {
        const double heapBefore = double(mallinfo2().uordblks);
        const double residentBefore = AnonymousResident();
        LogFromThreads(root.logger());
        QCoreApplication::processEvents(); // the rows are announced on this thread
        state.PauseTiming();
        if (model->rowCount() != kEvents)
            state.SkipWithError("rows lost");
        bytes = std::max(double(mallinfo2().uordblks) - heapBefore,
                         AnonymousResident() - residentBefore) /
                kEvents;
        model->clear();
        state.ResumeTiming();
    }
    state.counters["bytes_per_event"] = bytes;
    state.SetItemsProcessed(int64_t(kEvents) * state.iterations());
}
BENCHMARK(BM_LogModelEvents)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LogModelEvents_Log4cplusFilePeer(benchmark::State& state) {
    App();
    svtest::TempDir dir("logbench");
    const std::string path = dir.sub("events.log");
    // Buffered (no flush per event): the stricter peer.
    log4cplus::SharedAppenderPtr file(
        new log4cplus::FileAppender(path, std::ios_base::trunc, false));
    RootWith root{file};
    for (auto _ : state) {
        LogFromThreads(root.logger());
        file->close();
        state.PauseTiming();
        file = new log4cplus::FileAppender(path, std::ios_base::trunc, false);
        root.logger().removeAllAppenders();
        root.logger().addAppender(file);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(kEvents) * state.iterations());
}
BENCHMARK(BM_LogModelEvents_Log4cplusFilePeer)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return svbench::RunWithRatios(argc, argv);
}
