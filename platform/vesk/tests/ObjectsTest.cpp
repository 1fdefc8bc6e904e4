/*
 * Tests interned names, reference counting, the prototype factory, warning dispatch and UTF-8
 * conversion. A small cloneable class keeps a program-wide tally of its live instances, so a test
 * can tell whether objects were released once its pointers are gone. The factory and the warning
 * handler are shared by the whole program, so the tests that change them undo their change before
 * they end.
 */
#include "Vesk/Objects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace objects_test {

using namespace Vesk::Objects;

namespace {

std::atomic<int> g_alive{0};

class Counted : public IBaseInterface, public IClone {
public:
    explicit Counted(int v = 0) : value(v) { ++g_alive; }
    // Clones are made through this constructor and counted down by the destructor, so it has to
    // count up too; otherwise each clone would leave the tally one too low.
    Counted(const Counted& o) : IBaseInterface(o), IClone(), value(o.value) { ++g_alive; }
    ~Counted() override { --g_alive; }
    IBaseInterface* Clone() const override { return new Counted(*this); }
    // The result is a void pointer, so the cast to IClone has to happen here: with two bases, the
    // IClone part can lie at a different address from the object itself.
    void* GetInterface(const Intern& name) override {
        if (name == Intern(L"IClone"))
            return static_cast<IClone*>(this);
        return IBaseInterface::GetInterface(name);
    }
    const Intern& ClassName() const override {
        static const Intern n(L"Counted");
        return n;
    }
    int value;
};

class CountingHandler : public IErrorHandler {
public:
    void Report(const std::wstring& category, const std::wstring& message, const std::wstring&,
                const std::wstring&) override {
        last = category + L": " + message;
        ++count;
    }
    std::wstring last;
    int count = 0;
};

} // namespace

TEST(ObjectsTest, InternedNamesCompareByIdentity) {
    std::wstring a = L"Camera";
    std::wstring b = L"Cam";
    b += L"era";
    Intern ia(a), ib(b), other(L"Target");
    EXPECT_EQ(ia, ib);
    EXPECT_EQ(ia.Identity(), ib.Identity());
    EXPECT_NE(ia, other);
    EXPECT_EQ(ia.Str(), L"Camera");
    EXPECT_TRUE(Intern().IsEmpty());
    EXPECT_EQ(Intern(L"\U0001F600x").Str(), std::wstring(L"\U0001F600x"));
}

TEST(ObjectsTest, InterningAndCountsAgreeUnderFourThreads) {
    const int kThreads = 4, kNames = 500;
    // Each thread fills its own row, so the writes need no lock; the rows are compared after the
    // joins.
    std::vector<std::vector<const void*>> ids(kThreads, std::vector<const void*>(kNames));
    AutoPtr<Counted> shared(new Counted(7));
    const int aliveBefore = g_alive.load();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kNames; ++i) {
                ids[t][i] = Intern(L"threaded name " + std::to_wstring(i)).Identity();
                AutoPtr<Counted> copy = shared; // count up and down concurrently
                AutoPtr<Counted> local(new Counted(i));
                AutoPtr<Counted> moved = std::move(local);
            }
        });
    for (auto& th : threads)
        th.join();
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(ids[t], ids[0]);
    for (int i = 1; i < kNames; ++i)
        EXPECT_NE(ids[0][i], ids[0][i - 1]);
    // One reference left means that the 2000 copies made by the threads were counted up and down
    // without a lost update.
    EXPECT_EQ(shared->RefCount(), 1);
    EXPECT_EQ(g_alive.load(), aliveBefore);
    shared.Reset();
    EXPECT_EQ(g_alive.load(), aliveBefore - 1);
}

TEST(ObjectsTest, FactoryCreatesClonesOfThePrototype) {
    ClassFactory& f = ObjModel::Factory();
    const Intern name(L"Test Agent");
    // ReplaceObject hands back the previous prototype: nothing this first time, the one holding 3
    // when it is called again below.
    AutoPtr<IBaseInterface> old = f.ReplaceObject(name, AutoPtr<IBaseInterface>(new Counted(3)));
    EXPECT_FALSE(old);
    AutoPtr<IBaseInterface> a = f.CreateObject(name);
    AutoPtr<IBaseInterface> b = f.CreateObject(name);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_NE(a, f.Prototype(name));
    EXPECT_EQ(static_cast<Counted*>(a.Get())->value, 3);
    EXPECT_EQ(a->ClassName(), Intern(L"Counted"));
    EXPECT_NE(a->GetInterface(L"IClone"), nullptr);
    EXPECT_EQ(a->GetInterface(L"IDelete"), nullptr);

    old = f.ReplaceObject(name, AutoPtr<IBaseInterface>(new Counted(4)));
    ASSERT_TRUE(old);
    EXPECT_EQ(static_cast<Counted*>(old.Get())->value, 3);
    EXPECT_EQ(static_cast<Counted*>(f.CreateObject(name).Get())->value, 4);
    EXPECT_TRUE(f.RemoveObject(name));
    EXPECT_FALSE(f.RemoveObject(name));
    EXPECT_FALSE(f.CreateObject(name));
}

TEST(ObjectsTest, WarningsReachTheInstalledHandler) {
    CountingHandler h;
    ObjModel::ErrorHandler(&h);
    unsigned before = ObjModel::WarningCount();
    ObjModel::Warning(L"something odd");
    // The handler lives on this function's stack, so it must be uninstalled before the test
    // returns.
    ObjModel::ErrorHandler(nullptr);
    EXPECT_EQ(h.count, 1);
    EXPECT_EQ(h.last, L"warning: something odd");
    EXPECT_EQ(ObjModel::WarningCount(), before + 1);
}

TEST(ObjectsTest, Utf8CoversAllOfUnicode) {
    // One character of each encoded length, 1, 2, 3 and 4 bytes, makes ten bytes in total.
    EXPECT_EQ(ToUtf8(L"a\u00e9\u20ac\U0001F600"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

} // namespace objects_test
