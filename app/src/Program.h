#pragma once

// The program from start to end: start-up, the command-line scripts, the event loop and
// shut-down. Returns the exit code.
int RunProgram(int argc, char** argv);
