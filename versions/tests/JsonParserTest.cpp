#include "TestSupport.h"

#include "svversions/JsonParser.h"

#include <gtest/gtest.h>

#include <cstdio>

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

} // namespace

} // namespace json_parser_test
