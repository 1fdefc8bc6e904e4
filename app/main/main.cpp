// The program's entry point: everything it does lies in its library, where its tests reach it.
#include "Application/Program.h"

int main(int argc, char** argv) {
    return RunProgram(argc, argv);
}
