/*
 * Keeps the application-wide state of the core API: the data folders, the data provider registry
 * and a table of open models. The table maps a path to a weak pointer, so callers own the models
 * and an entry expires when the last of them lets go; opening a path whose model is still live
 * hands back the same object. Methods that touch the folders or the table take one recursive
 * mutex, which lets them call each other. The folders have to be set before a model is opened or
 * created, because CoreCityModel asks Instance() for them.
 */
#include "svcoreapi/Data/CoreApplication.h"

#include "svcoreapi/Data/CoreCityModel.h"
#include "svcoreapi/Import/DataProviderRegistry.h"

#include "svcore/files/File.h"
#include "svcore/runtime/Log.h"

#include <atomic>

namespace orv {
namespace api {

namespace {

// Atomic because Instance() reads it without taking the mutex.
std::atomic<CoreApplication*> g_instance{nullptr};

bool EndsWithSlash(const std::wstring& text) {
    return !text.empty() && text.back() == L'/';
}

// Makes models that are not opened yet; the application calls open or create on them.
class PlainCityModel : public CoreCityModel {};

} // namespace

// Until the setters run, the folders hold readable placeholders, so a log line that prints one
// shows which folder was not set.
CoreApplication::CoreApplication()
    : m_userDataFolder(L"<undefined user data folder>"),
      m_resourceDataFolder(L"<undefined resource data folder>"),
      m_assetsDataFolder(L"<undefined assets data folder>"),
      m_providers(std::make_unique<DataProviderRegistry>()) {
    // Published last, when the members are built, so that Instance() does not hand out a half-made
    // object.
    g_instance.store(this);
}

CoreApplication::~CoreApplication() {
    // Withdrawn before the registry goes, so that Instance() already gives null while the
    // providers are torn down.
    g_instance.store(nullptr);
    m_providers.reset();
}

CoreApplication* CoreApplication::Instance() {
    return g_instance.load();
}

const DataProviderRegistry& CoreApplication::getDataProviderRegistry() const {
    return *m_providers;
}

// True only for the call that does the switch; a later call finds the flag set and returns false.
bool CoreApplication::initialize() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (isInitialized())
        return false;
    m_initialized = true;
    return true;
}

bool CoreApplication::isInitialized() const {
    return m_initialized;
}

// The sink gets a pointer into the member, which the next setUserDataFolder may invalidate, so it
// has to copy the text it wants to keep. The lock is held during the call. The same holds for the
// other folder getters.
bool CoreApplication::getUserDataFolder(IEnumerate<const wchar_t*>& sink) const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    sink.Enumerate(m_userDataFolder.c_str());
    return !m_userDataFolder.empty();
}

bool CoreApplication::setUserDataFolder(const wchar_t* folder) {
    if (!folder || !*folder) {
        ORV_LOG_ERROR("no empty user data folder allowed");
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Stored before the directory check, so after a false return the getter already delivers the
    // new path.
    m_userDataFolder = folder;
    // Other code appends folder names directly to these paths, so they must end in a slash.
    if (!EndsWithSlash(m_userDataFolder))
        m_userDataFolder += L'/';
    if (File::IsDir(m_userDataFolder))
        return true;
    ORV_LOG_ERROR("user data folder does not exists: " << m_userDataFolder);
    return false;
}

bool CoreApplication::getResourceDataFolder(IEnumerate<const wchar_t*>& sink) const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    sink.Enumerate(m_resourceDataFolder.c_str());
    return !m_resourceDataFolder.empty();
}

