#pragma once

#include <string>

#include "townweave/TownweaveExport.h"

namespace orv {

// What a content library reports to its registered observers. Every call is made
// synchronously, on the thread of the changing call, after the change is visible to the
// library's reads and listings. The default bodies do nothing.
class TOWNWEAVE_EXPORT IContentManagerCallback {
public:
    virtual ~IContentManagerCallback();

    virtual void contentAdded(const std::wstring& id);
    virtual void contentModified(const std::wstring& id);
    virtual void contentWillBeRemoved(const std::wstring& id);
    virtual void contentRemoved(const std::wstring& id);
    virtual void libraryAdded(const std::wstring& id);
    virtual void libraryWillBeRemoved(const std::wstring& id);
    virtual void libraryRemoved(const std::wstring& id);
    virtual void libraryRenamed(const std::wstring& oldId, const std::wstring& newId);
    virtual void managerReset();
};

} // namespace orv
