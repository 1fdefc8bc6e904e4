#include "svversions/JsonParser.h"

#include "PlainJson.h"

#include "svcore/runtime/Log.h"

#include <rapidjson/filereadstream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace orv {

namespace {

// Maps the reader's events one to one onto a receiver.
class EventAdapter : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, EventAdapter> {
public:
    explicit EventAdapter(IJsonDeserializer* receiver) : m_r(receiver) {}
    bool Null() {
        m_r->ProcessNull();
        return true;
    }
    bool Bool(bool b) {
        m_r->ProcessBool(b);
        return true;
    }
    bool Int(int i) {
        m_r->ProcessInteger(i);
        return true;
    }
    bool Uint(unsigned u) {
        m_r->ProcessInteger(static_cast<std::int64_t>(u));
        return true;
    }
    bool Int64(std::int64_t i) {
        m_r->ProcessInteger(i);
        return true;
    }
    bool Uint64(std::uint64_t u) {
        if (u <= static_cast<std::uint64_t>(INT64_MAX))
            m_r->ProcessInteger(static_cast<std::int64_t>(u));
        else
            m_r->ProcessFloat(static_cast<double>(u));
        return true;
    }
    bool Double(double d) {
        m_r->ProcessFloat(d);
        return true;
    }
    bool String(const char* s, rapidjson::SizeType length, bool) {
        m_r->ProcessString(s, length);
        return true;
    }
    bool Key(const char* s, rapidjson::SizeType length, bool) {
        m_r->ProcessKey(s, length);
        return true;
    }
    bool StartObject() {
        m_r->BeginObject();
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        m_r->EndObject();
        return true;
    }
    bool StartArray() {
        m_r->BeginArray();
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        m_r->EndArray();
        return true;
    }

private:
    IJsonDeserializer* m_r;
};

constexpr unsigned kFlags = rapidjson::kParseCommentsFlag | rapidjson::kParseFullPrecisionFlag |
                            rapidjson::kParseIterativeFlag;

// An error at the very end of the input is the parser rejecting the end (an incomplete
// text); any other is a rejected byte.
bool IsEndError(const rapidjson::ParseResult& result, std::size_t length) {
    return result.Offset() >= length || result.Code() == rapidjson::kParseErrorDocumentEmpty;
}

// Up to 16 bytes on either side of `at`, cut at character boundaries, with control bytes shown
// as "?", so that the report stays one short line of UTF-8.
std::string Excerpt(const char* text, std::size_t length, std::size_t at) {
    constexpr std::size_t kSide = 16;
    auto continuation = [&](std::size_t i) {
        return i < length && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    };
    std::size_t begin = at > kSide ? at - kSide : 0;
    while (begin < at && continuation(begin))
        ++begin;
    std::size_t end = std::min(length, at + kSide);
    while (end > at && continuation(end))
        --end;
    std::string out;
    for (std::size_t i = begin; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        out += c < 0x20 || c == 0x7F || c == '"' || c == '\\' ? '?' : static_cast<char>(c);
    }
    return out;
}

// A plain text is read without the full parser. One reader per thread keeps its buffers from
// text to text; a receiver that parses another text while it is given events gets its own.
bool ParsePlain(const char* text, IJsonDeserializer* receiver) {
    thread_local PlainJson t_plain;
    thread_local bool t_busy = false;
    if (t_busy) {
        PlainJson plain;
        if (!plain.Scan(text))
            return false;
        plain.Deliver(receiver);
        return true;
    }
    if (!t_plain.Scan(text))
        return false;
    struct Busy {
        Busy() { t_busy = true; }
        ~Busy() { t_busy = false; }
    } busy;
    t_plain.Deliver(receiver);
    return true;
}

} // namespace

int ParseJsonString(const char* text, IJsonDeserializer* receiver) {
    if (!text || !receiver)
        return 1;
    if (ParsePlain(text, receiver))
        return 0;
    EventAdapter adapter(receiver);
    rapidjson::Reader reader;
    rapidjson::StringStream stream(text);
    rapidjson::ParseResult result = reader.Parse<kFlags>(stream, adapter);
    if (!result.IsError())
        return 0;
    std::size_t length = std::strlen(text);
    if (IsEndError(result, length)) {
        std::fprintf(stderr, "JSON_parser_end: syntax error\n");
    } else {
        // The place and a few bytes around it, not the text: a row can be megabytes long.
        std::size_t at = result.Offset();
        std::fprintf(stderr, "JSON_parser_char: syntax error, byte %zu of %zu, near \"%s\"\n", at,
                     length, Excerpt(text, length, at).c_str());
    }
    return 1;
}

int ParseJsonFile(std::FILE* file, IJsonDeserializer* receiver) {
    if (!file || !receiver)
        return 1;
    EventAdapter adapter(receiver);
    rapidjson::Reader reader;
    std::string buffer(65536, '\0');
    rapidjson::FileReadStream stream(file, &buffer[0], buffer.size());
    rapidjson::ParseResult result = reader.Parse<kFlags>(stream, adapter);
    if (!result.IsError())
        return 0;
    // The stream has read everything when the error lies at its end.
    bool atEnd = stream.Peek() == '\0';
    if (atEnd && (result.Offset() >= stream.Tell() ||
                  result.Code() == rapidjson::kParseErrorDocumentEmpty)) {
        ORV_LOG_ERROR("JSON_parser_end: syntax error");
    } else {
        std::fprintf(stderr, "JSON_parser_char: syntax error, byte %zu\n", result.Offset());
    }
    return 1;
}

} // namespace orv
