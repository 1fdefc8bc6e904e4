#pragma once

#include "svxml/SvXmlExport.h"

#include <string>

#include <xercesc/util/XercesDefs.hpp>

namespace orv {
namespace XML {

// Text between the parser's UTF-16 strings and the program's wide text. Surrogate pairs join
// into one character; a lone surrogate becomes U+FFFD, as does a character past U+10FFFF on the
// way back. A null string gives the empty text.
SVXML_EXPORT std::wstring ToString(const XMLCh* text);
SVXML_EXPORT std::u16string ToXMLString(const std::wstring& text);

// The boolean text form written into XML files: "true" or "false".
SVXML_EXPORT std::wstring ToString(bool value);

} // namespace XML
} // namespace orv
