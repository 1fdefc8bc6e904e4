#pragma once

#include "svxml/SvXmlExport.h"

#include <memory>
#include <string>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/sax/InputSource.hpp>

namespace orv {
namespace XML {

// Parses an XML document from a file (its path) or from an input source (for example bytes in
// memory). The document returned keeps the parser's process-wide state alive until it is
// released; null when the input could not be read, is not well-formed or does not validate.
//
// The schema location is empty (no validation), a schema path or "file:///" address (a schema
// without target namespace), or pairs of a namespace and such a location separated by blanks;
// "%" escapes in an address are decoded. The document is then validated against those schemas,
// read from the given local files only: the document's own schema hints are not followed, and
// a location that is no local file is refused.
//
// Before the parser sees them, the document and every schema pass the size and nesting check
// (orv::XmlGuard, with the limits of the program's own files); a document or schema it refuses
// gives no document, and the check's reason, which names the file, is the error text. A source
// whose system id is empty is named "(in memory)" there.
//
// No parse reads anything else: a document type declaration is refused (no DTD, internal or
// external, and so no entity can be declared or expanded), and no entity or schema is fetched
// from a file or the network.
//
// Errors, one line each ("<source>, line <n>, column <n>: <parser's text>"), go to the error
// text when one is given.
SVXML_EXPORT std::shared_ptr<xercesc::DOMDocument> ParseDocument(const std::wstring& path,
                                                                 const std::wstring& schemaLocation,
                                                                 std::wstring* errorText = nullptr);
SVXML_EXPORT std::shared_ptr<xercesc::DOMDocument> ParseDocument(const xercesc::InputSource& source,
                                                                 const std::wstring& schemaLocation,
                                                                 std::wstring* errorText = nullptr);

} // namespace XML
} // namespace orv