bool CoreApplication::setResourceDataFolder(const wchar_t* folder) {
    if (!folder || !*folder) {
        ORV_LOG_ERROR("no empty resource data folder allowed");
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_resourceDataFolder = folder;
    if (!EndsWithSlash(m_resourceDataFolder))
        m_resourceDataFolder += L'/';
    // The assets folder has no setter; it follows the resource folder. "D:/res" becomes "D:/res/"
    // here and gives "D:/res/assets/". Both directories must exist for a true result.
    m_assetsDataFolder = m_resourceDataFolder + L"assets/";
    if (!File::IsDir(m_resourceDataFolder)) {
        ORV_LOG_ERROR("resource data folder does not exists: " << m_resourceDataFolder);
        return false;
    }
    if (!File::IsDir(m_assetsDataFolder)) {
        ORV_LOG_ERROR("assets data folder does not exists: " << m_assetsDataFolder);
        return false;
    }
    return true;
}

bool CoreApplication::getAssetsDataFolder(IEnumerate<const wchar_t*>& sink) const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    sink.Enumerate(m_assetsDataFolder.c_str());
    return !m_assetsDataFolder.empty();
}

// The caller owns the returned object; openCityModel and newCityModel wrap it in a shared pointer
// at once.
CoreCityModel* CoreApplication::createCityModelInstance() const {
    return new PlainCityModel();
}

// Null for a null path or a failed open. The mutex stays held while the model opens, so two
// threads asking for one path cannot both open it.
std::shared_ptr<CoreCityModel> CoreApplication::openCityModel(const wchar_t* path,
                                                              const wchar_t* text) {
    if (!path)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const std::wstring key(path);
    auto it = m_openModels.find(key);
    if (it != m_openModels.end())
        if (std::shared_ptr<CoreCityModel> live = it->second.lock())
            return live;
    std::shared_ptr<CoreCityModel> model(createCityModelInstance());
    if (!model || !model->open(path, text))
        return nullptr;
    // Entered only after a successful open; this also overwrites an expired entry for the same
    // path.
    m_openModels[key] = model;
    return model;
}

std::shared_ptr<CoreCityModel> CoreApplication::newCityModel(const NewCityModelConfig& config,
                                                             const wchar_t* path,
                                                             const wchar_t* text) {
    if (!path)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const std::wstring key(path);
    // Unlike openCityModel this refuses a live path: a new model must not take the place of one in
    // use.
    if (isOpen(key))
        return nullptr;
    std::shared_ptr<CoreCityModel> model(createCityModelInstance());
    if (!model || !model->create(config, path, text))
        return nullptr;
    m_openModels[key] = model;
    return model;
}

void CoreApplication::getOpenCityModels(IEnumerate<std::shared_ptr<CoreCityModel>>& sink) const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (auto it = m_openModels.begin(); it != m_openModels.end();) {
        std::shared_ptr<CoreCityModel> live = it->second.lock();
        if (!live) {
            // Expired entries are dropped while walking; erase returns the next position, so the
            // loop advances only for live ones.
            it = m_openModels.erase(it);
            continue;
        }
        if (!sink.Enumerate(live))
            return;
        ++it;
    }
}

// The caller must hold m_mutex. An entry alone is not enough, since expired ones stay until they
// are overwritten or swept by getOpenCityModels.
bool CoreApplication::isOpen(const std::wstring& path) const {
    auto it = m_openModels.find(path);
    return it != m_openModels.end() && !it->second.expired();
}

bool CoreApplication::isOpenCityModel(const wchar_t* path) const {
    if (!path)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return isOpen(path);
}

bool CoreApplication::deleteCityModel(const wchar_t* path) const {
    if (!path)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (isOpenCityModel(path))
        ORV_LOG_ERROR("cannot delete an open model: " << path);
    return false;
}

bool CoreApplication::moveCityModel(const wchar_t* from, const wchar_t* to) const {
    if (!from || !to)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (isOpenCityModel(from))
        ORV_LOG_ERROR("cannot move an open model: " << from);
    else if (isOpenCityModel(to))
        ORV_LOG_ERROR("cannot move to an open model: " << to);
    return false;
}

bool CoreApplication::copyCityModel(const wchar_t* from, const wchar_t* to) const {
    if (!from || !to)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (isOpenCityModel(from))
        ORV_LOG_ERROR("cannot copy an open model: " << from);
    else if (isOpenCityModel(to))
        ORV_LOG_ERROR("cannot copy into an open model: " << to);
    return false;
}

} // namespace api
} // namespace orv
