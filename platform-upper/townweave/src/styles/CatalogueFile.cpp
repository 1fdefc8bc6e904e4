#include "CatalogueFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>

#include <libxml/xmlreader.h>

#include "svcore/text/Utf8.h"

namespace Townweave {
namespace APIStyles {

namespace {

constexpr int kCatalogueParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

void InitCatalogueXml() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

struct CatalogueReaderDeleter {
    void operator()(xmlTextReader* r) const { xmlFreeTextReader(r); }
};

std::wstring CatalogueWide(const xmlChar* text) {
    if (!text)
        return std::wstring();
    // Ids, names and numbers are mostly ASCII: those need no decoding.
    const xmlChar* end = text;
    while (*end && *end < 0x80)
        ++end;
    if (!*end)
        return std::wstring(text, end);
    return orv::A2W_SLOW(reinterpret_cast<const char*>(text));
}

// Walks the elements of a file, refusing anything a file of ours never holds.
class CatalogueXmlReader {
public:
    CatalogueXmlReader(const std::string& bytes, const std::wstring& path) {
        InitCatalogueXml();
        const std::string url = orv::W2A_SLOW(path);
        m_reader.reset(xmlReaderForMemory(bytes.data(), static_cast<int>(bytes.size()), url.c_str(),
                                          "UTF-8", kCatalogueParseOptions));
    }

