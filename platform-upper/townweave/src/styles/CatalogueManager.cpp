/*
 * Keeps the style catalogues of a model's styles folder in memory, in step with the lines of the
 * collection file. load and reloadCatalogs read files aside and take m_mutex exclusively just to
 * put the result in place; the lookups and the gathering of data to save take it shared. The
 * catalogue lists own the records while each Entry merely points at one, so lists and entries must
 * change together under the lock. Added, updated and removed items stay in memory until
 * saveCatalog and saveCatalogPathCollection write them.
 */
#include "townweave/styles/CatalogueManager.h"

#include <exception>
#include <mutex>
#include <utility>

#include "CatalogueFile.h"
#include "svcore/files/File.h"
#include "svcore/runtime/Log.h"

namespace Townweave {

using namespace APIStyles;

const wchar_t* const CatalogueManager::kCollectionFileName = L"CatalogCollection.xml";

// One line of the collection: kept whether or not its file could be read, so that saving the
// collection never drops a catalogue.
struct CatalogueManager::Entry {
    // Holds the text of the collection file for a loaded line and the normalized form for one from
    // addCatalog, so comparisons put it through NormalizedRelativePath first.
    std::wstring path;
    std::wstring type;
    // Does not own the record and is null when the file gave none. It is untyped because entries
    // of all kinds share one list; `type` tells which class to cast back to.
    const void* record = nullptr;
};

// Belongs with the catalogue lists and is guarded by the same mutex. load fills a second State and
// swaps it in whole.
struct CatalogueManager::State {
    std::vector<Entry> entries;
    // Ends in "styles/", so relative paths can be appended directly; empty when the settings name
    // no city path.
    std::wstring basePath;
    // The collection file exists but could not be read: writing it would lose its lines.
    bool collectionUnreadable = false;
};

namespace {

// "town\data" becomes "town/data/styles/". An empty city path stays empty, which load reads as no
// folder.
std::wstring StylesFolderOf(const TownweaveGenerator::Settings& settings) {
    const std::wstring& city = settings.getCityPath();
    if (city.empty())
        return std::wstring();
    std::wstring base = city;
    for (wchar_t& c : base)
        if (c == L'\\')
            c = L'/';
    if (base.back() != L'/')
        base += L'/';
    return base + L"styles/";
}

// The relative path in its one stored form ("/" separators, no "." or empty parts), or empty
// when it is absolute or climbs out of the styles folder.
std::wstring NormalizedRelativePath(const std::wstring& path) {
    // A colon in second place is taken for a drive letter, so "C:x.xml" is refused as well.
    if (path.empty() || path[0] == L'/' || path[0] == L'\\' || (path.size() > 1 && path[1] == L':'))
        return std::wstring();
    std::vector<std::wstring> parts;
    std::wstring part;
    // Closes the part read so far; ".." takes back the part before it and fails when there is
    // none. "roads/./old/../main.xml" gives "roads/main.xml", while "a/../../b.xml" fails at the
    // second "..".
    auto flush = [&]() -> bool {
        if (part == L"..") {
            if (parts.empty())
                return false;
            parts.pop_back();
        } else if (!part.empty() && part != L".") {
            parts.push_back(part);
        }
        part.clear();
        return true;
    };
    for (wchar_t c : path) {
        if (c == L'/' || c == L'\\') {
            if (!flush())
                return std::wstring();
        } else {
            part += c;
        }
    }
    // No separator follows the last part, so it is closed here. A path such as "a/.." passes but
    // leaves nothing to join, and so comes out empty like a refused one.
    if (!flush())
        return std::wstring();
    std::wstring joined;
    for (const std::wstring& p : parts) {
        if (!joined.empty())
            joined += L'/';
        joined += p;
    }
    return joined;
}

// Builds a record from file data and hands its ownership to the caller. The parameters are moved
// out of `data`, so it must not be used for them afterwards.
template <class T> StyleCatalog<T>* MakeRecord(CatalogueData& data, const std::wstring& fileBase) {
    std::unique_ptr<StyleCatalog<T>> record(new StyleCatalog<T>(data.id, data.name));
    for (CatalogueData::Style& s : data.styles) {
        std::unique_ptr<T> style(new T(s.id, s.name));
        style->setCatID(data.id);
        style->setFileBase(fileBase);
        style->setParameters(std::move(s.parameters));
        // Taken after setCatID, because a reference id carries the catalogue id in front of the
        // style id.
        const std::wstring key = style->getRefID();
        // The map holds raw pointers, so the style is released only once it is in; one whose key
        // is already present is freed here and the first stays.
        if (record->styles.emplace(key, style.get()).second)
            style.release();
    }
    return record.release();
}

template <class T> CatalogueData DataOf(const StyleCatalog<T>& record) {
    CatalogueData data;
    // The type comes from the class, so the saved file passes the type check in ReadRecord when it
    // is loaded again.
    data.type = T::GetTypeName();
    data.id = record.id;
    data.name = record.name;
    for (const auto& entry : record.styles) {
        CatalogueData::Style s;
        s.id = entry.second->id;
        s.name = entry.second->name;
        s.parameters = entry.second->parameters();
        data.styles.push_back(std::move(s));
    }
    return data;
}

// Reads one catalogue file of kind T for the loader; the reason goes to the log.
template <class T>
StyleCatalog<T>* ReadRecord(const std::wstring& fullPath, const std::wstring& fileBase) {
    CatalogueData data;
    std::wstring error;
    if (!CatalogueFile::ReadCatalogue(fullPath, data, error)) {
        ORV_LOG_WARN(L"style catalogue " << fullPath << L" skipped: " << error);
        return nullptr;
    }
    if (data.type != T::GetTypeName()) {
        ORV_LOG_WARN(L"style catalogue " << fullPath << L" skipped: it holds " << data.type
                                         << L" styles, the collection lists it for "
                                         << T::GetTypeName());
        return nullptr;
    }
    if (data.id.empty()) {
        ORV_LOG_WARN(L"style catalogue " << fullPath << L" skipped: it has no id");
        return nullptr;
    }
    return MakeRecord<T>(data, fileBase);
}

// Reads a collection entry into the list of its kind; false (with a warning) when the entry
// stays without a record.
bool ReadEntryInto(CatalogueCollection& into, const std::wstring& basePath,
                   const std::wstring& type, const std::wstring& path, const void*& record) {
    bool known = false;
    bool ok = false;
    // The lambda is called for the style kinds in turn, and `tag` serves for its type alone.
    // `known` ends the work after the matching kind and later tells an unknown kind from a file
    // that failed.
    ForEachStyleType([&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        if (known || type != T::GetTypeName())
            return;
        known = true;
        std::unique_ptr<StyleCatalog<T>> read(ReadRecord<T>(basePath + path, basePath));
        if (!read)
            return;
        // Ids must be unique within a kind only; a facade and a barrier catalogue may share one.
        if (into.findCatalog<T>(read->id)) {
            ORV_LOG_WARN(L"style catalogue " << basePath << path << L" skipped: another " << type
                                             << L" catalogue has the id " << read->id);
            return;
        }
        // `record` just notes the address; the list takes over the ownership with release.
        record = read.get();
        into.catalogs<T>().push_back(read.release());
        ok = true;
    });
    if (!known)
        ORV_LOG_WARN(L"style catalogue " << basePath << path << L" skipped: unknown kind \"" << type
                                         << L"\"");
    return ok;
}

} // namespace

CatalogueManager* CatalogueManager::GetInstance() {
    static CatalogueManager instance;
    return &instance;
}

CatalogueManager::CatalogueManager() : m_state(new State) {}

CatalogueManager::~CatalogueManager() = default;

// Takes no lock, so the caller must hold m_mutex for as long as it uses the reference.
std::vector<CatalogueManager::Entry>& CatalogueManager::entries() {
    return m_state->entries;
}

const std::vector<CatalogueManager::Entry>& CatalogueManager::entries() const {
    return m_state->entries;
}

void CatalogueManager::load(const TownweaveGenerator::Settings& newSettings, bool /*force*/) {
    // An exception is logged and does not leave the method. While files are being read nothing has
    // been swapped yet, so the previous catalogues stay in use.
    try {
        // Everything is read aside, without the lock, and swapped in at the end: workers go on
        // copying the old styles meanwhile.
        CatalogueCollection aside;
        State state;
        state.basePath = StylesFolderOf(newSettings);
        if (state.basePath.empty()) {
            ORV_LOG_WARN(L"style catalogues not loaded: the model has no data folder");
        } else {
            const std::wstring collectionPath = state.basePath + kCollectionFileName;
            std::vector<CollectionEntry> listed;
            std::wstring error;
            // A missing collection is a normal state with no entries and may be saved later. One
            // that exists but fails to read sets the flag that makes saveCatalogPathCollection
            // refuse.
            if (!orv::File::Exists(collectionPath)) {
                ORV_LOG_INFO(L"no style catalogue collection at " << collectionPath);
            } else if (!CatalogueFile::ReadCollection(collectionPath, listed, error)) {
                state.collectionUnreadable = true;
                ORV_LOG_WARN(L"style catalogue collection " << collectionPath << L" not read: "
                                                            << error);
            }
            for (const CollectionEntry& line : listed) {
                Entry entry;
                entry.path = line.path;
                entry.type = line.type;
                // The normalized path is used for reading, while the entry keeps the text of the
                // line, so a refused path is written back as it was found.
                const std::wstring normalized = NormalizedRelativePath(line.path);
                if (normalized.empty())
                    ORV_LOG_WARN(L"style catalogue "
                                 << line.path << L" skipped: the path leaves the styles folder");
                else
                    ReadEntryInto(aside, state.basePath, line.type, normalized, entry.record);
                state.entries.push_back(std::move(entry));
            }
        }
        // Declared after `aside` and `state`, the lock is released before they are destroyed, so
        // the old catalogues they hold after the swap are freed without blocking others.
        std::unique_lock<std::shared_mutex> lock(m_mutex);
        ForEachStyleType([&](auto* tag) {
            using T = std::remove_pointer_t<decltype(tag)>;
            catalogs<T>().swap(aside.catalogs<T>());
        });
        // The records change lists but not addresses, so the pointers in the new entries still
        // fit.
        std::swap(*m_state, state);
        settings = newSettings;
        loaded = true;
    } catch (const std::exception& e) {
        ORV_LOG_ERROR("style catalogues not loaded: " << e.what());
        loaded = true;
    } catch (...) {
        ORV_LOG_ERROR("style catalogues not loaded");
        loaded = true;
    }
}

void CatalogueManager::clearCatalogs() {
    // Lives outside the locked block, so the dropped catalogues are freed after the lock is gone.
    CatalogueCollection dropped;
    {
        std::unique_lock<std::shared_mutex> lock(m_mutex);
        ForEachStyleType([&](auto* tag) {
            using T = std::remove_pointer_t<decltype(tag)>;
            catalogs<T>().swap(dropped.catalogs<T>());
        });
        m_state->entries.clear();
        m_state->collectionUnreadable = false;
        // With `loaded` false saveCatalogPathCollection refuses, which keeps the emptied list from
        // replacing the file on disk; basePath is kept.
        loaded = false;
    }
}

bool CatalogueManager::reloadCatalogs(const std::vector<std::wstring>& names) {
    // No names, or the collection file among them, means a full load, since the set of catalogues
    // itself may have changed.
    bool whole = names.empty();
    for (const std::wstring& name : names)
        if (NormalizedRelativePath(name) == kCollectionFileName)
            whole = true;
    if (whole) {
        // The settings are copied and the shared lock is dropped before load, which takes the same
        // mutex exclusively and would otherwise wait for this thread forever.
        TownweaveGenerator::Settings last;
        {
            std::shared_lock<std::shared_mutex> lock(m_mutex);
            last = settings;
        }
        load(last, true);
        // True says that the load was run; its failures go to the log.
        return true;
    }
    bool ok = true;
    for (const std::wstring& name : names) {
        const std::wstring path = NormalizedRelativePath(name);
        std::wstring type, basePath;
        {
            std::shared_lock<std::shared_mutex> lock(m_mutex);
            basePath = m_state->basePath;
            for (const Entry& entry : m_state->entries)
                if (NormalizedRelativePath(entry.path) == path && !path.empty())
                    type = entry.type;
        }
        // A name that matches no entry is passed over and does not count as a failure.
        if (type.empty())
            continue;
        CatalogueCollection aside;
        const void* read = nullptr;
        // `aside` starts empty, so the id check inside cannot see the loaded catalogues; that
        // comparison follows under the lock. On failure the old record stays in use.
        if (!ReadEntryInto(aside, basePath, type, path, read)) {
            ok = false;
            continue;
        }
        std::unique_lock<std::shared_mutex> lock(m_mutex);
        // The lock was free while the file was read, so the entry is looked up again. If it has
        // gone meanwhile, the fresh record stays in `aside` and is freed with it.
        ForEachStyleType([&](auto* tag) {
            using T = std::remove_pointer_t<decltype(tag)>;
            if (type != T::GetTypeName())
                return;
            PtrVector<StyleCatalog<T>>& list = catalogs<T>();
            // ReadEntryInto succeeded on an empty collection, so the list of this kind holds
            // exactly one record.
            StyleCatalog<T>* fresh = aside.catalogs<T>()[0];
            // The position among its kind follows the collection order.
            std::size_t position = 0;
            for (Entry& entry : m_state->entries) {
                if (NormalizedRelativePath(entry.path) == path) {
                    // The entry's own old record is exempt, because a reloaded catalogue normally
                    // keeps its id.
                    for (StyleCatalog<T>* other : list)
                        if (other != entry.record && other->id == fresh->id) {
                            ORV_LOG_WARN(L"style catalogue "
                                         << path << L" not reloaded: another catalogue has the id "
                                         << fresh->id);
                            ok = false;
                            return;
                        }
                    // `aside` must give the record up before the real list takes it, or both would
                    // own it.
                    aside.catalogs<T>().release(fresh);
                    // The cast back from the untyped pointer relies on the entry's type naming the
                    // class its record was made as.
                    if (entry.record)
                        list.replace(static_cast<const StyleCatalog<T>*>(entry.record), fresh);
                    else
                        list.insert(position, fresh);
                    // The entry must point at the new record, or saveCatalog and removeCatalog
                    // would not find it.
                    entry.record = fresh;
                    return;
                }
                // Entries without a record take no place in the list. With road A loaded, a
                // facade, road C unread and road D loaded, reloading C counts A alone and inserts
                // at 1, between A and D.
                if (entry.record && entry.type == type)
                    ++position;
            }
        });
    }
    return ok;
}

// On true the manager owns the catalogue; on false it stays with the caller. The entry and the
// record both go to the end, which keeps the list in collection order.
template <class T>
bool CatalogueManager::addCatalog(const std::wstring& relativePath, StyleCatalog<T>* catalog) {
    if (!catalog) {
        ORV_LOG_ERROR("no style catalogue to add");
        return false;
    }
    const std::wstring path = NormalizedRelativePath(relativePath);
    if (path.empty()) {
        ORV_LOG_ERROR(L"style catalogue path refused: \""
                      << relativePath << L"\" is empty, absolute or leaves the styles folder");
        return false;
    }
    // ".xml" alone has 4 characters, so a longer path is asked for to leave room for a name.
    if (!orv::File::IsExtensionName(path.c_str(), L"xml", true) || path.size() <= 4) {
        ORV_LOG_ERROR(L"style catalogue path refused: \"" << relativePath
                                                          << L"\" does not end in .xml");
        return false;
    }
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    // Both sides are normalized, so a loaded line "./roads.xml" blocks a new "roads.xml".
    for (const Entry& entry : m_state->entries)
        if (NormalizedRelativePath(entry.path) == path) {
            ORV_LOG_ERROR(L"style catalogue path refused: \"" << path << L"\" is registered");
            return false;
        }
    if (findCatalog<T>(catalog->id)) {
        ORV_LOG_ERROR(L"style catalogue refused: a " << T::GetTypeName()
                                                     << L" catalogue with the id " << catalog->id
                                                     << L" is present");
        return false;
    }
    Entry entry;
    entry.path = path;
    entry.type = T::GetTypeName();
    entry.record = catalog;
    m_state->entries.push_back(entry);
    catalogs<T>().push_back(catalog);
    return true;
}

template <class T> bool CatalogueManager::removeCatalog(const StyleCatalog<T>* catalog) {
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    // Unread entries have a null record, so a null argument would match one of them and drop its
    // line from the collection.
    if (!catalog)
        return false;
    auto& list = m_state->entries;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->record == catalog) {
            // Only the entry and the record go; the catalogue file stays on disk, and the
            // collection file lists it until saveCatalogPathCollection runs.
            list.erase(it);
            return catalogs<T>().erase(catalog);
        }
    return false;
}

