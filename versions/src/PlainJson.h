#pragma once

#include "svversions/IJsonDeserializer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orv {

// The texts read most (rows of the exploded files, one per diff line) are plain JSON: arrays,
// objects, strings without escapes, numbers, blanks. Such a value is read here in one pass, and
// what is read equals what the full parser (rapidjson with full precision) makes of it. Anything
// else (comments, escapes, control characters, literals out of the plain number form, nesting
// deeper than 64, any syntax error) is refused as a whole, so that its readers can hand the text
// to the full parser from its start: a receiver then sees the full parser's events and errors,
// and nothing of the text that turned out not to be plain.
class PlainJson {
public:
    // The blanks JSON allows between tokens.
    static const char* SkipBlanks(const char* p) {
        while (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')
            ++p;
        return p;
    }

    // A number at `p`: an integer of at most 18 significant digits (it fits 64 bits with either
    // sign), or a fraction or exponent form of at most 17 significant digits and an exponent of
    // at most 3 digits (converted exactly, as the full parser does with full precision).
    struct Number {
        bool real = false;
        std::int64_t integer = 0;
        double value = 0.0;
    };
    // On success `p` is past the number; it is left unspecified otherwise.
    static bool ReadNumber(const char*& p, Number& number);
    // A string at `p` (its opening quote) without escapes or control characters: on success
    // `p` is past the closing quote and the text is [`begin`, `begin` + `length`).
    static bool ReadText(const char*& p, const char*& begin, std::size_t& length);

    // A whole text: one array or object and blanks. False when it is not plain.
    bool Scan(const char* text);
    // One array or object at `p`: the position after it, or null when it is not plain.
    const char* ScanValue(const char* p);
    // The events of what was scanned last. Texts and keys are NUL-terminated, as the full
    // parser hands them out.
    void Deliver(IJsonDeserializer* receiver) const;

private:
    enum Kind : unsigned char {
        kBeginArray,
        kEndArray,
        kBeginObject,
        kEndObject,
        kInteger,
        kFloat,
        kNull,
        kTrue,
        kFalse,
        kString,
        kKey
    };
    struct Token {
        Kind kind;
        std::size_t length;
        union {
            std::int64_t integer;
            double real;
            std::size_t offset; // of a text in m_texts
        };
    };
    static constexpr int kMaxDepth = 64;

    Token& Push(Kind kind) {
        if (m_count == m_tokens.size())
            m_tokens.resize(m_tokens.size() * 2 + 64);
        Token& token = m_tokens[m_count++];
        token.kind = kind;
        return token;
    }
    bool Text(const char*& p, Kind kind);
    bool Member(const char*& p);

    std::vector<Token> m_tokens;
    std::size_t m_count = 0;
    std::string m_texts;
};

} // namespace orv
