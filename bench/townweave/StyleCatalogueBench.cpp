// Loading a model's style catalogues: 100 catalogue files of 200 styles each, four parameters
// a style, through the catalogue manager, against a bare libxml2 reader scan of the same files
// (each file read from disk, every node and attribute value visited, nothing kept). The
// manager does not link Qt, so its peer is the parser it sits on. The two are timed
// interleaved in the same benchmark.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <libxml/xmlreader.h>

#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svtest/TempDir.h"
#include "townweave/TownweaveGenerator.h"
#include "townweave/styles/CatalogueManager.h"
#include "townweave/styles/StyleParameter.h"

namespace {

constexpr int kCatalogues = 100;
constexpr int kStylesPerCatalogue = 200;

struct StylesFolder {
    svtest::TempDir dir{"style-bench"};
    std::vector<std::string> files;

    StylesFolder() {
        std::string collection = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<collection version=\"1\">\n";
        for (int c = 0; c < kCatalogues; ++c) {
            const std::string id = "Catalogue" + std::to_string(c);
            const std::string path = "bench/" + id + ".xml";
            collection += "  <catalog type=\"Road\" path=\"" + path + "\"/>\n";
            std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<catalog version=\"1\" type=\"Road\" id=\"" +
                               id + "\" name=\"Roads " + std::to_string(c) + "\">\n";
            for (int s = 0; s < kStylesPerCatalogue; ++s) {
                char styleId[32];
                std::snprintf(styleId, sizeof styleId, "Street%04d", s);
                text += std::string("  <style id=\"") + styleId + "\" name=\"Street " +
                        std::to_string(s) + "\">\n";
                text += "    <param name=\"lanes\" type=\"integer\" value=\"" +
                        std::to_string(1 + s % 4) + "\"/>\n";
                text += "    <param name=\"material\" type=\"styleref\" "
                        "value=\"Roadways:Mat_Asphalt\"/>\n";
                text += "    <param name=\"sidewalk\" type=\"boolean\" value=\"true\"/>\n";
                text += "    <param name=\"width\" type=\"real\" value=\"" +
                        std::to_string(3 + s % 9) + ".25\"/>\n";
                text += "  </style>\n";
            }
            text += "</catalog>\n";
            dir.write("town.files/styles/" + path, text);
            files.push_back(dir.sub("town.files/styles/" + path));
        }
        collection += "</collection>\n";
        dir.write("town.files/styles/CatalogCollection.xml", collection);
    }
};

StylesFolder& Folder() {
    static StylesFolder folder;
    return folder;
}

// Both read files: timed by the wall clock.
void BM_CatalogueLoad(benchmark::State& state) {
    StylesFolder& folder = Folder();
    Townweave::TownweaveGenerator::Settings settings;
    settings.setCityPath(folder.dir.wsub("town.files/"));
    Townweave::CatalogueManager manager;
    std::size_t catalogues = 0;
    const svbench::Side subject{[&] {
        manager.load(settings, true);
        catalogues = manager.streetCatalogs.size();
    }};
    xmlInitParser();
    const svbench::Side peer{[&] {
        std::size_t values = 0;
        for (const std::string& file : folder.files) {
            std::unique_ptr<xmlTextReader, void (*)(xmlTextReader*)> reader(
                xmlReaderForFile(file.c_str(), nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
                xmlFreeTextReader);
            if (!reader)
                continue;
            while (xmlTextReaderRead(reader.get()) == 1) {
                while (xmlTextReaderMoveToNextAttribute(reader.get()) == 1) {
                    const xmlChar* v = xmlTextReaderConstValue(reader.get());
                    values += v ? 1 : 0;
                }
            }
        }
        benchmark::DoNotOptimize(values);
    }};
    svbench::ReportInterleaved(state, "LibxmlScanPeer", subject, peer);
    if (catalogues != static_cast<std::size_t>(kCatalogues))
        state.SkipWithError("catalogues missing");
    state.counters["styles"] = kCatalogues * kStylesPerCatalogue;
}
BENCHMARK(BM_CatalogueLoad)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return svbench::RunWithRatios(argc, argv);
}