template <class T> bool CatalogueManager::saveCatalog(const StyleCatalog<T>* catalog) {
    std::string bytes;
    std::wstring fullPath, base, relative;
    {
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        if (!catalog)
            return false;
        // A record is known by its address, and its path is found only through its entry, so a
        // catalogue from loadSingleCatalog must pass through addCatalog before it can be saved.
        for (const Entry& entry : m_state->entries)
            if (entry.record == catalog) {
                fullPath = m_state->basePath + entry.path;
                relative = entry.path;
            }
        if (fullPath.empty() || m_state->basePath.empty()) {
            ORV_LOG_ERROR(L"style catalogue " << catalog->id
                                              << L" not saved: it is not registered");
            return false;
        }
        // The text is made under the lock, so no style changes halfway through; the file is
        // written after the lock is released, so a slow disk holds up no one.
        bytes = CatalogueFile::WriteCatalogue(DataOf(*catalog));
        base = m_state->basePath;
    }
    std::wstring error;
    if (!CatalogueFile::ReplaceFile(base, relative, bytes, error)) {
        ORV_LOG_ERROR(L"style catalogue " << fullPath << L" not saved: " << error);
        return false;
    }
    return true;
}

// Writes the list of catalogues and not their contents; a newly added catalogue needs saveCatalog
// too, or the collection names a file that does not exist.
bool CatalogueManager::saveCatalogPathCollection() {
    std::vector<CollectionEntry> lines;
    std::wstring path, base;
    {
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        if (m_state->basePath.empty() || !loaded) {
            ORV_LOG_ERROR("style catalogue collection not saved: no collection is loaded");
            return false;
        }
        path = m_state->basePath + kCollectionFileName;
        base = m_state->basePath;
        if (m_state->collectionUnreadable) {
            ORV_LOG_ERROR(L"style catalogue collection "
                          << path
                          << L" not saved: the file on disk could not be read and would be lost");
            return false;
        }
        // The braces fill CollectionEntry in its field order, path before type. Both are strings,
        // so a swap would still compile.
        for (const Entry& entry : m_state->entries)
            lines.push_back({entry.path, entry.type});
    }
    std::wstring error;
    if (!CatalogueFile::ReplaceFile(base, kCollectionFileName,
                                    CatalogueFile::WriteCollection(lines), error)) {
        ORV_LOG_ERROR(L"style catalogue collection " << path << L" not saved: " << error);
        return false;
    }
    return true;
}

