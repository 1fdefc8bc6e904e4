#pragma once

#include <map>
#include <memory>
#include <string>

#include "townweave/TownweaveExport.h"
#include "townweave/content/Content.h"
#include "townweave/content/ContentManagerBase.h"

namespace orv {

// The writable content library over a folder: one subfolder per library, one small UTF-8 XML
// file per content ("<name>.content": type, name, properties, colour or texture, model file),
// written beside its place and renamed over it. Files are read without a DTD, entities or the
// network; one that cannot be read is left out with a warning. The library is read-only when
// the folder is not writable; a missing folder is made.
class TOWNWEAVE_EXPORT ContentManager : public ContentManagerBase {
public:
    explicit ContentManager(const std::wstring& folder);
    ~ContentManager() override;

    const std::wstring& folder() const;

    bool isReadOnly() const override;
    Content* modifyContent(const std::wstring& id) override;
    bool saveContent(const Content& content) override;
    bool removeContent(const std::wstring& id) override;
    void enumerateLibraries(IdSet& ids, const std::wstring& parentId) override;
    void enumerateContent(IdSet& ids, const std::wstring& libraryId, bool recursive) override;
    bool libraryExists(const std::wstring& id) override;
    bool createLibrary(const std::wstring& id) override;
    bool removeLibrary(const std::wstring& id) override;
    bool renameLibrary(const std::wstring& id, const std::wstring& newName) override;
    // Removes the temporary files a write cut short left behind.
    void garbageCollect() override;
    void clearCache() override;

    // The file suffix of a content.
    static const wchar_t* const kContentSuffix;

protected:
    const Content* getContentImpl(const std::wstring& id) override;

private:
    std::string libraryPath(const std::wstring& id) const;
    std::string contentPath(const std::wstring& id) const;
    bool contentFileExists(const std::wstring& id) const;
    void forgetCachedUnder(const std::wstring& libraryId);

    std::wstring m_folder;
    std::string m_root; // the folder in the file system's encoding, ending in "/"
    bool m_readOnly = false;
    std::map<std::wstring, std::unique_ptr<Content>> m_cache;
    // The listings read so far, by library id, kept up to date by this library's own changes:
    // a copy into a large library lists its target once per content.
    std::map<std::wstring, IdSet> m_libraryListings;
    std::map<std::wstring, IdSet> m_contentListings;
};

} // namespace orv
