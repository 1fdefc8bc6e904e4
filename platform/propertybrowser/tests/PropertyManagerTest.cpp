// Properties and their managers, without a browser: the property graph, the value questions a
// property forwards to its manager, the order of the manager's virtual operations that
// subclasses are written against, and the integer and variant managers' values.

#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "propertybrowser/QtAbstractEditorFactory.h"
#include "propertybrowser/QtGroupPropertyManager.h"
#include "propertybrowser/QtIntPropertyManager.h"
#include "propertybrowser/QtVariantPropertyManager.h"

namespace {

// ---- value questions answered through the manager --------------------------------------

// Answers each question either through the base or with its own fixed answer, and counts the
// calls that reach it.
class ScriptedManager : public QtAbstractPropertyManager {
public:
    // Each overridden answer differs from what the base gives (true, false and empty text), so the
    // result shows which of the two reached the property.
    bool overrideHasValue = false, overrideVarious = false, overrideText = false;
    // Mutable because the questions are const but still have to be logged.
    mutable std::vector<std::string> calls;

protected:
    bool hasValue(const QtProperty* p) const override {
        calls.push_back("hasValue");
        return overrideHasValue ? false : QtAbstractPropertyManager::hasValue(p);
    }
    bool hasVariousValues(const QtProperty* p) const override {
        calls.push_back("hasVariousValues");
        return overrideVarious ? true : QtAbstractPropertyManager::hasVariousValues(p);
    }
    QString valueText(const QtProperty* p) const override {
        calls.push_back("valueText");
        return overrideText ? QStringLiteral("<Multiple Values>")
                            : QtAbstractPropertyManager::valueText(p);
    }
    void initializeProperty(QtProperty*) override { calls.push_back("initializeProperty"); }
    void uninitializeProperty(QtProperty*) override { calls.push_back("uninitializeProperty"); }

public:
    // Clears while this class's overrides and its call log still exist; from the base destructor,
    // uninitializeProperty would no longer dispatch here.
    ~ScriptedManager() override { clear(); }
};

// Each question the property is asked must become exactly one call on its manager, with the answer
// passed on unchanged. The questions are independent: a manager that reports no value is still
// asked for various values and for text.
TEST(PropertyManager, PropertyAsksItsManager) {
    struct Case {
        const char* what;
        bool hasValueOverridden, variousOverridden, textOverridden;
        bool hasValue, various;
        const char* text;
    };
    const Case cases[] = {
        {"base answers", false, false, false, true, false, ""},
        {"various values overridden", false, true, false, true, true, ""},
        {"value-less manager", true, false, false, false, false, ""},
        {"text overridden", false, false, true, true, false, "<Multiple Values>"},
    };
    for (const Case& c : cases) {
        ScriptedManager manager;
        manager.overrideHasValue = c.hasValueOverridden;
        manager.overrideVarious = c.variousOverridden;
        manager.overrideText = c.textOverridden;
        QtProperty* p = manager.addProperty("Height");
        // Drops the "initializeProperty" entry that addProperty logged, which would otherwise come
        // first in the comparison below.
        manager.calls.clear();
        EXPECT_EQ(p->hasValue(), c.hasValue) << c.what;
        EXPECT_EQ(p->hasVariousValues(), c.various) << c.what;
        EXPECT_EQ(p->valueText().toStdString(), c.text) << c.what;
        EXPECT_EQ(manager.calls,
                  (std::vector<std::string>{"hasValue", "hasVariousValues", "valueText"}))
            << c.what;
    }
}

// The log is emptied between making and clearing, so each half checks one hook by itself. After
// clear() the manager must still be usable, which adding "C" shows; that property is left for the
// destructor to delete.
TEST(PropertyManager, ManagerMakesNamesAndDeletesItsProperties) {
    auto manager = std::make_unique<ScriptedManager>();
    QSignalSpy destroyed(manager.get(), &QtAbstractPropertyManager::propertyDestroyed);
    QtProperty* a = manager->addProperty("A");
    QtProperty* b = manager->addProperty("B");
    EXPECT_EQ(a->propertyName(), "A");
    EXPECT_EQ(a->propertyManager(), manager.get());
    EXPECT_EQ(manager->properties(), (QSet<QtProperty*>{a, b}));
    EXPECT_EQ(manager->calls,
              (std::vector<std::string>{"initializeProperty", "initializeProperty"}));
    manager->calls.clear();
    manager->clear();
    EXPECT_TRUE(manager->properties().isEmpty());
    EXPECT_EQ(destroyed.count(), 2);
    EXPECT_EQ(manager->calls,
              (std::vector<std::string>{"uninitializeProperty", "uninitializeProperty"}));
    manager->addProperty("C");
    manager.reset(); // ASan: the remaining property goes with its manager
}

// ---- the order of virtual operations ------------------------------------------------------

// The slot of a virtual member function in its class's table, read from a pointer to member
// as this ABI (x86-64 Itanium) writes it: 1 + the slot's byte offset.
template <class PMF> std::ptrdiff_t Slot(PMF pmf) {
    // In this ABI a pointer to member function is two words, the function word and an adjustment
    // to the object pointer. Where the size differs, the build stops instead of reading nonsense.
    static_assert(sizeof(PMF) == 2 * sizeof(std::ptrdiff_t));
    std::ptrdiff_t words[2];
    // Copying the bytes is the defined way to look at the representation; a cast to an integer
    // type is not allowed for member pointers.
    std::memcpy(words, &pmf, sizeof(words));
    // With 8-byte pointers, slot 12 lies at byte offset 96 and is written as 97: 97 % 8 is 1, and
    // (97 - 1) / 8 gives 12 again. A non-virtual function has its address here instead. EXPECT
    // does not stop the function, so after a failure the returned number means nothing.
    EXPECT_EQ(words[0] % static_cast<std::ptrdiff_t>(sizeof(void*)), 1) << "not virtual";
    return (words[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// Derives from the manager because a pointer to a protected member, such as QObject's
// disconnectNotify, can be formed only through the derived class. The functions are static, so no
// object is ever needed.
struct ManagerSlots : QtAbstractPropertyManager {
    static std::ptrdiff_t LastOfQObject() { return Slot(&ManagerSlots::disconnectNotify); }
    static std::vector<std::ptrdiff_t> Get() {
        return {Slot(&ManagerSlots::hasValue),           Slot(&ManagerSlots::hasVariousValues),
                Slot(&ManagerSlots::valueIcon),          Slot(&ManagerSlots::valueText),
                Slot(&ManagerSlots::initializeProperty), Slot(&ManagerSlots::uninitializeProperty),
                Slot(&ManagerSlots::createProperty)};
    }
};

// Compiled code calls a virtual function by its slot number. Moving, adding or removing one in the
// middle of the list would make subclasses built against the earlier order run the wrong function,
// so a failure here means that the binary interface changed.
TEST(PropertyManager, VirtualOperationsFollowQObjectsInTheInterfaceOrder) {
    const std::vector<std::ptrdiff_t> order = ManagerSlots::Get();
    // QObject's last virtual operation comes before the manager's first.
    EXPECT_GT(order[0], ManagerSlots::LastOfQObject());
    // The slots must follow each other without gaps: if hasValue sits in slot 12, createProperty,
    // at index 6, must sit in slot 18. A new virtual between two listed ones therefore fails as
    // well.
    for (std::size_t i = 1; i < order.size(); ++i)
        EXPECT_EQ(order[i], order[0] + std::ptrdiff_t(i)) << "operation " << i;
}

struct FactorySlots : QtAbstractEditorFactory<QtIntPropertyManager> {
    using Base = QtAbstractEditorFactory<QtIntPropertyManager>;
    static std::ptrdiff_t LastOfQObject() { return Slot(&FactorySlots::disconnectNotify); }
    static std::vector<std::ptrdiff_t> Get() {
        // createEditor is overloaded, so the type of each pointer variable picks the overload that
        // is meant.
        QWidget* (Base::*generic)(QtProperty*, QWidget*) = &FactorySlots::createEditor;
        QWidget* (Base::*own)(QtIntPropertyManager*, QtProperty*, QWidget*) =
            &FactorySlots::createEditor;
        // The list is the expected table order. The two createEditor overloads are not neighbours:
        // the generic one comes first and the one taking the manager type comes fourth.
        return {Slot(generic),
                Slot(&FactorySlots::breakConnection),
                Slot(&FactorySlots::managerDestroyed),
                Slot(own),
                Slot(&FactorySlots::connectPropertyManager),
                Slot(&FactorySlots::disconnectPropertyManager)};
    }
};

// The same layout rule as for the managers, here for a factory template instantiated with the
// integer manager: six consecutive slots, all after QObject's.
TEST(EditorFactory, VirtualOperationsFollowQObjectsInTheInterfaceOrder) {
    const std::vector<std::ptrdiff_t> order = FactorySlots::Get();
    EXPECT_GT(order[0], FactorySlots::LastOfQObject());
    for (std::size_t i = 1; i < order.size(); ++i)
        EXPECT_EQ(order[i], order[0] + std::ptrdiff_t(i)) << "operation " << i;
}

// ---- the property graph ---------------------------------------------------------------------

class PropertyGraph : public ::testing::Test {
protected:
    // Must be declared before the properties, since members are initialised in declaration order
    // and each initialiser below calls the manager.
    QtGroupPropertyManager manager;
    QtProperty* a = manager.addProperty("A");
    QtProperty* b = manager.addProperty("B");
    QtProperty* c = manager.addProperty("C");
    QtProperty* d = manager.addProperty("D");
};

// The signal carries the child, its parent and the sibling it was placed after, which is what a
// view needs to put a row in the right place.
TEST_F(PropertyGraph, ChildrenKeepTheirOrderAndAnnounceWhereTheyWent) {
    QSignalSpy inserted(&manager, &QtAbstractPropertyManager::propertyInserted);
    a->addSubProperty(b);
    a->addSubProperty(d);
    a->insertSubProperty(c, b); // between b and d
    EXPECT_EQ(a->subProperties(), (QList<QtProperty*>{b, c, d}));
    ASSERT_EQ(inserted.count(), 3);
    // Index 2 is the third insertion, c after b under a, so the arguments read c, a, b.
    EXPECT_EQ(inserted[2][0].value<QtProperty*>(), c);
    EXPECT_EQ(inserted[2][1].value<QtProperty*>(), a);
    EXPECT_EQ(inserted[2][2].value<QtProperty*>(), b);
    // Not a child: inserted first.
    QtProperty* e = manager.addProperty("E");
    a->insertSubProperty(e, manager.addProperty("stranger"));
    // The property given as the sibling belongs to the same manager but is not under a, so e goes
    // to the front and the order becomes e, b, c, d.
    EXPECT_EQ(a->subProperties().first(), e);
}

TEST_F(PropertyGraph, RefusesSelfDuplicatesAndCycles) {
    a->addSubProperty(b);
    b->addSubProperty(c);
    // Created after the two valid insertions, so anything it counts comes from the calls that must
    // be refused.
    QSignalSpy inserted(&manager, &QtAbstractPropertyManager::propertyInserted);
    a->addSubProperty(a);       // itself
    a->addSubProperty(b);       // already a child
    // The chain runs from a through b to c. Putting a under c would close a loop, and a walk down
    // the children would never end.
    c->addSubProperty(a);       // a is above c
    c->addSubProperty(nullptr); // nothing
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(a->subProperties(), (QList<QtProperty*>{b}));
    EXPECT_TRUE(c->subProperties().isEmpty());
}

TEST_F(PropertyGraph, APropertyMaySitUnderTwoParentsAndLeavesBothWhenDeleted) {
    a->addSubProperty(c);
    b->addSubProperty(c);
    c->addSubProperty(d);
    // Deleting a property directly, not through its manager, must still unlink it on all sides:
    // from both parents, from its child and from the manager's set.
    delete c; // ASan: neither parent nor the child keeps a pointer to it
    EXPECT_TRUE(a->subProperties().isEmpty());
    EXPECT_TRUE(b->subProperties().isEmpty());
    // Compares the pointer's value only; the deleted property is not accessed.
    EXPECT_FALSE(manager.properties().contains(c));
    b->addSubProperty(d); // d no longer has c as a parent
    EXPECT_EQ(b->subProperties(), (QList<QtProperty*>{d}));
}

// The first three setters repeat the state a new property already has (its name, enabled, not
// modified) and must stay silent. The next six each change one thing, so exactly six signals are
// expected.
TEST_F(PropertyGraph, SettersAnnounceOnlyChanges) {
    QSignalSpy changed(&manager, &QtAbstractPropertyManager::propertyChanged);
    a->setPropertyName("A");
    a->setEnabled(true);
    a->setModified(false);
    EXPECT_EQ(changed.count(), 0);
    a->setPropertyName("Roof");
    a->setToolTip("tip");
    a->setStatusTip("status");
    a->setWhatsThis("what");
    a->setEnabled(false);
    a->setModified(true);
    EXPECT_EQ(changed.count(), 6);
    EXPECT_EQ(a->propertyName(), "Roof");
    EXPECT_FALSE(a->isEnabled());
    EXPECT_TRUE(a->isModified());
}

TEST(GroupPropertyManager, GroupsHaveNoValue) {
    QtGroupPropertyManager manager;
    EXPECT_FALSE(manager.addProperty("General")->hasValue());
}

// ---- integer values -----------------------------------------------------------------------

TEST(IntPropertyManager, ValuesStayInTheirRange) {
    // The rows cover a value inside the range, values beyond either end, a range of a single
    // number and the full span of int. In the reversed row, 100 to 0 is read as 0 to 100, so 50 is
    // kept. In the range -10 to -1, setting 0 gives the nearest bound, -1.
    struct Case {
        int minimum, maximum, set, expected;
    };
    const Case cases[] = {
        {0, 100, 17, 17},
        {0, 100, 500, 100},
        {0, 100, -5, 0},
        {-10, -1, 0, -1},
        {5, 5, 9, 5},
        {100, 0, 50, 50}, // reversed range taken in order
        {std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
         std::numeric_limits<int>::min(), std::numeric_limits<int>::min()},
    };
    for (const Case& c : cases) {
        QtIntPropertyManager manager;
        QtProperty* p = manager.addProperty("Count");
        manager.setRange(p, c.minimum, c.maximum);
        manager.setValue(p, c.set);
        EXPECT_EQ(manager.value(p), c.expected) << c.minimum << ".." << c.maximum << " " << c.set;
        EXPECT_EQ(p->valueText(), QString::number(c.expected));
    }
}

TEST(IntPropertyManager, NarrowingTheRangeMovesTheValueOnce) {
    QtIntPropertyManager manager;
    QtProperty* p = manager.addProperty("Count");
    manager.setValue(p, 80);
    // The spies start after the value is set to 80, so that first change is not counted.
    QSignalSpy values(&manager, &QtIntPropertyManager::valueChanged);
    QSignalSpy ranges(&manager, &QtIntPropertyManager::rangeChanged);
    // 80 no longer fits and moves to 50, which is the first change. Raising the minimum to 60 then
    // pushes the maximum and the value to 60, the second change. Setting 60 again adds none, hence
    // the count of 2.
    manager.setMaximum(p, 50);
    ASSERT_EQ(values.count(), 1);
    EXPECT_EQ(values[0][1].toInt(), 50);
    EXPECT_EQ(ranges.count(), 1);
    manager.setMinimum(p, 60); // above the maximum: the maximum follows
    EXPECT_EQ(manager.minimum(p), 60);
    EXPECT_EQ(manager.maximum(p), 60);
    EXPECT_EQ(manager.value(p), 60);
    manager.setValue(p, 60);
    EXPECT_EQ(values.count(), 2); // the equal value was not announced again
    // A step of 0 is not kept and reads back as 1, whereas 5 is taken as given.
    manager.setSingleStep(p, 0);
    EXPECT_EQ(manager.singleStep(p), 1);
    manager.setSingleStep(p, 5);
    EXPECT_EQ(manager.singleStep(p), 5);
}

// A manager must neither read nor write a property it did not make: the write of 9 changes nothing
// in either manager, so the owner still holds 7 and the other one reports 0.
TEST(IntPropertyManager, PropertiesOfOtherManagersReadAsZero) {
    QtIntPropertyManager manager, other;
    QtProperty* foreign = other.addProperty("x");
    other.setValue(foreign, 7);
    manager.setValue(foreign, 9);
    EXPECT_EQ(manager.value(foreign), 0);
    EXPECT_EQ(other.value(foreign), 7);
}

// ---- variant values -----------------------------------------------------------------------

class VariantValues : public ::testing::Test {
protected:
    // Double values are written in the default locale. The C locale fixes the decimal point, so
    // "2.50" does not turn into "2,50" on a machine with other settings.
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    // The default locale belongs to the whole process, so it is put back for the tests that
    // follow.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
    QtVariantPropertyManager manager;
};

TEST_F(VariantValues, ValuesConvertToThePropertysTypeOrAreRefused) {
    struct Case {
        int type;
        QVariant set;
        QVariant expected; // invalid: refused, the initial value stays
        QVariant initial;
        const char* text;
    };
    // Text and numbers convert both ways where they can: 42 becomes "42" for a String, and "42"
    // becomes 42 for an Int. "forty" and "x" do not convert and leave the initial value. The
    // double rows also fix the default of two decimals.
    const Case cases[] = {
        {QVariant::String, QString("Main St"), QString("Main St"), QString(), "Main St"},
        {QVariant::String, 42, QString("42"), QString(), "42"},
        {QVariant::Int, QString("42"), 42, 0, "42"},
        {QVariant::Int, QString("forty"), QVariant(), 0, "0"},
        {QVariant::Bool, true, true, false, "True"},
        {QVariant::Bool, QVariant(), QVariant(), false, "False"},
        {QVariant::Double, 2.5, 2.5, 0.0, "2.50"},
        {QVariant::Double, QString("x"), QVariant(), 0.0, "0.00"},
    };
    for (const Case& c : cases) {
        QtVariantProperty* p = manager.addProperty(c.type, "p");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->propertyType(), c.type);
        p->setValue(c.set);
        EXPECT_EQ(p->value(), c.expected.isValid() ? c.expected : c.initial)
            << QVariant::typeToName(c.type) << " " << c.set.toString().toStdString();
        EXPECT_EQ(p->valueText().toStdString(), c.text);
    }
}

TEST_F(VariantValues, NumbersKeepToTheirRangeAttributes) {
    QtVariantProperty* i = manager.addProperty(QVariant::Int, "Floors");
    // The initial 0 lies below the new minimum, so this call already lifts the value to 1.
    i->setAttribute("minimum", 1);
    i->setAttribute("maximum", 40);
    i->setValue(99);
    EXPECT_EQ(i->value().toInt(), 40);
    i->setAttribute("maximum", 10); // narrowing moves the value
    EXPECT_EQ(i->value().toInt(), 10);
    EXPECT_EQ(i->attributeValue("minimum").toInt(), 1);

    QtVariantProperty* d = manager.addProperty(QVariant::Double, "Height");
    d->setAttribute("decimals", 1);
    d->setAttribute("minimum", 0.0);
    // Clamped to 0.0, which is the value already stored.
    d->setValue(-3.0);
    EXPECT_EQ(d->value().toDouble(), 0.0);
    d->setValue(12.34);
    // Only the text is rounded to one decimal; the stored value stays 12.34, as the last check
    // shows.
    EXPECT_EQ(d->valueText(), "12.3");
    // NaN has no place in a range, so it is refused and the previous value stays.
    d->setValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(d->value().toDouble(), 12.34);
}

TEST_F(VariantValues, GroupsAndUnsupportedTypes) {
    QtVariantProperty* g = manager.addProperty(QtVariantPropertyManager::groupTypeId(), "General");
    ASSERT_NE(g, nullptr);
    EXPECT_FALSE(g->hasValue());
    // fitted() refuses any value for a group, so its value stays invalid.
    g->setValue(5);
    EXPECT_FALSE(g->value().isValid());
    EXPECT_EQ(manager.addProperty(QVariant::Rect, "r"), nullptr);
    EXPECT_FALSE(manager.isPropertyTypeSupported(QVariant::Rect));
    // Made through the base: a group.
    QtProperty* plain = static_cast<QtAbstractPropertyManager&>(manager).addProperty("plain");
    // No type was handed over for this property, so initializeProperty found m_typeOfNext at 0 and
    // chose the group type. It is still a QtVariantProperty from createProperty, which is why
    // variantProperty finds it.
    EXPECT_FALSE(plain->hasValue());
    EXPECT_NE(manager.variantProperty(plain), nullptr);
}

TEST_F(VariantValues, ChangesAreAnnouncedWithTheStoredValue) {
    QtVariantProperty* p = manager.addProperty(QVariant::Int, "n");
    QSignalSpy values(&manager, &QtVariantPropertyManager::valueChanged);
    // The text is converted before it is stored, so the signal must carry the integer 7. The
    // second call then passes a value equal to the stored one and is not announced.
    p->setValue(QString("7"));
    p->setValue(7);
    ASSERT_EQ(values.count(), 1);
    EXPECT_EQ(values[0][1].value<QVariant>(), QVariant(7));
}

} // namespace
