#include "featuredb/DateTimeText.h"

#include "NumberText.h"

#include "Fdo/FdoDateTime.h"

#include <cmath>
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

void PutDigits(wchar_t* out, int value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10)
        out[i] = static_cast<wchar_t>(L'0' + value % 10);
}

// A date and time with every field in its calendar range and seconds a whole number of
// milliseconds away from a tie, written in place (one per row that is read); anything else
// returns false and is written by the general path below, whose text this matches.
bool PlainDateTimeText(const FdoDateTime& dt, wchar_t* out) {
    const bool hasDate = dt.year != -1, hasTime = dt.hour != -1;
    if (hasDate && (dt.year < 0 || dt.year > 9999 || dt.month < 0 || dt.month > 99 || dt.day < 0 ||
                    dt.day > 99))
        return false;
    if (hasTime && (dt.hour < 0 || dt.hour > 99 || dt.minute < 0 || dt.minute > 99 ||
                    !(dt.seconds >= 0.0f) || !(dt.seconds < 60.0f)))
        return false;
    if (!hasDate && !hasTime)
        return false;
    int n = 0;
    if (hasDate) {
        PutDigits(out, dt.year, 4);
        out[4] = L'-';
        PutDigits(out + 5, dt.month, 2);
        out[7] = L'-';
        PutDigits(out + 8, dt.day, 2);
        n = 10;
    }
    if (hasTime) {
        // A float times 1000 is exact in a double: rounding it to a whole number is the
        // three-decimal rounding of the seconds, except at a tie, left to the general path.
        const double ms = static_cast<double>(dt.seconds) * 1000.0;
        const double whole = std::floor(ms);
        if (ms - whole == 0.5)
            return false;
        const int total = static_cast<int>(ms - whole > 0.5 ? whole + 1 : whole);
        if (hasDate)
            out[n++] = L'T';
        PutDigits(out + n, dt.hour, 2);
        out[n + 2] = L':';
        PutDigits(out + n + 3, dt.minute, 2);
        out[n + 5] = L':';
        PutDigits(out + n + 6, total / 1000, 2);
        out[n + 8] = L'.';
        PutDigits(out + n + 9, total % 1000, 3);
        n += 12;
    }
    out[n] = 0;
    return true;
}

} // namespace

bool DateTimeToText(const FdoDateTime& dt, wchar_t* out) {
    if (PlainDateTimeText(dt, out))
        return true;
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
