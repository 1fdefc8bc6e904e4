/*
 * Checks the C interface for XML documents, which are addressed by integer ids and report success
 * as 0 and failure as -1. MakeSample builds a document that the first tests navigate and write
 * out, and Text and Attribute wrap the calls that return strings. The later tests parse texts:
 * doubles under a locale with a decimal comma, the forms of XML that are accepted, and those that
 * are refused, with the reason looked up in the trace output.
 */
#include "cflhub/CflXml.h"
#include "cflhub/CflTrace.h"

#include "svtest/DecimalCommaLocale.h"
#include "svtest/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace cfl_xml_test {

namespace {

// The hub calls this with the size it needs and writes into the returned memory. The string
// therefore has to have its full length already, and it must not change until the copy is done.
void* Grow(void* user, int size) {
    auto* text = static_cast<std::string*>(user);
    text->assign(static_cast<size_t>(size), '\0');
    return text->data();
}

// The document as text; the terminator the hub writes is dropped.
std::string Text(int doc, bool indent) {
    std::string text;
    EXPECT_EQ(CflXml_copyDocumentToString(doc, indent ? 1 : 0, Grow, &text), 0);
    if (!text.empty())
        text.pop_back();
    return text;
}

std::string Attribute(int doc, const char* name) {
    const char* value = nullptr;
    // The marker tells a missing attribute from one with an empty value.
    return CflXml_getStringAttribute(doc, name, &value) == 0 ? std::string(value) : "<none>";
}

// A document as the message encoders make one: a root with attributes, children and text.
int MakeSample() {
    const int doc = CflXml_createDocument();
    EXPECT_EQ(CflXml_addElement(doc, "Root"), 0);
    EXPECT_EQ(CflXml_openElement(doc, nullptr, 0), 0);
    EXPECT_EQ(CflXml_setStringAttribute(doc, "Version", "1.0"), 0);
    // Holds the four characters that have to be escaped in an attribute: the ampersand, both angle
    // brackets and the double quote.
    EXPECT_EQ(CflXml_setStringAttribute(doc, "Path", "C:/a & b/<x>\"y\".fbx"), 0);
    // Adding does not open the new element, so these three calls make siblings under Root.
    EXPECT_EQ(CflXml_addElement(doc, "Item"), 0);
    EXPECT_EQ(CflXml_addElement(doc, "Other"), 0);
    EXPECT_EQ(CflXml_addElement(doc, "Item"), 0);
    // Index 1 counts among the Items only, so this opens the third child.
    EXPECT_EQ(CflXml_openElement(doc, "Item", 1), 0);
    EXPECT_EQ(CflXml_setText(doc, "zwei \xC3\xBC"), 0);
    // Closes Item and then Root, which leaves the cursor at document level, where the tests start.
    EXPECT_EQ(CflXml_closeElement(doc), 0);
    EXPECT_EQ(CflXml_closeElement(doc), 0);
    return doc;
}

} // namespace

