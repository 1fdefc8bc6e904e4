/*
 * Wraps an integer handle of a hub link and forwards calls to it, returning the hub's own result
 * codes. An owning object also records the callbacks added through it, so that release() can take
 * them off the link and stop it. A non-owning one forwards and leaves the link running when it is
 * destroyed.
 */
#include "svframework/Relaylink/Confluo/AppLink.h"

#include "cflhub/CflHub.h"

#include <algorithm>
#include <vector>

namespace Confluo {

AppLink& AppLink::operator=(const AppLink& other) {
    // On self-assignment release() would stop the very link whose handle is kept.
    if (this != &other) {
        release();
        m_handle = other.m_handle;
    }
    return *this;
}

AppLink::~AppLink() {
    release();
}

void AppLink::release() {
    if (!m_owning)
        return;
    // The hub identifies a callback by its user pointer and function together, so both are
    // recorded. All of them are removed before the link is stopped.
    for (const auto& c : m_messageCallbacks)
        CflHub_AppLink_removeMessageCallback(m_handle, c.first, c.second);
    for (const auto& c : m_eventCallbacks)
        CflHub_AppLink_removeEventCallback(m_handle, c.first, c.second);
    for (const auto& c : m_feedbackCallbacks)
        CflHub_AppLink_removeFeedbackCallback(m_handle, c.first, c.second);
    // After an assignment the object lives on with another handle, for which these records must
    // not be used.
    m_messageCallbacks.clear();
    m_eventCallbacks.clear();
    m_feedbackCallbacks.clear();
    CflHub_AppLink_stop(m_handle);
}

int AppLink::addMessageCallback(void* user, MessageFunction callback) {
    if (m_owning)
        m_messageCallbacks.emplace(user, callback);
    return CflHub_AppLink_addMessageCallback(m_handle, user, callback);
}

int AppLink::removeMessageCallback(void* user, MessageFunction callback) {
    // Forgets the pair as well, so release() does not remove it a second time.
    if (m_owning)
        m_messageCallbacks.erase({user, callback});
    return CflHub_AppLink_removeMessageCallback(m_handle, user, callback);
}

int AppLink::addEventCallback(void* user, EventFunction callback) {
    if (m_owning)
        m_eventCallbacks.emplace(user, callback);
    return CflHub_AppLink_addEventCallback(m_handle, user, callback);
}

int AppLink::removeEventCallback(void* user, EventFunction callback) {
    if (m_owning)
        m_eventCallbacks.erase({user, callback});
    return CflHub_AppLink_removeEventCallback(m_handle, user, callback);
}

int AppLink::start(int timeoutMs) {
    return CflHub_AppLink_start(m_handle, timeoutMs);
}

int AppLink::stop() {
    return CflHub_AppLink_stop(m_handle);
}

int AppLink::state() const {
    return CflHub_AppLink_getState(m_handle);
}

int AppLink::initiator() const {
    return CflHub_AppLink_getInitiator(m_handle);
}

int AppLink::remoteProcessId() const {
    return CflHub_AppLink_getRemoteAppProcessId(m_handle);
}

std::string AppLink::remoteAppName() const {
    const int length = CflHub_AppLink_getRemoteAppName(m_handle, nullptr, 0);
    // The length counts the terminator, so 1 or less means that there is no name.
    if (length <= 1)
        return std::string();
    std::vector<char> text(static_cast<size_t>(length), '\0');
    const int got = CflHub_AppLink_getRemoteAppName(m_handle, text.data(), length - 1);
    if (got <= 1)
        return std::string();
    // A length of 7 in both answers gives 6 characters. The smaller of the two is used because the
    // name may change between the calls, and the buffer holds only the first length.
    return std::string(text.data(), static_cast<size_t>(std::min(got, length) - 1));
}

int AppLink::sendMessage(const void* bytes, int size) {
    return CflHub_AppLink_sendMessage(m_handle, bytes, size);
}

int AppLink::sendEvent(int event) {
    return CflHub_AppLink_sendEvent(m_handle, event);
}

} // namespace Confluo
