#include <cstring>

#include "svbench/RatioReporter.h"

void ReportSimplifierErrors();

int main(int argc, char** argv) {
    const int rc = svbench::RunWithRatios(argc, argv);
    ReportSimplifierErrors();
    return rc;
}
