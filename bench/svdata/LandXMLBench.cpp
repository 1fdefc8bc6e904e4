// Reading a LandXML surface of 10 100 points and 19 800 faces into the object model and its
// triangles, against libxml2 reading the same file into its element tree only (the parse the
// reader is built on). Prints the reader's time as a multiple of the bare parse.
#include "svdata/LandXMLParser.h"
#include "svdata/LandXMLSurfaceConverter.h"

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
    const std::wstring path = svtest::WidenUtf8(SurfaceFile());
    for (auto _ : state) {
        orv::LandXMLParser parser;
        if (!parser.loadLandXMLFile(path)) {
            state.SkipWithError("the surface file was not read");
            return;
        }
        orv::LandXMLSurfaceConverter::PointRefs refs;
        std::vector<orv::Vec<3, double>> corners;
        benchmark::DoNotOptimize(orv::LandXMLSurfaceConverter(refs).triangles(
            parser.getSurfaceMap().at(L"Big"), nullptr, corners));
    }
}
BENCHMARK(BM_LandXMLSurface)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LandXMLSurface_LibxmlTreePeer(benchmark::State& state) {
    const std::string& path = SurfaceFile();
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
        if (!doc) {
            state.SkipWithError("libxml2 did not read the surface file");
            return;
        }
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
}
BENCHMARK(BM_LandXMLSurface_LibxmlTreePeer)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
