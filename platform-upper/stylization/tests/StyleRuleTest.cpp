// Style rules: reading a folder of rule files, binding rules to a model, and applying them
// through the model's accessors, checked with sqlite3.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "svcore/BBox.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/FgfWriter.h"
#include "svstylization/StyleRule.h"
#include "svstylization/StyleRuleIO.h"
#include "svstylization/StyleRuleProcessor.h"
#include "svtest/LogCapture.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

namespace style_rule_test {

using orv::BBox;
using orv::StyleRule;
using orv::StyleRuleIO;
using orv::StyleRuleProcessor;
using Rules = std::vector<std::shared_ptr<StyleRule>>;

BBox<2, double> Box(double x0, double y0, double x1, double y1) {
    return BBox<2, double>(orv::Vec<2, double>(x0, y0), orv::Vec<2, double>(x1, y1));
}

// A model of the default schema with five buildings (roof heights 5, 12, 20, 8, 30 on unit
// squares at x = 10 * i) and two roads.
class Model {
public:
    // Building i covers x from 10 * i to 10 * i + 1 and y from 0 to 1, so B3 spans 30 to 31. The
    // roads lie far off at y = 100 to 102, which lets a returned box show which class was changed.
    Model() {
        db = std::make_shared<orv::Database>();
        EXPECT_TRUE(db->Create(dir.wsub("m.sqlite"), L"LL84", L""));
        const double roofs[] = {5, 12, 20, 8, 30};
        for (int i = 0; i < 5; ++i) {
            orv::Building b(db);
            b.clearValues();
            b.setRoofHeight(roofs[i]);
            b.setValue(orv::DatabaseObject::_Name, L"B" + std::to_wstring(i));
            b.setGeometry(orv::FgfWriter::Rectangle(Box(10 * i, 0, 10 * i + 1, 1)));
            EXPECT_TRUE(b.insert());
        }
        for (int i = 0; i < 2; ++i) {
            orv::CityFeature r(db, L"Roads");
            r.clearValues();
            r.setValue(orv::DatabaseObject::_Name, L"R" + std::to_wstring(i));
            r.setGeometry(orv::FgfWriter::Rectangle(Box(0, 100 + i, 1, 101 + i)));
            EXPECT_TRUE(r.insert());
        }
    }
    // The list of bindings is static and outlives the test, so the rules are taken out of it
    // before the model closes.
    ~Model() {
        for (const auto& rule : bound)
            rule->SetDatabase(nullptr);
        db->Close();
    }
    // Asks a separate sqlite3 process, so the tests compare what reached the file and not what the
    // model's own accessors report.
    std::string sql(const std::string& query) const {
        return svtest::RunProcess({"sqlite3", "-readonly", dir.sub("m.sqlite"), query}).out;
    }
    // Reads the folder and binds every rule as the test suite does.
    void bind(const std::string& folder) {
        Rules rules;
        // A failed assertion leaves only this method; the calling test runs on with no rules
        // bound.
        ASSERT_TRUE(StyleRuleIO::ReadStyleRules(dir.wsub(folder), rules));
        for (const auto& rule : rules) {
            // The highest 16-bit value for all of them: the rules tie, and binding order, here
            // file-name order, decides.
            rule->SetValue(32767);
            rule->SetDatabase(db);
            bound.push_back(rule);
        }
    }
    void write(const std::string& name, const std::string& text) const { dir.write(name, text); }

