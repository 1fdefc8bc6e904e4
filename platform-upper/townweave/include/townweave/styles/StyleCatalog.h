#pragma once

#include <map>
#include <string>

namespace Townweave {
namespace APIStyles {

// One catalogue: its id, display name and the styles it owns, keyed by their reference ids.
// Callers outside this library build, copy and re-key records themselves, so these members
// stay inline and keep exactly this behaviour.
template <class T> class StyleCatalog {
public:
    std::wstring id;
    std::wstring name;
    std::map<std::wstring, T*> styles;

    StyleCatalog(const std::wstring& catalogId, const std::wstring& catalogName)
        : id(catalogId), name(catalogName.empty() ? catalogId : catalogName) {}

    // The copy keeps the source's keys as they are, even where they are stale.
    StyleCatalog(const StyleCatalog& other) : id(other.id), name(other.name) {
        try {
            for (const auto& entry : other.styles)
                styles.emplace_hint(styles.end(), entry.first, new T(*entry.second));
        } catch (...) {
            destroyStyles();
            throw;
        }
    }
    StyleCatalog& operator=(const StyleCatalog&) = delete;

    // Moves the styles, no copy made, to keys formed from the new id.
    void setID(const std::wstring& newId) {
        id = newId;
        std::map<std::wstring, T*> rekeyed;
        for (const auto& entry : styles) {
            entry.second->setCatID(newId);
            // Two styles with one id (a copy's stale keys) cannot share a key: the second keeps
            // its old key rather than being lost.
            if (!rekeyed.emplace(entry.second->getRefID(), entry.second).second &&
                !rekeyed.emplace(entry.first, entry.second).second)
                delete entry.second;
        }
        styles.swap(rekeyed);
    }

    virtual ~StyleCatalog() { destroyStyles(); }

private:
    void destroyStyles() {
        for (auto& entry : styles)
            delete entry.second;
        styles.clear();
    }
};

} // namespace APIStyles
} // namespace Townweave