TEST(CflXml, BuildsNavigatesAndCounts) {
    const int doc = MakeSample();
    EXPECT_EQ(CflXml_isDocumentIdValid(doc), 1);
    // At document level the root is the one child; "Other" lies a level deeper and is not counted.
    EXPECT_EQ(CflXml_getNbElements(doc, nullptr), 1);
    EXPECT_EQ(CflXml_getNbElements(doc, "Root"), 1);
    EXPECT_EQ(CflXml_getNbElements(doc, "Other"), 0);
    // One root per document.
    EXPECT_EQ(CflXml_addElement(doc, "Second"), -1);
    const char* name = nullptr;
    EXPECT_EQ(CflXml_getElementName(doc, &name), -1) << "no element is open at document level";
    EXPECT_EQ(CflXml_closeElement(doc), -1);
    ASSERT_EQ(CflXml_openElement(doc, "Root", 0), 0);
    EXPECT_EQ(CflXml_getElementName(doc, &name), 0);
    EXPECT_STREQ(name, "Root");
    EXPECT_EQ(CflXml_getNbElements(doc, nullptr), 3);
    EXPECT_EQ(CflXml_getNbElements(doc, "Item"), 2);
    // Indexes start at 0, so 2 is one past the two Items and 3 one past the three children.
    EXPECT_EQ(CflXml_openElement(doc, "Item", 2), -1);
    EXPECT_EQ(CflXml_openElement(doc, nullptr, 3), -1);
    EXPECT_EQ(CflXml_openElement(doc, nullptr, -1), -1);
    // Without a name all children count, so index 1 is Other.
    ASSERT_EQ(CflXml_openElement(doc, nullptr, 1), 0);
    EXPECT_EQ(CflXml_getElementName(doc, &name), 0);
    EXPECT_STREQ(name, "Other");
    EXPECT_EQ(CflXml_closeElement(doc), 0);
    ASSERT_EQ(CflXml_openElement(doc, "Item", 1), 0);
    const char* text = nullptr;
    EXPECT_EQ(CflXml_getText(doc, &text), 0);
    EXPECT_STREQ(text, "zwei \xC3\xBC");
    EXPECT_EQ(CflXml_closeElement(doc), 0);
    EXPECT_EQ(Attribute(doc, "Version"), "1.0");
    EXPECT_EQ(Attribute(doc, "Path"), "C:/a & b/<x>\"y\".fbx");
    EXPECT_EQ(Attribute(doc, "Missing"), "<none>");
    EXPECT_EQ(CflXml_setStringAttribute(doc, "Version", "2.0"), 0);
    EXPECT_EQ(Attribute(doc, "Version"), "2.0");
    // Names that are no XML names, and text that is no UTF-8, are refused.
    EXPECT_EQ(CflXml_addElement(doc, "a b"), -1);
    EXPECT_EQ(CflXml_addElement(doc, "1st"), -1);
    EXPECT_EQ(CflXml_setStringAttribute(doc, "bad name", "x"), -1);
    // The byte FF does not occur in UTF-8.
    EXPECT_EQ(CflXml_setStringAttribute(doc, "Bytes", "\xFF"), -1);
    EXPECT_EQ(CflXml_closeDocument(doc), 0);
    EXPECT_EQ(CflXml_isDocumentIdValid(doc), 0);
    EXPECT_EQ(CflXml_closeDocument(doc), -1);
    // A closed id stays refused, and counting reports -1, which differs from the 0 of a document
    // without such elements.
    EXPECT_EQ(CflXml_addElement(doc, "Root"), -1);
    EXPECT_EQ(CflXml_getNbElements(doc, nullptr), -1);
    EXPECT_EQ(CflXml_isDocumentIdValid(-1), 0);
}

TEST(CflXml, SerialisesWithAndWithoutIndentation) {
    const int doc = MakeSample();
    EXPECT_EQ(Text(doc, false),
              "<Root Version=\"1.0\" Path=\"C:/a &amp; b/&lt;x&gt;&quot;y&quot;.fbx\">"
              "<Item/><Other/><Item>zwei \xC3\xBC</Item></Root>");
    // Two blanks per level and a line break after each element. The text of Item stays on the line
    // of its tags, as breaks there would become part of it.
    EXPECT_EQ(Text(doc, true),
              "<Root Version=\"1.0\" Path=\"C:/a &amp; b/&lt;x&gt;&quot;y&quot;.fbx\">\n"
              "  <Item/>\n"
              "  <Other/>\n"
              "  <Item>zwei \xC3\xBC</Item>\n"
              "</Root>\n");
    // Re-parsing either form gives the same document back.
    for (bool indent : {false, true}) {
        const int again = CflXml_parseDocument(Text(doc, indent).c_str());
        ASSERT_EQ(CflXml_isDocumentIdValid(again), 1);
        EXPECT_EQ(Text(again, false), Text(doc, false));
        CflXml_closeDocument(again);
    }
    CflXml_closeDocument(doc);
    const int empty = CflXml_createDocument();
    EXPECT_EQ(Text(empty, false), "");
    EXPECT_EQ(Text(empty, true), "");
    CflXml_closeDocument(empty);
}

