/*
 * Reads plain JSON into a flat list of tokens and replays it as receiver events. ScanValue walks
 * the text once, without recursion, and gives up with null at the first thing it does not take;
 * Deliver sends the events in order and is meant to follow a successful scan, so that a receiver
 * hears nothing of a refused text. For {"a":[1]} the tokens are object begin, key, array begin,
 * integer, array end, object end. The text must be NUL-terminated, since the NUL is what stops the
 * scan at its end.
 */
#include "PlainJson.h"

#include <charconv>
#include <system_error>

namespace orv {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The literal at `p` (compared byte by byte: the text may end within it).
bool Literal(const char*& p, const char* word, int length) {
    for (int i = 0; i < length; ++i)
        if (p[i] != word[i])
            return false;
    p += length;
    return true;
}

} // namespace

bool PlainJson::ReadNumber(const char*& p, Number& number) {
    const char* begin = p;
    if (*p == '-')
        ++p;
    if (!IsDigit(*p))
        return false;
    int significant = 0;
    std::int64_t integer = 0;
    // A leading zero stands alone: the digits after it are a syntax error for the full parser.
    if (*p == '0') {
        // The count stays 0 after a leading zero. For "012" p stops at the 1, where ScanValue
        // finds neither a comma nor a closing bracket and refuses.
        ++p;
    } else {
        // Digits past the 18th are counted but not added, so the sum cannot overflow before the
        // count is checked below.
        for (; IsDigit(*p); ++p, ++significant)
            if (significant < 18)
                integer = integer * 10 + (*p - '0');
    }
    bool real = false;
    if (*p == '.') {
        real = true;
        ++p;
        if (!IsDigit(*p))
            return false;
        // Zeros before the first nonzero digit do not count: 0.0012 has 2 significant digits,
        // 1.0012 has 5.
        for (; IsDigit(*p); ++p)
            if (significant > 0 || *p != '0')
                ++significant;
    }
    if (*p == 'e' || *p == 'E') {
        real = true;
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        int digits = 0;
        for (; IsDigit(*p); ++p)
            ++digits;
        if (digits == 0 || digits > 3)
            return false;
    }
    number.real = real;
    if (!real) {
        if (significant > 18)
            return false;
        number.integer = *begin == '-' ? -integer : integer;
        return true;
    }
    if (significant > 17)
        return false;
    // Only the range checked above is converted, and it must be used up to its end.
    const std::from_chars_result r = std::from_chars(begin, p, number.value);
    // Out of range (the full parser reports too big a number).
    return r.ec == std::errc() && r.ptr == p;
}

bool PlainJson::ReadText(const char*& p, const char*& begin, std::size_t& length) {
    const char* q = p + 1;
    begin = q;
    for (;; ++q) {
        const unsigned char c = static_cast<unsigned char>(*q);
        if (c == '"')
            break;
        // An escape, a raw control character, or the end of the text before the quote.
        if (c == '\\' || c < 0x20)
            return false;
    }
    length = static_cast<std::size_t>(q - begin);
    p = q + 1;
    return true;
}

bool PlainJson::Text(const char*& p, Kind kind) {
    const char* begin = nullptr;
    std::size_t length = 0;
    if (!ReadText(p, begin, length))
        return false;
    Token& token = Push(kind);
    token.length = length;
    // An offset, not a pointer: m_texts may move its storage as later texts are appended.
    token.offset = m_texts.size();
    m_texts.append(begin, length);
    m_texts.push_back('\0');
    return true;
}

// A key, its colon and the blanks up to the value.
bool PlainJson::Member(const char*& p) {
    if (*p != '"' || !Text(p, kKey))
        return false;
    p = SkipBlanks(p);
    if (*p != ':')
        return false;
    p = SkipBlanks(p + 1);
    return true;
}

bool PlainJson::Scan(const char* text) {
    const char* end = ScanValue(SkipBlanks(text));
    return end && *SkipBlanks(end) == '\0';
}

const char* PlainJson::ScanValue(const char* p) {
    m_count = 0;
    m_texts.clear();
    if (*p != '[' && *p != '{')
        return nullptr;
    char closing[kMaxDepth];
    int depth = 0;
    for (;;) {
        // A value begins at p.
        switch (*p) {
        case '[':
        case '{': {
            // With 64 containers open, closing is full and a 65th is refused.
            if (depth == kMaxDepth)
                return nullptr;
            const bool array = *p == '[';
            Push(array ? kBeginArray : kBeginObject);
            closing[depth++] = array ? ']' : '}';
            p = SkipBlanks(p + 1);
            // An empty container ends here, since the code below expects a member or a value.
            if (*p == closing[depth - 1]) {
                ++p;
                Push(array ? kEndArray : kEndObject);
                --depth;
                break;
            }
            if (!array && !Member(p))
                return nullptr;
            // Goes round the outer loop: the first element, or the value after the first key,
            // begins at p.
            continue;
        }
        case '"':
            if (!Text(p, kString))
                return nullptr;
            break;
        case 'n':
            if (!Literal(p, "null", 4))
                return nullptr;
            Push(kNull);
            break;
        case 't':
            if (!Literal(p, "true", 4))
                return nullptr;
            Push(kTrue);
            break;
        case 'f':
            if (!Literal(p, "false", 5))
                return nullptr;
            Push(kFalse);
            break;
        default: {
            Number number;
            if (!ReadNumber(p, number))
                return nullptr;
            if (number.real)
                Push(kFloat).real = number.value;
            else
                Push(kInteger).integer = number.integer;
            break;
        }
        }
        // A value ended: a comma, the ends of containers, or the end of the outermost one.
        for (;;) {
            // Reached once the outermost container has closed; a scalar cannot get here at depth
            // 0, as ScanValue starts only at a bracket or brace.
            if (depth == 0)
                return p;
            p = SkipBlanks(p);
            if (*p == ',') {
                p = SkipBlanks(p + 1);
                // In an array the next round needs a value, so the closing bracket in [1,] falls
                // to ReadNumber and is refused.
                if (closing[depth - 1] == '}' && !Member(p))
                    return nullptr;
                // Leaves only the inner loop; the outer one reads the value at p.
                break;
            }
            if (*p != closing[depth - 1])
                return nullptr;
            ++p;
            Push(closing[depth - 1] == ']' ? kEndArray : kEndObject);
            --depth;
        }
    }
}

void PlainJson::Deliver(IJsonDeserializer* r) const {
    // Taken once the scan is over, when m_texts no longer grows; the pointers handed out last
    // until the next scan.
    const char* texts = m_texts.data();
    for (std::size_t i = 0; i < m_count; ++i) {
        const Token& t = m_tokens[i];
        switch (t.kind) {
        case kBeginArray:
            r->BeginArray();
            break;
        case kEndArray:
            r->EndArray();
            break;
        case kBeginObject:
            r->BeginObject();
            break;
        case kEndObject:
            r->EndObject();
            break;
        case kInteger:
            r->ProcessInteger(t.integer);
            break;
        case kFloat:
            r->ProcessFloat(t.real);
            break;
        case kNull:
            r->ProcessNull();
            break;
        case kTrue:
            r->ProcessBool(true);
            break;
        case kFalse:
            r->ProcessBool(false);
            break;
        case kString:
            r->ProcessString(texts + t.offset, t.length);
            break;
        case kKey:
            r->ProcessKey(texts + t.offset, t.length);
            break;
        }
    }
}

} // namespace orv
