#pragma once

#include "svcoreapi/SvCoreApiExport.h"

#include "svcore/runtime/Enumerate.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace orv {
namespace api {

class CoreCityModel;
class DataProviderRegistry;
struct NewCityModelConfig;

// The process-wide application object of the core API: the installation's data folders, the
// data-provider registry and the open city models, so that one database path is open at most
// once. Exactly one object of a derived class exists; Instance reaches it.
class SVCOREAPI_EXPORT CoreApplication {
public:
    virtual ~CoreApplication();
    CoreApplication(const CoreApplication&) = delete;
    CoreApplication& operator=(const CoreApplication&) = delete;

    // True once, the first time.
    virtual bool initialize();
    virtual bool isInitialized() const;

    // Each getter hands its folder text to the sink once and returns true when it is not
    // empty; before a setter has run the texts are placeholders ("<undefined ... folder>").
    virtual bool getUserDataFolder(IEnumerate<const wchar_t*>& sink) const;
    // Stores the folder with "/" appended when missing; true when it exists.
    virtual bool setUserDataFolder(const wchar_t* folder);
    virtual bool getResourceDataFolder(IEnumerate<const wchar_t*>& sink) const;
    // Also sets the assets folder to the resource folder followed by "assets/"; true when both
    // exist.
    virtual bool setResourceDataFolder(const wchar_t* folder);
    virtual bool getAssetsDataFolder(IEnumerate<const wchar_t*>& sink) const;

protected:
    // Every open and create makes its model here; a derived application returns its own kind.
    virtual CoreCityModel* createCityModelInstance() const;

public:
    virtual std::shared_ptr<CoreCityModel> getActiveCityModel() const = 0;
    // The live model registered under exactly this path text, else a newly opened one; empty
    // on failure.
    virtual std::shared_ptr<CoreCityModel> openCityModel(const wchar_t* path, const wchar_t* text);
    // Empty when a live model is registered under the path or the creation fails.
    virtual std::shared_ptr<CoreCityModel> newCityModel(const NewCityModelConfig& config,
                                                        const wchar_t* path, const wchar_t* text);
    // Live models in ascending path order; stops when the sink returns false.
    virtual void getOpenCityModels(IEnumerate<std::shared_ptr<CoreCityModel>>& sink) const;
    virtual bool isOpenCityModel(const wchar_t* path) const;
    // These three only refuse open models (with a log line) and never touch a file: they
    // always return false.
    virtual bool deleteCityModel(const wchar_t* path) const;
    virtual bool moveCityModel(const wchar_t* from, const wchar_t* to) const;
    virtual bool copyCityModel(const wchar_t* from, const wchar_t* to) const;

    // The object the last constructor registered; null before and after.
    static CoreApplication* Instance();
    const DataProviderRegistry& getDataProviderRegistry() const;

protected:
    CoreApplication();

private:
    // True when `path` names a live model; the caller holds the lock.
    bool isOpen(const std::wstring& path) const;

    std::wstring m_userDataFolder;
    std::wstring m_resourceDataFolder;
    std::wstring m_assetsDataFolder;
    // Keys are the paths exactly as callers wrote them.
    mutable std::map<std::wstring, std::weak_ptr<CoreCityModel>> m_openModels;
    std::unique_ptr<DataProviderRegistry> m_providers;
    mutable std::recursive_mutex m_mutex;
    std::atomic<bool> m_initialized{false};
};

} // namespace api
} // namespace orv