    // Declared first and so destroyed last, after the database whose file lies in it.
    svtest::TempDir dir;
    std::shared_ptr<orv::Database> db;
    Rules bound;
};

TEST(StyleRuleIO, ReadsEveryRuleFileOfTheFolderInNameOrder) {
    svtest::TempDir dir;
    // Written before a.rule, though it must come out second.
    dir.write("rules/b.rule", "# second\nclass: Roads\nset: _RuleStyle = A:B\n");
    // The indented key and the "set:_Storeys=3" without blanks both depend on the trimming of
    // keys, columns and values.
    dir.write("rules/a.rule", "class: Buildings\n  filter: _RoofHeight > 10 AND _Name LIKE 'B%'\n"
                              "set: _RuleStyle = brick_facades:Achilles\nset:_Storeys=3\n");
    dir.write("rules/notes.txt", "not a rule");
    // A folder with the right extension and a file with the wrong one must both be passed over;
    // reading either as a rule would fail the whole call.
    dir.mkdir("rules/sub.rule");
    Rules rules;
    ASSERT_TRUE(StyleRuleIO::ReadStyleRules(dir.wsub("rules"), rules));
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0]->Name(), L"a");
    EXPECT_EQ(rules[0]->ClassName(), L"Buildings");
    EXPECT_EQ(rules[0]->Filter(), L"_RoofHeight > 10 AND _Name LIKE 'B%'");
    const std::vector<StyleRule::Assignment> expected = {{L"_RuleStyle", L"brick_facades:Achilles"},
                                                         {L"_Storeys", L"3"}};
    EXPECT_EQ(rules[0]->Assignments(), expected);
    EXPECT_EQ(rules[1]->Name(), L"b");
    EXPECT_EQ(rules[1]->Filter(), L"");
}

// Each text breaks one demand of the format. good.rule sorts before z.rule and parses, so the
// unchanged vector shows that rules already read are dropped when a later file fails.
TEST(StyleRuleIO, RefusesFoldersAndFilesThatAreNoRules) {
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"no class", "set: _Name = x\n"},
        {"no value", "class: Roads\n"},
        {"unknown key", "class: Roads\nset: _Name = x\ncolour: red\n"},
        {"no colon", "class: Roads\nset _Name = x\n"},
        {"set without column", "class: Roads\nset: = x\n"},
        {"two filters", "class: Roads\nfilter: a = 1\nfilter: b = 2\nset: _Name = x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        svtest::TempDir dir;
        dir.write("rules/good.rule", "class: Roads\nset: _Name = x\n");
        dir.write("rules/z.rule", c.text);
        // Starts with one empty pointer, so the size check can tell "left alone" from "cleared".
        Rules rules(1);
        svtest::LogCapture log;
        EXPECT_FALSE(StyleRuleIO::ReadStyleRules(dir.wsub("rules"), rules));
        EXPECT_EQ(rules.size(), 1u); // nothing appended
        const auto warnings = log.warnings();
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(dir.sub("rules/z.rule")), std::string::npos) << warnings[0];
    }
    Rules rules;
    svtest::LogCapture log;
    EXPECT_FALSE(StyleRuleIO::ReadStyleRules(L"/no/such/folder", rules));
    EXPECT_EQ(log.warnings().size(), 1u);
}

// The shipped rules read, name classes of the default schema, and name styles that the shipped
// catalogues hold.
TEST(StyleRuleIO, ShippedRulesNameShippedStyles) {
    Rules rules;
    // The wide empty literal joins with the macro's narrow one and makes the whole path a wide
    // string.
    ASSERT_TRUE(StyleRuleIO::ReadStyleRules(L"" SV_SHIPPED_RULES, rules));
    // A lower bound, so adding shipped rules does not break the test.
    ASSERT_GE(rules.size(), 8u);
    svtest::TempDir dir;
    orv::Database db;
    ASSERT_TRUE(db.Create(dir.wsub("m.sqlite"), L"LL84", L""));
    const std::string collection =
        svtest::ReadText(std::string(SV_SHIPPED_STYLES) + "/CatalogCollection.xml");
    for (const auto& rule : rules) {
        // Narrows character by character, which is right only for ASCII names; the style reference
        // below is handled the same way.
        SCOPED_TRACE(std::string(rule->Name().begin(), rule->Name().end()));
        EXPECT_GE(db.GetClassID(rule->ClassName()), 0);
        for (const auto& a : rule->Assignments()) {
            if (a.first != L"_RuleStyle")
                continue;
            const std::string ref(a.second.begin(), a.second.end());
            const auto colon = ref.find(':');
            ASSERT_NE(colon, std::string::npos);
            // The catalogue whose id is the part before the colon holds a style of the rest.
            bool found = false;
            std::smatch m;
            // Picks every path attribute out of the collection file, each taken as a catalogue
            // file relative to the styles folder.
            const std::regex path("path=\"([^\"]+)\"");
            for (auto it = std::sregex_iterator(collection.begin(), collection.end(), path);
                 it != std::sregex_iterator(); ++it) {
                const std::string text =
                    svtest::ReadText(std::string(SV_SHIPPED_STYLES) + "/" + (*it)[1].str());
                // Both parts must be in the same file: for "brick_facades:Achilles" that is
                // id="brick_facades" and a style element with the id "Achilles". This is a plain
                // text search, so the attribute has to be written in just this form.
                if (text.find("id=\"" + ref.substr(0, colon) + "\"") != std::string::npos &&
                    text.find("<style id=\"" + ref.substr(colon + 1) + "\"") != std::string::npos)
                    found = true;
            }
            EXPECT_TRUE(found) << ref;
        }
    }
    db.Close();
}

