#include <cstring>
#include <vector>

#include "svbench/RatioReporter.h"

void ReportSimplifierErrors();

int main(int argc, char** argv) {
    // Repetitions of a benchmark and its peer run interleaved unless the command line says
    // otherwise: on a busy machine both then see the same load.
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    bool given = false;
    for (int i = 1; i < argc; ++i)
        given = given || std::strncmp(argv[i], "--benchmark_enable_random_interleaving", 38) == 0;
    if (!given)
        args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    const int rc = svbench::RunWithRatios(count, args.data());
    ReportSimplifierErrors();
    return rc;
}
