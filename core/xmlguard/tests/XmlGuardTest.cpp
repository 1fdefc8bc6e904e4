/*
 * Exercises the XML check with documents built in memory and with files and a pipe in a temporary
 * directory. Small builders nest elements to a chosen depth, widen ASCII text to UTF-16 or UTF-32
 * units and run the check with a low depth limit, so that a few tags suffice to cross it. An empty
 * result means that the document passed; otherwise the refusal text is compared or shown.
 */
#include <chrono>
#include <climits>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "svtest/TempDir.h"
#include "svxmlguard/XmlGuard.h"

namespace xml_guard_test {

using orv::XmlGuard;
using orv::XmlGuardLimits;

// The inner text sits inside depth open elements, so an element in it is at level depth + 1:
// Nested(3, "<x/>") puts x at level 4.
std::string Nested(int depth, const std::string& inner = std::string()) {
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<e>";
    text += inner;
    for (int i = 0; i < depth; ++i)
        text += "</e>";
    return text;
}

// maxBytes keeps its default, and the name is fixed because the expected messages quote it.
std::string Check(const std::string& bytes, int depth = 3) {
    XmlGuardLimits limits;
    limits.maxDepth = depth;
    return XmlGuard::Check(bytes.data(), bytes.size(), "/m/doc.xml", limits);
}

// Each character of the text as a code unit of the given width and byte order.
std::string Encode(const std::string& ascii, int width, bool bigEndian) {
    std::string out;
    for (char c : ascii) {
        for (int b = 0; b < width; ++b) {
            // The character fills the low-order byte and the others are zero: with width 4, '<'
            // becomes 00 00 00 3C big-endian and 3C 00 00 00 little-endian. This holds for ASCII
            // text only.
            const bool last = bigEndian ? b == width - 1 : b == 0;
            out.push_back(last ? c : '\0');
        }
    }
    return out;
}

TEST(XmlGuardTest, CountsOnlyTheNestingOfElements) {
    // The limit is 3 levels: an element inside three open ones is refused.
    const struct {
        const char* name;
        std::string text;
        bool passes;
    } cases[] = {
        {"at the limit", Nested(3), true},
        {"one past it", Nested(4), false},
        {"an empty element at the limit", Nested(3, "<x/>"), false},
        {"an empty element inside it", Nested(2, "<x/>"), true},
        {"empty elements with blanks and attributes", Nested(2, "<x a='1' /><y b=\"/\"/>"), true},
        {"a '/' in a value does not close", Nested(1, "<x a=\"/\"><y><z/></y></x>"), false},
        {"siblings", "<r>" + std::string(2000, ' ') + "<a></a><a/><a>t</a><a></a></r>", true},
        {"end tags with blanks", "<r><a><b></b ></a ><a><b/></a></r>", true},
        {"comments", Nested(2, "<!-- <a><a><a><a> -- -->"), true},
        {"elements after a comment", Nested(2, "<!-- x --><a><b></b></a>"), false},
        {"CDATA", Nested(2, "<![CDATA[<a><a><a><a>]]>"), true},
        {"CDATA holding ']]' and '>'", Nested(2, "<![CDATA[]]]>>]]>"), true},
        {"processing instructions", "<?xml version=\"1.0\"?><?p <a><a><a><a>?>" + Nested(3), true},
        {"'>' and '<' in values", Nested(2, "<a b=\"x>y<z\" c='>'/>"), true},
        {"a quote of the other kind in a value", Nested(2, "<a b=\"it's>\"/>"), true},
        {"'>' in text", Nested(3, "a > b"), true},
        {"a document type without a subset",
         "<!DOCTYPE r SYSTEM \"r.dtd\"><r>" + Nested(2) + "</r>", true},
        {"a subset without entities",
         "<!DOCTYPE r [<!ELEMENT r ANY><!ATTLIST r a CDATA '>'><!-- <!ENTITY x 'y'> -->"
         "<?p <!ENTITY?>]><r/>",
         true},
        {"an entity", "<!DOCTYPE r [<!ENTITY x \"<a><a><a><a></a></a></a></a>\">]><r>&x;</r>",
         false},
        {"a parameter entity", "<!DOCTYPE r [ <!ENTITY % p SYSTEM 'p.ent'> %p; ]><r/>", false},
        {"'<!ENTITY' in a literal", "<!DOCTYPE r SYSTEM \"<!ENTITY\"><r/>", true},
        {"unterminated markup", "<r><a b='>", true},
        {"no markup", "", true},
    };
    // Where a '/' ends a value, the closing quote is the last character before '>', so x stays
    // open: e, x, y and z make levels 1 to 4, and z is refused. Unterminated markup passes because
    // the tag runs to the end of the text with two elements open.
    for (const auto& c : cases) {
        const std::string refusal = Check(c.text);
        EXPECT_EQ(refusal.empty(), c.passes) << c.name << ": " << refusal;
    }
}

TEST(XmlGuardTest, RefusalNamesTheDocumentAndTheReason) {
    EXPECT_EQ(Check(Nested(4)),
              "The XML document \"/m/doc.xml\" is not read: its elements nest more than 3 "
              "levels deep.");
    EXPECT_EQ(Check("<!DOCTYPE r [<!ENTITY x 'y'>]><r/>"),
              "The XML document \"/m/doc.xml\" is not read: it declares entities in its "
              "document type declaration (DTD), which documents of the program's formats never "
              "do.");
}

TEST(XmlGuardTest, DefaultLimitIs256Levels) {
    const std::string deep = Nested(256);
    // No limits are passed, so the defaults apply. The 256th start tag gives 255 + 1, which is not
    // above 256; the 257th gives 257 and is refused.
    EXPECT_EQ(XmlGuard::Check(deep.data(), deep.size(), "d"), "");
    const std::string deeper = Nested(257);
    EXPECT_NE(XmlGuard::Check(deeper.data(), deeper.size(), "d"), "");
}

TEST(XmlGuardTest, ScansWideEncodingsByTheirCodeUnits) {
    // 1,000 siblings: a scan of the bytes would take every end tag for a start tag.
    std::string siblings = "<?xml version=\"1.0\"?><r>";
    // Each round closes what it opens, so the depth returns to 1 and stays within 2. The '/' in
    // the value must not be taken for the one that closes b.
    for (int i = 0; i < 1000; ++i)
        siblings += "<a></a><b x='/'/>";
    siblings += "</r>";
    const struct {
        const char* name;
        int width;
        bool bigEndian;
        // The UTF-32 marks hold zero bytes, so their rows state the length 4. Built from the bare
        // literal, the little-endian mark would shrink to FF FE, the UTF-16 one, and the
        // big-endian mark to nothing.
        std::string bom;
    } encodings[] = {
        {"UTF-16LE", 2, false, "\xFF\xFE"},
        {"UTF-16BE", 2, true, "\xFE\xFF"},
        {"UTF-16LE, no mark", 2, false, ""},
        {"UTF-16BE, no mark", 2, true, ""},
        {"UTF-32LE", 4, false, std::string("\xFF\xFE\0\0", 4)},
        {"UTF-32BE", 4, true, std::string("\0\0\xFE\xFF", 4)},
        {"UTF-32LE, no mark", 4, false, ""},
        {"UTF-32BE, no mark", 4, true, ""},
    };
    for (const auto& e : encodings) {
        EXPECT_EQ(Check(e.bom + Encode(siblings, e.width, e.bigEndian)), "") << e.name;
        // substr(21) drops the XML declaration, which is 21 characters long. The width must then
        // be told from the zero bytes around a line feed and a blank instead of a '<'.
        EXPECT_EQ(Check(e.bom + Encode("\n " + siblings.substr(21), e.width, e.bigEndian)), "")
            << e.name << ", blanks first";
        EXPECT_NE(Check(e.bom + Encode(Nested(4), e.width, e.bigEndian)), "") << e.name;
        EXPECT_EQ(Check(e.bom + Encode(Nested(3), e.width, e.bigEndian)), "") << e.name;
    }
    // UTF-8 with its mark.
    EXPECT_NE(Check("\xEF\xBB\xBF" + Nested(4)), "");
    EXPECT_EQ(Check("\xEF\xBB\xBF" + Nested(3)), "");
}

TEST(XmlGuardTest, RefusesEncodingsWhoseMarkupItCannotSee) {
    const struct {
        const char* name;
        std::string text;
        bool passes;
    } cases[] = {
        {"EBCDIC by its first characters", "\x4C\x6F\xA7\x94\x93@", false},
        {"EBCDIC by name", "<?xml version=\"1.0\" encoding=\"IBM037\"?><r/>", false},
        {"UTF-7", "<?xml version='1.0' encoding='UTF-7'?><r/>", false},
        {"ISO-2022-JP", "<?xml version=\"1.0\" encoding = \"ISO-2022-JP\" ?><r/>", false},
        {"UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>", true},
        {"Latin-1", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><r/>", true},
        {"Latin-1 by its other name", "<?xml version=\"1.0\" encoding=\"latin1\"?><r/>", true},
        {"Windows-1252", "<?xml version=\"1.0\" encoding='windows-1252'?><r/>", true},
        {"Shift_JIS", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><r/>", true},
        {"no encoding", "<?xml version=\"1.0\" standalone=\"yes\"?><r/>", true},
        {"'encoding' after the declaration", "<?xml version=\"1.0\"?><r encoding=\"IBM037\"/>",
         true},
    };
    // Encoding names are compared in lower case: "Shift_JIS" matches the exact list as
    // "shift_jis", and "latin1" matches the prefix "latin" with a character after it. A name on
    // neither list is refused, though the text itself may be plain ASCII.
    for (const auto& c : cases) {
        const std::string refusal = Check(c.text);
        EXPECT_EQ(refusal.empty(), c.passes) << c.name << ": " << refusal;
    }
    EXPECT_EQ(Check("<?xml version=\"1.0\" encoding=\"IBM037\"?><r/>"),
              "The XML document \"/m/doc.xml\" is not read: its encoding \"IBM037\" is not one "
              "the program reads.");
}

TEST(XmlGuardTest, SizeLimitHoldsToTheByte) {
    XmlGuardLimits limits;
    limits.maxBytes = 10;
    // The end tag lacks its '>', yet the text passes: only size, nesting, entities and encoding
    // count here.
    const std::string ten = "<r>1234</r";
    ASSERT_EQ(ten.size(), 10u);
    EXPECT_EQ(XmlGuard::Check(ten.data(), ten.size(), "t", limits), "");
    const std::string eleven = ten + ">";
    EXPECT_EQ(XmlGuard::Check(eleven.data(), eleven.size(), "t", limits),
              "The XML document \"t\" is not read: it holds 11 bytes, more than the 10 bytes "
              "such a document may hold.");
    // CheckSize needs just the number, so no 64 MiB buffer is built. The limit is a whole number
    // of MiB and is printed as such; the 10 above is printed in bytes.
    EXPECT_EQ(XmlGuard::CheckSize(XmlGuardLimits::kModelFileBytes + 1, "big"),
              "The XML document \"big\" is not read: it holds 67108865 bytes, more than the 64 "
              "MiB such a document may hold.");
    EXPECT_EQ(XmlGuard::CheckSize(XmlGuardLimits::kModelFileBytes, "big"), "");
}

TEST(XmlGuardTest, ReadsFilesWithinTheLimits) {
    svtest::TempDir dir("xmlguard");
    dir.write("ok.xml", Nested(5));
    dir.write("deep.xml", Nested(300));
    dir.write("large.xml", std::string(2000, ' ') + "<r/>");
    std::string bytes;
    std::string error;
    EXPECT_TRUE(XmlGuard::ReadFile(dir.sub("ok.xml"), bytes, error));
    EXPECT_EQ(bytes, Nested(5));
    EXPECT_EQ(error, "");

    // bytes still holds the text of ok.xml here, so the next check shows that a refusal clears it.
    EXPECT_FALSE(XmlGuard::ReadFile(dir.sub("deep.xml"), bytes, error));
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(error, "The XML document \"" + dir.sub("deep.xml") +
                         "\" is not read: its elements nest more than 256 levels deep.");

    XmlGuardLimits small;
    small.maxBytes = 1000;
    EXPECT_FALSE(XmlGuard::ReadFile(dir.sub("large.xml"), bytes, error, small));
    EXPECT_NE(error.find("holds 2004 bytes, more than the 1000 bytes"), std::string::npos) << error;

    // A pipe has no size to check beforehand: it is read up to the limit and checked then.
    ASSERT_EQ(mkfifo(dir.sub("pipe.xml").c_str(), 0600), 0);
    // Opening a pipe waits for its other end, so the writer has to run beside the reader, in a
    // process of its own.
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        std::FILE* out = std::fopen(dir.sub("pipe.xml").c_str(), "w");
        const bool written = out && std::fputs(Nested(300).c_str(), out) >= 0;
        // _exit skips the exit handlers and stream flushing inherited from the parent, so fclose
        // must push the text out first. It is called before written is looked at, which closes the
        // stream even after a failed write.
        _exit(out && std::fclose(out) == 0 && written ? 0 : 1);
    }
    EXPECT_FALSE(XmlGuard::ReadFile(dir.sub("pipe.xml"), bytes, error));
    EXPECT_EQ(error, "The XML document \"" + dir.sub("pipe.xml") +
                         "\" is not read: its elements nest more than 256 levels deep.");
    int status = -1;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_EQ(status, 0);

    // A path that stat cannot find and one that is a directory get the same reason, before the
    // file is opened.
    for (const std::string& name : {std::string("missing.xml"), std::string()}) {
        EXPECT_FALSE(XmlGuard::ReadFile(dir.sub(name), bytes, error)) << name;
        EXPECT_EQ(error, "The XML document \"" + dir.sub(name) + "\" cannot be read.");
    }
}

TEST(XmlGuardTest, TakesTimeInProportionToTheBytesAndNoStack) {
    // Far deeper than any stack could recurse, and patterns that would make a scan that looks
    // back or searches again from each '<' take quadratic time.
    XmlGuardLimits unlimited;
    // With this limit no input is refused for its depth, so each one is scanned to its end.
    unlimited.maxDepth = INT_MAX;
    // In "<r>" followed by '<' characters, the second tag finds no '>' and takes the scan straight
    // to the end, so the later ones start no search of their own. In the last input, each ']'
    // after "<![CDATA[" costs at most three comparisons.
    const std::string inputs[] = {
        Nested(200000),
        "<r>" + std::string(400000, '<'),
        "<r a='" + std::string(400000, '>'),
        std::string(400000, '<') + "!--",
        "<!DOCTYPE r [" + std::string(400000, '<') + "<!--",
        std::string(200000, ']') + "<![CDATA[" + std::string(200000, ']'),
    };
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& text : inputs)
        EXPECT_EQ(XmlGuard::Check(text.data(), text.size(), "big", unlimited), "");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The bound covers all inputs together. Searching again from each of 400,000 characters would
    // take about 80 billion steps, far beyond a second.
    EXPECT_LT(seconds, 1.0);
}

} // namespace xml_guard_test
