// The debug console of a view: its keys and the commands a view with tile caches adds.

#include <atomic>
#include <iostream>
#include <string>

#include "VeskGraphicsContextPrivate.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/StringUtils.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/VeskHelpers/VeskDebugHelper.h"

namespace orv {

namespace {

constexpr int kKeyC = 67;
constexpr int kKeyK = 75;

// These two are shared by all contexts in the process, not held per view, and are atomic so that
// setting and reading them may happen on different threads.
std::atomic<bool> g_consoleInputEnabled{false};
std::atomic<std::istream*> g_consoleInput{nullptr};

} // namespace

// A null input makes OnKeyPressed read from std::cin. The stream is only borrowed, so it must
// outlive its use here. It is stored before the flag, so a thread that sees input enabled by this
// call also sees its stream.
void VeskGraphicsContext::SetConsoleInputEnabled(bool enabled, std::istream* input) {
    g_consoleInput.store(input);
    g_consoleInputEnabled.store(enabled);
}

bool VeskGraphicsContext::ConsoleInputEnabled() {
    return g_consoleInputEnabled.load();
}

DebugConsole& VeskGraphicsContext::Console() const {
    return *d->debugConsole;
}

// Captures the renderer that exists at the time of the call, so this has to run after the renderer
// is set; before that it registers nothing.
void VeskGraphicsContext::RegisterDebugCommands() {
    Private& p = *d;
    // The commands hold the renderer by plain pointer: they live with the console, which lives
    // with this context, which holds the renderer.
    IContextTileRenderer* renderer = p.tileCacheRenderer.get();
    if (!renderer)
        return;
    DebugConsole& console = *p.debugConsole;
    console.registerCommand(
        L"PrintWorkload", std::function<void()>([renderer] { renderer->debug_printWorkload(); }),
        L"Shows the workload of the currently rendered content, i.e. triangleCount, vertexCount "
        L"etc.");
    console.registerCommand(
        L"PrintRenderedTiles",
        std::function<void()>([renderer] { renderer->debug_printRenderedTiles(); }),
        L"Displays an overview showing the IDs of all currently rendered tiles plus bbox.");
    // This command captures the context rather than the renderer, because the flag it switches
    // lives in the context.
    console.registerCommand(
        L"EnableSceneUpdates",
        std::function<void(bool)>([this](bool enable) { debug_enableSceneUpdates(enable); }),
        L"If false, TileCacheRenderer activities are disabled. The scene is freezed at its "
        L"current state and just rendered using Vesk");
    console.registerCommand(
        L"DisplayTile", std::function<void(bool)>([renderer](bool enable) {
            renderer->debug_setDisplayTileUnderMouseEnabled(enable);
        }),
        L"If true, the TileCacheRenderer displays the hit tile at any successful single-pixel ID "
        L"buffer request.");
    console.registerCommand(
        L"PrintActiveTiles",
        std::function<void()>([renderer] { renderer->debug_printActiveTiles(); }),
        L"Display the current tile node front (including the culled tiles) currently managed by "
        L"the LODControl");
    console.registerCommand(
        L"DumpScene", std::function<void()>([renderer] { renderer->debug_dumpScene(); }),
        L"Saves the currently rendered tiles and camera to an ascii file in the current "
        L"tile-cache root (if possible)");
}

void VeskGraphicsContext::debug_enableSceneUpdates(bool enable) {
    ORV_LOG_WARN(std::wstring(L"VeskGraphicsContext: TileCacheRenderer activities ") +
                 (enable ? L"enabled" : L"disabled"));
    // The flag is set before the change is announced, so a frame drawn in response already works
    // with the new value.
    d->sceneUpdatesEnabled = enable;
    SceneChanged();
}

// Acts only while Control and Shift are both down; further modifiers do not prevent it. C prints
// the camera, whether or not console input is enabled, and K reads and runs one console command.
void VeskGraphicsContext::OnKeyPressed(int key, KeyboardModifier modifiers) {
    const bool control = (modifiers & ControlModifier) != 0;
    const bool shift = (modifiers & ShiftModifier) != 0;
    if (!control || !shift)
        return;
    if (key == kKeyC) {
        if (d->camera && d->camera->InternalCamera())
            VeskDebugHelper::Print(DebugConsole::CameraPtr(d->camera->InternalCamera()), true, L"");
        return;
    }
    if (key != kKeyK)
        return;
    // This test comes before the read because std::getline blocks the calling thread until a whole
    // line arrives, which would freeze a view that nobody is typing for.
    if (!g_consoleInputEnabled.load()) {
        ORV_LOG_WARN(L"VeskGraphicsContext: the debug console reads no input unless the testing "
                     L"options are on.");
        return;
    }
    std::istream* input = g_consoleInput.load();
    if (!input)
        input = &std::cin;
    // The console writes wide text to standard error; the prompt goes the same way.
    std::wcerr << L"Enter debug console command: " << std::flush;
    std::string line;
    // At the end of the input the line stays empty, and the console is then given an empty
    // command.
    std::getline(*input, line);
    // The line is read as narrow text, while the commands are registered under wide names.
    d->debugConsole->interpretCommand(StringUtils::AnsiString2WString(line));
}

} // namespace orv
