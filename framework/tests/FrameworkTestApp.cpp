#include "FrameworkTestApp.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <QDir>
#include <QLibraryInfo>

#include <gtest/gtest.h>
#include <proj.h>

#include "svcore/coordsys/SRSUtils.h"
#include "svvisual/GraphicsContext/VeskGraphicsShare.h"

namespace fwtest {

namespace {

std::set<std::string> LoadedObjects() {
    std::set<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) -> int {
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<std::set<std::string>*>(out)->insert(info->dlpi_name);
            return 0;
        },
        &names);
    return names;
}

// The objects PreloadForIsolatedBodies loaded (with what they link): loaded, not used.
std::set<std::string>& Preloaded() {
    static std::set<std::string> names;
    return names;
}

} // namespace

bool ProcessHasDrawn() {
    if (orv::VeskGraphicsShare::Initialized())
        return true;
    // A context made without the shared one (a video target, a device of its own) leaves the
    // driver loaded and its dispatch bound to this process just the same. A driver that was
    // only loaded ahead for the children has neither.
    return dl_iterate_phdr(
               [](dl_phdr_info* info, size_t, void*) -> int {
                   const char* name = info->dlpi_name;
                   return name &&
                                  (std::strstr(name, "libEGL_mesa") ||
                                   std::strstr(name, "libGLX_mesa") ||
                                   std::strstr(name, "_dri.so") ||
                                   std::strstr(name, "libgallium")) &&
                                  !Preloaded().count(name)
                              ? 1
                              : 0;
               },
               nullptr) != 0;
}

void ReadCoordinateSystemsForChildren() {
    // Reading the list leaves the reading thread's PROJ context with the coordinate-system
    // database open and much of it cached, and PROJ's process-wide cache of database handles
    // keeps the handle. A forked child cannot use a handle of its parent: PROJ closes it there
    // (in its fork handler or at the child's first lookup) and opens its own, and closing it
    // freed every cached page, copying each on write: half of the processor time a child spent
    // on coordinate systems. So the list is read on a thread of its own, whose context goes
    // with it, and the handle cache is emptied after it; the list itself stays. A build the
    // application started on its loader thread is joined first: that thread's context goes
    // when it ends, which must not meet the emptying of the cache.
    orv::SRSUtils::FinishLoadingCoordinateSystems();
    std::thread([] { orv::SRSUtils::LoadCoordinateSystems(); }).join();
    proj_cleanup();
}

void PreloadForIsolatedBodies() {
    const std::set<std::string> before = LoadedObjects();
    std::vector<std::string> paths;
    // The software GL driver, which links the shader compiler's library: loading and relocating
    // them took each child that drew about a tenth of a second. Its threads start only with a
    // screen, which the parent never makes. The driver folder is the one beside the C library,
    // where the driver loader looks unless told otherwise.
    Dl_info libc{};
    if (!std::getenv("LIBGL_DRIVERS_PATH") && dladdr(reinterpret_cast<void*>(&dlopen), &libc) &&
        libc.dli_fname) {
        std::error_code error;
        const std::filesystem::path folder =
            std::filesystem::canonical(libc.dli_fname, error).parent_path();
        if (!error)
            paths.push_back((folder / "dri" / "swrast_dri.so").string());
    }
    // The image-format plug-ins, which every application loads at its first picture or icon.
    const QDir formats(QLibraryInfo::location(QLibraryInfo::PluginsPath) +
                       QStringLiteral("/imageformats"));
    for (const QString& file : formats.entryList({QStringLiteral("*.so")}, QDir::Files))
        paths.push_back(formats.filePath(file).toStdString());
    // The SQLite provider, which every model opened in a child loads.
    paths.push_back(SV_BIN_DIR "/libSQLiteProvider.so");
    for (const std::string& path : paths)
        if (access(path.c_str(), R_OK) == 0)
            dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); // kept for the life of the process
    for (const std::string& name : LoadedObjects())
        if (!before.count(name))
            Preloaded().insert(name);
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