template <class T>
void CatalogueManager::getAPICatalog(const std::wstring& catalogId,
                                     const StyleCatalog<T>*& catalog) const {
    // The lock covers the lookup and not the later use of the pointer: a load, reload or removal
    // can end the record's life. copyStyle gives a style that does not depend on this.
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    catalog = findCatalog<T>(catalogId);
}

// Takes no lock and registers nothing; the record belongs to the caller, who may pass it to
// addCatalog. Its file base comes from the file's own path and not from the loaded styles folder.
template <class T>
StyleCatalog<T>* CatalogueManager::loadSingleCatalog(const std::wstring& fullPath) {
    CatalogueData data;
    std::wstring error;
    if (!CatalogueFile::ReadCatalogue(fullPath, data, error)) {
        ORV_LOG_ERROR(L"style catalogue " << fullPath << L" not read: " << error);
        return nullptr;
    }
    if (data.type != T::GetTypeName() || data.id.empty()) {
        ORV_LOG_ERROR(L"style catalogue " << fullPath << L" not read: it holds no "
                                          << T::GetTypeName() << L" catalogue");
        return nullptr;
    }
    return MakeRecord<T>(data, orv::File::PathName(fullPath));
}

std::wstring CatalogueManager::getCatalogueBasePath() const {
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    return m_state->basePath;
}

