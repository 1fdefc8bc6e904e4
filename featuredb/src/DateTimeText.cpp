#include "featuredb/DateTimeText.h"

#include "NumberText.h"

#include "Fdo/FdoDateTime.h"

#include <cstdint>
#include <cwchar>
#include <string>

namespace fdo {

namespace {

constexpr int kMaxChars = 64;

std::wstring Pad(int v, int width) {
    std::wstring digits = detail::FormatInt(v < 0 ? -static_cast<std::int64_t>(v) : v);
    if (static_cast<int>(digits.size()) < width - (v < 0 ? 1 : 0))
        digits.insert(0, static_cast<size_t>(width - (v < 0 ? 1 : 0)) - digits.size(), L'0');
    return v < 0 ? L"-" + digits : digits;
}

bool IsBlank(wchar_t c) {
    return c == L' ' || (c >= L'\t' && c <= L'\r');
}

// A scanf-style reader of the few patterns used here: "%d" and "%f" skip
// blanks and read a number; a blank matches any run of blanks; any other
// character must match itself. Returns the number of fields read. Numbers
// are read independently of the process locale.
int Scan(const wchar_t* text, const wchar_t* pattern, int* ints, float* real) {
    const wchar_t* p = text;
    int fields = 0;
    int nextInt = 0;
    for (const wchar_t* f = pattern; *f; ++f) {
        if (*f == L'%') {
            ++f;
            while (IsBlank(*p))
                ++p;
            const wchar_t* end = p;
            if (*f == L'd') {
                const std::int64_t v = detail::ParseLeadingInt(p, &end);
                if (end == p)
                    return fields;
                ints[nextInt++] = static_cast<int>(static_cast<std::uint32_t>(v));
            } else {
                const double v = detail::ParseLeadingReal(p, &end);
                if (end == p)
                    return fields;
                *real = static_cast<float>(v);
            }
            p = end;
            ++fields;
        } else if (IsBlank(*f)) {
            while (IsBlank(*p))
                ++p;
        } else {
            if (*p != *f)
                return fields;
            ++p;
        }
    }
    return fields;
}

} // namespace

bool DateTimeToText(const FdoDateTime& dt, wchar_t* out) {
    std::wstring text;
    const bool hasDate = dt.year != -1;
    const bool hasTime = dt.hour != -1;
    if (hasDate)
        text = Pad(dt.year, 4) + L"-" + Pad(dt.month, 2) + L"-" + Pad(dt.day, 2);
    if (hasTime) {
        if (hasDate)
            text += L"T";
        text += Pad(dt.hour, 2) + L":" + Pad(dt.minute, 2) + L":" +
                detail::FormatFixed(dt.seconds, 6, 3);
    }
    if (text.empty())
        return false;
    if (text.size() > kMaxChars - 1)
        text.resize(kMaxChars - 1);
    std::wmemcpy(out, text.c_str(), text.size() + 1);
    return true;
}

bool TextToDateTime(const wchar_t* text, FdoDateTime& out) {
    out.year = -1;
    out.month = -1;
    out.day = -1;
    out.hour = -1;
    out.minute = -1;
    out.seconds = 0;
    if (!text || !*text)
        return false;
    bool date = false, time = false, space = false, t = false;
    for (int i = 0; i < 30 && text[i]; ++i) {
        const wchar_t c = text[i];
        if (c == L'-') {
            date = true;
        } else if (c == L':') {
            time = true;
            break;
        } else if (c == L' ') {
            space = true;
            break;
        } else if (c == L'T') {
            t = true;
            break;
        }
    }
    if (!date && !time && !space && !t)
        return false;
    // Fields in the order the pattern reads them.
    int ints[5] = {-1, -1, -1, -1, -1};
    float seconds = 0;
    int fields;
    int *year = nullptr, *month = nullptr, *day = nullptr, *hour = nullptr, *minute = nullptr;
    if (date && !time && !space && !t) {
        fields = Scan(text, L"%d-%d-%d", ints, &seconds);
        year = &ints[0], month = &ints[1], day = &ints[2];
    } else if (time && !date && !space && !t) {
        fields = Scan(text, L"%d:%d:%f", ints, &seconds);
        hour = &ints[0], minute = &ints[1];
    } else {
        fields = Scan(text, t ? L"%d-%d-%dT%d:%d:%f" : L"%d-%d-%d %d:%d:%f", ints, &seconds);
        year = &ints[0], month = &ints[1], day = &ints[2], hour = &ints[3], minute = &ints[4];
    }
    if (fields != 3 && fields != 5 && fields != 6)
        return false;
    auto to8 = [](int v) { return static_cast<FdoInt8>(static_cast<std::int8_t>(v & 0xFF)); };
    if (year)
        out.year = static_cast<FdoInt16>(static_cast<std::int16_t>(*year & 0xFFFF));
    if (month)
        out.month = to8(*month);
    if (day)
        out.day = to8(*day);
    if (hour)
        out.hour = to8(*hour);
    if (minute)
        out.minute = to8(*minute);
    out.seconds = seconds;
    return true;
}

} // namespace fdo
