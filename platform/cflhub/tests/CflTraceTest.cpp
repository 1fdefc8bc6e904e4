/*
 * Checks the tracing service: category handles, the switching of categories through CFL_TRACE, the
 * form of the lines and where they go. Most cases hold a TraceCapture, which sets the variable,
 * installs Collect as the hook and gathers the texts in a Capture. The variable has to be set
 * before the hook, because setting the hook is what makes the service read it.
 */
#include "cflhub/CflTrace.h"

#include "svtest/ScopedEnv.h"
#include "svtest/TempDir.h"
#include "svtest/Threads.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace cfl_trace_test {

namespace {

struct Capture {
    std::mutex mutex;
    std::vector<std::string> texts;
};

// The hook may be called from several threads at once, so the text is copied into the vector under
// the lock.
void Collect(void* user, const char* text) {
    auto* capture = static_cast<Capture*>(user);
    std::lock_guard<std::mutex> lock(capture->mutex);
    capture->texts.emplace_back(text);
}

// Captures the trace output with the categories that CFL_TRACE names.
class TraceCapture {
public:
    explicit TraceCapture(const char* categories)
        : m_env(std::make_unique<svtest::ScopedEnv>("CFL_TRACE", categories)) {
        CflTrace_setHook(Collect, &m_capture);
    }
    // The variable is put back first, so that the service reads it as it was.
    ~TraceCapture() {
        m_env.reset();
        CflTrace_setHook(nullptr, nullptr);
    }
    std::vector<std::string> texts() {
        std::lock_guard<std::mutex> lock(m_capture.mutex);
        return m_capture.texts;
    }

private:
    // Held by pointer so that the destructor can end it early; a plain member would put the
    // variable back only after the destructor body had run.
    std::unique_ptr<svtest::ScopedEnv> m_env;
    Capture m_capture;
};

} // namespace

// The name alone identifies a category: a second registration from another source file gets the
// same handle. An empty or null name gives 0, which is no handle.
TEST(CflTrace, CategoriesHaveOneHandleEach) {
    const int a = CflTrace_registerLevel("TraceTestA", "a.cpp");
    const int b = CflTrace_registerLevel("TraceTestB", "b.cpp");
    EXPECT_GT(a, 0);
    EXPECT_GT(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(CflTrace_registerLevel("TraceTestA", "other.cpp"), a);
    EXPECT_EQ(CflTrace_registerLevel("", "x.cpp"), 0);
    EXPECT_EQ(CflTrace_registerLevel(nullptr, "x.cpp"), 0);
}

TEST(CflTrace, EnvironmentEnablesNamedCategories) {
    const int a = CflTrace_registerLevel("TraceTestA", "a.cpp");
    const int b = CflTrace_registerLevel("TraceTestB", "b.cpp");
    // Names are separated by commas, with blanks allowed, and have to match in full and in case:
    // neither "tracetesta" nor the prefix "TraceTest" switches anything on. A null value stands
    // for an unset variable.
    const struct {
        const char* value;
        bool a, b;
    } cases[] = {
        {nullptr, false, false},     {"", false, false},
        {"TraceTestA", true, false}, {"TraceTestB, TraceTestA", true, true},
        {"*", true, true},           {"tracetesta", false, false},
        {"TraceTest", false, false},
    };
    for (const auto& c : cases) {
        TraceCapture capture(c.value);
        EXPECT_EQ(CflTrace_isEnabled(a), c.a ? 1 : 0) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(CflTrace_isEnabled(b), c.b ? 1 : 0) << (c.value ? c.value : "(unset)");
    }
    // Even with everything switched on, 0 and unknown handles count as disabled.
    TraceCapture capture("*");
    EXPECT_EQ(CflTrace_isEnabled(0), 0);
    EXPECT_EQ(CflTrace_isEnabled(99999), 0);
}

TEST(CflTrace, ScopesAndLinesReachTheHookOnlyWhenEnabled) {
    const int a = CflTrace_registerLevel("TraceTestA", "a.cpp");
    const int b = CflTrace_registerLevel("TraceTestB", "b.cpp");
    TraceCapture capture("TraceTestA");
    const int scope = CflTrace_entering(a, "Outer::run", "a.cpp", 12);
    EXPECT_GT(scope, 0);
    CflTrace_print(a, "a.cpp", 13, "value: 5\n");
    // A disabled category gives scope 0, and leaving scope 0 below writes nothing, so callers can
    // pass it on without a test.
    EXPECT_EQ(CflTrace_entering(b, "Hidden::run", "b.cpp", 1), 0);
    CflTrace_print(b, "b.cpp", 2, "hidden\n");
    CflTrace_exiting(0);
    CflTrace_exiting(scope);
    CflTrace_exiting(scope); // left once only
    // Inside a scope a line is indented by two more blanks. The source position appears with the
    // entry line alone.
    const std::vector<std::string> expected = {
        "[TraceTestA] > Outer::run (a.cpp:12)\n",
        "[TraceTestA]   value: 5\n",
        "[TraceTestA] < Outer::run\n",
    };
    EXPECT_EQ(capture.texts(), expected);
}

TEST(CflTrace, WritesToTheTraceFile) {
    svtest::TempDir dir("cfltrace");
    svtest::ScopedEnv env("CFL_TRACE", "*");
    svtest::ScopedEnv file("CFL_TRACE_FILE", dir.sub("trace.log"));
    // Called after both variables are set, and without a hook, so that the output goes to the
    // file.
    CflTrace_setHook(nullptr, nullptr);
    const int a = CflTrace_registerLevel("TraceTestA", "a.cpp");
    CflTrace_print(a, "a.cpp", 1, "to the file \xE2\x98\xBA");
    // The text had no line break and gets one; the line has to be in the file by the time the
    // print call returns.
    EXPECT_EQ(svtest::ReadText(dir.sub("trace.log")), "[TraceTestA] to the file \xE2\x98\xBA\n");
}

TEST(CflTrace, ThreadsWriteWholeLines) {
    const int a = CflTrace_registerLevel("TraceTestA", "a.cpp");
    TraceCapture capture("*");
    svtest::OnThreads(4, [&](int t) {
        for (int i = 0; i < 50; ++i) {
            const int scope = CflTrace_entering(a, "Work", "a.cpp", t);
            CflTrace_print(a, "a.cpp", 1, ("thread " + std::to_string(t) + "\n").c_str());
            CflTrace_exiting(scope);
        }
    });
    const auto texts = capture.texts();
    // Four threads make 50 rounds of entry, line and exit: 600 texts, none lost or merged.
    ASSERT_EQ(texts.size(), 4u * 50u * 3u);
    for (const std::string& text : texts)
        EXPECT_EQ(text.back(), '\n');
}

} // namespace cfl_trace_test
