/*
 * Covers the adapters that connect containers, counters and single objects to the sink and feed
 * interfaces, and the array view over a vector. Sinks are driven by Produce, which pushes items
 * until Enumerate answers false; feeds are pulled with Next until it answers false. Sinks and
 * feeds take the address of a local variable, where the tests then find the result.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "svcore/runtime/DataArray.h"
#include "svcore/runtime/EnumerateAdapters.h"

namespace enumerate_test {

using namespace orv;

namespace {

// A producer that honours the sink's answer.
template <class T> int Produce(const std::vector<T>& items, IEnumerate<T>& sink) {
    // The refused item counts too: a sink that stops at once gives 1 for three items, and an empty
    // list gives 0.
    int calls = 0;
    for (const T& item : items) {
        ++calls;
        if (!sink.Enumerate(item))
            break;
    }
    return calls;
}

// Stands in for a Qt string list without pulling Qt into the core's tests.
struct FakeQString {
    std::wstring text;
    // Building a std::wstring from null is not allowed, so the adapter must turn null into empty
    // text before it calls this.
    static FakeQString fromWCharArray(const wchar_t* s) { return FakeQString{s}; }
};

} // namespace

TEST(EnumerateAdapters, PushBackConvertsToElementType) {
    std::vector<int> ids;
    EnumerateIntoPushBackContainer<int16_t, std::vector<int>> sink(&ids);
    EXPECT_EQ(3, Produce<int16_t>({-1, 7, 300}, sink));
    EXPECT_EQ((std::vector<int>{-1, 7, 300}), ids);
}

TEST(EnumerateAdapters, InsertIntoSet) {
    std::set<int64_t> ids;
    EnumerateIntoInsertContainer<int64_t, std::set<int64_t>> sink(&ids);
    // Three items are pushed, but the set absorbs the second 5 and sorts the rest.
    Produce<int64_t>({5, 1, 5}, sink);
    EXPECT_EQ((std::set<int64_t>{1, 5}), ids);
}

TEST(EnumerateAdapters, WideTextSinksTakeNullAsEmpty) {
    std::vector<std::wstring> list;
    EnumerateIntoStdWStringPushBackContainer<std::vector<std::wstring>> pushSink(&list);
    std::set<std::wstring> set;
    EnumerateIntoStdWStringInsertContainer<std::set<std::wstring>> insertSink(&set);
    const std::vector<const wchar_t*> texts = {L"a", nullptr, L"b"};
    Produce(texts, pushSink);
    Produce(texts, insertSink);
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"", L"b"}), list);
    EXPECT_EQ((std::set<std::wstring>{L"", L"a", L"b"}), set);
}

TEST(EnumerateAdapters, QStringListAdapter) {
    std::vector<FakeQString> list;
    EnumerateIntoQStringPushBackContainer<std::vector<FakeQString>> sink(&list);
    Produce<const wchar_t*>({L"x\x00E9", nullptr}, sink);
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(L"x\x00E9", list[0].text);
    EXPECT_EQ(L"", list[1].text);
}

TEST(EnumerateAdapters, CounterAndEmptyChecker) {
    int64_t count = 0;
    EnumerateCounterImpl<int, int64_t> counter(&count);
    Produce<int>({1, 2, 3}, counter);
    EXPECT_EQ(3, count);

    bool isEmpty = true;
    EnumerateEmptyCheckerImpl<int> checker(&isEmpty);
    EXPECT_EQ(1, Produce<int>({1, 2, 3}, checker)) << "the producer stops at the first item";
    EXPECT_FALSE(isEmpty);

    isEmpty = true;
    EnumerateEmptyCheckerImpl<int> checker2(&isEmpty);
    // Without items Enumerate is not called, so the flag keeps the true set above.
    EXPECT_EQ(0, Produce<int>({}, checker2));
    EXPECT_TRUE(isEmpty);
}

TEST(EnumerateAdapters, FeedFromContainer) {
    const std::vector<int> none;
    FeedFromContainer<int, std::vector<int>> empty(&none);
    int v = 42;
    EXPECT_TRUE(empty.IsEmpty());
    // A failed Next leaves its argument as it was: v keeps 42 here, and 20 after the last item
    // below.
    EXPECT_FALSE(empty.Next(v));
    EXPECT_EQ(42, v);

    const std::vector<int> two = {10, 20};
    FeedFromContainer<int, std::vector<int>> feed(&two);
    EXPECT_FALSE(feed.IsEmpty());
    ASSERT_TRUE(feed.Next(v));
    EXPECT_EQ(10, v);
    ASSERT_TRUE(feed.Next(v));
    EXPECT_EQ(20, v);
    EXPECT_FALSE(feed.Next(v));
    EXPECT_EQ(20, v);
    EXPECT_FALSE(feed.IsEmpty()) << "IsEmpty does not depend on the position";
    EXPECT_TRUE(feed.Restart());
    ASSERT_TRUE(feed.Next(v));
    EXPECT_EQ(10, v);
}

TEST(EnumerateAdapters, FeedFromObject) {
    const std::wstring object = L"only";
    FeedFromObject<std::wstring> feed(&object);
    IRestartableEnumeration<std::wstring>& it = feed;
    std::wstring out;
    EXPECT_FALSE(it.IsEmpty());
    EXPECT_TRUE(it.Next(out));
    EXPECT_EQ(L"only", out);
    // Cleared to show that the failed Next does not write the object a second time.
    out.clear();
    EXPECT_FALSE(it.Next(out));
    EXPECT_EQ(L"", out);
    it.Restart();
    EXPECT_TRUE(it.Next(out));
    EXPECT_EQ(L"only", out);
}

TEST(DataArray, EmptyVectorGivesNullView) {
    const std::vector<std::wstring> none;
    IDataArray<const std::wstring> view(none);
    EXPECT_EQ(nullptr, view.data());
    EXPECT_EQ(0u, view.size());

    const std::vector<std::wstring> two = {L"a", L"b"};
    IDataArray<const std::wstring> v2(two);
    // The view points at the vector's own elements, so the vector must outlive it and must not
    // reallocate meanwhile.
    EXPECT_EQ(&two[0], v2.data());
    ASSERT_EQ(2u, v2.size());
    EXPECT_EQ(L"b", v2[1]);
}

} // namespace enumerate_test
