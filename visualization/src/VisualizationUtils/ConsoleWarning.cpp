#include "svvisual/VisualizationUtils/ConsoleWarning.h"

#include <cstdio>

#include "svcore/Utf8.h"

namespace orv {

void ConsoleWarning(const char* condition, const std::wstring& message, const char* file,
                    int line) {
    // Narrow output only: a wide write would be dropped once anything narrow reached stderr.
    std::string text = "warning: ";
    text += condition;
    text += ' ';
    text += W2A_SLOW(message);
    text += "\n\tFile: ";
    text += file;
    text += "\n\tLine: ";
    text += std::to_string(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace orv
