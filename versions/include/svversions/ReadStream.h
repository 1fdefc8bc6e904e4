#pragma once

#include <cstddef>

namespace orv {

// A source of bytes read front to back (the output of a child process, or a text in
// memory for the tests).
class IReadStream {
public:
    virtual ~IReadStream() = default;
    // Up to `capacity` bytes into `buffer`; 0 at the end of the stream (or on an error).
    virtual std::size_t Read(char* buffer, std::size_t capacity) = 0;
};

} // namespace orv
