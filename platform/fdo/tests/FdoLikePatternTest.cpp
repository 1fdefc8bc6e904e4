/*
 * Checks FdoLikePattern::Matches from two sides: a table of short pairs pins down which texts
 * match which patterns, and one long text puts a bound on the time a match may take. The two tests
 * share no state.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Fdo/FdoLikePattern.h"

namespace fdo_like_pattern_test {

// The pattern has to cover the whole text, so "ab" does not match "abc", and letter case is
// ignored. Some rows make the matcher go back: with "ababac" and "%abac" the try at index 0 fails
// at the fourth letter, and the match is found at index 2.
TEST(FdoLikePattern, TableOfCases) {
    const struct {
        const wchar_t* text;
        const wchar_t* pattern;
        bool matches;
    } cases[] = {
        {L"", L"", true},
        {L"", L"%", true},
        {L"", L"%%", true},
        {L"", L"_", false},
        {L"a", L"", false},
        {L"abc", L"abc", true},
        {L"abc", L"ABC", true},
        {L"abc", L"ab", false},
        {L"ab", L"abc", false},
        {L"abc", L"a%", true},
        {L"abc", L"%c", true},
        {L"abc", L"%b%", true},
        {L"abc", L"%d%", false},
        {L"abc", L"a_c", true},
        {L"abc", L"a__c", false},
        {L"abc", L"___", true},
        {L"abc", L"____", false},
        {L"abc", L"%%%abc%%%", true},
        {L"aXbXc", L"a%b%c", true},
        {L"aXbXd", L"a%b%c", false},
        {L"mississippi", L"%iss%pi", true},
        {L"mississippi", L"%iss%ppi%", true},
        {L"mississippi", L"m%iss%iss%", true},
        {L"mississippi", L"m%iss%iss%iss%", false},
        {L"abcabd", L"%abd", true},
        {L"ababac", L"%abac", true},
        {L"aaa", L"%a_", true},
        {L"ab", L"%_b", true},
        {L"b", L"%_b", false},
        {L"Stra\u00DFe 5", L"%\u00DFe _", true},
        {L"100%", L"100%", true},
        {L"x\U0001F600y", L"x_y", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.matches, FdoLikePattern::Matches(c.text, c.pattern))
            << "'" << std::wstring(c.text).size() << "' LIKE pattern of "
            << std::wstring(c.pattern).size();
}

TEST(FdoLikePattern, ManyPercentSignsOnALongTextTakeLinearTime) {
    // A recursive matcher tries every way of splitting the text between the '%' signs: for
    // this pair that is more than 10^20 ways.
    const std::wstring text(20000, L'a');
    const std::wstring pattern = L"%a%a%a%a%a%a%a%a%b";
    const auto start = std::chrono::steady_clock::now();
    // The text holds no 'b', so the match can fail only at the end of the pattern; the added 'b'
    // then makes the same pattern match.
    EXPECT_FALSE(FdoLikePattern::Matches(text, pattern));
    EXPECT_TRUE(FdoLikePattern::Matches(text + L"b", pattern));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

} // namespace fdo_like_pattern_test
