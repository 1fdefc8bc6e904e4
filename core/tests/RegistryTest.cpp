/*
 * Checks Registry, a set of shared pointers that keeps its objects alive and tells entries apart
 * by ownership. Register and Unregister return whether they changed the set, which lets the tests
 * count successes, also across threads. Registered objects are handed to a sink object through a
 * callback that may end the enumeration or call back into the registry.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "svcore/runtime/Registry.h"

namespace registry_test {

using namespace orv;

namespace {

struct Provider {
    explicit Provider(int id_) : id(id_) {}
    int id;
};

// Stores one id per delivered pointer, with -1 for an empty one. The item that reaches stopAfter
// is still recorded before the enumeration ends.
struct TypedSink : IEnumerate<std::shared_ptr<Provider>> {
    std::vector<int> ids;
    size_t stopAfter = 1000;
    Registry<Provider>* reenter = nullptr;
    bool Enumerate(const std::shared_ptr<Provider>& p) override {
        ids.push_back(p ? p->id : -1);
        if (reenter)
            reenter->IsRegistered(p); // must not deadlock: called outside the mutex
        return ids.size() < stopAfter;
    }
};

} // namespace

TEST(Registry, OwnershipDecidesIdentity) {
    Registry<Provider> reg;
    EXPECT_TRUE(reg.IsEmpty());
    auto p = std::make_shared<Provider>(1);
    // Shares the control block of p, so the registry treats both as the same entry.
    const std::shared_ptr<Provider> copy = p;
    EXPECT_TRUE(reg.Register(p));
    EXPECT_FALSE(reg.Register(p));
    EXPECT_FALSE(reg.Register(copy));
    EXPECT_TRUE(reg.IsRegistered(copy));

    // Same object under a different ownership (aliasing a foreign control block) is another entry.
    auto other = std::make_shared<int>(0);
    // Points to the same Provider but counts references on the unrelated int. It does not keep the
    // Provider alive, so p has to outlive its use.
    const std::shared_ptr<Provider> alias(other, p.get());
    EXPECT_FALSE(reg.IsRegistered(alias));
    EXPECT_TRUE(reg.Register(alias));
    // An empty pointer is a valid entry.
    EXPECT_TRUE(reg.Register(std::shared_ptr<Provider>()));
    EXPECT_FALSE(reg.Register(std::shared_ptr<Provider>()));

    EXPECT_TRUE(reg.Unregister(p));
    // The entry is already gone, because removing p also removed what copy stands for.
    EXPECT_FALSE(reg.Unregister(copy));
    EXPECT_TRUE(reg.Unregister(alias));
    EXPECT_TRUE(reg.Unregister(std::shared_ptr<Provider>()));
    EXPECT_TRUE(reg.IsEmpty());
}

TEST(Registry, HoldsAndReleasesReferences) {
    // A weak pointer observes the object without adding an owner, so it expires exactly when the
    // last shared pointer goes.
    std::weak_ptr<Provider> watch;
    {
        Registry<Provider> reg;
        {
            auto p = std::make_shared<Provider>(1);
            watch = p;
            reg.Register(p);
        }
        EXPECT_FALSE(watch.expired()) << "the registry keeps the object alive";
    }
    EXPECT_TRUE(watch.expired()) << "destroying the registry releases it";

    Registry<Provider> reg;
    auto p = std::make_shared<Provider>(2);
    watch = p;
    reg.Register(p);
    // Leaves the registry as the only owner.
    p.reset();
    // The temporary pointer made from watch finds the entry by shared ownership. It dies at the
    // end of this statement, so the object is already gone at the next check.
    EXPECT_TRUE(reg.Unregister(std::shared_ptr<Provider>(watch)));
    EXPECT_TRUE(watch.expired());
}

TEST(Registry, TypedEnumerationStopsAndMayReenter) {
    Registry<Provider> reg;
    std::vector<std::shared_ptr<Provider>> keep;
    for (int i = 0; i < 3; ++i) {
        keep.push_back(std::make_shared<Provider>(i));
        reg.Register(keep.back());
    }
    TypedSink one;
    // Only the number of items is checked here, since the test does not rely on any order of
    // delivery.
    one.stopAfter = 1;
    reg.GetRegistered(one);
    EXPECT_EQ(1u, one.ids.size());

    TypedSink all;
    all.reenter = &reg;
    reg.GetRegistered(all);
    EXPECT_EQ(3u, all.ids.size());

    struct Untyped : IEnumerate<std::shared_ptr<void>> {
        int n = 0;
        bool Enumerate(const std::shared_ptr<void>&) override { return ++n < 2; }
    } untyped;
    // The cast reaches the untyped enumeration in the base class, which hands out pointers to
    // void. The sink stops it at the second of three objects.
    static_cast<RegistryImpl&>(reg).GetRegistered(untyped);
    EXPECT_EQ(2, untyped.n);
}

TEST(Registry, ConcurrentRegistration) {
    Registry<Provider> reg;
    const int threads = 6, perThread = 300;
    // Filled before any thread starts and only read afterwards, so the vectors themselves need no
    // lock.
    std::vector<std::vector<std::shared_ptr<Provider>>> objects(threads);
    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < perThread; ++i)
            objects[t].push_back(std::make_shared<Provider>(t * perThread + i));
    std::atomic<int> inserted{0};
    std::vector<std::thread> pool;
    // Two threads offer each object, but one of them succeeds. With 6 * 300 objects inserted must
    // end at 1800, although 3600 calls are made.
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            // Each thread registers its own objects and its neighbour's: every object is
            // inserted exactly once overall.
            for (int i = 0; i < perThread; ++i) {
                inserted += reg.Register(objects[t][i]) ? 1 : 0;
                inserted += reg.Register(objects[(t + 1) % threads][i]) ? 1 : 0;
            }
            // Enumerates while other threads may still be inserting, so the number of items seen
            // varies and is not checked.
            TypedSink sink;
            reg.GetRegistered(sink);
        });
    for (std::thread& th : pool)
        th.join();
    // Drops the joined threads so that the pool can be filled again for the removal round.
    pool.clear();
    std::atomic<int> removed{0};
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            // Takes the even indices alone, again from two threads per object. Of the 1800 entries
            // 900 are removed, each counted once, and 900 stay.
            for (int i = 0; i < perThread; i += 2) {
                removed += reg.Unregister(objects[t][i]) ? 1 : 0;
                removed += reg.Unregister(objects[(t + 1) % threads][i]) ? 1 : 0;
            }
        });
    for (std::thread& th : pool)
        th.join();
    EXPECT_EQ(threads * perThread / 2, removed.load());
    EXPECT_EQ(threads * perThread, inserted.load());
    TypedSink sink;
    reg.GetRegistered(sink);
    EXPECT_EQ(static_cast<size_t>(threads * perThread / 2), sink.ids.size());
}

} // namespace registry_test
