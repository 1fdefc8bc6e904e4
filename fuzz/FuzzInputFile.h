// The readers that take a file name are fed through one file per fuzzing process, written again
// for every input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace svfuzz {

// Writes the input to "/tmp/fuzz_<stem>_<pid><extension>" and gives that path, or an empty one
// when the file could not be written whole. The paths are ASCII, so widening is exact.
inline std::wstring WriteInputFile(const char* stem, const char* extension,
                                   const std::uint8_t* data, std::size_t size) {
    const std::string path =
        std::string("/tmp/fuzz_") + stem + "_" + std::to_string(getpid()) + extension;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return {};
    const bool written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written)
        return {};
    return std::wstring(path.begin(), path.end());
}

} // namespace svfuzz