TEST(CflXml, DoublesRoundTripWhateverTheLocale) {
    // The expected texts are the shortest that read back to the same double: one third needs 16
    // digits, 0.1 just one.
    const double cases[] = {1e-300, -0.5, 1.0 / 3.0, 0.1, 12345678.875, -2.5e17};
    const char* texts[] = {"1e-300", "-0.5",         "0.3333333333333333",
                           "0.1",    "12345678.875", "-2.5e+17"};
    svtest::DecimalCommaLocale german;
    ASSERT_TRUE(german.ok()) << "the de_DE locale is needed for this test";
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const int doc = CflXml_createDocument();
        CflXml_addElement(doc, "R");
        CflXml_openElement(doc, nullptr, 0);
        ASSERT_EQ(CflXml_setDoubleAttribute(doc, "v", cases[i]), 0);
        EXPECT_EQ(Attribute(doc, "v"), texts[i]);
        CflXml_closeElement(doc);
        const int again = CflXml_parseDocument(Text(doc, false).c_str());
        ASSERT_EQ(CflXml_openElement(again, "R", 0), 0);
        double value = 0;
        EXPECT_EQ(CflXml_getDoubleAttribute(again, "v", &value), 0);
        // Compares exactly, without a tolerance, since no bit may be lost on the way through the
        // text.
        EXPECT_EQ(value, cases[i]) << texts[i];
        CflXml_closeDocument(again);
        CflXml_closeDocument(doc);
    }
    const int doc = CflXml_parseDocument("<R a=\"2,5\" b=\" 7.25 \" c=\"\" d=\"x\"/>");
    ASSERT_EQ(CflXml_openElement(doc, nullptr, 0), 0);
    // A mark to show that the four failed reads below, among them the comma form and the empty
    // value, leave the variable alone.
    double value = 99;
    EXPECT_EQ(CflXml_getDoubleAttribute(doc, "a", &value), -1);
    EXPECT_EQ(CflXml_getDoubleAttribute(doc, "c", &value), -1);
    EXPECT_EQ(CflXml_getDoubleAttribute(doc, "d", &value), -1);
    EXPECT_EQ(CflXml_getDoubleAttribute(doc, "missing", &value), -1);
    EXPECT_EQ(value, 99);
    EXPECT_EQ(CflXml_getDoubleAttribute(doc, "b", &value), 0);
    EXPECT_EQ(value, 7.25);
    CflXml_closeDocument(doc);
}

TEST(CflXml, ParsesWhatPeersSend) {
    // Combines a byte-order mark, a declaration, a comment, single quotes, line breaks within a
    // tag, character references and a CDATA section.
    const int doc = CflXml_parseDocument(
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- a comment -->\n"
        "<CflHubConfig SchemaVersion='1.0'>\n  <Application\n    Name=\"A&amp;B &#x263A;&#65;\"\n"
        "  />\n  <T><![CDATA[<raw> & text]]> &lt;tail&gt;</T>\n</CflHubConfig>\n");
    ASSERT_EQ(CflXml_isDocumentIdValid(doc), 1);
    ASSERT_EQ(CflXml_openElement(doc, "CflHubConfig", 0), 0);
    EXPECT_EQ(Attribute(doc, "SchemaVersion"), "1.0");
    const char* text = nullptr;
    EXPECT_EQ(CflXml_getText(doc, &text), 0);
    EXPECT_STREQ(text, "") << "blanks that only lay out elements are no text";
    ASSERT_EQ(CflXml_openElement(doc, "Application", 0), 0);
    // The literal is split because the A would otherwise be taken as a further digit of the escape
    // before it. It comes from "&#65;", the three bytes from "&#x263A;".
    EXPECT_EQ(Attribute(doc, "Name"), "A&B \xE2\x98\xBA"
                                      "A");
    CflXml_closeElement(doc);
    ASSERT_EQ(CflXml_openElement(doc, "T", 0), 0);
    EXPECT_EQ(CflXml_getText(doc, &text), 0);
    // The blank between the CDATA section and the tail is kept: T has no child elements, so its
    // blanks are not layout.
    EXPECT_STREQ(text, "<raw> & text <tail>");
    CflXml_closeDocument(doc);
}

