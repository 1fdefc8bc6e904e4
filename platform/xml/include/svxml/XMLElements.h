#pragma once

#include "svxml/SvXmlExport.h"

#include <cstdint>
#include <string>
#include <vector>

#include <xercesc/dom/DOMElement.hpp>

namespace orv {
namespace XML {

// Reading and writing elements of a parsed or new DOM document. Element names are matched by
// their local name (without a prefix), child elements are the element's direct children, in
// document order. Every read answers false, and leaves its output unchanged, for a null element
// and for a missing node.

// The attribute of the element, or of its first child element of that name.
SVXML_EXPORT bool GetXMLAttributeValue(const xercesc::DOMElement* element,
                                       const std::wstring& attribute, std::wstring& value);
SVXML_EXPORT bool GetXMLAttributeValue(const xercesc::DOMElement* element,
                                       const std::wstring& child, const std::wstring& attribute,
                                       std::wstring& value);

// The text content of the element's first child element of that name.
SVXML_EXPORT bool GetXMLElementValue(const xercesc::DOMElement* element, const std::wstring& child,
                                     std::wstring& value);

// The element's child elements of that name.
SVXML_EXPORT std::vector<xercesc::DOMElement*> FindChildElements(const xercesc::DOMElement* element,
                                                                 const std::wstring& name);

// A setting of the element: its attribute of that name, else the text content of its first
// child element of that name. The boolean and number forms also answer false for a value that
// is not one: booleans are "true", "false", "1" or "0", numbers are decimal (finite, with an
// optional exponent); blanks around either are allowed.
SVXML_EXPORT bool FindString(const xercesc::DOMElement* element, const std::wstring& name,
                             std::wstring& value);
SVXML_EXPORT bool FindBoolean(const xercesc::DOMElement* element, const std::wstring& name,
                              bool& value);
SVXML_EXPORT bool FindNumber(const xercesc::DOMElement* element, const std::wstring& name,
                             double& value);

// Appends a child element holding the text (or the integer in decimal) to the parent and
// returns it; the namespace is empty for an element in no namespace. Null for a null parent.
SVXML_EXPORT xercesc::DOMElement* AddStringElement(xercesc::DOMElement* parent,
                                                   const std::wstring& name,
                                                   const std::wstring& value,
                                                   const std::wstring& namespaceUri);
SVXML_EXPORT xercesc::DOMElement* AddIntElement(xercesc::DOMElement* parent,
                                                const std::wstring& name, std::int64_t value,
                                                const std::wstring& namespaceUri);

} // namespace XML
} // namespace orv
