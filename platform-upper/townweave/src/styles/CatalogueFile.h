#pragma once

#include <string>
#include <vector>

#include "townweave/styles/StyleBase.h"

namespace Townweave {
namespace APIStyles {

// What one catalogue file holds, apart from any style class.
struct CatalogueData {
    struct Style {
        std::wstring id;
        std::wstring name;
        StyleBase::Parameters parameters;
    };
    std::wstring type;
    std::wstring id;
    std::wstring name;
    std::vector<Style> styles;
};

// One line of the collection file.
struct CollectionEntry {
    std::wstring path;
    std::wstring type;
};

// Catalogue and collection files. They are read without a DTD, without entities and without
// the network, and written in one fixed form (attribute order, styles in the order given,
// parameters by name, LF line ends), so that a changed style shows as a few changed lines.
class CatalogueFile {
public:
    static bool ReadCatalogue(const std::wstring& path, CatalogueData& data, std::wstring& error);
    static std::string WriteCatalogue(const CatalogueData& data);
    static bool ReadCollection(const std::wstring& path, std::vector<CollectionEntry>& entries,
                               std::wstring& error);
    static std::string WriteCollection(const std::vector<CollectionEntry>& entries);
    // Writes `path` (relative to `folder`, or absolute inside it) beside the target and renames
    // over it, so that a reader never sees half a file; makes the folders the path needs below
    // `folder`. A path leaving the folder or meeting a symbolic link is refused (the folder may
    // be a model's, received from someone else).
    static bool ReplaceFile(const std::wstring& folder, const std::wstring& path,
                            const std::string& bytes, std::wstring& error);
    // The bytes of a file that passed the size and nesting check (orv::XmlGuard); false with
    // the reason, which names the file, otherwise.
    static bool ReadBytes(const std::wstring& path, std::string& bytes, std::wstring& error);
};

} // namespace APIStyles
} // namespace Townweave