// Three calls in a row on one model: the first limited to buildings, the second for every class,
// the third with nothing left to do. Of the roofs 5, 12, 20, 8 and 30, the filter takes B1, B2 and
// B4.
TEST(StyleRuleProcessor, ChangesExactlyTheFilteredFeaturesOnce) {
    Model m;
    m.write("rules/tall.rule", "class: Buildings\nfilter: _RoofHeight > 10\n"
                               "set: _RuleStyle = brick_facades:Conan\nset: _Storeys = 3\n");
    m.write("rules/roads.rule", "class: Roads\nset: _RuleStyle = NoSuchCatalogue:Nothing\n");
    m.bind("rules");
    for (const auto& rule : m.bound) {
        EXPECT_EQ(rule->Value(), 32767);
        EXPECT_EQ(rule->GetDatabase(), m.db);
    }

    // One class at a time: the roads' rule is left for the call of every class.
    const BBox<2, double> box =
        StyleRuleProcessor::ApplyRules(m.db, m.db->GetClassID(L"Buildings"));
    // sqlite3 prints a null as nothing between the bars, so "B0||" means that both columns are
    // still unset.
    EXPECT_EQ(m.sql("SELECT _Name, _RuleStyle, _Storeys FROM Buildings ORDER BY _ID;"),
              "B0||\nB1|brick_facades:Conan|3\nB2|brick_facades:Conan|3\nB3||\n"
              "B4|brick_facades:Conan|3\n");
    // The union runs from B1 at x = 10 to the far side of B4 at x = 41; B3 lies inside it without
    // having been changed.
    EXPECT_EQ(box, Box(10, 0, 41, 1));
    EXPECT_EQ(m.sql("SELECT count(*) FROM Roads WHERE _RuleStyle IS NOT NULL;"), "0\n");

    // The unknown style reference is written as it stands.
    const BBox<2, double> roads = StyleRuleProcessor::ApplyRules(m.db, -1);
    // The buildings' rule runs again in this call but finds its values in place, so only the two
    // road squares make up the box.
    EXPECT_EQ(roads, Box(0, 100, 1, 102));
    EXPECT_EQ(m.sql("SELECT DISTINCT _RuleStyle FROM Roads;"), "NoSuchCatalogue:Nothing\n");

    // Again: nothing differs, nothing is written.
    const std::string after = m.sql("SELECT * FROM Buildings; SELECT * FROM Roads;");
    const BBox<2, double> again = StyleRuleProcessor::ApplyRules(m.db, -1);
    // With no change the box is the default one, which is not valid; callers have to test for that
    // before using its corners.
    EXPECT_FALSE(again.isValid());
    EXPECT_EQ(again, (BBox<2, double>()));
    EXPECT_EQ(m.sql("SELECT * FROM Buildings; SELECT * FROM Roads;"), after);
}

