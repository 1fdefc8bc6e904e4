#include "FrameworkTestApp.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <link.h>

#include <gtest/gtest.h>

#include "svvisual/GraphicsContext/VeskGraphicsShare.h"

namespace fwtest {

bool ProcessHasDrawn() {
    if (orv::VeskGraphicsShare::Initialized())
        return true;
    // A context made without the shared one (a video target, a device of its own) leaves the
    // driver loaded and its dispatch bound to this process just the same.
    return dl_iterate_phdr(
               [](dl_phdr_info* info, size_t, void*) -> int {
                   const char* name = info->dlpi_name;
                   return name && (std::strstr(name, "libEGL_mesa") ||
                                   std::strstr(name, "_dri.so") || std::strstr(name, "libgallium"))
                              ? 1
                              : 0;
               },
               nullptr) != 0;
}

namespace {

// Once the program's own process has drawn, every isolated body after it starts a new run of
// the program instead of a fork (see RunIsolated), which costs seconds each. The CTest runs that
// share the bulk of the cases set FWTEST_PARENT_MUST_NOT_DRAW=1 (the suites that draw in the
// process run apart, see the DRAWING list in CMakeLists.txt); there a case that draws outside
// RunIsolated fails the run by name.
class DrawingWatch : public ::testing::EmptyTestEventListener {
public:
    std::string firstToDraw;

private:
    void OnTestEnd(const ::testing::TestInfo& info) override {
        if (firstToDraw.empty() && ProcessHasDrawn())
            firstToDraw = std::string(info.test_suite_name()) + "." + info.name();
    }
};

class DrawingGuard : public ::testing::Environment {
public:
    explicit DrawingGuard(DrawingWatch* watch) : m_watch(watch) {}

private:
    void TearDown() override {
        if (!m_watch->firstToDraw.empty())
            ADD_FAILURE() << m_watch->firstToDraw
                          << " drew in the test program's own process: run its body through "
                             "fwtest::RunIsolated, or list its suite among the drawing suites "
                             "of framework/tests/CMakeLists.txt";
    }
    DrawingWatch* m_watch;
};

bool InstallDrawingGuard() {
    const char* must = std::getenv("FWTEST_PARENT_MUST_NOT_DRAW");
    if (!must || std::string(must) != "1" || std::getenv("FWTEST_ISOLATED_BODY"))
        return false;
    auto* watch = new DrawingWatch;
    ::testing::UnitTest::GetInstance()->listeners().Append(watch);
    ::testing::AddGlobalTestEnvironment(new DrawingGuard(watch));
    return true;
}

const bool g_drawingGuard = InstallDrawingGuard();

} // namespace

} // namespace fwtest
