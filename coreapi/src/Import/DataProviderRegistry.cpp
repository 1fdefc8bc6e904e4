/*
 * Keeps the data providers that turn source files into import configurations and picks those that
 * fit a given file or type. The registry's constructor registers the built-in providers, and both
 * Enumerate methods filter a snapshot of the registered ones, by type mask or by file extension.
 * connectFile builds on the extension filter and asks the candidates one by one until one hands
 * over a configuration. While a candidate is being asked, a per-thread counter lets code further
 * down the call find that out through IsAsking.
 */
#include "svcoreapi/Import/DataProviderRegistry.h"

#include "svcoreapi/Data/TellyLogger.h"
#include "svcoreapi/Import/FbxDataProvider.h"
#include "svcoreapi/Import/FdoFileDataProvider.h"
#include "svcoreapi/Import/LandXmlDataProvider.h"
#include "svcoreapi/Import/OrvicDataProvider.h"
#include "svcoreapi/Import/RasterDataProvider.h"

#include "svcore/files/File.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/Progress.h"

#include <cstddef>
#include <set>
#include <vector>

namespace orv {
namespace api {

IDataProvider::~IDataProvider() = default;

const wchar_t* IDataProvider::getFriendlyName() const {
    return getName();
}

const wchar_t* IDataProvider::getGroup() const {
    return nullptr;
}

// Connects the files in list order and stops at the first progress update that returns false. What
// earlier files gave the sink is not taken back.
void IDataProvider::filesConnect(CoreCityModel* model, ConfigSink& sink,
                                 const IDataArray<const std::wstring>& files) const {
    Progress progress(L"", files.size(), Progress::AllowCancel, true);
    for (uint32_t i = 0; i < files.size(); ++i) {
        progress.updateDescription(files[i]);
        if (!progress.updateValue(i))
            break;
        fileConnect(model, sink, files[i]);
    }
}

void IDataProvider::fileConnect(CoreCityModel*, ConfigSink&, const std::wstring&) const {}

void IDataProvider::getExtensions(IEnumerate<std::wstring>&) const {}

void IDataProvider::LogFileConnect(const std::wstring& path, const TellyWaypoint& waypoint) {
    std::wstring extension = File::GetExtensionName(path, true);
    // The extension is logged without its dot, so ".shp" goes out as "shp". The empty check has to
    // come first because a file may have no extension.
    if (!extension.empty() && extension[0] == L'.')
        extension.erase(0, 1);
    TellyLogger::CommonFileInput(extension, File::Size(path), waypoint, false, -1, -1, -1, -1, -1,
                                 -1, -1, -1, L"", L"", L"");
}

namespace {

// A depth rather than a flag, so Asking scopes can nest: two open scopes give 2, and closing the
// inner one leaves 1, which still counts as asking. Being thread-local it needs no lock, but a
// worker thread started meanwhile begins at 0.
thread_local int t_asking = 0;

} // namespace

IDataProvider::Asking::Asking() {
    ++t_asking;
}

IDataProvider::Asking::~Asking() {
    --t_asking;
}

bool IDataProvider::IsAsking() {
    return t_asking > 0;
}

namespace {

std::shared_ptr<FdoFileDataProvider> FdoFiles(const wchar_t* provider, const wchar_t* friendlyName,
                                              std::initializer_list<const wchar_t*> extensions) {
    auto out = std::make_shared<FdoFileDataProvider>(provider, friendlyName);
    for (const wchar_t* extension : extensions)
        out->addExtension(extension);
    return out;
}

} // namespace

DataProviderRegistry::DataProviderRegistry() {
    Register(FdoFiles(L"OSGeo.SQLite", nullptr, {L".sdx", L".sqlite", L".db"}));
    Register(FdoFiles(L"OSGeo.SDF", nullptr, {L".sdf"}));
    Register(FdoFiles(L"OSGeo.SHP", nullptr, {L".shp"}));
    Register(FdoFiles(L"Velmora.DesignService", L"Draftora DWG", {L".dwg"}));
    Register(std::make_shared<FbxDataProvider>());
    Register(std::make_shared<RasterDataProvider>());
    Register(std::make_shared<LandXmlDataProvider>());
    Register(std::make_shared<OrvicDataProvider>());
}

DataProviderRegistry::~DataProviderRegistry() = default;

namespace {

// The copied shared_ptrs keep the providers alive while a sink works with them, and the loops run
// after GetRegistered has returned.
std::vector<std::shared_ptr<IDataProvider>> Snapshot(const Registry<IDataProvider>& registry) {
    std::vector<std::shared_ptr<IDataProvider>> out;
    EnumerateIntoPushBackContainer<std::shared_ptr<IDataProvider>, decltype(out)> into(&out);
    registry.GetRegistered(into);
    return out;
}

} // namespace

// One bit shared with the mask is enough for a match, so a mask of 0 matches nothing. A sink that
// returns false ends the enumeration.
void DataProviderRegistry::Enumerate(IDataProvider::Type mask, ProviderSink& sink) const {
    for (const std::shared_ptr<IDataProvider>& provider : Snapshot(*this))
        if (provider && (provider->getType() & mask) != 0 && !sink.Enumerate(provider))
            return;
}

// The match is exact, including case and the leading dot, so the extension must be spelt as the
// provider lists it.
void DataProviderRegistry::Enumerate(const std::wstring& extension, ProviderSink& sink) const {
    for (const std::shared_ptr<IDataProvider>& provider : Snapshot(*this)) {
        if (!provider || (provider->getType() & IDataProvider::FileSource) == 0)
            continue;
        std::set<std::wstring> extensions;
        EnumerateIntoInsertContainer<std::wstring, std::set<std::wstring>> into(&extensions);
        provider->getExtensions(into);
        if (extensions.count(extension) != 0 && !sink.Enumerate(provider))
            return;
    }
}

// Several providers may claim one extension, so the claim alone does not decide; what fileConnect
// hands over does.
bool DataProviderRegistry::connectFile(CoreCityModel* model, IDataProvider::ConfigSink& sink,
                                       const std::wstring& path) const {
    std::vector<std::shared_ptr<IDataProvider>> providers;
    EnumerateIntoPushBackContainer<std::shared_ptr<IDataProvider>, decltype(providers)> into(
        &providers);
    Enumerate(File::GetExtensionName(path, true), into);
    // Counts what a provider gives and passes it on.
    struct Counting : IDataProvider::ConfigSink {
        IDataProvider::ConfigSink* target = nullptr;
        std::size_t given = 0;
        bool Enumerate(const std::shared_ptr<DataImportConfig>& config) override {
            // Counted before the target answers, so a configuration that the sink declines still
            // marks the file as read.
            ++given;
            return target->Enumerate(config);
        }
    };
    for (const std::shared_ptr<IDataProvider>& provider : providers) {
        Counting counting;
        counting.target = &sink;
        {
            // The scope ends the asking state as soon as fileConnect returns or throws, before the
            // result is judged.
            const IDataProvider::Asking asking;
            provider->fileConnect(model, counting, path);
        }
        if (counting.given > 0)
            return true;
        ORV_LOG_DEBUG("The data provider " << provider->getName() << " does not read " << path
                                           << ".");
    }
    ORV_LOG_ERROR("No data provider reads the file " << path << ".");
    return false;
}

} // namespace api
} // namespace orv
