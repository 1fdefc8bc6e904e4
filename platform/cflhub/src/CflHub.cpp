#include "cflhub/CflHub.h"

#include "AppDirectory.h"
#include "Hub.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

cflhub::Hub& TheHub() {
    return cflhub::Hub::Instance();
}

// Texts handed out stay valid until the calling thread asks for the next one.
const char* Hand(const std::string& text) {
    thread_local std::string held;
    held = text;
    return held.c_str();
}

std::vector<std::string> Texts(const char* const* list, int count) {
    std::vector<std::string> out;
    for (int i = 0; list && i < count; ++i) {
        if (list[i])
            out.emplace_back(list[i]);
    }
    return out;
}

} // namespace

extern "C" {

int CflHub_Init_initialize(const char* /*clientName*/) {
    return TheHub().initialize();
}

int CflHub_Init_finalize(int client) {
    return TheHub().finalize(client);
}

int CflHub_AppDir_getAllInfos(int* infos, int count) {
    const std::vector<int> all = cflhub::AppDirectory::ReadAll();
    if (!infos)
        return static_cast<int>(all.size());
    const int n = std::max(0, std::min(count, static_cast<int>(all.size())));
    std::copy(all.begin(), all.begin() + n, infos);
    return n;
}

const char* CflHub_AppInfo_getName(int info) {
    auto record = cflhub::AppDirectory::Find(info);
    return record ? record->name.c_str() : "";
}

const char* CflHub_AppInfo_getExecutablePath(int info) {
    auto record = cflhub::AppDirectory::Find(info);
    return record ? record->executablePath.c_str() : "";
}

int CflHub_AppInfo_getArchitecture(int info) {
    auto record = cflhub::AppDirectory::Find(info);
    return record ? record->architecture : 0;
}

int CflHub_AppInfo_isInstalled(int info) {
    auto record = cflhub::AppDirectory::Find(info);
    return record && record->installed ? 1 : 0;
}

int CflHub_AppInfo_getNumericVersion(int info, unsigned* numbers, int count) {
    auto record = cflhub::AppDirectory::Find(info);
    if (!record || !numbers)
        return 0;
    const int n = std::max(0, std::min(count, 4));
    std::copy(record->version.begin(), record->version.begin() + n, numbers);
    return n;
}

const char* CflHub_AppProcess_getLocalAppName(void) {
    return Hand(cflhub::Hub::LocalName());
}

int CflHub_AppProcess_getLocalAppInfo(void) {
    return cflhub::AppDirectory::LocalInfo();
}

int CflHub_AppProcess_start(int info, const char* const* arguments, int argumentCount,
                            const char* const* environment, int environmentCount) {
    std::vector<std::string> env;
    // Only "NAME=value" entries: anything else would reach the child as a malformed entry.
    for (const std::string& e : Texts(environment, environmentCount)) {
        if (e.find('=') != std::string::npos && e.find('=') > 0)
            env.push_back(e);
    }
    return TheHub().startProcess(info, Texts(arguments, argumentCount), env);
}

int CflHub_AppLink_startServer(void) {
    return TheHub().startServer();
}
int CflHub_AppLink_stopServer(void) {
    return TheHub().stopServer();
}

int CflHub_AppLink_getExistingAppLinks(int info, int* links, int count) {
    return TheHub().existingLinks(info, links, count);
}

int CflHub_AppLink_start(int link, int timeoutMs) {
    return TheHub().start(link, timeoutMs);
}
int CflHub_AppLink_stop(int link) {
    return TheHub().stop(link);
}

int CflHub_AppLink_sendMessage(int link, const void* bytes, int size) {
    return TheHub().sendMessage(link, bytes, size);
}

int CflHub_AppLink_sendEvent(int link, int event) {
    return TheHub().sendEvent(link, event);
}
int CflHub_AppLink_getState(int link) {
    return TheHub().state(link);
}
int CflHub_AppLink_getInitiator(int link) {
    return TheHub().initiator(link);
}
int CflHub_AppLink_getRemoteAppProcessId(int link) {
    return TheHub().remotePid(link);
}

int CflHub_AppLink_getRemoteAppName(int link, char* buffer, int size) {
    bool found = false;
    const std::string name = TheHub().remoteName(link, &found);
    if (!found)
        return 0;
    if (!buffer)
        return static_cast<int>(name.size()) + 1;
    const size_t n = std::min(name.size(), static_cast<size_t>(std::max(size, 0)));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n) + 1;
}

int CflHub_AppLink_addMessageCallback(int link, void* user, CflHub_MessageCallback callback) {
    return TheHub().messageCallback(link, user, callback, true);
}
int CflHub_AppLink_removeMessageCallback(int link, void* user, CflHub_MessageCallback callback) {
    return TheHub().messageCallback(link, user, callback, false);
}
int CflHub_AppLink_addEventCallback(int link, void* user, CflHub_EventCallback callback) {
    return TheHub().eventCallback(link, user, callback, true);
}
int CflHub_AppLink_removeEventCallback(int link, void* user, CflHub_EventCallback callback) {
    return TheHub().eventCallback(link, user, callback, false);
}
int CflHub_AppLink_addFeedbackCallback(int link, void* user, CflHub_FeedbackCallback callback) {
    return TheHub().feedbackCallback(link, user, callback, true);
}
int CflHub_AppLink_removeFeedbackCallback(int link, void* user, CflHub_FeedbackCallback callback) {
    return TheHub().feedbackCallback(link, user, callback, false);
}
int CflHub_AppLink_addLinkStartedCallback(void* user, CflHub_LinkStartedCallback callback) {
    return TheHub().linkStartedCallback(user, callback, true);
}
int CflHub_AppLink_removeLinkStartedCallback(void* user, CflHub_LinkStartedCallback callback) {
    return TheHub().linkStartedCallback(user, callback, false);
}

int CflHub_Dispatcher_setNotificationCallback(void* user, CflHub_NotificationCallback callback) {
    return TheHub().setNotification(user, callback);
}
int CflHub_Dispatcher_clearNotificationCallback(void* user, CflHub_NotificationCallback callback) {
    return TheHub().clearNotification(user, callback);
}
int CflHub_Dispatcher_dispatch(void) {
    return TheHub().dispatch();
}

} // extern "C"
