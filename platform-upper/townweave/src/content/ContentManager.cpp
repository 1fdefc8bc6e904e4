/*
 * Keeps a content library as a folder tree: libraries are folders, contents are files with the
 * content suffix, and an id's components name the path to them. Contents and listings are read on
 * first use and then answered from caches, which the changing methods keep in step with the disk.
 * A change goes to the disk first, then to the caches, and only then to the observers, so a
 * callback that asks again sees the new state.
 */
#include "townweave/content/ContentManager.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "ContentFile.h"
#include "styles/CatalogueFile.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"
#include "townweave/content/IContentManagerCallback.h"

namespace orv {

namespace fs = std::filesystem;

const wchar_t* const ContentManager::kContentSuffix = L".content";

namespace {

const std::string kSuffix = ".content";

// The text must be longer than the ending, so a file named just ".content" does not count as a
// content without a name.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// What a write cut short leaves beside a content: the name, the suffix and mkstemp's six
// characters.
bool IsLeftoverTemp(const std::string& name) {
    // The 7 stands for the dot and the six characters: in "door.content.aB3xYz" the suffix starts
    // at 4, and 4 + 8 + 7 is the full length of 19.
    const std::size_t at = name.rfind(kSuffix + ".");
    return at != std::string::npos && at > 0 && name.size() == at + kSuffix.size() + 7;
}

std::wstring ChildId(const std::vector<std::wstring>& parent, const std::wstring& name) {
    std::vector<std::wstring> components = parent;
    components.push_back(name);
    std::wstring id;
    IContentManager::Encode(components, id);
    return id;
}

} // namespace

ContentManager::ContentManager(const std::wstring& folder) : m_folder(folder) {
    // The root always ends in a slash, because the path methods append to it directly and
    // saveContent cuts off its length to get a relative path.
    m_root = W2A_SLOW(folder);
    if (m_root.empty() || m_root.back() != '/')
        m_root += '/';
    std::error_code ec;
    fs::create_directories(m_root, ec);
    // Asks whether the folder is there now rather than using the result of create_directories,
    // which is also false when the folder already existed.
    if (!fs::is_directory(m_root, ec)) {
        ORV_LOG_WARN(L"Content library: the folder " << folder
                                                     << L" cannot be made; it stays empty");
        m_readOnly = true;
    } else {
        // Adding or removing entries in a folder needs both write and search permission on it.
        m_readOnly = ::access(m_root.c_str(), W_OK | X_OK) != 0;
    }
}

ContentManager::~ContentManager() = default;

const std::wstring& ContentManager::folder() const {
    return m_folder;
}

bool ContentManager::isReadOnly() const {
    return m_readOnly;
}

// Each component is followed by a slash: components a and b give the root plus "a/b/". Without
// components the result is the root folder itself.
std::string ContentManager::libraryPath(const std::wstring& id) const {
    std::vector<std::wstring> components;
    Decode(id, components);
    std::string path = m_root;
    for (const std::wstring& component : components)
        path += W2A_SLOW(component) + "/";
    return path;
}

// The last component becomes the file name: a and b give the root plus "a/b.content". The id must
// have at least one component, so callers rule out the empty id first.
std::string ContentManager::contentPath(const std::wstring& id) const {
    std::vector<std::wstring> components;
    Decode(id, components);
    std::string path = m_root;
    for (std::size_t i = 0; i + 1 < components.size(); ++i)
        path += W2A_SLOW(components[i]) + "/";
    return path + W2A_SLOW(components.back()) + kSuffix;
}

bool ContentManager::contentFileExists(const std::wstring& id) const {
    std::error_code ec;
    return fs::is_regular_file(contentPath(id), ec);
}

// The cache owns the returned object. The pointer ends when the entry is replaced or dropped, as
// by saveContent, removeContent, clearCache or the removal or renaming of its library.
const Content* ContentManager::getContentImpl(const std::wstring& id) {
    if (id.empty() || !IsValidID(id))
        return nullptr;
    const auto cached = m_cache.find(id);
    if (cached != m_cache.end())
        return cached->second.get();
    if (!contentFileExists(id))
        return nullptr;
    std::wstring error;
    std::unique_ptr<Content> content = ContentFile::Read(A2W_SLOW(contentPath(id)), id, error);
    // A failed read is not remembered, so the next request tries the file again.
    if (!content) {
        ORV_LOG_WARN(L"Content library: the content " << id << L" is left out: " << error);
        return nullptr;
    }
    return (m_cache[id] = std::move(content)).get();
}

// Hands out a copy that the caller owns. Changes to it stay unseen by others until it is given to
// saveContent.
Content* ContentManager::modifyContent(const std::wstring& id) {
    const Content* content = getContent(id);
    return content ? content->clone() : nullptr;
}

bool ContentManager::saveContent(const Content& content) {
    const std::wstring& id = content.id;
    if (m_readOnly || id.empty() || !IsValidID(id) || !Content::IsValidType(content.type))
        return false;
    // The parent library must already exist, and a content may not share its id with a library.
    if (!libraryExists(ParentID(id)) || libraryExists(id)) {
        ORV_LOG_WARN(L"Content library: no content can be stored under " << id);
        return false;
    }
    // Has to be asked before the write, after which the file exists in either case. It decides
    // whether observers hear of a change or an addition.
    const bool existed = contentFileExists(id);
    std::wstring error;
    // The content file below the library's root folder.
    const std::string relative = contentPath(id).substr(m_root.size());
    if (!Townweave::APIStyles::CatalogueFile::ReplaceFile(A2W_SLOW(m_root), A2W_SLOW(relative),
                                                          ContentFile::Write(content), error)) {
        ORV_LOG_ERROR(L"Content library: the content " << id << L" " << error);
        return false;
    }
    // The cache takes its own copy, so the caller keeps ownership of the content passed in.
    m_cache[id].reset(content.clone());
    // Only a listing already read is extended. Starting one here would make this single id look
    // like the library's whole content.
    const auto listing = m_contentListings.find(ParentID(id));
    if (listing != m_contentListings.end())
        listing->second.insert(id);
    if (existed)
        notify([&](IContentManagerCallback& c) { c.contentModified(id); });
    else
        notify([&](IContentManagerCallback& c) { c.contentAdded(id); });
    return true;
}

bool ContentManager::removeContent(const std::wstring& id) {
    if (m_readOnly || id.empty() || !IsValidID(id) || !contentFileExists(id))
        return false;
    // Sent while the file is still there, so observers can read the content one last time. If the
    // removal then fails, no contentRemoved follows.
    notify([&](IContentManagerCallback& c) { c.contentWillBeRemoved(id); });
    std::error_code ec;
    if (!fs::remove(contentPath(id), ec)) {
        ORV_LOG_ERROR(L"Content library: the content " << id << L" cannot be removed: "
                                                       << A2W_SLOW(ec.message()));
        return false;
    }
    // Erased only after the first notification, because an observer reading the content there may
    // have put it back into the cache.
    m_cache.erase(id);
    const auto listing = m_contentListings.find(ParentID(id));
    if (listing != m_contentListings.end())
        listing->second.erase(id);
    notify([&](IContentManagerCallback& c) { c.contentRemoved(id); });
    return true;
}

// An invalid id or an unreadable folder gives an empty set, not an error.
void ContentManager::enumerateLibraries(IdSet& ids, const std::wstring& parentId) {
    ids.clear();
    if (!IsValidID(parentId))
        return;
    const auto cached = m_libraryListings.find(parentId);
    if (cached != m_libraryListings.end()) {
        ids = cached->second;
        return;
    }
    std::vector<std::wstring> parent;
    Decode(parentId, parent);
    std::error_code ec;
    for (fs::directory_iterator it(libraryPath(parentId), ec), end; !ec && it != end;
         it.increment(ec)) {
        // Kept apart from ec, which ends the loop: an entry whose type cannot be found out is
        // skipped and the rest is still listed.
        std::error_code typeError;
        if (!it->is_directory(typeError))
            continue;
        const std::wstring name = A2W_SLOW(it->path().filename().string());
        if (IsValidName(name))
            ids.insert(ChildId(parent, name));
    }
    // After an error the caller gets the ids found so far, but they are not cached, so the next
    // call reads the folder again.
    if (!ec)
        m_libraryListings[parentId] = ids;
}

// Works like enumerateLibraries, but takes regular files with the content suffix and strips the
// suffix to get the name. The unnamed flag has no effect here.
void ContentManager::enumerateContent(IdSet& ids, const std::wstring& libraryId, bool) {
    ids.clear();
    if (!IsValidID(libraryId))
        return;
    const auto cached = m_contentListings.find(libraryId);
    if (cached != m_contentListings.end()) {
        ids = cached->second;
        return;
    }
    std::vector<std::wstring> parent;
    Decode(libraryId, parent);
    std::error_code ec;
    for (fs::directory_iterator it(libraryPath(libraryId), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code typeError;
        const std::string file = it->path().filename().string();
        if (!EndsWith(file, kSuffix) || !it->is_regular_file(typeError))
            continue;
        const std::wstring name = A2W_SLOW(file.substr(0, file.size() - kSuffix.size()));
        if (IsValidName(name))
            ids.insert(ChildId(parent, name));
    }
    if (!ec)
        m_contentListings[libraryId] = ids;
}

bool ContentManager::libraryExists(const std::wstring& id) {
    if (!IsValidID(id))
        return false;
    std::error_code ec;
    return fs::is_directory(libraryPath(id), ec);
}

// Makes a single level only: the parent must exist, and neither a library nor a content may
// already have the id.
bool ContentManager::createLibrary(const std::wstring& id) {
    if (m_readOnly || id.empty() || !IsValidID(id) || !libraryExists(ParentID(id)) ||
        libraryExists(id) || contentFileExists(id))
        return false;
    std::error_code ec;
    if (!fs::create_directory(libraryPath(id), ec)) {
        ORV_LOG_ERROR(L"Content library: the library " << id << L" cannot be made: "
                                                       << A2W_SLOW(ec.message()));
        return false;
    }
    const auto listing = m_libraryListings.find(ParentID(id));
    if (listing != m_libraryListings.end())
        listing->second.insert(id);
    notify([&](IContentManagerCallback& c) { c.libraryAdded(id); });
    return true;
}

void ContentManager::forgetCachedUnder(const std::wstring& libraryId) {
    // The library's parent lists it no longer (or under another name); its subtree is read
    // again when asked for.
    m_libraryListings.clear();
    m_contentListings.clear();
    // The colon keeps the match to whole components: for library "a" the contents "a:x" and
    // "a:b:y" go, but "ab:x" stays. The keys are sorted, so the matches are neighbours and the
    // loop can stop at the first other key.
    const std::wstring prefix = libraryId + L":";
    for (auto it = m_cache.lower_bound(prefix);
         it != m_cache.end() && it->first.compare(0, prefix.size(), prefix) == 0;)
        it = m_cache.erase(it);
}

bool ContentManager::removeLibrary(const std::wstring& id) {
    // The empty id is refused because its path is the root folder, and removing that would delete
    // the whole library tree.
    if (m_readOnly || id.empty() || !libraryExists(id))
        return false;
    notify([&](IContentManagerCallback& c) { c.libraryWillBeRemoved(id); });
    std::error_code ec;
    fs::remove_all(libraryPath(id), ec);
    // Done before the result is looked at, since even a failed removal may have deleted some of
    // the files.
    forgetCachedUnder(id);
    if (ec) {
        ORV_LOG_ERROR(L"Content library: the library " << id << L" cannot be removed: "
                                                       << A2W_SLOW(ec.message()));
        // Part of it may be gone: observers read the library again.
        notify([&](IContentManagerCallback& c) { c.managerReset(); });
        return false;
    }
    notify([&](IContentManagerCallback& c) { c.libraryRemoved(id); });
    return true;
}

bool ContentManager::renameLibrary(const std::wstring& id, const std::wstring& newName) {
    if (m_readOnly || id.empty() || !IsValidName(newName) || !libraryExists(id))
        return false;
    std::vector<std::wstring> components;
    Decode(id, components);
    // Only the last component changes, so the library stays under its parent: "a:b" renamed to "c"
    // becomes "a:c".
    components.back() = newName;
    std::wstring newId;
    Encode(components, newId);
    // A target in use has to be refused here, because a POSIX rename silently replaces an existing
    // empty folder.
    if (newId == id || libraryExists(newId) || contentFileExists(newId))
        return false;
    std::error_code ec;
    std::string from = libraryPath(id), to = libraryPath(newId);
    from.pop_back();
    to.pop_back();
    fs::rename(from, to, ec);
    if (ec) {
        ORV_LOG_ERROR(L"Content library: the library " << id << L" cannot be renamed: "
                                                       << A2W_SLOW(ec.message()));
        return false;
    }
    // Cached contents carry their old ids inside them, so they are dropped and read again under
    // the new one.
    forgetCachedUnder(id);
    notify([&](IContentManagerCallback& c) { c.libraryRenamed(id, newId); });
    return true;
}

void ContentManager::garbageCollect() {
    if (m_readOnly)
        return;
    std::error_code ec;
    // Paths are gathered first and removed afterwards, so the tree does not change while it is
    // being walked. If the walk stops on an error, the files found until then are still removed.
    std::vector<fs::path> leftovers;
    for (fs::recursive_directory_iterator it(m_root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError) && IsLeftoverTemp(it->path().filename().string()))
            leftovers.push_back(it->path());
    }
    for (const fs::path& path : leftovers)
        fs::remove(path, ec);
}

// Touches no files, but deletes the cached contents, so pointers got from getContent must not be
// used afterwards.
void ContentManager::clearCache() {
    m_cache.clear();
    m_libraryListings.clear();
    m_contentListings.clear();
}

} // namespace orv
