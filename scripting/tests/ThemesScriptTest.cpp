// Theme configurations, themes and theme lists as scripts see them, on a copy of the sample
// city; expected values come from the city file read by sqlite3.
#include <memory>
#include <string>

#include <QScriptValue>
#include <QString>

#include <gtest/gtest.h>

#include "ScriptModel.h"
#include "ScriptTestApp.h"
#include "svcore/runtime/ObjectInfo.h"
#include "svcoreapi/Theming/ThemingFactory.h"
#include "svcoreapi/Theming/ThemingItem.h"
#include "svcoreapi/Theming/Themings.h"
#include "svscript/ThemeType.h"
#include "svscript/Themes.h"

namespace themes_script_test {

using scripttest::RecordedEngine;
using scripttest::SampleCity;
using scripttest::Sql;

// Turns a statement into an expression whose value is the thrown error's text or 'no error'. This
// works for errors raised as script exceptions; a native exception ends the whole evaluation and
// has to be read from the engine's error list.
QString Thrown(const QString& statement) {
    return QStringLiteral("(function () { try { %1; return 'no error'; } catch (e) { return "
                          "String(e); } })()")
        .arg(statement);
}

// Builds the message for a function with a single overload. The name appears twice in it, so
// candidate holds only the bracketed parameter list: "SetDistType" with
// "(orv.Enums.ThemeDistributionType)" ends in "SetDistType(orv.Enums.ThemeDistributionType)" and a
// newline.
std::string TypeError(const std::string& function, const std::string& candidate) {
    return "Error: TypeError: wrong argument type in call to " + function + "; candidates are\n" +
           function + candidate + "\n";
}

// A configuration of n buckets over a property of the buildings, with colours (10 * i, 0, 0).
QString Config(const QString& name, const QString& property, int buckets, int colours) {
    // The result is a script expression, so it can stand on the right of an assignment or as an
    // argument. The red value tells the bucket: index 0 gives 0, index 1 gives 10, index 3 gives
    // 30. The names are placed between single quotes and must not contain one. Buckets and colours
    // are passed separately, but they have to be equal for the configuration to validate.
    return QStringLiteral("(function () { var c = new velm.ThemeConfig(); c.ThemeName = '%1'; "
                          "c.ClassName = 'Buildings'; c.PropertyName = '%2'; c.NumBuckets = %3; "
                          "var p = []; for (var i = 0; i < %4; ++i) p.push(new velm.Color(10 * "
                          "i, 0, 0)); c.ColorPalette = p; c.Enabled = true; return c; })()")
        .arg(name, property)
        .arg(buckets)
        .arg(colours);
}

class ThemeConfigScript : public ::testing::Test {
protected:
    // Reports any script error as a test failure and then empties the list, so that one error is
    // not reported again by each later call.
    std::string Eval(const QString& code) {
        const QScriptValue value = script.Run(code);
        EXPECT_TRUE(script.errors.isEmpty()) << script.errors.join("|").toStdString();
        script.errors.clear();
        return value.toString().toStdString();
    }
    // Each test gets a new engine because the fixture is created anew for it, while variables last
    // from one Eval to the next within a test.
    RecordedEngine script;
};

TEST_F(ThemeConfigScript, ANewConfigurationHasTheDefaultsAndDoesNotValidate) {
    Eval("var c = new velm.ThemeConfig()");
    EXPECT_EQ(Eval("[c.ThemeName, c.ClassName, c.PropertyName, c.SubsetPath, c.SubsetName, "
                   "c.SubsetFdoExpr].join('|')"),
              "|||||");
    // All numbers start at 0 except the palette type, which starts at 1.
    EXPECT_EQ(Eval("[c.NumBuckets, c.Priority, c.TransparencyPercent, c.ColorPaletteType, "
                   "c.DistType, c.ColorPalette.length, c.Enabled, c.Validate()].join(' ')"),
              "0 0 0 1 0 0 false false");
}

TEST_F(ThemeConfigScript, ValidatesNamesBucketsAndOneColourPerBucket) {
    // Each change is applied to a configuration that is valid with three buckets and three
    // colours, and the empty change proves that starting point. A null entry does not count as a
    // colour, so three entries with one null are two colours and fail. Zero buckets with zero
    // colours match in number but are refused all the same.
    struct Case {
        const char* change;
        const char* valid;
    } cases[] = {
        {"", "true"},
        {"c.ColorPaletteType = 3", "true"},
        {"c.ColorPalette = [new velm.Color(1, 2, 3), new velm.Color(4, 5, 6)]", "false"},
        {"c.ColorPalette = [new velm.Color(1, 2, 3), new velm.Color(4, 5, 6)]; "
         "c.ColorPaletteType = 0",
         "false"},
        {"c.ColorPalette = [new velm.Color(1, 2, 3), null, new velm.Color(4, 5, 6)]", "false"},
        {"c.ThemeName = ''", "false"},
        {"c.ClassName = ''", "false"},
        {"c.PropertyName = ''", "false"},
        {"c.NumBuckets = 0; c.ColorPalette = []", "false"},
    };
    for (const Case& c : cases) {
        // Builds c again for each case, so that a change does not carry over into the next one.
        Eval("var c = " + Config("Height", "_Height", 3, 3));
        Eval(c.change);
        EXPECT_EQ(Eval("c.Validate()"), c.valid) << c.change;
    }
    // Null colours are skipped; each read gives new colours in palette order.
    Eval("c.ColorPalette = [new velm.Color(1, 2, 3), null, new velm.Color(4, 5, 6, 7)]");
    // A colour made from three components gets alpha 255, one made from four keeps its own.
    EXPECT_EQ(Eval("c.ColorPalette.map(function (k) { return k.ToString(); }).join(' ')"),
              "{1, 2, 3, 255} {4, 5, 6, 7}");
    // For objects === compares identity, so this is false although both reads show the same
    // colour.
    EXPECT_EQ(Eval("c.ColorPalette[0] === c.ColorPalette[0]"), "false");
}

// Each property is tried with a value it accepts and one it refuses: the distribution type takes 5
// but not 6 or -1, the palette type takes 3 but not 4 or a string. The script assigns a property,
// yet the message names the setter behind it.
TEST_F(ThemeConfigScript, EnumerationSettersRefuseValuesOutsideTheirRange) {
    struct Case {
        const char* property;
        const char* good;
        const char* bad;
        std::string error;
    } cases[] = {
        {"DistType", "5", "6", TypeError("SetDistType", "(orv.Enums.ThemeDistributionType)")},
        {"DistType", "2", "-1", TypeError("SetDistType", "(orv.Enums.ThemeDistributionType)")},
        {"ColorPaletteType", "3", "4",
         TypeError("SetColorPaletteType", "(orv.Enums.ColorPaletteType)")},
        {"ColorPaletteType", "0", "'RGB'",
         TypeError("SetColorPaletteType", "(orv.Enums.ColorPaletteType)")},
    };
    Eval("var c = new velm.ThemeConfig()");
    for (const Case& c : cases) {
        const QString property = QString::fromLatin1(c.property);
        Eval(QStringLiteral("c.%1 = %2").arg(property, c.good));
        EXPECT_EQ(Eval(Thrown(QStringLiteral("c.%1 = %2").arg(property, c.bad))), c.error)
            << c.property << " " << c.bad;
        // The accepted value was assigned just before the refused one, so reading it back shows
        // that the failed assignment left the property alone.
        EXPECT_EQ(Eval(QStringLiteral("c.%1").arg(property)), c.good) << c.property;
    }
}

TEST_F(ThemeConfigScript, ThemeTakesADatabaseAndAConfiguration) {
    // No file is opened for this database. That is enough, because the calls below are refused for
    // their arguments alone.
    Eval("var db = new velm.Db(); var c = new velm.ThemeConfig()");
    const std::string error = TypeError("ThemeType", "(Database, ThemeConfig)");
    // Covers too few arguments, too many, a wrong type in either position and a null database. All
    // of them give the same message.
    for (const char* call :
         {"new velm.Theme()", "new velm.Theme(db)", "new velm.Theme(c)", "new velm.Theme(db, 5)",
          "new velm.Theme(5, c)", "new velm.Theme(db, c, 1)", "new velm.Theme(null, c)"})
        EXPECT_EQ(Eval(Thrown(call)), error) << call;

    // An invalid configuration ends the evaluation: the catch does not see it.
    script.Run(Thrown("new velm.Theme(db, c)") + "; print('after')");
    // Comparing the whole list also shows that there was exactly one error. It is the native
    // exception's text behind a prefix, not a value that the script's own catch returned.
    EXPECT_EQ(
        script.errors,
        QStringList{"exception: Failed to create new theming using an invalid configuration"});
    EXPECT_TRUE(script.printed.isEmpty());
}

// Calls the constructor from C++, where the script's argument check does not stand in front of it,
// so its own null checks have to answer.
TEST(ThemeNative, NullArgumentsThrowStandardExceptions) {
    velm::js::ThemeConfig config;
    velm::js::Database db;
    // The inner catch compares the text and then throws again. Without the second throw the outer
    // check would see no exception and fail.
    EXPECT_THROW(
        {
            try {
                velm::js::ThemeType(nullptr, &config);
            } catch (const std::exception& e) {
                EXPECT_STREQ(e.what(), "Failed to create new theming using an database");
                throw;
            }
        },
        std::exception);
    EXPECT_THROW(
        {
            try {
                // The database is given this time, so it is the check of the configuration that
                // throws.
                velm::js::ThemeType(&db, nullptr);
            } catch (const std::exception& e) {
                EXPECT_STREQ(e.what(), "Failed to create new theming using an empty configuration");
                throw;
            }
        },
        std::exception);
}

class ThemeScript : public SampleCity {
protected:
    void SetUp() override {
        SampleCity::SetUp();
        // The id is read from the opened city, so this must follow the base SetUp. It is kept both
        // as a member and as a script variable, because the tests use it on either side.
        buildings = ClassID(L"Buildings");
        script->engine->globalObject().setProperty("buildings", buildings);
    }
    // Holds -1 until SetUp has looked up the class.
    std::int16_t buildings = -1;
};

TEST_F(ThemeScript, RefreshComputesTheThemeOnce) {
    Eval("var t = new velm.Theme(model.Db, " + Config("Usage", "_Usage", 4, 4) + ")");
    // A new theme carries its configuration but has computed nothing yet: it is outdated, and
    // ValidateConfig gives false until later in this test.
    EXPECT_EQ(Eval("[t.Outdated, t.Name, t.ClassName, t.ClassID, t.DistType, t.UniqueID > 0, "
                   "t.ValidateConfig()].join(' ')"),
              "true Usage Buildings " + std::to_string(buildings) + " 0 true false");
    // The parts are evaluated from left to right, so Outdated is read after Refresh has done its
    // work. Refresh returns true when it computed the theme and false when the theme was current,
    // as the next line shows.
    EXPECT_EQ(Eval("t.Refresh() + ' ' + t.Outdated + ' ' + t.NumBuckets"), "true false 4");
    EXPECT_EQ(Eval("t.Refresh() + ' ' + t.Outdated"), "false false");
    Eval("t.SetOutdated()");
    // SetOutdated is enough to make Refresh compute again, even though neither data nor
    // configuration changed.
    EXPECT_EQ(Eval("t.Outdated + ' ' + t.Refresh() + ' ' + t.Outdated"), "true true false");
    Eval("t.Priority = 3");
    EXPECT_EQ(Eval("t.ValidateConfig()"), "true");
    // The database of the theme is the model's.
    EXPECT_EQ(Eval("t.Db.FileName"), file);
}

TEST_F(ThemeScript, ColoursOfFeaturesFollowTheirValueAndTheOpacity) {
    Eval("var t = new velm.Theme(model.Db, " + Config("Usage", "_Usage", 4, 4) + "); t.Refresh()");
    // Individual values: one bucket per value in ascending order.
    const std::string office = Sql(file, "SELECT min(_ID) FROM Buildings WHERE _Usage = 'office'");
    // Any feature with the wanted usage would do; taking the smallest id makes the choice
    // repeatable. Office is the second of the four usages in ascending order and residential the
    // fourth, so their colours are those of index 1 and index 3, with red 10 and 30.
    const std::string residential =
        Sql(file, "SELECT min(_ID) FROM Buildings WHERE _Usage = 'residential'");
    // Each use of arg returns a new string, so this pattern stays intact and can be filled several
    // times, with the class first and the feature id second.
    const QString color = QStringLiteral("t.GetColor(%1, %2).ToString()");
    EXPECT_EQ(Eval(color.arg(buildings).arg(office.c_str())), "{10, 0, 0, 255}");
    EXPECT_EQ(Eval(color.arg(buildings).arg(residential.c_str())), "{30, 0, 0, 255}");
    // As the city model colours the same feature.
    velm::js::ThemeType* theme = qobject_cast<velm::js::ThemeType*>(
        script->engine->globalObject().property("t").toQObject());
    // Stops the test if the script variable does not hold a theme, since the pointer is used right
    // after this.
    ASSERT_TRUE(theme);
    const orv::Color4B native =
        theme->GetThemingItem()->getColor(orv::ObjectInfo(buildings, std::stoll(office)));
    EXPECT_EQ(Eval(QStringLiteral("var k = t.GetColor(%1, %2); [k.R, k.G, k.B, k.A].join(' ')")
                       .arg(buildings)
                       .arg(office.c_str())),
              std::to_string(native.r()) + " " + std::to_string(native.g()) + " " +
                  std::to_string(native.b()) + " " + std::to_string(native.a()));

    // Another class, and a disabled theme: the empty colour.
    const std::int16_t roads = ClassID(L"Roads");
    // The feature id is that of an office building, so the different class alone makes the colour
    // empty.
    EXPECT_EQ(Eval(color.arg(roads).arg(office.c_str())), "<Empty Color>");
    Eval("t.Enabled = false");
    EXPECT_EQ(Eval(color.arg(buildings).arg(office.c_str())), "<Empty Color>");
    Eval("t.Enabled = true");

    // 25 % transparency through the configuration: alpha 255 * 0.75 = 191.25 → 191.
    Eval("var k = t.ThemeConfig; k.TransparencyPercent = 25; t.ThemeConfig = k; t.Refresh()");
    // The script read the configuration, changed it, assigned it back and refreshed. The
    // transparency then shows in the theme, in its configuration and as the factor 1 - 25 / 100 =
    // 0.75.
    EXPECT_EQ(Eval("[t.AlphaFactor, t.TransparencyPercent, t.ThemeConfig.TransparencyPercent]"
                   ".join(' ')"),
              "0.75 25 25");
    EXPECT_EQ(Eval(color.arg(buildings).arg(office.c_str())), "{10, 0, 0, 191}");

    // Bucket colours by index; past the buckets nothing changes and the colour is empty.
    Eval("t.SetColorAtIndex(new velm.Color(1, 2, 3, 4), 1); t.SetColorAtIndex(null, 2); "
         "t.SetColorAtIndex(new velm.Color(9, 9, 9), 7)");
    // Index 1 was replaced, index 2 kept its colour because null is ignored, and index 7 lies
    // behind the four buckets and had no effect. Index 0 still has alpha 255 at 25 % transparency,
    // so the opacity is applied when a feature's colour is asked for and not stored in the
    // buckets.
    EXPECT_EQ(Eval("[0, 1, 2, 3, 4].map(function (i) { return t.GetColorAtIndex(i).ToString(); "
                   "}).join(' ')"),
              "{0, 0, 0, 255} {1, 2, 3, 4} {20, 0, 0, 255} {30, 0, 0, 255} <Empty Color>");
    EXPECT_EQ(Eval("t.ColorTable.length + ' ' + t.ColorTable[1].ToString()"), "4 {1, 2, 3, 4}");
    // Assigning the table replaces all of it and drops null entries, so one colour remains of the
    // former four.
    Eval("t.ColorTable = [new velm.Color(5, 5, 5), null]");
    EXPECT_EQ(Eval("t.ColorTable.map(function (k) { return k.ToString(); }).join(' ')"),
              "{5, 5, 5, 255}");
}

TEST_F(ThemeScript, BucketCountFollowsTheDistinctValues) {
    // The expected numbers below rest on the sample data having four usages, so the test stops if
    // that is not so.
    ASSERT_EQ(Sql(file, "SELECT count(DISTINCT _Usage) FROM Buildings"), "4");
    Eval("var t = new velm.Theme(model.Db, " + Config("Usage", "_Usage", 4, 4) + ")");
    // Asks for ten buckets and another distribution type on an existing theme. The bucket count is
    // brought back to the four values present, and the distribution type stays at 0.
    Eval("var k = t.ThemeConfig; k.NumBuckets = 10; var p = []; for (var i = 0; i < 10; ++i) "
         "p.push(new velm.Color(i, i, i)); k.ColorPalette = p; k.DistType = 2; t.ThemeConfig = k");
    // The theme keeps its kind of classifier.
    EXPECT_EQ(Eval("t.ThemeConfig.NumBuckets + ' ' + t.Outdated + ' ' + t.DistType"), "4 true 0");
    EXPECT_EQ(Eval("t.Refresh() + ' ' + t.NumBuckets"), "true 4");

    // Gives six buildings a usage of their own, such as u1 for id 1. The four old usages remain in
    // other rows, so there are 4 + 6 = 10 distinct values, which the check below confirms.
    Sql(file, "UPDATE Buildings SET _Usage = 'u' || _ID WHERE _ID IN (SELECT _ID FROM Buildings "
              "ORDER BY _ID LIMIT 6)");
    ASSERT_EQ(Sql(file, "SELECT count(DISTINCT _Usage) FROM Buildings"), "10");
    // SetOutdated has to come first, because Refresh does nothing on a theme that counts as
    // current.
    EXPECT_EQ(Eval("t.SetOutdated(); t.Refresh() + ' ' + t.ThemeConfig.NumBuckets + ' ' + "
                   "t.NumBuckets"),
              "true 10 10");
}

TEST_F(ThemeScript, RangesOfBucketsComeBackAsValues) {
    // The limits are returned through the Value property of two objects supplied by the caller,
    // since a script function cannot assign to its caller's variables.
    Eval("var t = new velm.Theme(model.Db, " + Config("Usage", "_Usage", 4, 4) +
         "); t.Refresh(); var lo = {}, hi = {}");
    Eval("t.GetRangeAtIndex(lo, hi, 0)");
    // A bucket for an individual value has only a lower limit, so the upper one is null. Index 0
    // is commercial, the first usage in ascending order.
    EXPECT_EQ(Eval("lo.Value + ' ' + hi.Value"), "commercial null");
    Eval("t.GetRangeAtIndex(lo, hi, 3)");
    EXPECT_EQ(Eval("lo.Value + ' ' + hi.Value"), "residential null");
    Eval("t.GetRangeAtIndex(lo, hi, 4)");
    // Index 4 is behind the last bucket. Both values are overwritten with null, so nothing remains
    // of the previous call, and no property other than Value was added to the object.
    EXPECT_EQ(Eval("lo.Value + ' ' + hi.Value + ' ' + Object.keys(lo).length"), "null null 1");

    // Equal intervals over the storeys: two buckets from the smallest to the largest value.
    const std::string low = Sql(file, "SELECT min(_Storeys) FROM Buildings");
    const std::string high = Sql(file, "SELECT max(_Storeys) FROM Buildings");
    Eval("var c = " + Config("Storeys", "_Storeys", 2, 2) +
         "; c.DistType = 2; var e = new velm.Theme(model.Db, c); e.Refresh()");
    Eval("e.GetRangeAtIndex(lo, hi, 0)");
    // The type is checked as well, because a number and a string with the same digits would look
    // alike in the joined text.
    EXPECT_EQ(Eval("typeof lo.Value + ' ' + lo.Value"), "number " + low);
    Eval("e.GetRangeAtIndex(lo, hi, 1)");
    EXPECT_EQ(Eval("typeof hi.Value + ' ' + hi.Value"), "number " + high);
    // Values that are no objects are left alone.
    EXPECT_EQ(Eval(Thrown("e.GetRangeAtIndex(1, 'x', 0)")), "no error");
}

TEST_F(ThemeScript, ListsAddRemoveAndNameThemes) {
    // The script's list is made from this one, which has to remain empty to the end of the test.
    orv::Themings view;
    script->engine->globalObject().setProperty(
        "themes", script->engine->toScriptValue(new velm::js::Themes(view)));
    EXPECT_EQ(Eval("themes.IsEmpty() + ' ' + themes.Themes.length"), "true 0");

    // Only this theme gets a priority of its own. The null added after it is ignored, as the list
    // of three names below shows.
    Eval("var a = new velm.Theme(model.Db, " + Config("Height", "_Height", 3, 3) +
         "); a.Priority = 4; themes.AddTheme(a); themes.AddTheme(null)");
    Eval("var b = new velm.Theme(model.Db, " + Config("Height", "_Height", 3, 3) +
         "); themes.AddTheme(b)");
    Eval("var c = new velm.Theme(model.Db, " + Config("Height", "_Height", 3, 3) +
         "); themes.AddTheme(c)");
    // A name already in the list gets the next free number in brackets. The later themes came with
    // priority 0 and are placed behind the highest one present, so 4 is followed by 5 and 6.
    EXPECT_EQ(Eval("themes.Themes.map(function (t) { return t.Name + ':' + t.Priority; })"
                   ".join(', ')"),
              "Height:4, Height (2):5, Height (3):6");
    // Adding changes the theme itself, so the variable that the script already held shows the new
    // name and priority too.
    EXPECT_EQ(Eval("b.Name + ' ' + b.Priority"), "Height (2) 5");
    EXPECT_EQ(Eval("themes.IsEmpty()"), "false");
    EXPECT_EQ(Eval("themes.GetTheme(b.UniqueID).Name + ' ' + themes.GetTheme(-7)"),
              "Height (2) null");

    // The list's themes are the script's: a change through one object shows in the other.
    Eval("themes.GetTheme(a.UniqueID).Enabled = false; b.Enabled = false; c.Enabled = false");
    // The list still holds three themes here, but all are disabled: IsEmpty asks for enabled
    // themes and not for entries.
    EXPECT_EQ(Eval("a.Enabled + ' ' + themes.IsEmpty()"), "false true");

    // A theme can be removed by object or by unique id. Null and an unknown id are accepted and
    // change nothing.
    Eval("themes.RemoveTheme(b); themes.RemoveTheme(null); themes.RemoveTheme(123456)");
    // The remaining themes keep their names, so the gap left by "Height (2)" is not closed.
    EXPECT_EQ(Eval("themes.Themes.map(function (t) { return t.Name; }).join(', ')"),
              "Height, Height (3)");
    Eval("themes.RemoveTheme(a.UniqueID)");
    EXPECT_EQ(Eval("themes.Themes.map(function (t) { return t.Name; }).join(', ')"), "Height (3)");
    // The list it was made from is not changed.
    EXPECT_TRUE(view.isEmpty());
    // Counts the themes it is handed; returning true asks for the next one.
    struct Count : orv::IEnumerate<orv::Themings::Theme> {
        bool Enumerate(const orv::Themings::Theme&) override { return ++n, true; }
        int n = 0;
    } count;
    view.getThemes(count);
    EXPECT_EQ(count.n, 0);
}

} // namespace themes_script_test
