#pragma once

#include <functional>
#include <string>
#include <vector>

#include "townweave/TownweaveExport.h"
#include "townweave/content/IContentManager.h"

namespace orv {

// What both content libraries share: the registered callbacks and their notification.
// getContent forwards to getContentImpl. Used on one thread at a time.
class TOWNWEAVE_EXPORT ContentManagerBase : public IContentManager {
public:
    ContentManagerBase();
    ~ContentManagerBase() override;
    ContentManagerBase(const ContentManagerBase&) = delete;
    ContentManagerBase& operator=(const ContentManagerBase&) = delete;

    const Content* getContent(const std::wstring& id) override;
    // A callback registered twice is called once; unregistering an unknown one does nothing.
    void registerCallback(IContentManagerCallback* callback) override;
    void unregisterCallback(IContentManagerCallback* callback) override;

protected:
    // Calls every registered callback in registration order; a callback may unregister
    // itself or another during the call.
    void notify(const std::function<void(IContentManagerCallback&)>& call);

private:
    std::vector<IContentManagerCallback*> m_callbacks;
};

} // namespace orv
