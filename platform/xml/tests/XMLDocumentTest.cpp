/*
 * Exercises document parsing from files and from memory: what text comes back, when a schema is
 * applied, and which input is refused with which message. Tests write their input into a temporary
 * folder, parse it, and then check both the returned document and the error text. Where a file
 * must not be opened, an inotify watch is set on it before parsing and queried once afterwards.
 * One test checks that the watch itself notices a read, since an unnoticed read would make those
 * checks pass for nothing. The last test covers how long a document lives compared with the guards
 * around the parser.
 */
#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <xercesc/framework/MemBufInputSource.hpp>

#include "svtest/TempDir.h"
#include "svxml/InitializeAndTerminationGuard.h"
#include "svxml/XMLDocument.h"
#include "svxml/XMLElements.h"
#include "svxml/XMLText.h"

namespace xml_document_test {

using orv::XML::ParseDocument;

// Tells whether anything opened or read a file since the watch began.
class OpenWatch {
public:
    // The path must already exist, or adding the watch fails and valid() returns false.
    // Non-blocking mode matters for touched(): with no event queued, its read returns an error at
    // once instead of waiting forever.
    explicit OpenWatch(const std::string& path) : m_fd(inotify_init1(IN_NONBLOCK)) {
        if (m_fd >= 0)
            m_watch = inotify_add_watch(m_fd, path.c_str(), IN_OPEN | IN_ACCESS);
    }
    ~OpenWatch() {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool valid() const { return m_fd >= 0 && m_watch >= 0; }
    // Reading takes the events off the queue, so a second call reports only what happened since
    // the first. Ask once, after all the parsing to be covered.
    bool touched() const {
        char buffer[4096];
        return read(m_fd, buffer, sizeof buffer) > 0;
    }

private:
    int m_fd = -1;
    int m_watch = -1;
};

std::shared_ptr<xercesc::DOMDocument> parseBytes(const std::string& bytes, std::wstring* errors,
                                                 const std::wstring& schema = L"") {
    // Declared before the input source so that the library is initialized first and the source is
    // destroyed before the guard. The guard ends on return, while the document is still handed to
    // the caller.
    orv::XML::InitializeAndTerminationGuard guard;
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(),
                                      "");
    return ParseDocument(source, schema, errors);
}

// Requires a Name attribute and exactly one MarkupStyle child, whose optional ScaleX must be a
// number. With elementFormDefault "qualified" the child has to be in the target namespace as well,
// not just the root.
const char* const kSchema = R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema"
           targetNamespace="http://stratavo.example/tool" xmlns="http://stratavo.example/tool"
           elementFormDefault="qualified">
  <xs:element name="Tool">
    <xs:complexType>
      <xs:sequence>
        <xs:element name="MarkupStyle">
          <xs:complexType>
            <xs:attribute name="ScaleX" type="xs:double"/>
          </xs:complexType>
        </xs:element>
      </xs:sequence>
      <xs:attribute name="Name" type="xs:string" use="required"/>
    </xs:complexType>
  </xs:element>
</xs:schema>
)";

const char* const kNamespace = "http://stratavo.example/tool";

TEST(XMLDocument, FileIsReadWithItsTextIntact) {
    svtest::TempDir dir("svxml");
    // UTF-8 with a character outside the basic plane, in a folder with a blank.
    dir.write("a b/doc.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<r name=\"Z\xC3\xBCrich \xE2\x80\x93 \xE6\x9D\xB1\xE4\xBA\xAC\">"
                             "<c>\xF0\x9F\x8F\x99 &amp; &#x41;</c></r>");
    // Starts out non-empty to show that a successful parse clears text left from an earlier call.
    std::wstring errors = L"stale";
    auto doc = ParseDocument(dir.wsub("a b/doc.xml"), L"", &errors);
    ASSERT_TRUE(doc) << errors;
    EXPECT_EQ(errors, L"");
    std::wstring name, text;
    EXPECT_TRUE(orv::XML::GetXMLAttributeValue(doc->getDocumentElement(), L"name", name));
    EXPECT_EQ(name, L"Z\u00FCrich \u2013 \u6771\u4EAC");
    EXPECT_TRUE(orv::XML::GetXMLElementValue(doc->getDocumentElement(), L"c", text));
    // The character outside the basic plane arrives as a surrogate pair and must come back as one
    // wide character; the entity &amp; and the reference &#x41; are resolved to "&" and "A".
    EXPECT_EQ(text, L"\U0001F3D9 & A");
}

