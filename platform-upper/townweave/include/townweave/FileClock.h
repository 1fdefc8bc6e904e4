#pragma once

#include <ctime>

#include "townweave/TownweaveExport.h"

namespace Townweave {

// The wall clock against which the generator judges whether a file it reads (a terrain grid, a
// TIN file) has settled: file times advance in coarse steps, so a file changed within the last
// second or two is opened afresh on every use instead of being kept open from one run to the
// next. The system's real-time clock unless another is installed; a test installs one that runs
// ahead, where it would otherwise wait for seconds to pass.
class TOWNWEAVE_EXPORT FileClock {
public:
    using Function = timespec (*)();

    // Installs `clock` for every thread (null: the system's) and returns the one installed
    // before (null when that was the system's).
    static Function Install(Function clock);
    // The current time of the installed clock.
    static timespec Now();
};

} // namespace Townweave
