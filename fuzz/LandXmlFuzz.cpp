// The LandXML reader over any bytes, with the alignments it read turned into lines.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInputFile.h"
#include "svdata/LandXMLAlignmentConverter.h"
#include "svdata/LandXMLParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring input = svfuzz::WriteInputFile("landxml", ".xml", data, size);
    if (input.empty())
        return 0;
    orv::LandXMLParser parser;
    if (parser.loadLandXMLFile(input)) {
        const orv::LandXMLAlignmentConverter converter(1.0);
        for (const auto& named : parser.getAlignmentMap())
            converter.convert(named.second);
    }
    return 0;
}
