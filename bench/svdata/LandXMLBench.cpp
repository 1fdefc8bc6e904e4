// Reading a LandXML surface of 10 100 points and 19 800 faces into the object model and its
// triangles, against libxml2 reading the same file into its element tree only (the parse the
// reader is built on), timed interleaved in the same benchmark. Prints the reader's time as a
// multiple of the bare parse.
#include "svdata/LandXMLParser.h"
#include "svdata/LandXMLSurfaceConverter.h"

#include "svbench/Interleaved.h"
#include "svtest/TempDir.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace {

const svtest::TempDir& Dir() {
    static const svtest::TempDir dir;
    return dir;
}

// The surface file, written once.
const std::string& SurfaceFile() {
    static const std::string path = [] {
        const int nx = 101, ny = 100;
        std::ostringstream xml;
        xml << std::setprecision(15)
            << "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/"
               "LandXML-1.2\" version=\"1.2\"><Units><Metric linearUnit=\"meter\"/></Units>"
               "<Surfaces><Surface name=\"Big\"><Definition surfType=\"TIN\"><Pnts>\n";
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
                xml << "<P id=\"" << j * nx + i + 1 << "\">" << 5000000.5 + j * 2.5 << " "
                    << 300000.25 + i * 2.5 << " " << 100 + (i * j % 37) * 0.25 << "</P>\n";
        xml << "</Pnts><Faces>\n";
        for (int j = 0; j + 1 < ny; ++j)
            for (int i = 0; i + 1 < nx; ++i) {
                const int a = j * nx + i + 1;
                xml << "<F>" << a << " " << a + 1 << " " << a + nx + 1 << "</F>\n<F>" << a << " "
                    << a + nx + 1 << " " << a + nx << "</F>\n";
            }
        xml << "</Faces></Definition></Surface></Surfaces></LandXML>\n";
        const std::string file = Dir().sub("surface.xml");
        std::ofstream(file, std::ios::binary) << xml.str();
        return file;
    }();
    return path;
}

void BM_LandXMLSurface(benchmark::State& state) {
    const std::string& file = SurfaceFile();
    const std::wstring path = svtest::WidenUtf8(file);
    bool read = true, peerRead = true;
    const svbench::Side subject{[&] {
        orv::LandXMLParser parser;
        if (!(read = parser.loadLandXMLFile(path)))
            return;
        orv::LandXMLSurfaceConverter::PointRefs refs;
        std::vector<orv::Vec<3, double>> corners;
        benchmark::DoNotOptimize(orv::LandXMLSurfaceConverter(refs).triangles(
            parser.getSurfaceMap().at(L"Big"), nullptr, corners));
    }};
    const svbench::Side peer{[&] {
        xmlDocPtr doc = xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET);
        if (!(peerRead = doc != nullptr))
            return;
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }};
    // Both read the file, so the wall clock.
    svbench::ReportInterleaved(state, "LibxmlTreePeer", subject, peer);
    if (!read)
        state.SkipWithError("the surface file was not read");
    else if (!peerRead)
        state.SkipWithError("libxml2 did not read the surface file");
}
BENCHMARK(BM_LandXMLSurface)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

} // namespace
