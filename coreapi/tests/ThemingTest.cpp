#include "ThemeModel.h"

#include "svcoreapi/Theming/HighlightingManager.h"
#include "svcoreapi/Theming/ThemingClassifiers.h"
#include "svcoreapi/Theming/ThemingFactory.h"
#include "svcoreapi/Theming/ThemingItem.h"
#include "svcoreapi/Theming/Themings.h"

#include "svdata/City.h"

#include "svtest/Process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>

namespace theming_test {

using namespace apitest;
using orv::Color4B;
using orv::ObjectInfo;
using orv::ThemingConfig;
using orv::ThemingFactory;
using orv::ThemingItem;
using orv::Themings;

namespace {

const Color4B kNone(0, 0, 0, 0);

std::vector<Color4B> Palette(unsigned n) {
    std::vector<Color4B> colors;
    for (unsigned i = 0; i < n; ++i)
        colors.emplace_back(static_cast<unsigned char>(10 * (i + 1)), 0, 0, 255);
    return colors;
}

ThemingConfig Config(const std::wstring& cls, const std::wstring& property, unsigned buckets,
                     orv::ThemingDistributionType type, const std::wstring& name = L"Theme") {
    ThemingConfig c;
    c.name = name;
    c.className = cls;
    c.propertyName = property;
    c.bucketCount = buckets;
    c.colorTable = Palette(buckets);
    c.type = type;
    c.enabled = true;
    return c;
}

// The breaks of the theme's buckets as text ("-" for undefined, "null" for null).
std::vector<std::wstring> Breaks(const ThemingItem& theme) {
    std::vector<std::wstring> out;
    const unsigned n = theme.getNumValidBuckets();
    for (unsigned i = 0; i < n; ++i) {
        fdo::Value low, high;
        theme.getRangeAtIndex(low, high, i);
        auto text = [](const fdo::Value& v) -> std::wstring {
            if (!v.IsValid())
                return L"-";
            if (v.IsNull())
                return L"null";
            if (v.Type() == fdo::Value::kReal) {
                wchar_t b[64];
                swprintf(b, 64, L"%g", v.AsReal());
                return b;
            }
            return v.AsString();
        };
        out.push_back(text(low));
        if (i + 1 == n)
            out.push_back(text(high));
    }
    return out;
}

std::vector<double> RealBreaks(const ThemingItem& theme) {
    std::vector<double> out;
    const unsigned n = theme.getNumValidBuckets();
    for (unsigned i = 0; i < n; ++i) {
        fdo::Value low, high;
        theme.getRangeAtIndex(low, high, i);
        out.push_back(low.AsReal());
        if (i + 1 == n)
            out.push_back(high.AsReal());
    }
    return out;
}

// Bucket of a feature: the red channel of the palette is 10 (bucket + 1); -1 for no colour.
int Bucket(const ThemingItem& theme, std::int16_t cls, std::int64_t id) {
    const Color4B c = theme.getColor(ObjectInfo(cls, id));
    return c == kNone ? -1 : c.r() / 10 - 1;
}

// A model file of its own holding the rows `sql` makes (run by `sqlite3`), opened; null when
// any step fails.
std::shared_ptr<orv::Database> ModelFile(const std::string& file, const std::string& sql) {
    {
        orv::Database created;
        if (!created.Create(svtest::WidenUtf8(file), L"UTM84-32N", L""))
            return nullptr;
        created.Close();
    }
    if (svtest::RunProcess({"sqlite3", file, sql}).exitCode != 0)
        return nullptr;
    auto model = std::make_shared<orv::Database>();
    return model->Open(svtest::WidenUtf8(file)) ? model : nullptr;
}

class ThemingTest : public ::testing::Test {
protected:
    void SetUp() override { ThemingFactory::Instance().GetCache()->clear(); }
    const std::shared_ptr<orv::Database>& db() { return ThemeModel::Get().db(); }
    std::int16_t cls(const wchar_t* name) { return db()->GetClassID(name); }
    std::shared_ptr<ThemingItem> Make(const ThemingConfig& c) {
        return ThemingFactory::Instance().Create(db(), c);
    }
    // Features of a class in id order.
    std::vector<std::int64_t> Ids(const wchar_t* name) {
        std::vector<std::int64_t> ids;
        orv::DatabaseObject o(db(), name);
        o.querySequential(nullptr, nullptr, true);
        while (o.readNext())
            ids.push_back(o.getID());
        return ids;
    }
};

} // namespace

TEST(ThemingConfigTest, Validation) {
    ThemingConfig c = Config(L"Buildings", L"_Height", 5, orv::Equal);
    EXPECT_TRUE(c.validate());
    EXPECT_EQ(ThemingConfig().paletteType, orv::ColorUtil::HSVIncreasingHue);
    c.colorTable.pop_back();
    EXPECT_FALSE(c.validate());
    c = Config(L"Buildings", L"_Height", 0, orv::Equal);
    EXPECT_FALSE(c.validate());
    c = Config(L"", L"_Height", 2, orv::Equal);
    EXPECT_FALSE(c.validate());
}

TEST(ThemingBucketsTest, Boundaries) {
    orv::ThemingBuckets b(2);
    b.breaks[0].Reset(0.0);
    b.breaks[1].Reset(10.0);
    b.breaks[2].Reset(20.0);
    b.colorIndexes = {0, 1};
    struct Case {
        double value;
        int bucket;
    } cases[] = {{0, 0}, {5, 0}, {10, 1}, {15, 1}, {20, 1}, {25, -1}, {-1, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(b.lookup(fdo::Value(c.value)), c.bucket) << c.value;
    // An integer value against real breaks compares by number.
    EXPECT_EQ(b.lookup(fdo::Value(std::int64_t(10))), 1);
    EXPECT_EQ(b.lookup(fdo::Value()), -1);
    // Value mode: the last break is null; each break is one value.
    orv::ThemingBuckets v(2);
    v.breaks[0] = fdo::Value(L"A");
    v.breaks[1] = fdo::Value(L"B");
    v.colorIndexes = {0, 1};
    EXPECT_TRUE(v.valueMode());
    EXPECT_EQ(v.lookup(fdo::Value(L"B")), 1);
    EXPECT_EQ(v.lookup(fdo::Value(L"AB")), -1);
    // A fresh table matches only null, in bucket 0.
    EXPECT_EQ(orv::ThemingBuckets(3).lookup(fdo::Value()), 0);
}

TEST_F(ThemingTest, ClassifierExamples) {
    struct Case {
        const wchar_t* cls;
        const wchar_t* property;
        unsigned buckets;
        orv::ThemingDistributionType type;
        std::vector<std::wstring> breaks;
    } cases[] = {
        {L"Barriers", L"_Height", 4, orv::Quantile, {L"1", L"4", L"6", L"9", L"10"}},
        {L"CityFurniture", L"_Height", 4, orv::Equal, {L"0", L"25", L"50", L"75", L"100"}},
        {L"Water", L"_Depth", 3, orv::StandardDeviation, {L"35", L"45", L"55", L"65"}},
        {L"Water", L"_Depth", 2, orv::StandardDeviation, {L"40", L"50", L"60"}},
        {L"Pipelines",
         L"_Diameter",
         6,
         orv::Logarithm,
         {L"-1000", L"-100", L"-10", L"-1", L"10", L"100", L"1000"}},
        {L"Forests", L"_TreeHeight", 2, orv::Jenks, {L"1", L"3", L"12"}},
        // Two splits cost the same; the tie goes to {1}, {2, 3}, {10, 11, 12}.
        {L"Forests", L"_TreeHeight", 3, orv::Jenks, {L"1", L"1", L"3", L"12"}},
        {L"Roads", L"_RoadClass", 3, orv::Individual, {L"A", L"B", L"C", L"-"}},
        {L"Railways", L"_Width", 3, orv::Individual, {L"null", L"1", L"2", L"-"}},
    };
    for (const Case& c : cases) {
        auto theme = Make(Config(c.cls, c.property, c.buckets, c.type));
        ASSERT_TRUE(theme);
        EXPECT_TRUE(theme->refresh()) << c.type;
        EXPECT_FALSE(theme->outdated());
        EXPECT_EQ(Breaks(*theme), c.breaks) << c.type << " " << c.buckets;
    }
}

TEST_F(ThemingTest, ColoursFollowTheBuckets) {
    // Equal intervals 0, 25, 50, 75, 100: 25 is in bucket 1, 100 in bucket 3.
    auto equal = Make(Config(L"CityFurniture", L"_Height", 4, orv::Equal));
    ASSERT_TRUE(equal->refresh());
    const std::int16_t furniture = cls(L"CityFurniture");
    const std::vector<std::int64_t> ids = Ids(L"CityFurniture"); // heights 100, 0, 50, 25, 75
    std::vector<int> buckets;
    for (std::int64_t id : ids)
        buckets.push_back(Bucket(*equal, furniture, id));
    EXPECT_EQ(buckets, (std::vector<int>{3, 0, 2, 1, 3}));
    // Another class, or a disabled theme: no colour.
    EXPECT_EQ(equal->getColor(ObjectInfo(cls(L"Barriers"), ids[0])), kNone);
    equal->setEnabled(false);
    EXPECT_EQ(equal->getColor(ObjectInfo(furniture, ids[0])), kNone);

    // Individual texts, each its own colour, null none; and a null among the values.
    auto texts = Make(Config(L"Roads", L"_RoadClass", 3, orv::Individual));
    ASSERT_TRUE(texts->refresh());
    buckets.clear();
    for (std::int64_t id : Ids(L"Roads"))
        buckets.push_back(Bucket(*texts, cls(L"Roads"), id));
    EXPECT_EQ(buckets, (std::vector<int>{2, 0, 1}));
    auto withNull = Make(Config(L"Railways", L"_Width", 3, orv::Individual));
    ASSERT_TRUE(withNull->refresh());
    buckets.clear();
    for (std::int64_t id : Ids(L"Railways"))
        buckets.push_back(Bucket(*withNull, cls(L"Railways"), id));
    EXPECT_EQ(buckets, (std::vector<int>{2, 1, 0}));

    // Jenks: 3, on the inner break, goes with 10 to 12.
    auto jenks = Make(Config(L"Forests", L"_TreeHeight", 2, orv::Jenks));
    ASSERT_TRUE(jenks->refresh());
    buckets.clear();
    for (std::int64_t id : Ids(L"Forests")) // 12, 1, 10, 3, 2, 11, null
        buckets.push_back(Bucket(*jenks, cls(L"Forests"), id));
    EXPECT_EQ(buckets, (std::vector<int>{1, 0, 1, 1, 0, 1, -1}));
}

TEST_F(ThemingTest, TransparencyAndSubsets) {
    ThemingConfig c = Config(L"Barriers", L"_Height", 2, orv::Equal);
    c.transparency = 30;
    auto theme = Make(c);
    EXPECT_EQ(theme->transparencyInPercent(), 30);
    ASSERT_TRUE(theme->refresh());
    const std::int16_t barriers = cls(L"Barriers");
    const std::int64_t first = Ids(L"Barriers").front();
    EXPECT_EQ(theme->getColor(ObjectInfo(barriers, first)), Color4B(10, 0, 0, 179));
    ThemingConfig back;
    theme->getConfig(back);
    EXPECT_EQ(back.transparency, 30);

    // Above 100 % is 100 %: no colour comes out with an alpha below nothing.
    for (std::uint16_t above : {101, 150, 65535}) {
        c.transparency = above;
        auto clear = Make(c);
        EXPECT_EQ(clear->transparencyInPercent(), 100) << above;
        ASSERT_TRUE(clear->refresh());
        EXPECT_EQ(clear->getColor(ObjectInfo(barriers, first)), Color4B(10, 0, 0, 0)) << above;
    }

    c.transparency = 0;
    c.subsetName = L"low";
    c.subsetExpression = L"\"_Height\" < 4";
    auto subset = Make(c);
    EXPECT_TRUE(subset->isSubsetTheme());
    ASSERT_TRUE(subset->refresh());
    std::vector<int> buckets;
    for (std::int64_t id : Ids(L"Barriers"))
        buckets.push_back(Bucket(*subset, barriers, id));
    // Heights 1, 2, 3 in the subset: breaks 1, 2, 3.
    EXPECT_EQ(buckets, (std::vector<int>{0, 1, 1, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(subset->getColor(ObjectInfo(barriers, first)), Color4B(10, 0, 0, 255));
}

TEST_F(ThemingTest, BucketCountFollowsTheDistinctValues) {
    ThemeModel& model = ThemeModel::Get();
    // Markups' _ScaleX: three distinct values, one of them null.
    model.add(L"Markups", {{L"_ScaleX", 1.0}});
    model.add(L"Markups", {{L"_ScaleX", 2.0}});
    model.add(L"Markups", {{L"_ScaleX", std::nullopt}});
    auto theme = Make(Config(L"Markups", L"_ScaleX", 5, orv::Equal));
    unsigned requested = 0;
    EXPECT_TRUE(theme->bucketNumInvalid(requested));
    EXPECT_EQ(requested, 5u);
    ThemingConfig c;
    theme->getConfig(c);
    EXPECT_EQ(c.bucketCount, 3u);
    for (double v : {3.0, 4.0, 5.0})
        model.add(L"Markups", {{L"_ScaleX", v}});
    EXPECT_FALSE(theme->bucketNumInvalid(requested));
    theme->getConfig(c);
    EXPECT_EQ(c.bucketCount, 5u);
}

// The bucket count against the distinct values right at the count and well past it: equal
// keeps it, one fewer lowers it, many more keep it, and a count above them all gets them all.
TEST_F(ThemingTest, BucketCountAtAndPastTheDistinctValues) {
    ThemeModel& model = ThemeModel::Get();
    // Markups' _Smoothing: null (other tests' markups add more nulls, one distinct value all the
    // same) and 1, 2, 3.
    model.add(L"Markups", {{L"_Smoothing", std::nullopt}});
    for (double v : {1.0, 2.0, 3.0})
        model.add(L"Markups", {{L"_Smoothing", v}});
    struct Step {
        double addUpTo; // values 4 .. addUpTo are added first (none below 4)
        unsigned asked;
        bool lowered;
        unsigned count;
    };
    const Step steps[] = {
        {0, 5, true, 4},     // four distinct values for five buckets
        {4, 5, false, 5},    // five for five
        {40, 5, false, 5},   // forty-one for five
        {40, 41, false, 41}, // forty-one for forty-one
        {40, 42, true, 41},  // forty-one for forty-two
    };
    double added = 3;
    for (const Step& step : steps) {
        for (; added < step.addUpTo; ++added)
            model.add(L"Markups", {{L"_Smoothing", added + 1}});
        SCOPED_TRACE(testing::Message() << step.asked << " buckets, values up to " << added);
        auto theme = Make(Config(L"Markups", L"_Smoothing", step.asked, orv::Equal));
        unsigned requested = 0;
        EXPECT_EQ(theme->bucketNumInvalid(requested), step.lowered);
        ThemingConfig c;
        theme->getConfig(c);
        EXPECT_EQ(c.bucketCount, step.count);
    }
}

TEST_F(ThemingTest, DegenerateDataFailsInsteadOfDividingByZero) {
    // Pipe connectors have no features: no bucket, nothing to classify.
    for (auto type : {orv::Individual, orv::Quantile, orv::Equal, orv::Logarithm,
                      orv::StandardDeviation, orv::Jenks}) {
        auto theme = Make(Config(L"PipeConnectors", L"_Diameter", 4, type));
        EXPECT_FALSE(theme->refresh()) << type;
        EXPECT_TRUE(theme->outdated());
        EXPECT_EQ(theme->getNumValidBuckets(), 0u);
    }
    // Six values and a null make seven distinct ones; Jenks works on the six.
    auto jenks = Make(Config(L"Forests", L"_TreeHeight", 7, orv::Jenks));
    ASSERT_TRUE(jenks->refresh());
    EXPECT_EQ(Breaks(*jenks),
              (std::vector<std::wstring>{L"1", L"1", L"2", L"3", L"10", L"11", L"12"}));
    // Fewer buckets than the individual values: fails, stays outdated.
    auto individual = Make(Config(L"Barriers", L"_Height", 3, orv::Individual));
    EXPECT_FALSE(individual->refresh());
    EXPECT_TRUE(individual->outdated());
    // Unchecked indexes give the empty colour.
    EXPECT_EQ(individual->getColorAtIndex(7), kNone);
    ThemingConfig shortTable = Config(L"Barriers", L"_Height", 4, orv::Equal);
    shortTable.colorTable.resize(1);
    auto equal = Make(shortTable);
    ASSERT_TRUE(equal->refresh());
    const std::vector<std::int64_t> ids = Ids(L"Barriers");
    EXPECT_EQ(Bucket(*equal, cls(L"Barriers"), ids[0]), 0);
    EXPECT_EQ(equal->getColor(ObjectInfo(cls(L"Barriers"), ids[9])), kNone);
    EXPECT_EQ(equal->getColorAtIndex(3), kNone);
    equal->setColorAtIndex(Color4B(1, 2, 3, 4), 3); // ignored
    EXPECT_EQ(equal->getColorTable().size(), 1u);
}

// Natural breaks of random data without ties against the tests' own optimisation: the
// partition into classes that minimises the sum of squared deviations, found by dynamic
// programming over prefix sums.
TEST_F(ThemingTest, NaturalBreaksAgreeWithAnIndependentOptimum) {
    std::vector<double> x = ThemeModel::Get().randomAreas();
    std::sort(x.begin(), x.end());
    const size_t s = x.size();
    std::vector<long double> sum(s + 1, 0), squares(s + 1, 0);
    for (size_t i = 0; i < s; ++i) {
        sum[i + 1] = sum[i] + x[i];
        squares[i + 1] = squares[i] + static_cast<long double>(x[i]) * x[i];
    }
    // Squared deviations of x[a..b).
    auto cost = [&](size_t a, size_t b) {
        const long double n = static_cast<long double>(b - a);
        const long double t = sum[b] - sum[a];
        return squares[b] - squares[a] - t * t / n;
    };
    for (unsigned k = 2; k <= 7; ++k) {
        // best[j][i]: the cost of the first i values in j classes; start[j][i]: where the
        // last of them starts.
        const long double inf = std::numeric_limits<long double>::infinity();
        std::vector<std::vector<long double>> best(k + 1, std::vector<long double>(s + 1, inf));
        std::vector<std::vector<size_t>> start(k + 1, std::vector<size_t>(s + 1, 0));
        best[0][0] = 0;
        for (unsigned j = 1; j <= k; ++j)
            for (size_t i = j; i <= s; ++i)
                for (size_t a = j - 1; a < i; ++a)
                    if (best[j - 1][a] + cost(a, i) < best[j][i]) {
                        best[j][i] = best[j - 1][a] + cost(a, i);
                        start[j][i] = a;
                    }
        std::vector<double> expected(k + 1);
        size_t end = s;
        for (unsigned j = k; j >= 1; --j) {
            const size_t a = start[j][end];
            if (j > 1)
                expected[j - 1] = x[a - 1]; // the largest value below class j
            end = a;
        }
        expected[0] = x.front();
        expected[k] = x.back();
        auto theme = Make(Config(L"Coverages", L"_Area", k, orv::Jenks));
        ASSERT_TRUE(theme->refresh());
        EXPECT_EQ(RealBreaks(*theme), expected) << k << " classes";
    }
}

TEST_F(ThemingTest, FactoryAndConfiguration) {
    LogCapture log;
    EXPECT_FALSE(
        ThemingFactory::Instance().Create(db(), static_cast<orv::ThemingDistributionType>(6)));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"ERROR Unsupported theming"}));
    EXPECT_EQ(&ThemingFactory::Instance(), &ThemingFactory::Instance());

    ThemingConfig c = Config(L"Railways", L"_Width", 5, orv::Equal, L"Widths");
    c.transparency = 33;
    c.priority = 4;
    c.subsetPath = L"Transport/Rail";
    auto theme = Make(c);
    ASSERT_TRUE(dynamic_cast<orv::ThemingEqual*>(theme.get()));
    EXPECT_TRUE(theme->outdated());
    EXPECT_EQ(theme->type(), orv::Equal);
    EXPECT_EQ(theme->classID(), cls(L"Railways"));
    EXPECT_EQ(theme->fdoDataType(), 4); // FDO double
    ThemingConfig back;
    theme->getConfig(back);
    EXPECT_EQ(back.name, L"Widths");
    EXPECT_EQ(back.className, L"Railways");
    EXPECT_EQ(back.propertyName, L"_Width");
    EXPECT_EQ(back.subsetPath, L"Transport/Rail");
    EXPECT_EQ(back.bucketCount, 3u); // three distinct values, null included
    EXPECT_EQ(back.transparency, 33);
    EXPECT_EQ(back.priority, 4u);
    EXPECT_EQ(back.colorTable, c.colorTable);
    EXPECT_TRUE(back.enabled);
    EXPECT_TRUE(theme->validateCurrentConfig() == false); // five colours for three buckets

    // Unique ids count up by one.
    auto a = ThemingFactory::Instance().Create(db(), orv::Quantile);
    auto b = ThemingFactory::Instance().Create(db(), orv::Quantile);
    EXPECT_EQ(b->uniqueID(), a->uniqueID() + 1);
    EXPECT_EQ(a->type(), orv::Quantile);
}

TEST_F(ThemingTest, ValueCache) {
    std::shared_ptr<orv::ThemingCache> cache = ThemingFactory::Instance().GetCache();
    ThemeModel& model = ThemeModel::Get();
    const std::int16_t buildings = cls(L"Buildings");
    const int height = db()->Schema()[buildings].IndexOf(L"_Height");
    ASSERT_GE(height, 0);
    std::vector<std::int64_t> ids = Ids(L"Buildings");
    fdo::Value v;
    cache->getValue(v, buildings, 0, 42);
    EXPECT_EQ(v.Type(), fdo::Value::kInt);
    EXPECT_EQ(v.AsInt(), 42);
    v.Reset();
    cache->getValue(v, buildings, height, ids[0]);
    EXPECT_TRUE(v.IsNull()); // not cached: left as passed
    cache->load(db(), buildings, {height}, nullptr, false);
    cache->getValue(v, buildings, height, ids[1]);
    EXPECT_DOUBLE_EQ(v.AsReal(), 20);

    // Changed in the database: a load without force keeps the cached value.
    orv::Building building(db());
    building.setHeight(21);
    ASSERT_EQ(building.update(ids[1]), 1);
    cache->load(db(), buildings, {height}, nullptr, false);
    cache->getValue(v, buildings, height, ids[1]);
    EXPECT_DOUBLE_EQ(v.AsReal(), 20);
    // A feature beyond the last load reads as null; reloading it extends the lists.
    const std::int64_t added = model.add(L"Buildings", {{L"_Height", 99}}, 9, L"H99");
    v.Reset(1.0);
    cache->getValue(v, buildings, height, added);
    EXPECT_TRUE(v.IsNull());
    cache->reloadFeature(db(), buildings, added);
    cache->getValue(v, buildings, height, added);
    EXPECT_DOUBLE_EQ(v.AsReal(), 99);
    cache->getValue(v, buildings, height, ids[1]);
    EXPECT_DOUBLE_EQ(v.AsReal(), 20); // the others keep theirs
    // Every cached class reloads with -1.
    Themings themes;
    auto theme = Make(Config(L"Buildings", L"_Height", 2, orv::Equal));
    themes.addTheme(theme);
    themes.onFeaturesChanged(-1);
    cache->getValue(v, buildings, height, ids[1]);
    EXPECT_DOUBLE_EQ(v.AsReal(), 21);
    building.setHeight(20);
    ASSERT_EQ(building.update(ids[1]), 1);
    themes.onFeatureChanged(buildings, ids[1]);
    cache->getValue(v, buildings, height, ids[1]);
    EXPECT_DOUBLE_EQ(v.AsReal(), 20);
    orv::DatabaseObject(db(), L"Buildings").remove(added);
    cache->clear();
    v.Reset();
    cache->getValue(v, buildings, height, ids[1]);
    EXPECT_TRUE(v.IsNull());
}

// One feature with a huge id among a few: the cache holds one value per feature, and a
// theme over them classifies as usual (with a list by id it took gigabytes and half a minute).
TEST_F(ThemingTest, ValueCacheHoldsOneValuePerFeatureWhateverTheIds) {
    svtest::TempDir dir("svcoreapi-theme-ids");
    const std::string file = dir.sub("ids.sqlite");
    auto model = ModelFile(file, "INSERT INTO \"Buildings\" (\"_ID\", \"_Height\") VALUES "
                                 "(1, 10), (2, 20), (67108863, 30)");
    ASSERT_TRUE(model);
    const std::int16_t buildings = model->GetClassID(L"Buildings");
    std::shared_ptr<orv::ThemingCache> cache = ThemingFactory::Instance().GetCache();
    auto theme = ThemingFactory::Instance().Create(
        model, Config(L"Buildings", L"_Height", 3, orv::Quantile));
    ASSERT_TRUE(theme->refresh());
    const int height = model->Schema()[buildings].IndexOf(L"_Height");
    ASSERT_GE(height, 0);
    EXPECT_EQ(cache->cachedValueCount(buildings, height), 3u);
    fdo::Value v;
    cache->getValue(v, buildings, height, 67108863);
    EXPECT_DOUBLE_EQ(v.AsReal(), 30);
    v.Reset(1.0);
    cache->getValue(v, buildings, height, 67108862);
    EXPECT_TRUE(v.IsNull());
    EXPECT_NE(Bucket(*theme, buildings, 1), Bucket(*theme, buildings, 67108863));

    // A feature read again by itself keeps the others; the class read again drops what is gone.
    ASSERT_EQ(svtest::RunProcess({"sqlite3", file,
                                  "UPDATE \"Buildings\" SET \"_Height\" = 35 WHERE \"_ID\" = "
                                  "67108863; DELETE FROM \"Buildings\" WHERE \"_ID\" = 2"})
                  .exitCode,
              0);
    cache->reloadFeature(model, buildings, 67108863);
    EXPECT_EQ(cache->cachedValueCount(buildings, height), 3u);
    cache->getValue(v, buildings, height, 67108863);
    EXPECT_DOUBLE_EQ(v.AsReal(), 35);
    cache->reloadClass(model, buildings);
    EXPECT_EQ(cache->cachedValueCount(buildings, height), 2u);
    cache->getValue(v, buildings, height, 2);
    EXPECT_TRUE(v.IsNull());
    cache->clear();
    theme.reset();
    model->Close();
}

// The range of the cached values gives an equal-interval theme its breaks without reading the
// class a second time; nulls are no part of it.
TEST_F(ThemingTest, ValueCacheRangeSkipsNullsAndGivesEqualBreaks) {
    svtest::TempDir dir("svcoreapi-theme-range");
    const std::string file = dir.sub("range.sqlite");
    auto model = ModelFile(file, "INSERT INTO \"Buildings\" (\"_ID\", \"_Height\") VALUES "
                                 "(1, 10), (2, NULL), (3, -5), (4, 40)");
    ASSERT_TRUE(model);
    const std::int16_t buildings = model->GetClassID(L"Buildings");
    const int height = model->Schema()[buildings].IndexOf(L"_Height");
    ASSERT_GE(height, 0);
    std::shared_ptr<orv::ThemingCache> cache = ThemingFactory::Instance().GetCache();
    fdo::Value low(1.0), high(2.0);
    EXPECT_FALSE(cache->getMinMax(low, high, buildings, height)); // not cached: untouched
    EXPECT_DOUBLE_EQ(low.AsReal(), 1);
    EXPECT_DOUBLE_EQ(high.AsReal(), 2);
    cache->load(model, buildings, {height}, nullptr, false);
    ASSERT_TRUE(cache->getMinMax(low, high, buildings, height));
    EXPECT_DOUBLE_EQ(low.AsReal(), -5);
    EXPECT_DOUBLE_EQ(high.AsReal(), 40);

    auto theme =
        ThemingFactory::Instance().Create(model, Config(L"Buildings", L"_Height", 3, orv::Equal));
    ASSERT_TRUE(theme->refresh());
    EXPECT_EQ(RealBreaks(*theme), (std::vector<double>{-5, 10, 25, 40}));
    EXPECT_EQ(Bucket(*theme, buildings, 3), 0);
    EXPECT_EQ(Bucket(*theme, buildings, 4), 2);

    // Read again after a change: the breaks follow.
    ASSERT_EQ(svtest::RunProcess(
                  {"sqlite3", file, "UPDATE \"Buildings\" SET \"_Height\" = 70 WHERE \"_ID\" = 4"})
                  .exitCode,
              0);
    cache->reloadClass(model, buildings);
    theme->setOutdated();
    ASSERT_TRUE(theme->refresh());
    EXPECT_EQ(RealBreaks(*theme), (std::vector<double>{-5, 20, 45, 70}));

    // Only nulls: both ends null.
    ASSERT_EQ(svtest::RunProcess({"sqlite3", file, "UPDATE \"Buildings\" SET \"_Height\" = NULL"})
                  .exitCode,
              0);
    cache->reloadClass(model, buildings);
    ASSERT_TRUE(cache->getMinMax(low, high, buildings, height));
    EXPECT_TRUE(low.IsNull());
    EXPECT_TRUE(high.IsNull());
    cache->clear();
    theme.reset();
    model->Close();
}

// Without a subset the classifiers take the values the refresh has just read into the value
// cache; with one they read the class through the database. A subset of every feature must give
// the same breaks, to the last bit and type, also where the cache is no help (integers beside
// reals, a text column) and the database's order decides.
TEST_F(ThemingTest, ClassifiersFromTheValueCacheAgreeWithTheDatabase) {
    svtest::TempDir dir("svcoreapi-theme-cached");
    const std::string file = dir.sub("cached.sqlite");
    auto model = ModelFile(
        file, "INSERT INTO \"Buildings\" (\"_ID\", \"_Height\", \"_Storeys\", \"_Usage\") "
              "VALUES (1, NULL, NULL, 'shop'), (2, -1000, -3, 'home'), (3, -5.5, 0, 'home'), "
              "(4, -5.5, 2, NULL), (5, 0, 2, 'office'), (6, 0.25, 5, 'shop'), "
              "(7, 3, 5, 'home'), (8, 3, 7, 'home'), (9, 3, 12, 'office'), "
              "(10, 40, 12, 'shop'), (11, NULL, 100, 'home'), (12, 1e6, 1000, 'office'), "
              "(13, 17.5, -40, 'home'), (14, 2.5, 9, 'shop'), (20, 0.1, 3, 'home')");
    ASSERT_TRUE(model);
    std::shared_ptr<orv::ThemingCache> cache = ThemingFactory::Instance().GetCache();

    // Each break with its type, reals to every digit.
    auto exact = [](const ThemingItem& theme) {
        std::vector<std::wstring> out;
        auto text = [](const fdo::Value& v) -> std::wstring {
            if (!v.IsValid())
                return L"-";
            if (v.IsNull())
                return L"null";
            wchar_t b[64];
            if (v.Type() == fdo::Value::kReal)
                swprintf(b, 64, L"r%.17g", v.AsReal());
            else if (v.Type() == fdo::Value::kInt)
                swprintf(b, 64, L"i%lld", static_cast<long long>(v.AsInt()));
            else
                return std::wstring(L"t") + v.AsString();
            return b;
        };
        for (unsigned i = 0; i < theme.getNumValidBuckets(); ++i) {
            fdo::Value low, high;
            theme.getRangeAtIndex(low, high, i);
            out.push_back(text(low));
            if (i + 1 == theme.getNumValidBuckets())
                out.push_back(text(high));
        }
        return out;
    };
    // Quantiles of the numbers by hand: 15 rows in the database's order (two nulls first),
    // a bucket every 3.75 rows, each starting at the first row at or past its place.
    cache->clear();
    auto quantiles = ThemingFactory::Instance().Create(
        model, Config(L"Buildings", L"_Height", 4, orv::Quantile));
    ASSERT_TRUE(quantiles->refresh());
    EXPECT_EQ(exact(*quantiles),
              (std::vector<std::wstring>{L"null", L"r-5.5", L"r2.5", L"r17.5", L"r1000000"}));

    const struct {
        const char* change; // applied before the comparison, cumulative
        const wchar_t* property;
        std::vector<orv::ThemingDistributionType> types;
    } cases[] = {
        {nullptr,
         L"_Height",
         {orv::Quantile, orv::Logarithm, orv::StandardDeviation, orv::Jenks, orv::Individual}},
        {nullptr,
         L"_Storeys",
         {orv::Quantile, orv::Logarithm, orv::StandardDeviation, orv::Jenks, orv::Individual}},
        {nullptr, L"_Usage", {orv::Individual, orv::Quantile}},
        // A real among integers.
        {"UPDATE \"Buildings\" SET \"_Storeys\" = 2.5 WHERE \"_ID\" = 20",
         L"_Storeys",
         {orv::Quantile, orv::Logarithm, orv::StandardDeviation, orv::Jenks, orv::Individual}},
    };
    for (const auto& c : cases) {
        if (c.change) {
            ASSERT_EQ(svtest::RunProcess({"sqlite3", file, c.change}).exitCode, 0) << c.change;
        }
        for (orv::ThemingDistributionType type : c.types)
            for (unsigned buckets : {2u, 3u, 5u, 7u, 50u}) {
                SCOPED_TRACE(::testing::Message()
                             << c.property << " type " << type << ", " << buckets << " buckets");
                cache->clear();
                ThemingConfig all = Config(L"Buildings", c.property, buckets, type);
                all.subsetName = L"all";
                all.subsetExpression = L"\"_ID\" > 0";
                auto fromDatabase = ThemingFactory::Instance().Create(model, all);
                auto fromCache = ThemingFactory::Instance().Create(
                    model, Config(L"Buildings", c.property, buckets, type));
                const bool refreshed = fromDatabase->refresh();
                // Read anew by the refresh: the values it classifies.
                cache->clear();
                EXPECT_EQ(fromCache->refresh(), refreshed);
                if (refreshed) {
                    EXPECT_EQ(exact(*fromCache), exact(*fromDatabase));
                }
            }
    }
    // A text in a number column (only other programs write one) reads as 0, and the colours
    // are looked up with that 0: the breaks are those of a 0 in its place. (The database's
    // own order puts the text after every number.)
    auto breaksOf = [&](orv::ThemingDistributionType type, unsigned buckets, bool subset) {
        cache->clear();
        ThemingConfig config = Config(L"Buildings", L"_Height", buckets, type);
        if (subset) {
            config.subsetName = L"all";
            config.subsetExpression = L"\"_ID\" > 0";
        }
        auto theme = ThemingFactory::Instance().Create(model, config);
        EXPECT_TRUE(theme->refresh());
        return exact(*theme);
    };
    const orv::ThemingDistributionType numeric[] = {orv::Quantile, orv::Logarithm,
                                                    orv::StandardDeviation, orv::Jenks};
    std::vector<std::vector<std::wstring>> withZero;
    ASSERT_EQ(svtest::RunProcess(
                  {"sqlite3", file, "UPDATE \"Buildings\" SET \"_Height\" = 0 WHERE \"_ID\" = 14"})
                  .exitCode,
              0);
    for (orv::ThemingDistributionType type : numeric)
        for (unsigned buckets : {3u, 5u})
            withZero.push_back(breaksOf(type, buckets, true));
    ASSERT_EQ(
        svtest::RunProcess(
            {"sqlite3", file, "UPDATE \"Buildings\" SET \"_Height\" = 'tall' WHERE \"_ID\" = 14"})
            .exitCode,
        0);
    std::size_t next = 0;
    for (orv::ThemingDistributionType type : numeric)
        for (unsigned buckets : {3u, 5u})
            EXPECT_EQ(breaksOf(type, buckets, false), withZero[next++])
                << "type " << type << ", " << buckets << " buckets";

    // Values cached before the refresh may be older than the file (another program wrote
    // it): the classifiers read the database then, as a subset theme does.
    cache->clear();
    auto earlier = ThemingFactory::Instance().Create(
        model, Config(L"Buildings", L"_Height", 4, orv::Quantile));
    ASSERT_TRUE(earlier->refresh());
    ASSERT_EQ(
        svtest::RunProcess({"sqlite3", file, "UPDATE \"Buildings\" SET \"_Height\" = \"_ID\" * 10"})
            .exitCode,
        0);
    earlier->setOutdated();
    ASSERT_TRUE(earlier->refresh());
    const std::vector<std::wstring> afterChange = exact(*earlier);
    EXPECT_EQ(afterChange.size(), 5u);
    if (afterChange.size() == 5u) {
        // Heights 10 to 140 and 200: a bucket every 3.75 of the 15 rows.
        EXPECT_EQ(afterChange[0], L"r10");
        EXPECT_EQ(afterChange[1], L"r50");
        EXPECT_EQ(afterChange[2], L"r90");
        EXPECT_EQ(afterChange[3], L"r130");
    }
    cache->clear();
    model->Close();
}

TEST_F(ThemingTest, ThemeListOrderNamesAndColours) {
    Themings list;
    auto make = [&](const wchar_t* name, unsigned priority = 0) {
        ThemingConfig c = Config(L"Buildings", L"_Height", 2, orv::Equal, name);
        c.priority = priority;
        return Make(c);
    };
    auto first = make(L"Height"), second = make(L"Height"), third = make(L"Height");
    auto seventh = make(L"Other", 7);
    list.addTheme(first);
    list.addTheme(second);
    list.addTheme(seventh);
    list.addTheme(third);
    EXPECT_EQ(first->priority(), 1u);
    EXPECT_EQ(second->priority(), 2u);
    EXPECT_EQ(seventh->priority(), 7u);
    EXPECT_EQ(third->priority(), 8u);
    EXPECT_EQ(second->name(), L"Height (2)");
    EXPECT_EQ(third->name(), L"Height (3)");
    auto taken = make(L"Height (2)");
    list.addTheme(taken);
    EXPECT_EQ(taken->name(), L"Height (4)");
    EXPECT_EQ(list.maxPriority(), 9u);
    Collect<Themings::Theme> all;
    list.getThemes(all);
    EXPECT_EQ(all.items, (std::vector<Themings::Theme>{first, second, seventh, third, taken}));

    // Lookups; ids without a theme give null.
    EXPECT_EQ(list.getThemeByName(L"Other"), seventh);
    Collect<Themings::Theme> byIds;
    list.getThemesByIds(byIds, {third->uniqueID(), -5});
    EXPECT_EQ(byIds.items, (std::vector<Themings::Theme>{third, nullptr}));

    // Swapping with a theme that is not in the list changes nothing.
    auto stranger = make(L"Stranger", 3);
    list.swapPriorities(first, stranger);
    EXPECT_EQ(first->priority(), 1u);
    EXPECT_EQ(stranger->priority(), 3u);
    list.swapPriorities(first, third);
    EXPECT_EQ(first->priority(), 8u);
    all.items.clear();
    list.getThemes(all);
    EXPECT_EQ(all.items.front(), third);

    // Removing the last theme of a class removes the class.
    Themings other;
    auto barrier = Make(Config(L"Barriers", L"_Height", 2, orv::Equal));
    other.addTheme(barrier);
    EXPECT_EQ(other.maxPriority(), 1u);
    other.removeThemeByID(barrier->uniqueID());
    EXPECT_EQ(other.maxPriority(), 0u);
    EXPECT_TRUE(other.isEmpty());
    other.removeTheme(barrier); // not there: nothing
    EXPECT_FALSE(list.isEmpty());
    for (auto& t : all.items)
        t->setEnabled(false);
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(ThemingTest, HigherPriorityColoursFirst) {
    // Priority 1 colours buildings taller than 10 blue, priority 2 every building green.
    const std::int16_t buildings = cls(L"Buildings");
    ThemingConfig tall = Config(L"Buildings", L"_Height", 1, orv::Equal, L"Tall");
    tall.colorTable = {Color4B(0, 0, 255, 255)};
    tall.subsetName = L"tall";
    tall.subsetExpression = L"\"_Height\" > 10";
    tall.priority = 1;
    ThemingConfig all = Config(L"Buildings", L"_Height", 1, orv::Equal, L"All");
    all.colorTable = {Color4B(0, 255, 0, 255)};
    all.priority = 2;
    Themings list;
    auto tallTheme = Make(tall), allTheme = Make(all);
    list.addTheme(allTheme);
    list.addTheme(tallTheme);
    ASSERT_TRUE(tallTheme->refresh());
    ASSERT_TRUE(allTheme->refresh());
    const std::vector<std::int64_t> ids = Ids(L"Buildings"); // heights 5, 20, 15
    orv::HighlightColors colors;
    for (std::int64_t id : ids)
        colors[ObjectInfo(buildings, id)] = kNone;
    colors[ObjectInfo(cls(L"Roads"), 1)] = kNone;
    EXPECT_TRUE(list.updateColors(colors));
    EXPECT_EQ(colors[ObjectInfo(buildings, ids[0])], Color4B(0, 255, 0, 255));
    EXPECT_EQ(colors[ObjectInfo(buildings, ids[1])], Color4B(0, 0, 255, 255));
    EXPECT_EQ(colors[ObjectInfo(buildings, ids[2])], Color4B(0, 0, 255, 255));
    EXPECT_EQ(colors[ObjectInfo(cls(L"Roads"), 1)], kNone);
}

} // namespace theming_test
