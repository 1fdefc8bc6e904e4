/*
 * Checks the XML text an FdoXmlWriter leaves in a memory stream, and the lookup of a physical
 * schema mapping by provider and schema name. The writer tests give a stream to the writer, feed
 * it elements, and compare the stream's bytes after the writer has been released or closed. Misuse
 * is reported by a thrown FdoException pointer, which the tests pass to FdoCaught before turning
 * it into a result that gtest can check.
 */
#include "Fdo/FdoXmlWriter.h"
#include "Fdo/FdoCaught.h"
#include "Fdo/FdoOdbcOv.h"
#include "Fdo/FdoPtr.h"

#include <gtest/gtest.h>

#include <string>

namespace fdo_xml_writer_test {

namespace {
std::string Text(FdoIoMemoryStream* stream) {
    // The stream's own length bounds the copy, so its data needs no terminating null.
    return std::string(reinterpret_cast<const char*>(stream->GetData()),
                       static_cast<size_t>(stream->GetLength()));
}
} // namespace

TEST(FdoXmlWriterTest, NestsEscapesAndClosesEverything) {
    FdoPtr<FdoIoMemoryStream> stream = FdoIoMemoryStream::Create();
    {
        FdoPtr<FdoXmlWriter> w =
            FdoXmlWriter::Create(stream, false, FdoXmlWriter::LineFormat_None, 0);
        w->WriteStartElement(L"a");
        // The newline has to come out as &#10; because an XML parser turns a raw line break inside
        // an attribute value into a space.
        w->WriteAttribute(L"q", L"\"<&>'\n");
        w->WriteStartElement(L"b");
        w->WriteEndElement();
        w->WriteStartElement(L"c");
        // The text mixes one case of each kind: markup becomes entities, U+00E9 becomes the two
        // bytes C3 A9, U+1F600 becomes four bytes, and the control character 1, which XML 1.0
        // cannot carry, becomes a question mark.
        w->WriteCharacters(L"x < y & \x00E9\x1F600\x01");
        // Left open: releasing the writer ends the document.
    }
    EXPECT_EQ(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>"
        "<a q=\"&quot;&lt;&amp;&gt;&apos;&#10;\"><b/><c>x &lt; y &amp; \xC3\xA9\xF0\x9F\x98\x80?"
        "</c></a>",
        Text(stream));
}

TEST(FdoXmlWriterTest, DefaultRootAndIndentation) {
    FdoPtr<FdoIoMemoryStream> stream = FdoIoMemoryStream::Create();
    FdoPtr<FdoXmlWriter> w = FdoXmlWriter::Create(stream);
    w->WriteStartElement(L"e");
    w->WriteEndElement();
    // The writer is still referenced here, so it takes this call to write the root's end tag
    // before the text is read.
    w->Close();
    const std::string text = Text(stream);
    EXPECT_NE(std::string::npos, text.find("<fdo:DataStore xmlns:xs="));
    EXPECT_NE(std::string::npos, text.find(">\n  <e/>\n</fdo:DataStore>"));
    EXPECT_THROW(
        {
            try {
                w->WriteStartElement(L"late");
            } catch (FdoException* e) {
                const FdoCaught caught(e);
                throw std::runtime_error("closed");
            }
        },
        std::runtime_error);
}

TEST(FdoXmlWriterTest, RefusesMalformedNamesAndMisplacedAttributes) {
    FdoPtr<FdoIoMemoryStream> stream = FdoIoMemoryStream::Create();
    FdoPtr<FdoXmlWriter> w = FdoXmlWriter::Create(stream, false);
    auto throws = [](auto&& f) {
        try {
            f();
        } catch (FdoException* e) {
            const FdoCaught caught(e);
            return true;
        }
        return false;
    };
    EXPECT_TRUE(throws([&] { w->WriteStartElement(L"a b"); }));
    EXPECT_TRUE(throws([&] { w->WriteStartElement(L""); }));
    // Both refused names left no element open, and there is no default root, so there is nothing
    // to end.
    EXPECT_TRUE(throws([&] { w->WriteEndElement(); }));
    w->WriteStartElement(L"a");
    w->WriteCharacters(L"t");
    // The text has already ended the start tag of "a", so an attribute can no longer be added.
    EXPECT_TRUE(throws([&] { w->WriteAttribute(L"late", L"v"); }));
    EXPECT_TRUE(throws([&] { w->WriteStartElement(L"x\"y"); }));
}

TEST(FdoOdbcOvTest, MappingFoundByProviderAndSchema) {
    FdoPtr<FdoPhysicalSchemaMappingCollection> mappings =
        FdoPhysicalSchemaMappingCollection::Create();
    FdoPtr<FdoOdbcOvPhysicalSchemaMapping> m = FdoOdbcOvPhysicalSchemaMapping::Create(L"Data");
    mappings->Add(m);
    FdoPtr<FdoPhysicalSchemaMapping> found = mappings->GetItem(L"OSGeo.ODBC", L"Data");
    EXPECT_EQ(m.operator->(), found.operator->());
    // A provider name with a version suffix still finds the mapping.
    found = mappings->GetItem(L"OSGeo.ODBC.4.0", L"Data");
    EXPECT_TRUE(found);
    found = mappings->GetItem(L"OSGeo.SQLite", L"Data");
    EXPECT_FALSE(found);
    found = mappings->GetItem(L"OSGeo.ODBC", L"Other");
    EXPECT_FALSE(found);
}

} // namespace fdo_xml_writer_test
