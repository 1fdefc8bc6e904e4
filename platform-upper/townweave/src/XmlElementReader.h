#pragma once

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include <libxml/xmlreader.h>

#include "svcore/text/Utf8.h"

// The small XML files of this library (style catalogues, their collection, library contents):
// read without a DTD, without entities and without the network, written in one fixed form.
namespace Townweave {
namespace XmlFile {

inline constexpr int kXmlParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

inline void InitXmlParser() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

struct XmlReaderDeleter {
    void operator()(xmlTextReader* r) const { xmlFreeTextReader(r); }
};

inline std::wstring XmlWide(const xmlChar* text) {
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
class XmlElementReader {
public:
    XmlElementReader(const std::string& bytes, const std::wstring& path) {
        InitXmlParser();
        const std::string url = orv::W2A_SLOW(path);
        m_reader.reset(xmlReaderForMemory(bytes.data(), static_cast<int>(bytes.size()), url.c_str(),
                                          "UTF-8", kXmlParseOptions));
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
        value = XmlWide(xmlTextReaderConstValue(m_reader.get()));
        xmlTextReaderMoveToElement(m_reader.get());
        return true;
    }
    const std::wstring& error() const { return m_error; }
    void fail(const std::wstring& text) {
        const int line = m_reader ? xmlTextReaderGetParserLineNumber(m_reader.get()) : 0;
        m_error = L"line " + std::to_wstring(line) + L": " + text;
    }

private:
    std::unique_ptr<xmlTextReader, XmlReaderDeleter> m_reader;
    std::wstring m_error;
};

inline bool RequireAttribute(XmlElementReader& reader, const char* attributeName,
                             std::wstring& value) {
    if (reader.attribute(attributeName, value))
        return true;
    reader.fail(L"<" + orv::A2W_SLOW(reader.name()) + L"> has no " + orv::A2W_SLOW(attributeName));
    return false;
}

inline bool CheckVersion(XmlElementReader& reader) {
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
inline void AppendAttribute(std::string& out, const char* attributeName,
                            const std::wstring& value) {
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

inline constexpr const char* kXmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

} // namespace XmlFile
} // namespace Townweave
