#pragma once

#include <string>

#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>

namespace orv {
namespace XML {

// The one parser configuration of the library: namespaces on, no document type declarations,
// no entity or schema fetched by the parser itself, errors collected as text. Validation is
// switched on by loading schemas the caller read (LoadSchema).
class SafeDOMParser : public xercesc::XercesDOMParser,
                      private xercesc::ErrorHandler,
                      private xercesc::XMLEntityResolver {
public:
    SafeDOMParser();
    ~SafeDOMParser() override;

    // Reads a schema from bytes the caller loaded; false (with the error text) when it does not
    // load. The parse then validates against the loaded schemas.
    bool LoadSchema(const std::string& bytes, const std::wstring& name);
    // Parses the source; false (with the error text) when it fails.
    bool Parse(const xercesc::InputSource& source);

    const std::wstring& errorText() const { return m_errors; }
    void addError(const std::wstring& line);

    void doctypeDecl(const xercesc::DTDElementDecl& elemDecl, const XMLCh* const publicId,
                     const XMLCh* const systemId, const bool hasIntSubset,
                     const bool hasExtSubset) override;

private:
    void warning(const xercesc::SAXParseException& exc) override;
    void error(const xercesc::SAXParseException& exc) override;
    void fatalError(const xercesc::SAXParseException& exc) override;
    void resetErrors() override;
    xercesc::InputSource* resolveEntity(xercesc::XMLResourceIdentifier* resource) override;

    std::wstring m_errors;
    int m_errorCount = 0;
};

} // namespace XML
} // namespace orv
