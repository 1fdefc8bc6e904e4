/*
 * Reads and writes the XML files of style catalogues and of the collection that lists them, as
 * plain data without style classes. Both readers fetch the bytes through ReadBytes, walk the tags
 * with a depth counter that admits an element only at its place, and fill a local result. Faults
 * found here are put into the reader with fail, so they and its own errors are picked up by one
 * check after the loop. The writers only build text; ReplaceFile brings it to disk.
 */
#include "CatalogueFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>

#include "XmlElementReader.h"
#include "svcore/files/FolderFile.h"
#include "svcore/text/Utf8.h"
#include "svxmlguard/XmlGuard.h"

namespace Townweave {
namespace APIStyles {

using namespace XmlFile;

bool CatalogueFile::ReadBytes(const std::wstring& path, std::string& bytes, std::wstring& error) {
    std::string reason;
    if (orv::XmlGuard::ReadFile(orv::W2A_SLOW(path), bytes, reason))
        return true;
    error = orv::A2W_SLOW(reason);
    return false;
}

bool CatalogueFile::ReadCatalogue(const std::wstring& path, CatalogueData& data,
                                  std::wstring& error) {
    std::string bytes;
    if (!ReadBytes(path, bytes, error))
        return false;
    XmlElementReader reader(bytes, path);
    CatalogueData result;
    // Points into result.styles while a style element is open and is null otherwise. Adding a
    // style may move the vector's elements, so the pointer is taken anew after each emplace_back.
    CatalogueData::Style* style = nullptr;
    std::set<std::wstring> styleIds;
    int depth = 0;
    bool rootSeen = false;
    while (reader.next()) {
        if (!reader.isStart()) {
            --depth;
            if (reader.named("style"))
                style = nullptr;
            continue;
        }
        // The depth count relies on an empty element giving no end event. `<catalog>` raises it
        // from 0 to 1 and `<style>` to 2; `<param/>` is met at 2 and leaves it there, and
        // `</style>` brings it back to 1.
        const bool empty = reader.isEmptyElement();
        if (depth == 0) {
            if (rootSeen || !reader.named("catalog")) {
                reader.fail(L"the document is no catalogue");
                break;
            }
            rootSeen = true;
            // The break sets no error of its own: it relies on the helpers having reported to the
            // reader, since the check after the loop is what turns the failure into false.
            if (!CheckVersion(reader) || !RequireAttribute(reader, "type", result.type) ||
                !RequireAttribute(reader, "id", result.id) ||
                !RequireAttribute(reader, "name", result.name))
                break;
        } else if (depth == 1 && reader.named("style")) {
            result.styles.emplace_back();
            style = &result.styles.back();
            if (!RequireAttribute(reader, "id", style->id) ||
                !RequireAttribute(reader, "name", style->name))
                break;
            // References name a style by its id, so a repeated id fails the whole file instead of
            // hiding one of the two styles.
            if (!styleIds.insert(style->id).second) {
                reader.fail(L"style id " + style->id + L" appears twice");
                break;
            }
            // `<style/>` brings no end tag that would reset the pointer, so it is reset here.
            if (empty)
                style = nullptr;
        } else if (depth == 2 && reader.named("param") && style) {
            std::wstring parameterName, typeName, value;
            StyleParameter parameter;
            if (!RequireAttribute(reader, "name", parameterName) ||
                !RequireAttribute(reader, "type", typeName) ||
                !RequireAttribute(reader, "value", parameter.value))
                break;
            if (!StyleParameter::TypeFromName(typeName, parameter.type)) {
                reader.fail(L"unknown parameter type " + typeName);
                break;
            }
            if (!style->parameters.emplace(parameterName, parameter).second) {
                reader.fail(L"parameter " + parameterName + L" appears twice");
                break;
            }
        } else {
            reader.fail(L"unexpected element <" + orv::A2W_SLOW(reader.name()) + L">");
            break;
        }
        if (!empty)
            ++depth;
    }
    // The reader's error goes first because it is the more exact reason; a document that breaks
    // before its root would otherwise be reported as no catalogue.
    if (!reader.error().empty()) {
        error = reader.error();
        return false;
    }
    if (!rootSeen) {
        error = L"the document is no catalogue";
        return false;
    }
    // Only a complete result is handed over, so after a failure the caller's data is unchanged.
    data = std::move(result);
    return true;
}

std::string CatalogueFile::WriteCatalogue(const CatalogueData& data) {
    std::string out = kXmlHeader;
    out += "<catalog";
    // ReadCatalogue runs CheckVersion on this attribute, so a changed value must be one it
    // accepts.
    AppendAttribute(out, "version", L"1");
    AppendAttribute(out, "type", data.type);
    AppendAttribute(out, "id", data.id);
    AppendAttribute(out, "name", data.name);
    out += ">\n";
    for (const CatalogueData::Style& style : data.styles) {
        out += "  <style";
        AppendAttribute(out, "id", style.id);
        AppendAttribute(out, "name", style.name);
        // A style without parameters becomes a single empty element, which ReadCatalogue accepts
        // as a style with none.
        if (style.parameters.empty()) {
            out += "/>\n";
            continue;
        }
        out += ">\n";
        for (const auto& entry : style.parameters) {
            out += "    <param";
            AppendAttribute(out, "name", entry.first);
            AppendAttribute(out, "type", StyleParameter::TypeName(entry.second.type));
            AppendAttribute(out, "value", entry.second.value);
            out += "/>\n";
        }
        out += "  </style>\n";
    }
    out += "</catalog>\n";
    return out;
}

bool CatalogueFile::ReadCollection(const std::wstring& path, std::vector<CollectionEntry>& entries,
                                   std::wstring& error) {
    std::string bytes;
    if (!ReadBytes(path, bytes, error))
        return false;
    XmlElementReader reader(bytes, path);
    std::vector<CollectionEntry> result;
    int depth = 0;
    bool rootSeen = false;
    // The walk is the same as in ReadCatalogue but one level shallower: a catalog line may be
    // written as an empty element or as a pair of tags, and an element inside it is refused.
    while (reader.next()) {
        if (!reader.isStart()) {
            --depth;
            continue;
        }
        const bool empty = reader.isEmptyElement();
        if (depth == 0) {
            if (rootSeen || !reader.named("collection")) {
                reader.fail(L"the document is no catalogue collection");
                break;
            }
            rootSeen = true;
            if (!CheckVersion(reader))
                break;
        } else if (depth == 1 && reader.named("catalog")) {
            CollectionEntry entry;
            if (!RequireAttribute(reader, "type", entry.type) ||
                !RequireAttribute(reader, "path", entry.path))
                break;
            // The file's order is kept, because CatalogueManager places catalogues of one kind by
            // it.
            result.push_back(std::move(entry));
        } else {
            reader.fail(L"unexpected element <" + orv::A2W_SLOW(reader.name()) + L">");
            break;
        }
        if (!empty)
            ++depth;
    }
    if (!reader.error().empty()) {
        error = reader.error();
        return false;
    }
    if (!rootSeen) {
        error = L"the document is no catalogue collection";
        return false;
    }
    // As in ReadCatalogue, the caller's entries change on success alone.
    entries = std::move(result);
    return true;
}

std::string CatalogueFile::WriteCollection(const std::vector<CollectionEntry>& entries) {
    std::string out = kXmlHeader;
    out += "<collection";
    AppendAttribute(out, "version", L"1");
    out += ">\n";
    for (const CollectionEntry& entry : entries) {
        out += "  <catalog";
        AppendAttribute(out, "type", entry.type);
        AppendAttribute(out, "path", entry.path);
        out += "/>\n";
    }
    out += "</collection>\n";
    return out;
}

bool CatalogueFile::ReplaceFile(const std::wstring& folder, const std::wstring& path,
                                const std::string& bytes, std::wstring& error) {
    return orv::FolderFile::Write(folder, path, bytes, &error);
}

} // namespace APIStyles
} // namespace Townweave