    // The next element start or end; false at the end of the document or on an error, which
    // error() then names.
    bool next() {
        if (!m_reader) {
            m_error = L"cannot parse";
            return false;
        }
        while (true) {
            const int r = xmlTextReaderRead(m_reader.get());
            if (r == 0)
                return false;
            if (r < 0) {
                const xmlError* e = xmlGetLastError();
                m_error = L"not well-formed XML";
                if (e && e->message) {
                    std::string message = e->message;
                    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
                        message.pop_back();
                    m_error = L"line " + std::to_wstring(e->line) + L": " + orv::A2W_SLOW(message);
                }
                return false;
            }
            const int type = xmlTextReaderNodeType(m_reader.get());
            switch (type) {
            case XML_READER_TYPE_ELEMENT:
            case XML_READER_TYPE_END_ELEMENT:
                return true;
            case XML_READER_TYPE_DOCUMENT_TYPE:
            case XML_READER_TYPE_ENTITY_REFERENCE:
            case XML_READER_TYPE_ENTITY:
                m_error = L"document type declarations and entities are not accepted";
                return false;
            case XML_READER_TYPE_TEXT:
            case XML_READER_TYPE_CDATA:
                m_error = L"unexpected text";
                return false;
            default:
                break; // white space, comments, processing instructions
            }
        }
    }
    bool isStart() const {
        return xmlTextReaderNodeType(m_reader.get()) == XML_READER_TYPE_ELEMENT;
    }
    bool isEmptyElement() const { return xmlTextReaderIsEmptyElement(m_reader.get()) == 1; }
    const char* name() const {
        const xmlChar* n = xmlTextReaderConstLocalName(m_reader.get());
        return n ? reinterpret_cast<const char*>(n) : "";
    }
    bool named(const char* elementName) const { return std::strcmp(name(), elementName) == 0; }
    bool attribute(const char* attributeName, std::wstring& value) const {
        // Read in place: no copy of the value is made on libxml2's side.
        if (xmlTextReaderMoveToAttribute(m_reader.get(),
                                         reinterpret_cast<const xmlChar*>(attributeName)) != 1)
            return false;
        value = CatalogueWide(xmlTextReaderConstValue(m_reader.get()));
        xmlTextReaderMoveToElement(m_reader.get());
        return true;
    }
    const std::wstring& error() const { return m_error; }
    void fail(const std::wstring& text) {
        const int line = m_reader ? xmlTextReaderGetParserLineNumber(m_reader.get()) : 0;
        m_error = L"line " + std::to_wstring(line) + L": " + text;
    }

private:
    std::unique_ptr<xmlTextReader, CatalogueReaderDeleter> m_reader;
    std::wstring m_error;
};

bool RequireAttribute(CatalogueXmlReader& reader, const char* attributeName, std::wstring& value) {
    if (reader.attribute(attributeName, value))
        return true;
    reader.fail(L"<" + orv::A2W_SLOW(reader.name()) + L"> has no " + orv::A2W_SLOW(attributeName));
    return false;
}

bool CheckVersion(CatalogueXmlReader& reader) {
    std::wstring version;
    if (!RequireAttribute(reader, "version", version))
        return false;
    if (version != L"1") {
        reader.fail(L"unknown version " + version);
        return false;
    }
    return true;
}

// An attribute value as this library writes it: the five markup characters and the three
// white-space controls as references; other controls cannot appear in XML 1.0 and are
// written as U+FFFD.
void AppendAttribute(std::string& out, const char* attributeName, const std::wstring& value) {
    out += ' ';
    out += attributeName;
    out += "=\"";
    std::wstring escaped;
    escaped.reserve(value.size());
    for (wchar_t c : value) {
        switch (c) {
        case L'&':
            escaped += L"&amp;";
            break;
        case L'<':
            escaped += L"&lt;";
            break;
        case L'>':
            escaped += L"&gt;";
            break;
        case L'"':
            escaped += L"&quot;";
            break;
        case L'\t':
            escaped += L"&#9;";
            break;
        case L'\n':
            escaped += L"&#10;";
            break;
        case L'\r':
            escaped += L"&#13;";
            break;
        default:
            if ((c >= 0 && c < 0x20) || c == 0xFFFE || c == 0xFFFF)
                escaped += static_cast<wchar_t>(0xFFFD);
            else
                escaped += c;
        }
    }
    out += orv::W2A_SLOW(escaped);
    out += '"';
}

const char* const kXmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

} // namespace

bool CatalogueFile::ReadBytes(const std::wstring& path, std::string& bytes) {
    std::ifstream in(orv::W2A_SLOW(path), std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool CatalogueFile::ReadCatalogue(const std::wstring& path, CatalogueData& data,
                                  std::wstring& error) {
    std::string bytes;
    if (!ReadBytes(path, bytes)) {
        error = L"cannot be read";
        return false;
    }
    CatalogueXmlReader reader(bytes, path);
    CatalogueData result;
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
        const bool empty = reader.isEmptyElement();
        if (depth == 0) {
            if (rootSeen || !reader.named("catalog")) {
                reader.fail(L"the document is no catalogue");
                break;
            }
            rootSeen = true;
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
            if (!styleIds.insert(style->id).second) {
                reader.fail(L"style id " + style->id + L" appears twice");
                break;
            }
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
    if (!reader.error().empty()) {
        error = reader.error();
        return false;
    }
    if (!rootSeen) {
        error = L"the document is no catalogue";
        return false;
    }
    data = std::move(result);
    return true;
}

std::string CatalogueFile::WriteCatalogue(const CatalogueData& data) {
    std::string out = kXmlHeader;
    out += "<catalog";
    AppendAttribute(out, "version", L"1");
    AppendAttribute(out, "type", data.type);
    AppendAttribute(out, "id", data.id);
    AppendAttribute(out, "name", data.name);
    out += ">\n";
    for (const CatalogueData::Style& style : data.styles) {
        out += "  <style";
        AppendAttribute(out, "id", style.id);
        AppendAttribute(out, "name", style.name);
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
    if (!ReadBytes(path, bytes)) {
        error = L"cannot be read";
        return false;
    }
    CatalogueXmlReader reader(bytes, path);
    std::vector<CollectionEntry> result;
    int depth = 0;
    bool rootSeen = false;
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

bool CatalogueFile::ReplaceFile(const std::wstring& path, const std::string& bytes,
                                std::wstring& error) {
    const std::string target = orv::W2A_SLOW(path);
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(target).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);
    std::string temp = target + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = L"cannot create a file beside it: " + orv::A2W_SLOW(std::strerror(errno));
        return false;
    }
    bool ok = true;
    std::size_t written = 0;
    while (ok && written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
        } else {
            written += static_cast<std::size_t>(n);
        }
    }
    // A replaced file keeps its permissions; a new one is readable by all, not mkstemp's 0600.
    struct stat old {};
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    ok = ok && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    if (::close(fd) != 0)
        ok = false;
    if (ok && std::rename(temp.c_str(), target.c_str()) == 0)
        return true;
    error = L"cannot be written: " + orv::A2W_SLOW(std::strerror(errno));
    std::remove(temp.c_str());
    return false;
}

} // namespace APIStyles
} // namespace Townweave
