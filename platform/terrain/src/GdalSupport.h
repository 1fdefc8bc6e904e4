#pragma once
// What the layer's sources share about GDAL: start-up, quiet errors, text conversion.
#include <gdal.h>

#include <string>

namespace orv {
namespace terrain {

// Registers GDAL's drivers once per process.
void RegisterGdal();

// GDAL's messages are not shown while one lives on this thread; results carry the outcome.
class QuietErrors {
public:
    QuietErrors();
    ~QuietErrors();
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;
};

std::string Utf8(const std::wstring& text);
std::wstring Wide(const char* text);

} // namespace terrain
} // namespace orv
