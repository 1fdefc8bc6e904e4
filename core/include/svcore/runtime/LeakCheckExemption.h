#pragma once

#include <utility>

// The leak checker's own switches, present in sanitized builds only (its runtime lies in the
// program); weak, so that every build links and a build without the checker finds them null.
extern "C" {
__attribute__((weak)) void __lsan_disable();
__attribute__((weak)) void __lsan_enable();
}

namespace orv {

// Some outside libraries allocate a few blocks that they keep without a reference the leak
// checker can see and never free: Qt's offscreen platform its screen objects (made in the
// application object's constructor), QtScript blocks made in each engine's constructor,
// WebKit blocks made by a page's first frame and by its first content. The sanitized builds'
// leak check at exit reported them, suppressed by library name; but every report, suppressed
// or not, started the symbolizer and a second scan of the heap, which took a sanitized process
// about half a second of processor time and a second of waiting at each exit.
//
// Allocations made on the calling thread while an exemption is open are left out of the leak
// check and count as reachable, with what they point to. Only calls into those libraries go
// inside: code of ours run there would go unchecked. Without the leak checker this does
// nothing.
class LeakCheckExemption {
public:
    LeakCheckExemption() { Open(); }
    ~LeakCheckExemption() { Close(); }
    LeakCheckExemption(const LeakCheckExemption&) = delete;
    LeakCheckExemption& operator=(const LeakCheckExemption&) = delete;

    static void Open() {
        if (__lsan_disable)
            __lsan_disable();
    }
    static void Close() {
        if (__lsan_enable)
            __lsan_enable();
    }

    // For a base class's constructor: opens an exemption and passes the argument on; the
    // derived constructor's body closes it first thing.
    template <class T> static T&& OpenFor(T&& argument) {
        Open();
        return std::forward<T>(argument);
    }
};

} // namespace orv
