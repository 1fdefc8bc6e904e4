// The LandXML reader over any bytes, with the alignments it read turned into lines.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "svdata/LandXMLAlignmentConverter.h"
#include "svdata/LandXMLParser.h"

namespace {

// The parser reads files: one per fuzzing process, written again for every input.
const std::string& InputFile() {
    static const std::string path = "/tmp/fuzz_landxml_" + std::to_string(getpid()) + ".xml";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(InputFile().c_str(), "wb");
    if (!file)
        return 0;
    const bool written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written)
        return 0;
    orv::LandXMLParser parser;
    if (parser.loadLandXMLFile(std::wstring(InputFile().begin(), InputFile().end()))) {
        const orv::LandXMLAlignmentConverter converter(1.0);
        for (const auto& named : parser.getAlignmentMap())
            converter.convert(named.second);
    }
    return 0;
}
