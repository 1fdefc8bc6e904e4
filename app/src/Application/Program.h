#pragma once

#include <functional>

#include <QStringList>

class AtriumApp;

namespace orv {
class OrvMainWindow;
}

// How the command-line scripts of a start went.
enum class ScriptsOutcome {
    NotRun, // no main window, or the step ended in an exception before them
    AllRan,
    Failed, // one ended in an uncaught error; the rest were skipped
};

// The start-up step after the crash filter: the main window, the DWG host services (through
// the given set-up) and the command-line script entries. An exception ends the step where it
// occurred with a box "Exception: %1" ("Unknown exception" for anything else); the window, when
// it was made, stays. Returns the main window or null.
orv::OrvMainWindow* OpenMainWindow(AtriumApp& app, const std::function<void()>& setUpDwgHost,
                                   const QStringList& scripts, ScriptsOutcome& outcome);

// The program from start to end: start-up, the command-line scripts, the event loop and
// shut-down. Returns the exit code.
int RunProgram(int argc, char** argv);
