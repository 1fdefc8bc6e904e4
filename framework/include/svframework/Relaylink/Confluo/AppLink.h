#pragma once

#include "svframework/SvFrameworkExport.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>

namespace Confluo {

// One link of the messaging hub by its handle (-1: none). An owning wrapper records the
// callbacks it registers; releasing it unregisters them and stops the link. Copies take the
// handle only and own nothing.
class SVFRAMEWORK_EXPORT AppLink {
public:
    using MessageFunction = void (*)(void* user, int link, const void* bytes, int size);
    using EventFunction = void (*)(void* user, int link, int event);
    using FeedbackFunction = void (*)(void* user, int link, int feedback);

    AppLink() = default;
    explicit AppLink(int handle) : m_handle(handle) {}
    AppLink(const AppLink& other) : m_handle(other.m_handle) {}
    // Releases this link first; the owning flag stays as it was.
    AppLink& operator=(const AppLink& other);
    ~AppLink();

    int handle() const { return m_handle; }
    bool isOwning() const { return m_owning; }
    void setOwning(bool owning) { m_owning = owning; }
    // Only when owning: unregisters every recorded callback and stops the link.
    void release();

    int addMessageCallback(void* user, MessageFunction callback);
    int removeMessageCallback(void* user, MessageFunction callback);
    int addEventCallback(void* user, EventFunction callback);
    int removeEventCallback(void* user, EventFunction callback);

    int start(int timeoutMs);
    int stop();
    // 1 connecting, 2 connected, 3 stopped.
    int state() const;
    // 1 when the peer started the link.
    int initiator() const;
    int remoteProcessId() const;
    std::string remoteAppName() const;
    int sendMessage(const void* bytes, int size);
    int sendEvent(int event);

private:
    // Ordered by user data, then by the function's address.
    template <class F> struct Before {
        bool operator()(const std::pair<void*, F>& a, const std::pair<void*, F>& b) const {
            const auto fa = reinterpret_cast<std::uintptr_t>(a.second);
            const auto fb = reinterpret_cast<std::uintptr_t>(b.second);
            return a.first != b.first ? std::less<void*>()(a.first, b.first) : fa < fb;
        }
    };
    template <class F> using Callbacks = std::set<std::pair<void*, F>, Before<F>>;

    int m_handle = -1;
    bool m_owning = false;
    Callbacks<MessageFunction> m_messageCallbacks;
    Callbacks<EventFunction> m_eventCallbacks;
    Callbacks<FeedbackFunction> m_feedbackCallbacks;
};

} // namespace Confluo
