#pragma once

#include <memory>

// The system's shared pointer, under the name the registered value types spell: one atomic
// count for all copies, and the object dies as the type it had when the first one was made.
template <class X> using SP = std::shared_ptr<X>;