TEST(XMLDocument, UnreadableOrMalformedInputGivesNoDocumentAndSaysWhere) {
    svtest::TempDir dir("svxml");
    std::wstring errors;
    EXPECT_FALSE(ParseDocument(dir.wsub("missing.xml"), L"", &errors));
    EXPECT_NE(errors.find(L"missing.xml"), std::wstring::npos);

    dir.write("bad.xml", "<r>\n  <a></b>\n</r>");
    errors.clear();
    EXPECT_FALSE(ParseDocument(dir.wsub("bad.xml"), L"", &errors));
    EXPECT_NE(errors.find(L"bad.xml, line 2, column"), std::wstring::npos);

    errors.clear();
    EXPECT_FALSE(parseBytes("", &errors));
    EXPECT_FALSE(errors.empty());
    // No error text asked for: still no document, and nothing else happens.
    EXPECT_FALSE(ParseDocument(dir.wsub("bad.xml"), L"", nullptr));
}

TEST(XMLDocument, SchemaValidationAcceptsValidAndRefusesInvalidWithTheParsersText) {
    svtest::TempDir dir("svxml");
    dir.write("styles dir/draw_tools/orv_draw_tool.xsd", kSchema);
    std::string escaped = dir.sub("styles dir/draw_tools/orv_draw_tool.xsd");
    // A schema location is a blank-separated list of namespace and address, so the blank in the
    // folder name has to be written as %20 or it would split the address in two.
    escaped.replace(escaped.find(' '), 1, "%20");
    const std::wstring location = svtest::WidenUtf8(std::string(kNamespace) + " file://" + escaped);

    dir.write("good.xml", std::string("<Tool xmlns=\"") + kNamespace +
                              "\" Name=\"Road\"><MarkupStyle ScaleX=\"2.5\"/></Tool>");
    std::wstring errors;
    auto doc = ParseDocument(dir.wsub("good.xml"), location, &errors);
    ASSERT_TRUE(doc) << errors;
    std::wstring scale;
    EXPECT_TRUE(orv::XML::GetXMLAttributeValue(doc->getDocumentElement(), L"MarkupStyle", L"ScaleX",
                                               scale));
    EXPECT_EQ(scale, L"2.5");

    // Each body breaks one rule of the schema: a missing required attribute, a value that is no
    // double, an undeclared child, and a root outside the target namespace.
    struct Case {
        const char* body;
        const wchar_t* mentions; // a word of the parser's own message
    } cases[] = {
        {"<Tool xmlns=\"%s\"><MarkupStyle/></Tool>", L"Name"},
        {"<Tool xmlns=\"%s\" Name=\"x\"><MarkupStyle ScaleX=\"wide\"/></Tool>",
         L"invalid character"},
        {"<Tool xmlns=\"%s\" Name=\"x\"><Other/></Tool>", L"Other"},
        {"<Tool Name=\"x\"><MarkupStyle/></Tool>", L"Tool"}, // outside the namespace
    };
    for (const Case& c : cases) {
        std::string body = c.body;
        const size_t at = body.find("%s");
        // The last case has no placeholder, as it is meant to stay without a namespace; replacing
        // at npos would throw.
        if (at != std::string::npos)
            body.replace(at, 2, kNamespace);
        dir.write("bad.xml", body);
        errors.clear();
        EXPECT_FALSE(ParseDocument(dir.wsub("bad.xml"), location, &errors)) << body;
        EXPECT_NE(errors.find(L"bad.xml, line 1, column"), std::wstring::npos) << body;
        EXPECT_NE(errors.find(c.mentions), std::wstring::npos) << body << " -> " << errors;
        // The same file without a schema is well-formed.
        EXPECT_TRUE(ParseDocument(dir.wsub("bad.xml"), L"", nullptr)) << body;
    }
}

