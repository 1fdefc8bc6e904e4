#pragma once

#include <atomic>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "townweave/TownweaveExport.h"
#include "townweave/TownweaveGenerator.h"
#include "townweave/styles/CatalogueCollection.h"
#include "townweave/styles/SP.h"

namespace Townweave {

// The style catalogues of the open model: one XML file per catalogue under the model's
// "styles/" folder, listed in order by "styles/CatalogCollection.xml".
//
// Threads: the user interface changes the catalogues (exclusive lock); worker threads copy
// styles out (copyStyle, shared lock) and never keep a pointer into the manager; the
// background load reads the files without the lock and swaps the result in under it. The
// lists, records and styles the user interface reads directly belong to its thread.
class TOWNWEAVE_EXPORT CatalogueManager : public APIStyles::CatalogueCollection {
public:
    // The name of the collection file inside the styles folder.
    static const wchar_t* const kCollectionFileName;

    static CatalogueManager* GetInstance();

    CatalogueManager();
    ~CatalogueManager() override;

    // True once a load has run to its end, whatever it found; false again after clearCatalogs.
    std::atomic<bool> loaded{false};
    // The settings of the last load.
    TownweaveGenerator::Settings settings;

    // Reads the collection of the settings' model ("<city path>/styles/"). Never throws: a
    // catalogue file that cannot be read, or whose kind differs from its collection entry,
    // is left out with a warning and keeps its entry, so that a later save of the
    // collection does not drop it. The force flag is the caller's; the files are always read.
    void load(const TownweaveGenerator::Settings& newSettings, bool force);
    // Every catalogue and style handed out dies.
    void clearCatalogs();
    // Reads again the listed catalogue files (names relative to the styles folder, as a
    // change list gives them); an empty list or one naming the collection file reads the
    // whole collection again. Names that are not registered are passed over. False when a
    // listed file could not be read.
    bool reloadCatalogs(const std::vector<std::wstring>& names);

    // The manager takes the record on true. Refused: an empty path, an absolute one, one
    // that climbs out of the styles folder, one not ending in ".xml", a path already
    // registered, an id of the same kind already present, and a null record.
    template <class T>
    bool addCatalog(const std::wstring& relativePath, APIStyles::StyleCatalog<T>* catalog);
    // Forgets the record and its collection entry; the file stays on disk.
    template <class T> bool removeCatalog(const APIStyles::StyleCatalog<T>* catalog);
    template <class T> bool saveCatalog(const APIStyles::StyleCatalog<T>* catalog);
    // False, with the file left as it is, while the collection file could not be read.
    bool saveCatalogPathCollection();
    template <class T>
    void getAPICatalog(const std::wstring& catalogId,
                       const APIStyles::StyleCatalog<T>*& catalog) const;
    // A new record read from a catalogue file of kind T, owned by the caller; null when the
    // file cannot be read or holds another kind.
    template <class T>
    static APIStyles::StyleCatalog<T>* loadSingleCatalog(const std::wstring& fullPath);

    // The styles folder, ending in "/"; a catalogue's full path is this followed by its
    // relative path.
    std::wstring getCatalogueBasePath() const;
    std::wstring getCatalogueCollectionFilePath() const;
    // The relative path of a registered record; empty when it is not registered.
    template <class T>
    std::wstring getCatalogueRelativePath(const APIStyles::StyleCatalog<T>* catalog) const;

    // The manager takes the style. False when no catalogue of kind T has the id; the style is
    // then destroyed. A style id already in the catalogue is refused the same way.
    template <class T> bool addStyle(const std::wstring& catalogId, T* style);
    // Copies name and parameters into the style the reference names, which keeps its
    // address, id and catalogue id; the caller keeps its object.
    template <class T> bool updateStyle(const std::wstring& refId, const T* style);
    template <class T> bool removeStyle(const T* style);

    // For worker threads: a copy of the style the reference names, or null.
    template <class T> SP<T> copyStyle(const std::wstring& refId) const;

    // Splits at the first separator: text before it into first, after it into second; true
    // when there was one. Without one, first is the whole text and second is empty.
    static bool DecodeStyle(const std::wstring& text, std::wstring& first, std::wstring& second,
                            const std::wstring& separator);
    static bool DecodeStyleRefID(const std::wstring& refId, std::wstring& catalogId,
                                 std::wstring& styleId, const std::wstring& separator);

private:
    struct Entry;
    struct State;

    std::vector<Entry>& entries();
    const std::vector<Entry>& entries() const;

    mutable std::shared_mutex m_mutex;
    std::unique_ptr<State> m_state;
};

} // namespace Townweave
