/*
 * Offers the contents of a LandXML file as import configurations, one for each kind of element the
 * file contains. The file is parsed once, and for each kind a table gives the source type, the
 * word for its name and the parser method that lists its elements. A file that cannot be loaded
 * gives an empty list.
 */
#include "svcoreapi/Import/LandXmlSourceConfigs.h"

#include "svcoreapi/Data/CoreCityModel.h"

#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/files/File.h"
#include "svcore/runtime/Log.h"
#include "svdata/Database.h"
#include "svdata/LandXMLParser.h"

namespace orv {
namespace api {

std::vector<std::shared_ptr<LandXmlDataImportConfig>>
LandXmlSourceConfigs(const CoreCityModel* model, const std::wstring& path) {
    std::vector<std::shared_ptr<LandXmlDataImportConfig>> configs;
    LandXMLParser parser;
    if (!parser.loadLandXMLFile(path))
        return configs;
    struct Kind {
        LandXmlDataImportConfig::SourceType type;
        const wchar_t* word;
        std::vector<std::wstring> (LandXMLParser::*names)(unsigned) const;
    };
    // Adding a kind takes one row here, as long as the parser has a matching method for its names.
    // For a file called site.xml the pipe entry's name ends in " - Pipes".
    static const Kind kKinds[] = {
        {LandXmlDataImportConfig::Surface, L"Surfaces", &LandXMLParser::getTerrainSurfaceNames},
        {LandXmlDataImportConfig::Corridor, L"Corridors", &LandXMLParser::getRoadwayNames},
        {LandXmlDataImportConfig::Parcel, L"Parcels", &LandXMLParser::getParcelNames},
        {LandXmlDataImportConfig::Pipe, L"Pipes", &LandXMLParser::getPipeNames},
        {LandXmlDataImportConfig::Struct, L"Structs", &LandXMLParser::getStructNames},
    };
    const std::shared_ptr<SRSCoordSys> sourceCs = parser.getCoordinateSystem();
    for (const Kind& kind : kKinds) {
        auto config = std::make_shared<LandXmlDataImportConfig>(model);
        config->sourceType = kind.type;
        config->connectionString = path;
        config->name = File::BaseName(path) + L" - " + kind.word;
        config->sourceIdentifiers = (parser.*kind.names)(Filter::AllStates);
        // A kind without elements gets no configuration, so the result can hold fewer entries than
        // the table.
        if (config->sourceIdentifiers.empty())
            continue;
        if (sourceCs) {
            // The source system is adopted only when the model has a system of its own and the two
            // are compatible; otherwise srcCSCode is left as it was and a warning is logged.
            std::shared_ptr<SRSCoordSys> modelCs =
                config->database ? config->database->GetCoordinateSystem() : nullptr;
            if (modelCs && sourceCs->IsCompatibleWith(modelCs.get()))
                config->srcCSCode = sourceCs->GetCode();
            else
                ORV_LOG_WARN("Incompatible source CS found: " << sourceCs->GetCode());
        }
        config->setupDefaults();
        configs.push_back(std::move(config));
    }
    return configs;
}

} // namespace api
} // namespace orv
