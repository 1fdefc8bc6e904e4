#include "Fdo/FdoIDirectUpdate.h"

// Out of line, so that the interface's type is one across the libraries that cast to it.
FdoIDirectUpdate::~FdoIDirectUpdate() = default;
