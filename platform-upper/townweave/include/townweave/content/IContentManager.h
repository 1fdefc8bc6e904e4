#pragma once

#include <set>
#include <string>
#include <vector>

#include "townweave/TownweaveExport.h"

namespace orv {

class Content;
class IContentManagerCallback;

// The content library: nested libraries and contents, each addressed by an id. An id is its
// components joined by ":"; a ":" or "%" inside a component is written "%3A" or "%25". The
// empty id is the root library. Valid ids are safe as path pieces (see IsValidID).
class TOWNWEAVE_EXPORT IContentManager {
public:
    using IdSet = std::set<std::wstring>;

    // True for the empty id and for ids whose every component is non-empty, not "." or "..",
    // free of "/", "\" and control characters, at most 255 bytes in UTF-8, and written with
    // no escape other than "%3A" and "%25".
    static bool IsValidID(const std::wstring& id);
    // The same test for one component, as a name is given (not escaped).
    static bool IsValidName(const std::wstring& name);
    static void Encode(const std::vector<std::wstring>& components, std::wstring& id);
    static void Decode(const std::wstring& id, std::vector<std::wstring>& components);
    // The encoding of the id's components without the last; empty for a top-level id.
    static std::wstring ParentID(const std::wstring& id);

    virtual bool isReadOnly() const = 0;
    // The library's own content under the id, or null; valid until the content changes, is
    // removed or the cache is cleared.
    virtual const Content* getContent(const std::wstring& id) = 0;
    // An editable copy that the caller frees, or null.
    virtual Content* modifyContent(const std::wstring& id) = 0;
    // Adds the content under its id (contentAdded) or replaces the one there
    // (contentModified). False, with nothing changed and nothing reported, when the library
    // is read-only, the id is invalid or empty, its parent library does not exist, a library
    // has the id, or the content cannot be stored.
    virtual bool saveContent(const Content& content) = 0;
    virtual bool removeContent(const std::wstring& id) = 0;
    // Ascending ids of the libraries directly below the parent.
    virtual void enumerateLibraries(IdSet& ids, const std::wstring& parentId) = 0;
    // Ascending ids of the contents directly in the library; the flag is kept for callers
    // that pass it (false) and changes nothing here.
    virtual void enumerateContent(IdSet& ids, const std::wstring& libraryId, bool recursive) = 0;
    virtual bool libraryExists(const std::wstring& id) = 0;
    virtual bool createLibrary(const std::wstring& id) = 0;
    virtual bool removeLibrary(const std::wstring& id) = 0;
    // The new name is one component, not escaped; the library keeps its parent.
    virtual bool renameLibrary(const std::wstring& id, const std::wstring& newName) = 0;
    virtual void garbageCollect() = 0;
    virtual void clearCache() = 0;
    virtual void registerCallback(IContentManagerCallback* callback) = 0;
    virtual void unregisterCallback(IContentManagerCallback* callback) = 0;

protected:
    virtual const Content* getContentImpl(const std::wstring& id) = 0;

public:
    virtual ~IContentManager();
};

} // namespace orv
