/*
 * Checks the element readers and writers against real DOM trees, and the text conversions on their
 * own. The fixture parses one small document whose attributes and children cover the special
 * cases, and its tests query that tree from the root. Output variables are preset with a marker
 * such as "kept" or 7, so a failed lookup that wrote to them would show. The writing test builds
 * its tree from an empty document instead and reads the values back with the same readers.
 */
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMImplementationRegistry.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>

#include "svxml/InitializeAndTerminationGuard.h"
#include "svxml/XMLDocument.h"
#include "svxml/XMLElements.h"
#include "svxml/XMLText.h"

namespace xml_elements_test {

using namespace orv::XML;

class XMLElements : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string bytes =
            "<tooltip xmlns:p=\"urn:p\" radius=\"8\" forcewebview=\"true\" opacity=\" 0.5 \">"
            "<style>border: 1px</style>"
            "<script id=\"a\" entrypoint=\"f\">one()</script>"
            "<p:script id=\"b\">two()</p:script>"
            "<other><script id=\"deep\"/></other>"
            "<radius>3</radius>"
            "<flag>1</flag><bad>yes</bad><num>-2.5e1</num><hex>0x10</hex><inf>inf</inf>"
            "<plus>+4</plus><twosigns>+-4</twosigns><empty/>"
            "</tooltip>";
        xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()),
                                          bytes.size(), "");
        std::wstring errors;
        m_doc = ParseDocument(source, L"", &errors);
        // A fatal failure here keeps the test body from running, so the tests can use m_root
        // without checking it for null.
        ASSERT_TRUE(m_doc) << errors;
        m_root = m_doc->getDocumentElement();
    }

    // Declared before m_doc because members are destroyed in reverse order: the document is
    // released while the guard still holds the library.
    InitializeAndTerminationGuard m_guard;
    std::shared_ptr<xercesc::DOMDocument> m_doc;
    // Points into the tree owned by m_doc and must not be released separately.
    xercesc::DOMElement* m_root = nullptr;
};

TEST_F(XMLElements, AttributesAndElementValuesReportWhetherTheyExist) {
    std::wstring value = L"kept";
    EXPECT_TRUE(GetXMLAttributeValue(m_root, L"radius", value));
    EXPECT_EQ(value, L"8");
    value = L"kept";
    EXPECT_FALSE(GetXMLAttributeValue(m_root, L"missing", value));
    EXPECT_EQ(value, L"kept");
    EXPECT_TRUE(GetXMLAttributeValue(m_root, L"script", L"entrypoint", value));
    EXPECT_EQ(value, L"f");
    value = L"kept";
    // Three ways to miss follow: the child exists without the attribute, the child does not exist,
    // and the element is null. The marker must survive all of them.
    EXPECT_FALSE(GetXMLAttributeValue(m_root, L"style", L"entrypoint", value));
    EXPECT_FALSE(GetXMLAttributeValue(m_root, L"nochild", L"id", value));
    EXPECT_FALSE(GetXMLAttributeValue(nullptr, L"id", value));
    EXPECT_EQ(value, L"kept");

    EXPECT_TRUE(GetXMLElementValue(m_root, L"style", value));
    EXPECT_EQ(value, L"border: 1px");
    // An element without content still counts as found; only the returned text is empty.
    EXPECT_TRUE(GetXMLElementValue(m_root, L"empty", value));
    EXPECT_EQ(value, L"");
    value = L"kept";
    EXPECT_FALSE(GetXMLElementValue(m_root, L"nochild", value));
    EXPECT_FALSE(GetXMLElementValue(nullptr, L"style", value));
    EXPECT_EQ(value, L"kept");
}

TEST_F(XMLElements, ChildElementsAreTheDirectOnesInOrder) {
    auto scripts = FindChildElements(m_root, L"script");
    // The two are <script> and <p:script>, as the prefix is ignored when names are compared.
    ASSERT_EQ(scripts.size(), 2u); // the nested one is not a child
    std::wstring id;
    EXPECT_TRUE(GetXMLAttributeValue(scripts[0], L"id", id));
    EXPECT_EQ(id, L"a");
    EXPECT_TRUE(GetXMLAttributeValue(scripts[1], L"id", id));
    EXPECT_EQ(id, L"b");
    EXPECT_EQ(ToString(scripts[1]->getTextContent()), L"two()");
    EXPECT_TRUE(FindChildElements(m_root, L"nothing").empty());
    EXPECT_TRUE(FindChildElements(nullptr, L"script").empty());
}

