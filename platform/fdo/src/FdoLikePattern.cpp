#include "Fdo/FdoLikePattern.h"

#include <cwctype>

namespace {

bool SameLetter(wchar_t a, wchar_t b) {
    return a == b || std::towlower(static_cast<wint_t>(a)) == std::towlower(static_cast<wint_t>(b));
}

} // namespace

bool FdoLikePattern::Matches(const std::wstring& text, const std::wstring& pattern) {
    return Matches(text.data(), text.size(), pattern.data(), pattern.size());
}

bool FdoLikePattern::Matches(const wchar_t* text, size_t n, const wchar_t* pattern, size_t m) {
    size_t t = 0, p = 0;
    // Where the pattern resumes after the last '%', and the text position that '%' has
    // swallowed up to. A later '%' makes every earlier choice final: whatever the earlier
    // one could still absorb, the later one absorbs as well.
    bool haveStar = false;
    size_t resume = 0, mark = 0;
    while (t < n) {
        if (p < m && pattern[p] == L'%') {
            while (p < m && pattern[p] == L'%')
                ++p;
            if (p == m)
                return true;
            haveStar = true;
            resume = p;
            mark = t;
            continue;
        }
        if (p < m && (pattern[p] == L'_' || SameLetter(pattern[p], text[t]))) {
            ++p;
            ++t;
            continue;
        }
        if (!haveStar)
            return false;
        p = resume;
        t = ++mark;
    }
    while (p < m && pattern[p] == L'%')
        ++p;
    return p == m;
}
