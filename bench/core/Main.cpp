// Every benchmark of svcore, then each one's time as a multiple of its peers'.
#include "svbench/RatioReporter.h"

int main(int argc, char** argv) {
    return svbench::RunWithRatios(argc, argv);
}