// A feature the database refuses to write keeps its values and no part of the box.
TEST(StyleRuleProcessor, AFeatureThatCannotBeWrittenIsLeftOutOfTheBox) {
    Model m;
    // Shows first that sqlite3 runs and can open the model, so a later mismatch is not just a
    // missing tool.
    ASSERT_EQ(m.sql("SELECT 1;"), "1\n");
    // The trigger aborts any update of B4 and lets the other rows through, which gives one failed
    // write among good ones.
    ASSERT_EQ(
        svtest::RunProcess({"sqlite3", m.dir.sub("m.sqlite"),
                            "CREATE TRIGGER refuse_b4 BEFORE UPDATE ON Buildings "
                            "WHEN OLD._Name = 'B4' BEGIN SELECT RAISE(ABORT, 'refused'); END;"})
            .exitCode,
        0);
    m.write("rules/tall.rule", "class: Buildings\nfilter: _RoofHeight > 10\nset: _Storeys = 3\n");
    m.bind("rules");
    const BBox<2, double> box = StyleRuleProcessor::ApplyRules(m.db, -1);
    EXPECT_EQ(m.sql("SELECT _Name, _Storeys FROM Buildings ORDER BY _ID;"),
              "B0|\nB1|3\nB2|3\nB3|\nB4|\n");
    // Ends at B2's far side, x = 21. With B4 counted it would reach 41, as the filter selects that
    // building too.
    EXPECT_EQ(box, Box(10, 0, 21, 1));
}

TEST(StyleRuleProcessor, HigherValueWinsAndRulesThatDoNotFitAreSkipped) {
    // Rules a and b are good and compete for one column. The other four each fail a different
    // check: c the column, d the value's type, e the class, f the filter.
    Model m;
    m.write("rules/a.rule", "class: Buildings\nset: _RuleStyle = first\n");
    m.write("rules/b.rule", "class: Buildings\nset: _RuleStyle = second\n");
    m.write("rules/c.rule", "class: Buildings\nset: _NoColumn = 1\n");
    m.write("rules/d.rule", "class: Buildings\nset: _Storeys = many\n");
    m.write("rules/e.rule", "class: NoClass\nset: _Name = x\n");
    m.write("rules/f.rule", "class: Buildings\nfilter: _RoofHeight >>> 3\nset: _Name = x\n");
    m.bind("rules");
    // Index 1 is b, as the rules were bound in name order. 200 is below the 32767 of the others,
    // so b writes "second" and a then replaces it with "first".
    m.bound[1]->SetValue(200); // b goes first, a over it
    svtest::LogCapture log;
    const BBox<2, double> box = StyleRuleProcessor::ApplyRules(m.db, -1);
    // All five buildings started without a style, so the box spans from B0 to B4.
    EXPECT_EQ(box, Box(0, 0, 41, 1));
    EXPECT_EQ(m.sql("SELECT DISTINCT _RuleStyle FROM Buildings;"), "first\n");
    EXPECT_EQ(m.sql("SELECT DISTINCT _Name FROM Buildings WHERE _Name = 'x';"), "");
    // One warning for each of c, d, e and f.
    EXPECT_EQ(log.warnings().size(), 4u);

    // Binding a rule of the same name again replaces the earlier binding; unbinding removes it.
    auto again = std::make_shared<StyleRule>(L"a", L"Buildings", L"",
                                             std::vector<StyleRule::Assignment>{{L"_Name", L"y"}});
    // Same name and same model, so this takes the place of the rule read from a.rule.
    again->SetDatabase(m.db);
    m.bound.push_back(again);
    // Rules b to f and the new a. The skipped rules count as well, since binding does not check
    // whether a rule fits the model.
    EXPECT_EQ(StyleRule::BoundTo(m.db.get()).size(), 6u);
    // m.bound holds seven rules by now, among them the replaced a; unbinding a rule that has no
    // entry any more removes nothing.
    for (const auto& rule : m.bound)
        rule->SetDatabase(nullptr);
    EXPECT_TRUE(StyleRule::BoundTo(m.db.get()).empty());
}

} // namespace style_rule_test