TEST_F(XMLElements, FindsTakeTheAttributeBeforeAChildElement) {
    double number = -1;
    EXPECT_TRUE(FindNumber(m_root, L"radius", number));
    EXPECT_EQ(number, 8.0); // the attribute, not the element's 3
    EXPECT_TRUE(FindNumber(m_root, L"opacity", number));
    EXPECT_EQ(number, 0.5);
    EXPECT_TRUE(FindNumber(m_root, L"num", number));
    // The text is -2.5e1, so the exponent is applied: -2.5 times 10.
    EXPECT_EQ(number, -25.0);
    EXPECT_TRUE(FindNumber(m_root, L"plus", number));
    EXPECT_EQ(number, 4.0);
    number = 7;
    // These fail for different reasons: a letter that is not allowed (hex, inf, bad), no digits at
    // all (empty), no such name (missing), and a second sign after the plus (twosigns).
    for (const wchar_t* name : {L"hex", L"inf", L"bad", L"empty", L"missing", L"twosigns"}) {
        EXPECT_FALSE(FindNumber(m_root, name, number)) << name;
        EXPECT_EQ(number, 7.0) << name;
    }

    bool flag = false;
    EXPECT_TRUE(FindBoolean(m_root, L"forcewebview", flag));
    EXPECT_TRUE(flag);
    flag = false;
    EXPECT_TRUE(FindBoolean(m_root, L"flag", flag));
    EXPECT_TRUE(flag);
    // "yes" is not an accepted word, so flag keeps the true it got from the lookup before.
    EXPECT_FALSE(FindBoolean(m_root, L"bad", flag));
    EXPECT_FALSE(FindBoolean(m_root, L"missing", flag));
    EXPECT_TRUE(flag);

    std::wstring text;
    EXPECT_TRUE(FindString(m_root, L"style", text));
    EXPECT_EQ(text, L"border: 1px");
    EXPECT_FALSE(FindString(m_root, L"missing", text));
    EXPECT_FALSE(FindString(nullptr, L"style", text));
}

TEST(XMLWriting, ElementsAreAppendedWithTextAndDecimalIntegers) {
    InitializeAndTerminationGuard guard;
    const XMLCh ls[] = {u'L', u'S', 0};
    xercesc::DOMImplementation* impl = xercesc::DOMImplementationRegistry::getDOMImplementation(ls);
    ASSERT_NE(impl, nullptr);
    // The deleter calls release(), which is how a DOM document is freed. Since doc is declared
    // after the guard, it is released before the guard ends.
    std::unique_ptr<xercesc::DOMDocument, void (*)(xercesc::DOMDocument*)> doc(
        impl->createDocument(), [](xercesc::DOMDocument* d) { d->release(); });
    xercesc::DOMElement* root = doc->createElement(ToXMLString(L"Thematics").c_str());
    doc->appendChild(root);

    EXPECT_NE(AddStringElement(root, L"ClassName", L"Geb\u00E4ude <1>", L""), nullptr);
    // One more than fits in 32 unsigned bits would be 4294967296; this largest value and INT64_MIN
    // below show that the full 64-bit range is written without wrapping.
    EXPECT_NE(AddIntElement(root, L"Color", 4294967295LL, L""), nullptr);
    EXPECT_NE(AddIntElement(root, L"Offset", INT64_MIN, L""), nullptr);
    xercesc::DOMElement* spaced = AddStringElement(root, L"Name", L"x", L"urn:ns");
    ASSERT_NE(spaced, nullptr);
    EXPECT_EQ(ToString(spaced->getNamespaceURI()), L"urn:ns");
    EXPECT_EQ(AddIntElement(nullptr, L"X", 1, L""), nullptr);

    std::wstring value;
    // These elements were created without a namespace and have no local name, so finding them
    // relies on the comparison with the tag name.
    EXPECT_TRUE(GetXMLElementValue(root, L"ClassName", value));
    EXPECT_EQ(value, L"Geb\u00E4ude <1>");
    EXPECT_TRUE(GetXMLElementValue(root, L"Color", value));
    EXPECT_EQ(value, L"4294967295");
    EXPECT_TRUE(GetXMLElementValue(root, L"Offset", value));
    EXPECT_EQ(value, L"-9223372036854775808");
    // Created with a namespace, yet found by the plain name in the same way.
    EXPECT_TRUE(GetXMLElementValue(root, L"Name", value));
    EXPECT_EQ(value, L"x");
    EXPECT_EQ(FindChildElements(root, L"Color").size(), 1u);
}

TEST(XMLText, BooleansAndWideTextConvert) {
    EXPECT_EQ(ToString(true), L"true");
    EXPECT_EQ(ToString(false), L"false");
    const std::wstring wide = L"Z\u00FCrich \u2013 \u6771\u4EAC \U0001F3D9";
    const std::u16string units = ToXMLString(wide);
    EXPECT_EQ(units, u"Z\u00FCrich \u2013 \u6771\u4EAC \U0001F3D9");
    EXPECT_EQ(ToString(units.c_str()), wide);
    EXPECT_EQ(ToString(static_cast<const XMLCh*>(nullptr)), L"");
    // A high surrogate followed by an ordinary letter, and a low one with nothing before it to
    // pair with. Each becomes one U+FFFD, and the "b" after the first is kept.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
    EXPECT_EQ(ToString(lone), L"a\uFFFDb\uFFFD");
    // 0x110000 is the first value past the end of Unicode and cannot be written as a surrogate
    // pair.
    EXPECT_EQ(ToXMLString(std::wstring(1, static_cast<wchar_t>(0x110000))), u"\uFFFD");
}

} // namespace xml_elements_test
