#include "svbench/RatioReporter.h"

int main(int argc, char** argv) {
    return svbench::RunWithRatios(argc, argv);
}