std::wstring CatalogueManager::getCatalogueCollectionFilePath() const {
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    // Without a folder the result is empty, since the bare file name would point into the working
    // directory.
    return m_state->basePath.empty() ? std::wstring() : m_state->basePath + kCollectionFileName;
}

template <class T>
std::wstring CatalogueManager::getCatalogueRelativePath(const StyleCatalog<T>* catalog) const {
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    // The null test matters because unread entries hold a null record: a null catalogue would
    // otherwise get the path of the first of them.
    for (const Entry& entry : m_state->entries)
        if (catalog && entry.record == catalog)
            return entry.path;
    return std::wstring();
}

template <class T> bool CatalogueManager::addStyle(const std::wstring& catalogId, T* style) {
    // Ownership is taken at once, so the style is freed on every failure; unlike with addCatalog,
    // the caller must not use or delete it after false.
    std::unique_ptr<T> owned(style);
    if (!owned)
        return false;
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    StyleCatalog<T>* catalog = findCatalog<T>(catalogId);
    if (!catalog) {
        ORV_LOG_ERROR(L"style " << owned->id << L" not added: no " << T::GetTypeName()
                                << L" catalogue has the id " << catalogId);
        return false;
    }
    owned->setCatID(catalogId);
    // With the id known to be new, the emplace below finds no equal key, which is why its result
    // is not looked at.
    for (const auto& entry : catalog->styles)
        if (entry.second->id == owned->id) {
            ORV_LOG_ERROR(L"style " << owned->getRefID() << L" not added: the id is taken");
            return false;
        }
    owned->setFileBase(m_state->basePath);
    const std::wstring key = owned->getRefID();
    // Inserted before the release, so that an exception from the map still frees the style.
    catalog->styles.emplace(key, owned.get());
    owned.release();
    return true;
}

