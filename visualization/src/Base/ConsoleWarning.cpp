#include "svvisual/Base/ConsoleWarning.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "svcore/text/Utf8.h"

namespace orv {

namespace {

void WriteAll(const std::string& text) {
    std::fflush(stderr);
    const char* at = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, at, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        at += n;
        left -= static_cast<std::size_t>(n);
    }
}

} // namespace

void ConsolePrint(const std::wstring& text) {
    WriteAll(W2A_SLOW(text));
}

void ConsoleWarning(const char* condition, const std::wstring& message, const char* file,
                    int line) {
    // Straight to the descriptor: once anything wrote wide text to stderr, the stream is
    // wide-oriented and a narrow stdio write to it is silently dropped.
    std::string text = "warning: ";
    text += condition;
    text += ' ';
    text += W2A_SLOW(message);
    text += "\n\tFile: ";
    text += file;
    text += "\n\tLine: ";
    text += std::to_string(line);
    text += '\n';
    WriteAll(text);
}

} // namespace orv
