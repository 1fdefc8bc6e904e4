/*
 * Checks how LineReader splits a stream into lines and decodes them. The same texts are read with
 * several piece sizes, because the lines found must not depend on where the stream's data is
 * divided. Lines collects the results until ReadLine returns null.
 */
#include "TestSupport.h"

#include "svversions/LineReader.h"

#include <gtest/gtest.h>

namespace line_reader_test {

using namespace testsupport;

namespace {

std::vector<std::string> Lines(const std::string& text, std::size_t piece) {
    StringStream stream(text, piece);
    orv::LineReader reader(&stream);
    std::vector<std::string> lines;
    while (const char* line = reader.ReadLine()) {
        // Copied before the next ReadLine call; the length check then shows that LineLength leaves
        // out the line end.
        lines.push_back(line);
        EXPECT_EQ(reader.LineLength(), lines.back().size()) << line;
    }
    return lines;
}

TEST(LineReaderTest, LineEnds) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // Longer than the largest piece size below, 4096, so this line cannot fit in one piece.
    const std::string longLine(5000, 'x');
    const Case cases[] = {
        {"", {}},
        {"abc", {}}, // a last line without a line feed is never seen
        {"abc\n", {"abc"}},
        {"abc\r\n", {"abc"}},
        {"ab\rcd\n", {"ab"}},
        {"\n\nz\n", {"", "", "z"}},
        {"a\nb", {"a"}},
        {longLine + "\n" + "y\n", {longLine, "y"}},
        {"ab\r\ncd\rx\n\r\nlast\n", {"ab", "cd", "", "last"}},
        {"one\ntwo\nthree\nfour\n" + longLine + "\nfive\n",
         {"one", "two", "three", "four", longLine, "five"}},
    };
    for (const Case& c : cases)
        for (std::size_t piece : {1u, 3u, 7u, 4096u})
            EXPECT_EQ(Lines(c.text, piece), c.lines) << c.text.substr(0, 20) << " piece " << piece;
}

TEST(LineReaderTest, WideLinesAreDecodedFromUtf8) {
    StringStream stream("gr\xc3\xbc\xc3\x9f \xf0\x9f\x98\x80\n");
    orv::LineReader reader(&stream);
    const wchar_t* line = reader.ReadWideLine();
    ASSERT_NE(line, nullptr);
    // The last character takes four bytes in UTF-8, the two before the space two each.
    EXPECT_EQ(std::wstring(line), L"gr\u00fc\u00df \U0001F600");
    EXPECT_EQ(reader.ReadWideLine(), nullptr);
}

} // namespace

} // namespace line_reader_test
