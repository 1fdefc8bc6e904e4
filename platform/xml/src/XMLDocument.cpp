/*
 * Turns a path or an input source into a DOM document that the caller owns through a shared_ptr.
 * The bytes are first read whole and passed through XmlGuard, and only then wrapped as a memory
 * source for SafeDOMParser, which loads the schemas before it parses. A process-wide parser guard
 * is made ahead of any other Xerces call and is captured by the document's deleter, so it lasts as
 * long as the document. Failures at each stage return null and put their reason in the error text
 * if one was passed.
 */
#include "svxml/XMLDocument.h"

#include <memory>
#include <utility>
#include <vector>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/util/XMLException.hpp>

#include "SafeDOMParser.h"
#include "svutf8/Utf8Engine.h"
#include "svxml/InitializeAndTerminationGuard.h"
#include "svxml/XMLText.h"
#include "svxmlguard/XmlGuard.h"

namespace orv {
namespace XML {

namespace {

std::string narrow(const std::wstring& text) {
    return svutf8::ToUtf8(text.data(), text.data() + text.size());
}

std::wstring wide(const std::string& text) {
    return svutf8::FromUtf8(text.data(), text.data() + text.size());
}

// Reads a file that passes the size and nesting check; false with the reason otherwise.
bool readFile(const std::wstring& path, std::string& bytes, std::wstring& error) {
    std::string reason;
    if (XmlGuard::ReadFile(narrow(path), bytes, reason))
        return true;
    error = wide(reason);
    return false;
}

// The bytes of a source, read whole: no parser sees a document before it passed the check.
// False when the stream cannot be opened or the source holds more than the check allows.
bool readSource(const xercesc::InputSource& source, std::string& bytes) {
    try {
        // makeStream hands over ownership of the stream, or null when it cannot be opened.
        std::unique_ptr<xercesc::BinInputStream> stream(source.makeStream());
        if (!stream)
            return false;
        std::vector<XMLByte> block(65536);
        while (const XMLSize_t got = stream->readBytes(block.data(), block.size())) {
            bytes.append(reinterpret_cast<const char*>(block.data()), got);
            // Stops once the limit is passed, at most one 65536-byte block beyond it, so an
            // endless source cannot fill memory. The result is still true here; the caller's check
            // then judges the oversized bytes.
            if (bytes.size() > XmlGuardLimits().maxBytes)
                break;
        }
        return true;
    } catch (const xercesc::XMLException&) {
        return false;
    }
}

// Gives -1 for anything that is not a hex digit, which the caller tests for before it combines two
// digits.
int hexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// The local path of a schema location: a path as it is, a "file:" address with its escapes
// decoded (as UTF-8). False for an address of any other scheme or of another host.
bool localSchemaPath(const std::wstring& location, std::wstring& path) {
    const std::wstring scheme = L"file://";
    if (location.compare(0, scheme.size(), scheme) != 0) {
        const size_t colon = location.find(L':');
        const size_t slash = location.find(L'/');
        if (colon != std::wstring::npos && (slash == std::wstring::npos || colon < slash))
            return false; // another scheme (http:, ftp:, ...)
        path = location;
        return !path.empty();
    }
    std::wstring rest = location.substr(scheme.size());
    // Erases 9 of the 10 characters compared, keeping the slash: "localhost/a.xsd" becomes
    // "/a.xsd".
    if (rest.compare(0, 10, L"localhost/") == 0)
        rest.erase(0, 9);
    if (rest.empty() || rest[0] != L'/')
        return false; // a file on another host
    // Escapes stand for bytes, not characters, so everything is gathered as UTF-8 and decoded once
    // at the end. "%C3%A9" gives two bytes that only together form one character.
    std::string bytes;
    for (size_t i = 0; i < rest.size(); ++i) {
        // Both digits must exist and be hex: "%20" gives 2 * 16 + 0 = 32, a blank, while a cut-off
        // "%2" at the end is kept as written.
        if (rest[i] == L'%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 &&
            hexValue(rest[i + 2]) >= 0) {
            bytes.push_back(static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2])));
            i += 2;
            continue;
        }
        svutf8::AppendUtf8(bytes, &rest[i], &rest[i] + 1);
    }
    path = svutf8::FromUtf8(bytes.data(), bytes.data() + bytes.size());
    return true;
}

std::vector<std::wstring> words(const std::wstring& text) {
    std::vector<std::wstring> out;
    size_t at = 0;
    const wchar_t* blanks = L" \t\r\n";
    // After a last word with no blank behind it, at is npos; searching from there finds nothing
    // and ends the loop.
    while ((at = text.find_first_not_of(blanks, at)) != std::wstring::npos) {
        const size_t end = text.find_first_of(blanks, at);
        out.push_back(text.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at));
        at = end;
    }
    return out;
}