TEST(XMLDocument, SchemaComesOnlyFromTheLocalLocationGiven) {
    svtest::TempDir dir("svxml");
    dir.write("tool.xsd", kSchema);
    // A lax schema the document names itself: following the hint would accept anything.
    dir.write("hint.xsd", "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"/>");
    // The root also lacks Name, but the test looks for Unknown in the message: only the strict
    // schema given by the caller objects to that element.
    dir.write("doc.xml", std::string("<Tool xmlns=\"") + kNamespace +
                             "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                             "xsi:schemaLocation=\"" +
                             kNamespace + " file://" + dir.sub("hint.xsd") +
                             "\"><Unknown/></Tool>");
    // Set up after hint.xsd is written, because writing a file opens it too and would count as a
    // touch.
    OpenWatch hint(dir.sub("hint.xsd"));
    ASSERT_TRUE(hint.valid());
    std::wstring errors;
    EXPECT_FALSE(ParseDocument(
        dir.wsub("doc.xml"), svtest::WidenUtf8(std::string(kNamespace) + " " + dir.sub("tool.xsd")),
        &errors));
    EXPECT_NE(errors.find(L"Unknown"), std::wstring::npos);
    // Without a schema of the caller's the hint is not followed either.
    EXPECT_TRUE(ParseDocument(dir.wsub("doc.xml"), L"", &errors));
    // Queried once for both parses above, the one with the caller's schema and the one without.
    EXPECT_FALSE(hint.touched());

    // An http address, a file address on another host, a different scheme, and three words that
    // cannot be split into pairs of namespace and address. All must fail with a message.
    const wchar_t* refused[] = {L"http://127.0.0.1:9/tool.xsd", L"file://otherhost/tool.xsd",
                                L"ftp:x.xsd", L"a b c"};
    for (const wchar_t* location : refused) {
        errors.clear();
        EXPECT_FALSE(ParseDocument(dir.wsub("doc.xml"), location, &errors)) << location;
        EXPECT_FALSE(errors.empty());
    }
    errors.clear();
    // A plain path without a namespace is accepted as a form of location here; the failure must
    // name the missing schema file rather than the document.
    EXPECT_FALSE(ParseDocument(dir.wsub("doc.xml"), dir.wsub("none.xsd"), &errors));
    EXPECT_NE(errors.find(L"none.xsd"), std::wstring::npos);
}

TEST(XMLDocument, WatchSeesAFileBeingRead) {
    // The watch the safety cases rely on does notice a read.
    svtest::TempDir dir("svxml");
    dir.write("plain.xml", "<r/>");
    // Created after the write, so that the event seen below can come only from the parse.
    OpenWatch watch(dir.sub("plain.xml"));
    ASSERT_TRUE(watch.valid());
    EXPECT_TRUE(ParseDocument(dir.wsub("plain.xml"), L"", nullptr));
    EXPECT_TRUE(watch.touched());
}

TEST(XMLDocument, DocumentTypeDeclarationsAreRefusedAndNothingTheyNameIsRead) {
    svtest::TempDir dir("svxml");
    dir.write("secret.txt", "SECRET");
    // If this file were read, it would define an entity that pulls in secret.txt and give r a
    // default attribute, so a single read could lead on to the second file.
    dir.write("ext.dtd", "<!ENTITY leak SYSTEM \"file://" + dir.sub("secret.txt") +
                             "\">\n<!ATTLIST r injected CDATA \"yes\">");
    OpenWatch secret(dir.sub("secret.txt"));
    OpenWatch dtd(dir.sub("ext.dtd"));
    ASSERT_TRUE(secret.valid() && dtd.valid());

    // Each entity repeats the one before ten times: a is 10 characters, b is 100, and g reaches
    // ten million from a few hundred characters of input.
    const std::string laughs = "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">"
                               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                               "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                               "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
                               "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                               "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
                               "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]><r>&g;</r>";
    // Covers an external subset by file address and by plain path, an external general entity, a
    // parameter entity, a public identifier with an http address, a harmless internal entity, and
    // the growing one. Even the harmless entity must be refused, since the declaration itself is
    // what is not accepted.
    const std::string cases[] = {
        "<!DOCTYPE r SYSTEM \"file://" + dir.sub("ext.dtd") + "\"><r>&leak;</r>",
        "<!DOCTYPE r SYSTEM \"" + dir.sub("ext.dtd") + "\"><r/>",
        "<!DOCTYPE r [<!ENTITY leak SYSTEM \"file://" + dir.sub("secret.txt") +
            "\">]><r>&leak;</r>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"file://" + dir.sub("ext.dtd") + "\"> %p;]><r/>",
        "<!DOCTYPE r PUBLIC \"-//X//Y\" \"http://127.0.0.1:9/x.dtd\"><r/>",
        "<!DOCTYPE r [<!ENTITY x \"inner\">]><r>&x;</r>",
        laughs,
    };
    for (const std::string& body : cases) {
        dir.write("doc.xml", body);
        // Runs each body through both entry points, first from the file and then from memory, as
        // the refusal has to hold for either.
        for (int memory = 0; memory < 2; ++memory) {
            std::wstring errors;
            auto doc = memory ? parseBytes(body, &errors)
                              : ParseDocument(dir.wsub("doc.xml"), L"", &errors);
            EXPECT_FALSE(doc) << body;
            EXPECT_NE(errors.find(L"DTD"), std::wstring::npos) << body;
            EXPECT_EQ(errors.find(L"SECRET"), std::wstring::npos);
        }
    }
    // The watches have been collecting events since before the loop, so one query covers all cases
    // and both ways of parsing.
    EXPECT_FALSE(secret.touched());
    EXPECT_FALSE(dtd.touched());
}

TEST(XMLDocument, DeepDocumentsAndSchemasAreRefusedBeforeTheParserSeesThem) {
    // Nested 50,000 deep, the parser took seconds on the document; 256 levels are still read.
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "<e>";
        for (int i = 0; i < depth; ++i)
            text += "</e>";
        return text;
    };
    svtest::TempDir dir("svxml");
    dir.write("deep.xml", nested(50000));
    // Exactly at the limit: 256 levels must still be read, so the bound is inclusive.
    dir.write("limit.xml", nested(256));
    dir.write("deep.xsd", "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">" +
                              nested(50000) + "</xs:schema>");
    // The clock starts after the large files are written, so the one-second bound below measures
    // the refusals and not the preparation.
    const auto start = std::chrono::steady_clock::now();
    std::wstring errors;
    EXPECT_FALSE(ParseDocument(dir.wsub("deep.xml"), L"", &errors));
    EXPECT_EQ(errors, L"The XML document \"" + dir.wsub("deep.xml") +
                          L"\" is not read: its elements nest more than 256 levels deep.");
    errors.clear();
    EXPECT_FALSE(parseBytes(nested(50000), &errors));
    EXPECT_EQ(errors, L"The XML document \"(in memory)\" is not read: its elements nest more "
                      L"than 256 levels deep.");
    errors.clear();
    // The document itself is within the limit, so the refusal can come only from the schema, and
    // the message must name that file.
    EXPECT_FALSE(ParseDocument(dir.wsub("limit.xml"), dir.wsub("deep.xsd"), &errors));
    EXPECT_NE(errors.find(dir.wsub("deep.xsd") + L"\" is not read"), std::wstring::npos) << errors;
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
    errors.clear();
    EXPECT_TRUE(ParseDocument(dir.wsub("limit.xml"), L"", &errors)) << errors;
    EXPECT_TRUE(parseBytes(nested(256), nullptr));
}

TEST(XMLDocument, DocumentOutlivesTheCallersGuard) {
    std::shared_ptr<xercesc::DOMDocument> doc;
    {
        orv::XML::InitializeAndTerminationGuard guard;
        EXPECT_TRUE(guard.ok());
        // A second guard inside the first checks that guards can nest; both end at the closing
        // brace, in reverse order.
        orv::XML::InitializeAndTerminationGuard nested;
        const std::string bytes = "<r><c>1</c></r>";
        xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()),
                                          bytes.size(), "");
        doc = ParseDocument(source, L"", nullptr);
    }
    // By now both guards, the input source and its bytes are gone, and the document must still be
    // readable.
    ASSERT_TRUE(doc);
    std::wstring value;
    EXPECT_TRUE(orv::XML::GetXMLElementValue(doc->getDocumentElement(), L"c", value));
    EXPECT_EQ(value, L"1");
    // Releases the document before the next parse, so nothing from the first round is still held
    // when the parser starts again.
    doc.reset();
    // A new round of the parser after the last guard ended.
    EXPECT_TRUE(parseBytes("<r/>", nullptr));
}

} // namespace xml_document_test
