#pragma once

// Test helpers for images: running ImageMagick through an argument vector, and building
// small images pixel by pixel.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "svcore/ImageUtil.h"

extern char** environ;

namespace svtest {

struct ToolResult {
    int exitCode = -1;
    std::string out;
};

// Runs a program found on PATH with the given arguments (no shell), collecting stdout.
inline ToolResult RunTool(const std::vector<std::string>& args) {
    ToolResult result;
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return result;
    }
    char buffer[65536];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0)
        result.out.append(buffer, std::size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// Raw RGBA bytes of an image file as ImageMagick decodes it (8 bits per channel).
inline std::string MagickRgba(const std::string& path) {
    return RunTool({"convert", path, "-depth", "8", "rgba:-"}).out;
}

// A one-level image filled by fn(x, y, pixel bytes).
template <class Fn>
orv::ImageUtil::ImagePtr MakeImage(std::uint32_t w, std::uint32_t h, orv::IImage::Format format,
                                   Fn fn) {
    auto image = orv::ImageUtil::CreateImage(w, h, format, 1);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            fn(x, y, image->lineData(y, 0) + 4 * x);
    return image;
}

inline const std::uint8_t* PixelAt(const orv::IImage& image, std::uint32_t x, std::uint32_t y,
                                   std::uint32_t level = 0) {
    return image.lineData(y, level) + 4 * x;
}

// Level 0 of a 32-bit image as tightly packed RGBA bytes.
inline std::string RgbaBytes(const orv::IImage& image) {
    std::string out;
    const bool bgra = image.format() == orv::IImage::BGRA;
    for (std::uint32_t y = 0; y < image.height(); ++y)
        for (std::uint32_t x = 0; x < image.width(); ++x) {
            const std::uint8_t* p = PixelAt(image, x, y);
            out.push_back(char(p[bgra ? 2 : 0]));
            out.push_back(char(p[1]));
            out.push_back(char(p[bgra ? 0 : 2]));
            out.push_back(char(p[3]));
        }
    return out;
}

} // namespace svtest