// Loads every schema the location names into the parser; false with the error text otherwise.
bool loadSchemas(SafeDOMParser& parser, const std::wstring& schemaLocation) {
    const std::vector<std::wstring> parts = words(schemaLocation);
    // An empty or blank location loads no schema and counts as success, so the parser's validation
    // stays off.
    if (parts.empty())
        return true;
    std::vector<std::wstring> locations;
    if (parts.size() == 1) {
        locations.push_back(parts[0]);
    } else if (parts.size() % 2 == 0) {
        // In a list of pairs the locations are the odd entries: "urn:a a.xsd urn:b b.xsd" yields
        // entries 1 and 3. The namespaces themselves are not compared with the schemas. Three
        // entries would be refused below.
        for (size_t i = 1; i < parts.size(); i += 2)
            locations.push_back(parts[i]);
    } else {
        parser.addError(L"The schema location \"" + schemaLocation +
                        L"\" is not a list of namespaces and locations");
        return false;
    }
    for (const std::wstring& location : locations) {
        std::wstring path;
        if (!localSchemaPath(location, path)) {
            parser.addError(L"The schema location \"" + location + L"\" is not a local file");
            return false;
        }
        std::string bytes;
        std::wstring error;
        if (!readFile(path, bytes, error)) {
            parser.addError(error);
            return false;
        }
        // LoadSchema has already recorded its reason, so none is added here.
        if (!parser.LoadSchema(bytes, path))
            return false;
    }
    return true;
}

std::shared_ptr<xercesc::DOMDocument>
parseWith(const std::shared_ptr<InitializeAndTerminationGuard>& guard,
          const xercesc::InputSource& source, const std::wstring& schemaLocation,
          std::wstring* errorText) {
    xercesc::DOMDocument* document = nullptr;
    {
        // The inner block destroys the parser before the document is handed out, while the guard
        // is still held.
        SafeDOMParser parser;
        // adoptDocument takes the document away from the parser, whose destructor would otherwise
        // free it.
        if (loadSchemas(parser, schemaLocation) && parser.Parse(source))
            document = parser.adoptDocument();
        // Also written on success, when it is empty, so an old message in the caller's string does
        // not survive.
        if (errorText)
            *errorText = parser.errorText();
    }
    if (!document)
        return nullptr;
    // The guard outlives the document, whoever releases it last.
    return std::shared_ptr<xercesc::DOMDocument>(
        document, [guard](xercesc::DOMDocument* d) { d->release(); });
}

} // namespace

std::shared_ptr<xercesc::DOMDocument> ParseDocument(const std::wstring& path,
                                                    const std::wstring& schemaLocation,
                                                    std::wstring* errorText) {
    // Must come before any other Xerces use. On an early return this is the last reference, and
    // the guard ends here.
    auto guard = std::make_shared<InitializeAndTerminationGuard>();
    if (!guard->ok()) {
        if (errorText)
            *errorText = L"The XML parser could not be initialised";
        return nullptr;
    }
    // Read here rather than by the parser, which would take the path through the process's
    // code page.
    std::string bytes;
    std::wstring error;
    if (!readFile(path, bytes, error)) {
        if (errorText)
            *errorText = error;
        return nullptr;
    }
    // The path serves as system id, so that parser errors name the file.
    const std::u16string id = ToXMLString(path);
    // The source points into bytes without copying them, so bytes has to live until parseWith
    // returns.
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(),
                                      id.c_str());
    return parseWith(guard, source, schemaLocation, errorText);
}

std::shared_ptr<xercesc::DOMDocument> ParseDocument(const xercesc::InputSource& source,
                                                    const std::wstring& schemaLocation,
                                                    std::wstring* errorText) {
    auto guard = std::make_shared<InitializeAndTerminationGuard>();
    if (!guard->ok()) {
        if (errorText)
            *errorText = L"The XML parser could not be initialised";
        return nullptr;
    }
    std::string bytes;
    if (!readSource(source, bytes)) {
        if (errorText)
            *errorText = ToString(source.getSystemId()) + L": the source cannot be read";
        return nullptr;
    }
    const std::wstring id = ToString(source.getSystemId());
    // An empty result means the check passed; any other text is the reason for refusing.
    const std::string refusal =
        XmlGuard::Check(bytes.data(), bytes.size(), id.empty() ? "(in memory)" : narrow(id));
    if (!refusal.empty()) {
        if (errorText)
            *errorText = wide(refusal);
        return nullptr;
    }
    // Parses the very bytes that were checked rather than reading the source a second time, when
    // it might give something else. The ids and any encoding set by the caller are carried over,
    // so messages and decoding follow the original source.
    xercesc::MemBufInputSource checked(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(),
                                       source.getSystemId());
    checked.setPublicId(source.getPublicId());
    if (source.getEncoding())
        checked.setEncoding(source.getEncoding());
    return parseWith(guard, checked, schemaLocation, errorText);
}

} // namespace XML
} // namespace orv
