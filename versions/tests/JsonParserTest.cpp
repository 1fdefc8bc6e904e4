#include "TestSupport.h"

#include "svversions/JsonParser.h"

#include <gtest/gtest.h>
#include <rapidjson/reader.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace json_parser_test {

using namespace testsupport;

namespace {

class Counter : public orv::IJsonDeserializer {
public:
    void BeginObject() override { ++objects; }
    void EndObject() override {}
    void BeginArray() override { ++arrays; }
    void EndArray() override {}
    void ProcessInteger(std::int64_t) override { ++numbers; }
    void ProcessFloat(double) override { ++numbers; }
    void ProcessNull() override {}
    void ProcessBool(bool) override {}
    void ProcessString(const char*, std::size_t) override {}
    void ProcessKey(const char*, std::size_t) override {}
    int objects = 0, arrays = 0, numbers = 0;
};

TEST(JsonParserTest, SyntaxErrorsAndComments) {
    Counter c;
    EXPECT_EQ(orv::ParseJsonString("[1, /* note */ 2, {\"a\": 3}] // end", &c), 0);
    EXPECT_EQ(c.numbers, 3);
    EXPECT_EQ(orv::ParseJsonString("[1,2", &c), 1);
    EXPECT_EQ(orv::ParseJsonString("[1,x]", &c), 1);
    EXPECT_EQ(orv::ParseJsonString("", &c), 1);
    EXPECT_EQ(orv::ParseJsonString("[\"\x01\"]", &c), 1); // raw control characters are refused

    // A bad row of several megabytes: the report names the place with a short excerpt, and
    // leaves the row's values out.
    const std::string line =
        "[\"" + std::string(3000000, 'a') + "\",x" + std::string(2000000, '8') + "]";
    testing::internal::CaptureStderr();
    EXPECT_EQ(orv::ParseJsonString(line.c_str(), &c), 1);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_LT(report.size(), 300u) << report.substr(0, 300);
    EXPECT_NE(report.find("byte 3000004 of 5000006"), std::string::npos) << report;
    EXPECT_NE(report.find("aaa?,x888"), std::string::npos) << report;

    TempDir dir;
    WriteText(dir.sub("bad"), "[1,");
    std::FILE* f = std::fopen(dir.sub("bad").c_str(), "rb");
    EXPECT_EQ(orv::ParseJsonFile(f, &c), 1);
    std::fclose(f);
}

// Every event as a line of text; floats by their bits, texts with their length and whether a
// NUL follows them (readers compare keys as C strings).
class EventLog : public orv::IJsonDeserializer {
public:
    void BeginObject() override { log += "{\n"; }
    void EndObject() override { log += "}\n"; }
    void BeginArray() override { log += "[\n"; }
    void EndArray() override { log += "]\n"; }
    void ProcessInteger(std::int64_t v) override { log += "i " + std::to_string(v) + "\n"; }
    void ProcessFloat(double v) override {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        log += "f " + std::to_string(bits) + "\n";
    }
    void ProcessNull() override { log += "null\n"; }
    void ProcessBool(bool v) override { log += v ? "true\n" : "false\n"; }
    void ProcessString(const char* t, std::size_t n) override { Text("s ", t, n); }
    void ProcessKey(const char* t, std::size_t n) override { Text("k ", t, n); }
    std::string log;

private:
    void Text(const char* kind, const char* t, std::size_t n) {
        log += kind + std::string(t, n) + " " + std::to_string(n) + (t[n] == '\0' ? " z\n" : "\n");
    }
};

// rapidjson itself, with the flags and the mapping of its events that the program's reader
// documents: the reference for what any text must give.
struct Reference : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Reference> {
    explicit Reference(EventLog& l) : log(l) {}
    bool Null() { return log.ProcessNull(), true; }
    bool Bool(bool b) { return log.ProcessBool(b), true; }
    bool Int(int i) { return log.ProcessInteger(i), true; }
    bool Uint(unsigned u) { return log.ProcessInteger(u), true; }
    bool Int64(std::int64_t i) { return log.ProcessInteger(i), true; }
    bool Uint64(std::uint64_t u) {
        if (u <= static_cast<std::uint64_t>(INT64_MAX))
            log.ProcessInteger(static_cast<std::int64_t>(u));
        else
            log.ProcessFloat(static_cast<double>(u));
        return true;
    }
    bool Double(double d) { return log.ProcessFloat(d), true; }
    bool String(const char* s, rapidjson::SizeType n, bool) {
        return log.ProcessString(s, n), true;
    }
    bool Key(const char* s, rapidjson::SizeType n, bool) { return log.ProcessKey(s, n), true; }
    bool StartObject() { return log.BeginObject(), true; }
    bool EndObject(rapidjson::SizeType) { return log.EndObject(), true; }
    bool StartArray() { return log.BeginArray(), true; }
    bool EndArray(rapidjson::SizeType) { return log.EndArray(), true; }
    EventLog& log;
};

std::string ReferenceLog(const std::string& text, int& result) {
    EventLog log;
    Reference handler(log);
    rapidjson::Reader reader;
    rapidjson::StringStream stream(text.c_str());
    result = reader.Parse<rapidjson::kParseCommentsFlag | rapidjson::kParseFullPrecisionFlag |
                          rapidjson::kParseIterativeFlag>(stream, handler)
                     .IsError()
                 ? 1
                 : 0;
    return log.log;
}

// Plain texts (rows, geometries) are read without the full parser: whatever the text, the events,
// the texts' terminators and the result equal rapidjson's own, bit for bit, and a text that is
// not plain after all (an error at its end, an escape, a comment) gives nothing twice.
TEST(JsonParserTest, EveryTextGivesTheFullParsersEvents) {
    std::vector<std::string> texts = {
        "[1,{\"type\": \"Polygon\",\"coordinates\": [[[0,0],[10,0],[10,10],[0,10],[0,0]]]},"
        "null,true,false,\"2026-12-16T22:21:48.000\",3.0,-7,\"\"]",
        " \t[ 1 , 2 ]\r\n ",
        "[]",
        "{}",
        "[[],{},[[]]]",
        "{\"a\":{\"b\":[1,{\"c\":null}]}}",
        // Numbers: integers up to and beyond 64 bits, zeros, fractions, exponents, the longest
        // coordinates the writer makes and numbers a double cannot hold.
        "[0,-0,0.0,-0.0,1e0,1E+2,1e-2,-1.5e-7,123456789012345678,-123456789012345678]",
        "[1234567890123456789,-1234567890123456789,9223372036854775807,-9223372036854775808]",
        "[9223372036854775808,18446744073709551615,18446744073709551616,1e400,-1e400,1e-400]",
        "[0.1,0.30000000000000004,2.2250738585072014e-308,1.7976931348623157e308,5e-324]",
        "[500000.12345678901,4500000.1234567891,123456789.12345678,1.0000000000000002]",
        "[9007199254740993.0,1.00000000000000011102230246251565404236316680908203125]",
        "[1e0400,1.5e-0400,0.000000000000000000000012345678901234567]",
        // Texts: UTF-8 as it is, escapes, control characters, quotes.
        "[\"caf\xC3\xA9 \xE6\x9D\xB1\",\"\xFF\xFE\",\"a\\\"b\",\"\\u0000x\",\"\\n\"]",
        "[\"tab\there\"]",
        "{\"k\\u0041\": 1}",
        // Comments, and texts that are no JSON or more than one value.
        "[1, /* note */ 2] // end",
        "[1,2] x",
        "[1,2]]",
        "[1,2",
        "[1 2]",
        "[1,]",
        "[01]",
        "[-]",
        "[.5]",
        "[1.]",
        "[1e]",
        "[+1]",
        "[nul]",
        "[nullx]",
        "[tru]",
        "[NaN]",
        "{\"a\" 1}",
        "{\"a\":1,}",
        "{1:2}",
        "\"top\"",
        "7",
        "",
        "[\"open",
    };
    texts.push_back(std::string(70, '[') + std::string(70, ']')); // deeper than the plain reader
    texts.push_back(std::string(10, '[') + "1" + std::string(10, ']'));
    // Random doubles as the writer and as other programs write them.
    std::mt19937_64 random(116);
    std::string numbers = "[";
    for (int i = 0; i < 2000; ++i) {
        std::uint64_t bits = random();
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value))
            continue;
        const double near = static_cast<double>(bits >> 11) * std::pow(10.0, i % 30 - 15);
        char buffer[64];
        for (double v : {value, near, -near}) {
            for (int precision : {17, 16, 12}) {
                const auto r = std::to_chars(buffer, buffer + sizeof buffer, v,
                                             std::chars_format::general, precision);
                numbers.append(buffer, r.ptr).append(",");
            }
        }
    }
    numbers.back() = ']';
    texts.push_back(numbers);

    for (const std::string& text : texts) {
        int expected = 0;
        const std::string reference = ReferenceLog(text, expected);
        EventLog log;
        testing::internal::CaptureStderr();
        const int result = orv::ParseJsonString(text.c_str(), &log);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, expected) << text.substr(0, 200);
        EXPECT_EQ(log.log, reference) << text.substr(0, 200);
    }
}

} // namespace

} // namespace json_parser_test
