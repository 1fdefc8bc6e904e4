/*
 * Builds the application object, destroys it on return and reports 0.
 */
#include "Program.h"

#include "AtriumApp.h"

int RunProgram(int argc, char** argv) {
    AtriumApp app(argc, argv);
    return 0;
}
