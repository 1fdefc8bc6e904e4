#include "townweave/content/ContentManagerBase.h"

#include <algorithm>

#include "townweave/content/IContentManagerCallback.h"

namespace orv {

ContentManagerBase::ContentManagerBase() = default;
ContentManagerBase::~ContentManagerBase() = default;

const Content* ContentManagerBase::getContent(const std::wstring& id) {
    return getContentImpl(id);
}

void ContentManagerBase::registerCallback(IContentManagerCallback* callback) {
    if (callback &&
        std::find(m_callbacks.begin(), m_callbacks.end(), callback) == m_callbacks.end())
        m_callbacks.push_back(callback);
}

void ContentManagerBase::unregisterCallback(IContentManagerCallback* callback) {
    m_callbacks.erase(std::remove(m_callbacks.begin(), m_callbacks.end(), callback),
                      m_callbacks.end());
}

void ContentManagerBase::notify(const std::function<void(IContentManagerCallback&)>& call) {
    // A copy, so that a callback that unregisters during the call does not upset the walk;
    // one unregistered meanwhile is skipped.
    const std::vector<IContentManagerCallback*> callbacks = m_callbacks;
    for (IContentManagerCallback* callback : callbacks)
        if (std::find(m_callbacks.begin(), m_callbacks.end(), callback) != m_callbacks.end())
            call(*callback);
}

} // namespace orv
