#pragma once

// The dictionary of coordinate-system codes: built-in aliases plus an optional CSV file.

#include <string>
#include <vector>

#include "csmap/Units.h"

namespace csmap {
namespace detail {

struct DictionaryEntry {
    std::wstring code;
    std::wstring target;            // "AUTH:CODE" of an earth system; empty for arbitrary X-Y
    const UnitInfo* unit = nullptr; // arbitrary X-Y: its unit
    int projectionCode = ProjectionOther;
    std::wstring projectionKey; // "LL", "NERTH", "NERTH-SRT" or a projection method name
    std::wstring description;
    std::wstring category;
};

class Dictionary {
public:
    // Built once per process. The CSV file "Dictionary.csv" in the folder named by
    // TUTELA_DICTIONARY_PATH adds entries or replaces built-in ones with the same code;
    // columns: code, definition ("AUTH:CODE", "XY:<unit>" or "XY-SRT:<unit>"), description,
    // category.
    static const Dictionary& Instance();

    const DictionaryEntry* Find(const std::wstring& code) const;
    // The entry whose target is the given "AUTH:CODE" (authority in upper case).
    const DictionaryEntry* FindByTarget(const std::wstring& authCode) const;
    const std::vector<std::wstring>& Categories() const { return m_categories; }
    std::vector<const DictionaryEntry*> InCategory(const std::wstring& category) const;

    // Parses CSV text into entries (exposed for the loader and its tests).
    static std::vector<DictionaryEntry> ParseCsv(const std::string& text);

private:
    Dictionary();
    void Add(DictionaryEntry entry);

    std::vector<DictionaryEntry> m_entries;
    std::vector<std::wstring> m_categories;
};

// WKT1 (GDAL flavour) of an arbitrary X-Y system.
std::wstring EngineeringWkt(const std::wstring& name, const UnitInfo& unit);

} // namespace detail
} // namespace csmap
