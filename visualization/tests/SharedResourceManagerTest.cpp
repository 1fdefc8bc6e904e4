/*
 * Checks a reference-counted store that maps a key to a shared resource and a byte size. Adding a
 * key that is already held raises its count, releasing lowers it, and the resource and its bytes
 * leave when the count reaches zero. Two tests also capture the log, because misuse is reported as
 * a warning and leaves the stored entry as it was. Each test builds its own manager, so no state
 * passes between them.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "svmeshbase/EffectDefinition.h"
#include "svtest/LogCapture.h"
#include "svvisual/TileCacheRenderer/Misc/SharedResourceManager.h"

namespace shared_resource_manager_test {

using Manager = orv::SharedResourceManager<std::wstring, std::shared_ptr<const int>>;
using Strings = std::vector<std::string>;

namespace {

const char* const VaryingSize = "byteSize must not vary for the same ResourceID";
const char* const ReleaseUnknown = "tried do release a ref to a non-existing resource.";

std::shared_ptr<const int> Value(int v) {
    return std::make_shared<const int>(v);
}

} // namespace

TEST(SharedResourceManager, ReferencesAndTotal) {
    svtest::LogCapture log;
    Manager m;
    const auto r = Value(1);
    m.add(L"A", r, 100);
    m.add(L"A", r, 100);
    // Only distinct keys count towards the total: A was added twice with 100 but counts once, so
    // 100 + 30 = 130.
    m.add(L"B", Value(2), 30);
    EXPECT_EQ(m.totalByteSize(), 130u);
    m.release(L"A");
    EXPECT_EQ(m.find(L"A"), r); // one reference left
    EXPECT_EQ(m.totalByteSize(), 130u);
    m.release(L"A");
    EXPECT_FALSE(m.find(L"A"));
    EXPECT_EQ(m.totalByteSize(), 30u);
    EXPECT_TRUE(log.warnings().empty());
}

TEST(SharedResourceManager, AddingWithAnotherSizeWarnsAndKeepsTheFirst) {
    svtest::LogCapture log;
    Manager m;
    const auto r = Value(1), s = Value(2);
    m.add(L"A", r, 100);
    m.add(L"A", s, 200);
    // The whole list is compared, so exactly one warning must have been logged by this point.
    EXPECT_EQ(log.warnings(), Strings{VaryingSize});
    EXPECT_EQ(m.find(L"A"), r);
    EXPECT_EQ(m.totalByteSize(), 100u);
    // The count rose to 2: one release keeps the resource.
    m.release(L"A");
    EXPECT_EQ(m.find(L"A"), r);
    m.release(L"A");
    EXPECT_FALSE(m.find(L"A"));
    EXPECT_EQ(m.totalByteSize(), 0u);
}

TEST(SharedResourceManager, ReleasingWhatIsNotHeldWarns) {
    svtest::LogCapture log;
    Manager m;
    m.add(L"A", Value(1), 100);
    m.release(L"Z");
    EXPECT_EQ(log.warnings(), Strings{ReleaseUnknown});
    EXPECT_EQ(m.totalByteSize(), 100u);
    EXPECT_TRUE(m.find(L"A"));
}

TEST(SharedResourceManager, AcquireAndFind) {
    Manager m;
    auto out = Value(9);
    // A second pointer to the same value, so that a miss which reset or replaced out would show.
    const auto before = out;
    EXPECT_FALSE(m.acquire(out, L"A")); // a miss takes nothing and leaves out alone
    EXPECT_EQ(out, before);
    EXPECT_FALSE(m.find(L"A"));

    const auto r = Value(1);
    m.add(L"A", r, 10);
    // find takes no reference: the single release still removes the resource.
    EXPECT_EQ(m.find(L"A"), r);
    EXPECT_EQ(m.find(L"A"), r);
    m.release(L"A");
    EXPECT_FALSE(m.find(L"A"));

    // acquire takes one: the resource survives one release.
    m.add(L"A", r, 10);
    ASSERT_TRUE(m.acquire(out, L"A"));
    EXPECT_EQ(out, r);
    m.release(L"A");
    EXPECT_EQ(m.find(L"A"), r);
    EXPECT_EQ(m.totalByteSize(), 10u);
    m.release(L"A");
    EXPECT_FALSE(m.find(L"A"));
}

TEST(SharedResourceManager, ResourcesGoWithTheManager) {
    const auto r = Value(1);
    {
        Manager m;
        m.add(L"A", r, 1);
        m.add(L"A", r, 1);
        // One count is r itself and one is the manager's copy; the second add raised the manager's
        // own count, not the pointer's.
        EXPECT_EQ(r.use_count(), 2);
    }
    EXPECT_EQ(r.use_count(), 1);
}

TEST(SharedResourceManager, MaterialsAsKeys) {
    orv::SharedResourceManager<orv::EffectDefinition, std::shared_ptr<const int>> m;
    orv::EffectDefinition red, blue;
    red.diffuseColor = orv::Color4B(255, 0, 0, 255);
    blue.diffuseColor = orv::Color4B(0, 0, 255, 255);
    orv::EffectDefinition redAgain = red;
    // The name must play no part in comparing keys, otherwise the acquire below would miss the
    // entry added under red.
    redAgain.name = L"another name, same material";
    m.add(red, Value(1), 5);
    m.add(blue, Value(2), 7);
    std::shared_ptr<const int> out;
    ASSERT_TRUE(m.acquire(out, redAgain));
    EXPECT_EQ(*out, 1);
    // Two different materials make two entries, 5 + 7 = 12, and the acquire adds no bytes.
    EXPECT_EQ(m.totalByteSize(), 12u);
}

} // namespace shared_resource_manager_test