template <class T> bool CatalogueManager::updateStyle(const std::wstring& refId, const T* style) {
    if (!style)
        return false;
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    const T* target = resolve<T>(refId);
    if (!target) {
        ORV_LOG_ERROR(L"style " << refId << L" not updated: there is no such style");
        return false;
    }
    // The stored style changes in place and keeps its address and owner; `style` stays with the
    // caller. The exclusive lock keeps copyStyle from copying half-assigned values.
    const_cast<T*>(target)->assignValues(*style);
    return true;
}

template <class T> bool CatalogueManager::removeStyle(const T* style) {
    if (!style)
        return false;
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    // The search goes by address, so a copy from copyStyle removes nothing, even with the same id.
    for (StyleCatalog<T>* catalog : catalogs<T>())
        for (auto it = catalog->styles.begin(); it != catalog->styles.end(); ++it)
            if (it->second == style) {
                // Erasing frees only the map's node, so the pointer is saved first and deleted
                // after; the caller's `style` is invalid from then on.
                T* owned = it->second;
                catalog->styles.erase(it);
                delete owned;
                return true;
            }
    return false;
}

template <class T> SP<T> CatalogueManager::copyStyle(const std::wstring& refId) const {
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    const T* style = resolve<T>(refId);
    // The copy is finished before the lock is released, so the caller can use it while catalogues
    // are reloaded. It is empty when the reference resolves to nothing.
    return style ? std::make_shared<T>(*style) : SP<T>();
}