TEST(CflXml, RefusesInvalidAndHostileTexts) {
    // The content alone has the reported maximum size, and the tags add 7 bytes.
    const std::string big = "<R>" + std::string(size_t(CflXml_maxTextSize()), 'x') + "</R>";
    std::string deep;
    // Each round wraps the text once more, giving 300 levels where 256 are allowed.
    for (int i = 0; i < 300; ++i)
        deep = "<a>" + deep + "</a>";
    // Each text breaks one rule. In "not UTF-8" the byte C3 opens a two-byte character that the
    // bracket does not complete; the number in "surrogate reference" lies in a range reserved for
    // UTF-16 and is no character.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"no element", "just text"},
        {"unclosed", "<R><S></R>"},
        {"two roots", "<R/><S/>"},
        {"attribute twice", "<R a=\"1\" a=\"2\"/>"},
        {"unquoted attribute", "<R a=1/>"},
        {"stray ampersand", "<R>a & b</R>"},
        {"not UTF-8", "<R>\xC3(</R>"},
        {"control character", "<R>\x01</R>"},
        {"document type", "<!DOCTYPE R><R/>"},
        {"internal entity", "<!DOCTYPE R [<!ENTITY e \"x\">]><R>&e;</R>"},
        {"external entity", "<?xml version=\"1.0\"?><!DOCTYPE R [<!ENTITY e SYSTEM "
                            "\"file:///etc/passwd\">]><R>&e;</R>"},
        {"undeclared entity", "<R>&nbsp;</R>"},
        {"character reference to nothing", "<R>&#0;</R>"},
        {"surrogate reference", "<R>&#xD800;</R>"},
        {"oversized text", big},
        {"nested too deep", deep},
    };
    for (const auto& c : cases) {
        const int doc = CflXml_parseDocument(c.text.c_str());
        EXPECT_EQ(CflXml_isDocumentIdValid(doc), 0) << c.what;
        CflXml_closeDocument(doc);
    }
    EXPECT_EQ(CflXml_isDocumentIdValid(CflXml_parseDocument(nullptr)), 0);
}

void CollectTrace(void* user, const char* text) {
    *static_cast<std::string*>(user) += text;
}

// The hub's texts pass the size and nesting check every XML document of the program passes,
// with the hub's own limits, and the refusal says why.
TEST(CflXml, TextsBeyondTheLimitsAreRefusedByTheSharedCheck) {
    // The 50000 levels take 350000 bytes, well below 1 MiB, so the nesting limit alone is
    // exceeded. The big text below nests a single level and exceeds just the size.
    std::string deep;
    for (int i = 0; i < 50000; ++i)
        deep += "<a>";
    for (int i = 0; i < 50000; ++i)
        deep += "</a>";
    const std::string big = "<R>" + std::string(size_t(CflXml_maxTextSize()), 'x') + "</R>";
    const struct {
        std::string text;
        const char* why;
    } cases[] = {
        {deep, "its elements nest more than 256 levels deep."},
        {big, "it holds 1048577 bytes, more than the 1 MiB such a document may hold."},
    };
    for (const auto& c : cases) {
        std::string trace;
        // Set before the hook is installed, so that the refusal is traced at all.
        svtest::ScopedEnv env("CFL_TRACE", "*");
        CflTrace_setHook(CollectTrace, &trace);
        const int doc = CflXml_parseDocument(c.text.c_str());
        // The hook is taken out before trace, to which it holds a pointer, goes out of scope.
        CflTrace_setHook(nullptr, nullptr);
        EXPECT_EQ(CflXml_isDocumentIdValid(doc), 0);
        // Searched for and not compared whole, because the trace may hold a category prefix and
        // other lines.
        EXPECT_NE(trace.find(std::string("XML text refused: The XML document \"hub document\" is "
                                         "not read: ") +
                             c.why),
                  std::string::npos)
            << trace;
    }
}

} // namespace cfl_xml_test
