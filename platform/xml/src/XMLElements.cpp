/*
 * Reads and builds small pieces of a Xerces DOM tree in terms of wide strings. The readers go
 * through two helpers, one that finds the first direct child of a name and one that fetches an
 * attribute, so a null element simply counts as "not found". Results come back through a reference
 * that is written only on success, which lets a caller preload a default. The typed finders take
 * their text from the string finder and then parse it strictly. The writers share one helper that
 * creates an element with its text and appends it to the parent.
 */
#include "svxml/XMLElements.h"

#include <charconv>
#include <cmath>
#include <string>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/dom/DOMText.hpp>
#include <xercesc/util/XMLString.hpp>

#include "svxml/XMLText.h"

namespace orv {
namespace XML {

namespace {

using xercesc::DOMElement;
using xercesc::DOMNode;

// Compares without the namespace prefix, so "script" matches both <script> and <p:script>.
// Elements made by createElement have a null local name, and for those the tag name is compared
// instead.
bool hasName(const DOMElement* element, const std::u16string& name) {
    const XMLCh* local = element->getLocalName();
    const XMLCh* own = local ? local : element->getTagName();
    return xercesc::XMLString::equals(own, name.c_str());
}

// Looks at direct children only and stops at the first match in document order; deeper descendants
// are not searched.
const DOMElement* firstChild(const DOMElement* element, const std::wstring& name) {
    if (!element)
        return nullptr;
    const std::u16string wanted = ToXMLString(name);
    for (const DOMElement* child = element->getFirstElementChild(); child;
         child = child->getNextElementSibling()) {
        if (hasName(child, wanted))
            return child;
    }
    return nullptr;
}

bool attributeOf(const DOMElement* element, const std::wstring& attribute, std::wstring& value) {
    if (!element)
        return false;
    const std::u16string name = ToXMLString(attribute);
    // Asked first because getAttribute returns an empty string for a missing attribute too. An
    // attribute that is present but empty is therefore found, with an empty value.
    if (!element->hasAttribute(name.c_str()))
        return false;
    value = ToString(element->getAttribute(name.c_str()));
    return true;
}

std::wstring trimmed(const std::wstring& text) {
    const wchar_t* blanks = L" \t\r\n";
    // For " 0.5 " the first non-blank is at 1 and the last at 3, giving a length of 3. Text made
    // only of blanks has no first position and must return before the subtraction.
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::wstring::npos)
        return std::wstring();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

DOMElement* appendText(DOMElement* parent, const std::wstring& name, const std::wstring& value,
                       const std::wstring& namespaceUri) {
    if (!parent)
        return nullptr;
    xercesc::DOMDocument* document = parent->getOwnerDocument();
    const std::u16string tag = ToXMLString(name);
    // The namespace decides which factory is used: createElement leaves the local name null, which
    // the name comparison above allows for.
    DOMElement* element =
        namespaceUri.empty()
            ? document->createElement(tag.c_str())
            : document->createElementNS(ToXMLString(namespaceUri).c_str(), tag.c_str());
    // The text goes in as a text node, so characters such as < stay data and are not taken as
    // markup. The document owns both nodes; the returned pointer is only borrowed.
    element->appendChild(document->createTextNode(ToXMLString(value).c_str()));
    parent->appendChild(element);
    return element;
}

} // namespace

bool GetXMLAttributeValue(const DOMElement* element, const std::wstring& attribute,
                          std::wstring& value) {
    return attributeOf(element, attribute, value);
}

bool GetXMLAttributeValue(const DOMElement* element, const std::wstring& child,
                          const std::wstring& attribute, std::wstring& value) {
    return attributeOf(firstChild(element, child), attribute, value);
}

bool GetXMLElementValue(const DOMElement* element, const std::wstring& child, std::wstring& value) {
    const DOMElement* found = firstChild(element, child);
    if (!found)
        return false;
    // getTextContent joins the text of all descendants, so an element with nested children yields
    // their text as well.
    value = ToString(found->getTextContent());
    return true;
}

std::vector<DOMElement*> FindChildElements(const DOMElement* element, const std::wstring& name) {
    std::vector<DOMElement*> found;
    if (!element)
        return found;
    const std::u16string wanted = ToXMLString(name);
    for (DOMElement* child = element->getFirstElementChild(); child;
         child = child->getNextElementSibling()) {
        if (hasName(child, wanted))
            found.push_back(child);
    }
    return found;
}

bool FindString(const DOMElement* element, const std::wstring& name, std::wstring& value) {
    // The attribute wins even when it is empty, since the child element is tried only if the
    // attribute does not exist.
    return attributeOf(element, name, value) || GetXMLElementValue(element, name, value);
}

bool FindBoolean(const DOMElement* element, const std::wstring& name, bool& value) {
    std::wstring text;
    if (!FindString(element, name, text))
        return false;
    text = trimmed(text);
    // The comparison is case-sensitive: "True" or "yes" gives false and leaves the caller's value
    // alone. An attribute that does not parse is not replaced by a child element of the same name.
    if (text == L"true" || text == L"1") {
        value = true;
        return true;
    }
    if (text == L"false" || text == L"0") {
        value = false;
        return true;
    }
    return false;
}

bool FindNumber(const DOMElement* element, const std::wstring& name, double& value) {
    std::wstring text;
    if (!FindString(element, name, text))
        return false;
    text = trimmed(text);
    // Decimal digits, signs, point and exponent only: no hexadecimal, "inf" or "nan", and the
    // reading does not follow the process locale.
    std::string ascii;
    for (wchar_t c : text) {
        if (!((c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.' || c == L'e' ||
              c == L'E'))
            return false;
        ascii.push_back(static_cast<char>(c));
    }
    const char* begin = ascii.data();
    const char* end = begin + ascii.size();
    if (begin != end && *begin == '+') {
        ++begin; // from_chars takes no leading plus
        // Without this check "+-4" would lose its plus and be read as -4.
        if (begin != end && *begin == '-')
            return false;
    }
    double parsed = 0;
    const auto result = std::from_chars(begin, end, parsed);
    // All the text must be consumed, so "1.5.2" fails because reading stops at the second point.
    // Empty text fails with an error code, as does a magnitude too large for a double, such as
    // 1e999.
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

DOMElement* AddStringElement(DOMElement* parent, const std::wstring& name,
                             const std::wstring& value, const std::wstring& namespaceUri) {
    return appendText(parent, name, value, namespaceUri);
}

DOMElement* AddIntElement(DOMElement* parent, const std::wstring& name, std::int64_t value,
                          const std::wstring& namespaceUri) {
    return appendText(parent, name, std::to_wstring(value), namespaceUri);
}

} // namespace XML
} // namespace orv