bool CatalogueManager::DecodeStyle(const std::wstring& text, std::wstring& first,
                                   std::wstring& second, const std::wstring& separator) {
    // An empty separator would be found at 0 and put the whole text into `second`, so it counts as
    // not found. With ":" the text "a:b:c" gives "a" and "b:c".
    const std::size_t at = separator.empty() ? std::wstring::npos : text.find(separator);
    if (at == std::wstring::npos) {
        first = text;
        second.clear();
        return false;
    }
    first = text.substr(0, at);
    second = text.substr(at + separator.size());
    return true;
}

bool CatalogueManager::DecodeStyleRefID(const std::wstring& refId, std::wstring& catalogId,
                                        std::wstring& styleId, const std::wstring& separator) {
    return DecodeStyle(refId, catalogId, styleId, separator);
}

// The member templates are defined in this source file, so other sources can link only to the
// instances made here; a new style class needs its line below.
#define TOWNWEAVE_MANAGER_INSTANCES(T)                                                             \
    template TOWNWEAVE_EXPORT bool CatalogueManager::addCatalog<T>(const std::wstring&,            \
                                                                   StyleCatalog<T>*);              \
    template TOWNWEAVE_EXPORT bool CatalogueManager::removeCatalog<T>(const StyleCatalog<T>*);     \
    template TOWNWEAVE_EXPORT bool CatalogueManager::saveCatalog<T>(const StyleCatalog<T>*);       \
    template TOWNWEAVE_EXPORT void CatalogueManager::getAPICatalog<T>(                             \
        const std::wstring&, const StyleCatalog<T>*&) const;                                       \
    template TOWNWEAVE_EXPORT StyleCatalog<T>* CatalogueManager::loadSingleCatalog<T>(             \
        const std::wstring&);                                                                      \
    template TOWNWEAVE_EXPORT std::wstring CatalogueManager::getCatalogueRelativePath<T>(          \
        const StyleCatalog<T>*) const;                                                             \
    template TOWNWEAVE_EXPORT bool CatalogueManager::addStyle<T>(const std::wstring&, T*);         \
    template TOWNWEAVE_EXPORT bool CatalogueManager::updateStyle<T>(const std::wstring&,           \
                                                                    const T*);                     \
    template TOWNWEAVE_EXPORT bool CatalogueManager::removeStyle<T>(const T*);                     \
    template TOWNWEAVE_EXPORT SP<T> CatalogueManager::copyStyle<T>(const std::wstring&) const;

TOWNWEAVE_MANAGER_INSTANCES(BarrierStyle)
TOWNWEAVE_MANAGER_INSTANCES(FacadeStyle)
TOWNWEAVE_MANAGER_INSTANCES(Material)
TOWNWEAVE_MANAGER_INSTANCES(MaterialGroupStyle)
TOWNWEAVE_MANAGER_INSTANCES(InstancedModelStyle)
TOWNWEAVE_MANAGER_INSTANCES(PipeConnectorStyle)
TOWNWEAVE_MANAGER_INSTANCES(PipelineStyle)
TOWNWEAVE_MANAGER_INSTANCES(RailwayStyle)
TOWNWEAVE_MANAGER_INSTANCES(StreetStyle)
TOWNWEAVE_MANAGER_INSTANCES(WaterAreaStyle)
TOWNWEAVE_MANAGER_INSTANCES(FacadeTheme)

#undef TOWNWEAVE_MANAGER_INSTANCES

} // namespace Townweave
