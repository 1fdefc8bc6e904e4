#pragma once

#include <map>
#include <memory>
#include <string>

#include "townweave/TownweaveExport.h"
#include "townweave/content/Content.h"
#include "townweave/content/ContentManagerBase.h"

namespace orv {

// The read-only content library of the style catalogues shipped with the program: one
// library per catalogue of a kind that has a content type (water areas have none), one
// content per style, with the ids "catalogue id:style id" that the style model resolves.
// Materials carry their texture or diffuse colour, instanced models their model; the other
// parameters become properties. A catalogue id met a second time is skipped with a warning.
// Every changing call is refused without a callback.
class TOWNWEAVE_EXPORT LegacyAPIWrapper : public ContentManagerBase {
public:
    // The shipped styles of the program: "styles/" below the resource folder of the
    // catalogue manager's settings.
    LegacyAPIWrapper();
    // The styles folder holding "CatalogCollection.xml".
    explicit LegacyAPIWrapper(const std::wstring& stylesFolder);
    ~LegacyAPIWrapper() override;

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
    void garbageCollect() override;
    void clearCache() override;

protected:
    const Content* getContentImpl(const std::wstring& id) override;

private:
    void load(const std::wstring& stylesFolder);

    IdSet m_libraries;
    std::map<std::wstring, std::unique_ptr<Content>> m_contents;
};

} // namespace orv
