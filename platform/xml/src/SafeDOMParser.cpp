/*
 * Configures a Xerces DOM parser that fetches nothing by itself and gathers every error as text.
 * The object is its own error handler and entity resolver, so parser callbacks end in addError or,
 * for a document type declaration, in an exception that unwinds the parse. LoadSchema calls come
 * before Parse, since a loaded schema is what turns validation on. Both judge success by whether
 * the error count grew during the call, not by the parser's return alone.
 */
#include "SafeDOMParser.h"

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>
#include <xercesc/validators/common/Grammar.hpp>

#include "svxml/XMLText.h"

namespace orv {
namespace XML {

namespace {

// Thrown through the scanner to stop a parse at its document type declaration, before any of
// its subsets is read.
struct DoctypeRefused {
    std::wstring where;
};

std::wstring position(const XMLCh* source, XMLFileLoc line, XMLFileLoc column) {
    return ToString(source) + L", line " + std::to_wstring(line) + L", column " +
           std::to_wstring(column);
}

} // namespace

SafeDOMParser::SafeDOMParser() {
    setDoNamespaces(true);
    setCreateEntityReferenceNodes(false);
    setLoadExternalDTD(false);
    setDisableDefaultEntityResolution(true);
    setXMLEntityResolver(this);
    setErrorHandler(this);
    // Schemas come from LoadSchema only; the document's hints are never followed.
    setDoSchema(false);
    setLoadSchema(false);
    setValidationScheme(Val_Never);
}

SafeDOMParser::~SafeDOMParser() = default;

// Line breaks go between entries, not after the last. The count lets a caller compare before and
// after to see whether its own step failed.
void SafeDOMParser::addError(const std::wstring& line) {
    if (!m_errors.empty())
        m_errors += L'\n';
    m_errors += line;
    ++m_errorCount;
}

bool SafeDOMParser::LoadSchema(const std::string& bytes, const std::wstring& name) {
    const std::u16string id = ToXMLString(name);
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(),
                                      id.c_str());
    const int before = m_errorCount;
    xercesc::Grammar* grammar = nullptr;
    try {
        // The last argument caches the grammar, which is where useCachedGrammarInParse finds it
        // during the later parse.
        grammar = loadGrammar(source, xercesc::Grammar::SchemaGrammarType, true);
    } catch (const xercesc::XMLException& e) {
        addError(name + L": " + ToString(e.getMessage()));
    } catch (const DoctypeRefused& refused) {
        addError(refused.where);
    }
    if (!grammar && m_errorCount == before)
        addError(name + L": the schema could not be loaded");
    // A grammar can come back even though error() was called on the way, so the count decides and
    // not the pointer.
    if (m_errorCount != before)
        return false;
    // Reached only when the schema loaded without errors; until then validation stays off as the
    // constructor set it.
    setDoSchema(true);
    useCachedGrammarInParse(true);
    setValidationScheme(Val_Always);
    setValidationSchemaFullChecking(true);
    return true;
}

bool SafeDOMParser::Parse(const xercesc::InputSource& source) {
    const int before = m_errorCount;
    try {
        parse(source);
    } catch (const xercesc::XMLException& e) {
        addError(ToString(source.getSystemId()) + L": " + ToString(e.getMessage()));
    } catch (const xercesc::DOMException& e) {
        addError(ToString(source.getSystemId()) + L": " + ToString(e.getMessage()));
    } catch (const DoctypeRefused& refused) {
        addError(refused.where);
    }
    // A parse that stopped early may have left no error behind (an empty source).
    if (m_errorCount == before && !getDocument()->getDocumentElement())
        addError(ToString(source.getSystemId()) + L": no document element");
    return m_errorCount == before;
}

void SafeDOMParser::doctypeDecl(const xercesc::DTDElementDecl&, const XMLCh* const,
                                const XMLCh* const, const bool, const bool) {
    const xercesc::Locator* locator = getScanner()->getLocator();
    // DoctypeRefused derives from no Xerces exception, so handlers for those do not take it;
    // LoadSchema and Parse catch it by its own type.
    throw DoctypeRefused{
        position(locator->getSystemId(), locator->getLineNumber(), locator->getColumnNumber()) +
        L": a document type declaration (DTD) is not accepted"};
}

// Warnings leave the count alone and so never fail a parse.
void SafeDOMParser::warning(const xercesc::SAXParseException&) {}

void SafeDOMParser::error(const xercesc::SAXParseException& exc) {
    addError(position(exc.getSystemId(), exc.getLineNumber(), exc.getColumnNumber()) + L": " +
             ToString(exc.getMessage()));
}

void SafeDOMParser::fatalError(const xercesc::SAXParseException& exc) {
    // Fatal and ordinary errors, validation errors among them, count alike: one is enough to make
    // Parse return false.
    error(exc);
}

// Left empty on purpose: clearing the text or the count during a parse would lose earlier errors
// and upset the before-and-after comparison.
void SafeDOMParser::resetErrors() {}

xercesc::InputSource* SafeDOMParser::resolveEntity(xercesc::XMLResourceIdentifier*) {
    // Nothing is fetched: with default resolution off, the parser reads no entity, DTD or
    // schema that the caller did not hand over itself.
    return nullptr;
}

} // namespace XML
} // namespace orv
