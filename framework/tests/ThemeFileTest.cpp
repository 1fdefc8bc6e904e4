// The theme files: what the writer puts into them (checked with xmllint against a schema
// written from the file layout, and read back with Python's xml.etree), and what the reader
// takes from them, refuses, and adds.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ThemingTestSupport.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svframework/Widgets/Theming/ThemingModelSerializerDeserializer.h"
#include "svtest/LogCapture.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

namespace theme_file_test {

using theming_test_support::FreshApp;
using theming_test_support::MakeTheme;
using theming_test_support::ThemeRecipe;
using theming_test_support::Town;
using Theme = std::shared_ptr<orv::ThemingItem>;

// Written from the table of the theme file's elements and attributes.
const char* const kXsd = R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:simpleType name="colour"><xs:restriction base="xs:unsignedInt"/></xs:simpleType>
  <xs:element name="Thematics">
    <xs:complexType>
      <xs:sequence>
        <xs:element name="Theme" minOccurs="0" maxOccurs="unbounded">
          <xs:complexType>
            <xs:sequence>
              <xs:element name="ClassName" type="xs:string"/>
              <xs:element name="Subset" minOccurs="0">
                <xs:complexType>
                  <xs:attribute name="name" type="xs:string" use="required"/>
                  <xs:attribute name="expression" type="xs:string" use="required"/>
                  <xs:attribute name="idpath" type="xs:string" use="required"/>
                </xs:complexType>
              </xs:element>
              <xs:element name="PropertyName" type="xs:string"/>
              <xs:element name="Type">
                <xs:simpleType>
                  <xs:restriction base="xs:integer">
                    <xs:minInclusive value="0"/><xs:maxInclusive value="5"/>
                  </xs:restriction>
                </xs:simpleType>
              </xs:element>
              <xs:element name="NumberOfRules" type="xs:nonNegativeInteger"/>
              <xs:element name="Transparency">
                <xs:simpleType>
                  <xs:restriction base="xs:integer">
                    <xs:minInclusive value="0"/><xs:maxInclusive value="100"/>
                  </xs:restriction>
                </xs:simpleType>
              </xs:element>
              <xs:choice>
                <xs:sequence>
                  <xs:element name="StartColor" type="colour"/>
                  <xs:element name="EndColor" type="colour"/>
                </xs:sequence>
                <xs:element name="ColorPalette">
                  <xs:complexType>
                    <xs:sequence>
                      <xs:element name="Color" type="colour" maxOccurs="unbounded"/>
                    </xs:sequence>
                  </xs:complexType>
                </xs:element>
              </xs:choice>
            </xs:sequence>
            <xs:attribute name="name" type="xs:string" use="required"/>
            <xs:attribute name="active" type="xs:boolean" use="required"/>
            <xs:attribute name="paletteType" use="required">
              <xs:simpleType>
                <xs:restriction base="xs:integer">
                  <xs:minInclusive value="0"/><xs:maxInclusive value="3"/>
                </xs:restriction>
              </xs:simpleType>
            </xs:attribute>
            <xs:attribute name="priority" type="xs:positiveInteger" use="required"/>
          </xs:complexType>
        </xs:element>
      </xs:sequence>
      <xs:attribute name="version" type="xs:string" use="required" fixed="1.0"/>
    </xs:complexType>
  </xs:element>
</xs:schema>
)";

// One line per theme: name|active|paletteType|priority|class|subset|property|type|rules|
// transparency|colours (space-separated), as Python's xml.etree reads the file.
const char* const kReadBack = R"(
import sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
print(root.tag, root.get('version'))
for t in root:
    s = t.find('Subset')
    subset = '' if s is None else s.get('name') + ';' + s.get('expression') + ';' + s.get('idpath')
    if t.find('ColorPalette') is not None:
        colours = [c.text for c in t.find('ColorPalette').findall('Color')]
    else:
        colours = [t.find('StartColor').text, t.find('EndColor').text]
    print('|'.join([t.get('name'), t.get('active'), t.get('paletteType'), t.get('priority'),
                    t.find('ClassName').text, subset, t.find('PropertyName').text,
                    t.find('Type').text, t.find('NumberOfRules').text,
                    t.find('Transparency').text, ' '.join(colours)]))
)";

// Splits at line feeds. Empty lines in between are kept, but a final line feed adds no empty line:
// "a\n\nb\n" gives "a", "" and "b". Empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// Runs one import and returns the themes the reader passed to the sink; whether the import
// succeeded comes back through ok. The tests compare this result with All(), because a theme can
// be reported to the caller, added to the list, or both.
std::vector<Theme> Read(const std::shared_ptr<orv::Themings>& themes,
                        const std::shared_ptr<orv::ModelCity>& city, const std::wstring& path,
                        bool renumber, bool& ok) {
    std::vector<Theme> added;
    // The sink only points to the vector, so the vector has to outlive the call.
    orv::EnumerateIntoPushBackContainer<Theme, std::vector<Theme>> sink(&added);
    ok = orv::deserializeThemes(themes, city, path, renumber, sink);
    return added;
}

std::vector<Theme> All(const orv::Themings& themes) {
    std::vector<Theme> all;
    orv::EnumerateIntoPushBackContainer<Theme, std::vector<Theme>> sink(&all);
    themes.getThemes(sink);
    return all;
}

// Builds one theme without a Subset. The name goes in unescaped, which lets a test place an entity
// reference there. What is passed as extra follows EndColor, so a Subset given this way stands
// later than in the schema's order. The colours are opaque black (0xFF000000) and opaque white
// (0xFFFFFFFF).
std::string ThemeXml(const std::string& name, const std::string& type = "2",
                     const std::string& rules = "2", const std::string& extra = "") {
    return "<Theme name=\"" + name +
           "\" active=\"true\" paletteType=\"0\" priority=\"9\">"
           "<ClassName>Buildings</ClassName><PropertyName>_Height</PropertyName><Type>" +
           type + "</Type><NumberOfRules>" + rules +
           "</NumberOfRules><Transparency>0</Transparency><StartColor>4278190080</StartColor>"
           "<EndColor>4294967295</EndColor>" +
           extra + "</Theme>";
}

// Wraps the themes in the root element. The version can be changed to test the reader's check of
// it.
std::string File(const std::string& themes, const std::string& version = "1.0") {
    return "<?xml version=\"1.0\"?>\n<Thematics version=\"" + version + "\">" + themes +
           "</Thematics>\n";
}

// Takes three themes through the whole round trip: written and checked by two outside parsers,
// read back with stored and with new priorities, exported by id, and saved and loaded as the
// model's own file. The later steps compare with all.xml, so the themes must not be changed after
// it is written.
TEST(ThemeFileTest, WrittenFilesValidateAndReadBack) {
    fwtest::RunIsolated([] {
        Town town(FreshApp());
        const std::shared_ptr<orv::Database>& db = town.doc->db();
        svtest::TempDir dir("theme-file");
        dir.write("thematics.xsd", kXsd);
        auto themes = std::make_shared<orv::Themings>();
        // Three themes of two classes with stored priorities out of document order.
        ThemeRecipe heights;
        heights.name = L"Heights";
        heights.priority = 7;
        // Written as active="true", yet the import further down must leave the theme switched off.
        heights.enabled = true;
        heights.transparency = 30;
        // With a computed palette only the first and the last colour are written, so the black in
        // the middle does not appear in the file.
        heights.colors = {orv::Color4B(255, 255, 255, 255), orv::Color4B(0, 0, 0, 255),
                          orv::Color4B(255, 0, 0, 255)};
        heights.subsetName = L"Tall";
        heights.subsetExpression = L"_Height > 11";
        heights.subsetPath = L"/3/1";
        ThemeRecipe picked;
        // The ampersand and the angle brackets have to be escaped in the file and come back
        // unchanged.
        picked.name = L"Picked & <chosen>";
        picked.priority = 3;
        picked.paletteType = 3;
        picked.buckets = 4;
        // A user table shorter than its rules: the file still holds one colour per rule.
        picked.colors = {orv::Color4B(1, 2, 3, 4), orv::Color4B(255, 0, 0, 255)};
        // A name without expression and path is not enough for a Subset element, so the file has
        // none for this theme.
        picked.subsetName = L"Only a name";
        ThemeRecipe pipes;
        pipes.name = L"Pipes";
        pipes.className = L"Pipelines";
        pipes.property = L"_Diameter";
        pipes.type = orv::Quantile;
        pipes.priority = 9;
        // Asks for 10 rules, and the class has only three values.
        pipes.buckets = 10;
        pipes.paletteType = 1;
        const Theme a = MakeTheme(db, heights), b = MakeTheme(db, picked), c = MakeTheme(db, pipes);
        ASSERT_TRUE(a && b && c);
        // An empty table writes no colour it does not have.
        c->setColorTable({});
        // Added in the order Heights, Picked, Pipes with the priorities 7, 3 and 9. In the file
        // Picked comes first, which shows that the order is sorted and not that of adding.
        for (const Theme& t : {a, b, c})
            themes->addTheme(t);
        unsigned requested = 0;
        // The theme keeps the ten rules it was asked for next to the three it can fill. This has
        // to hold before the export, since the file is expected to contain the 10.
        ASSERT_TRUE(c->bucketNumInvalid(requested));
        ASSERT_EQ(requested, 10u);

        const std::wstring path = dir.wsub("all.xml");
        // An empty list of ids exports the whole collection.
        orv::serializeThemes(themes, town.doc->city, {}, path);
        const svtest::ProcessResult valid = svtest::RunProcess(
            {"xmllint", "--noout", "--schema", dir.sub("thematics.xsd"), dir.sub("all.xml")});
        EXPECT_EQ(valid.exitCode, 0) << valid.out;
        // A second, independent parser prints the values, so a mistake shared by the writer and
        // the reader would still show.
        const svtest::ProcessResult read =
            svtest::RunProcess({"python3", "-c", kReadBack, dir.sub("all.xml")});
        ASSERT_EQ(read.exitCode, 0) << read.out;
        // Class by class (Buildings before Pipelines), within a class by priority; numbered
        // 1, 2, 3 in document order.
        EXPECT_EQ(Lines(read.out),
                  std::vector<std::string>(
                      {"Thematics 1.0",
                       "Picked & <chosen>|false|3|1|Buildings||_Height|2|4|0|"
                       "67174915 4294901760 4294901760 4294901760",
                       "Heights|true|0|2|Buildings|Tall;_Height > 11;/3/1|_Height|2|3|30|"
                       "4294967295 4294901760",
                       "Pipes|false|1|3|Pipelines||_Diameter|1|10|0|0 0"}));
        // The declaration is optional for both parsers, so neither would notice if it were
        // missing.
        EXPECT_NE(svtest::ReadText(dir.sub("all.xml")).find("<?xml"), std::string::npos);

        // Read back with the stored priorities: 1, 2, 3, every theme switched off.
        auto back = std::make_shared<orv::Themings>();
        bool ok = false;
        // Without renumbering the themes keep the priorities of the file, which the export
        // numbered 1, 2 and 3 in place of the original 3, 7 and 9.
        std::vector<Theme> added = Read(back, town.doc->city, path, false, ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(added.size(), 3u);
        EXPECT_EQ(added[0]->name(), L"Picked & <chosen>");
        for (std::size_t i = 0; i < added.size(); ++i) {
            EXPECT_EQ(added[i]->priority(), i + 1);
            // This includes Heights, which is active in the file.
            EXPECT_FALSE(added[i]->enabled());
        }
        orv::ThemingConfig config;
        added[1]->getConfig(config);
        EXPECT_EQ(config.subsetName, L"Tall");
        EXPECT_EQ(config.subsetExpression, L"_Height > 11");
        EXPECT_EQ(config.subsetPath, L"/3/1");
        EXPECT_EQ(config.transparency, 30);
        // The same configuration object is filled again. It held the subset "Tall" from the theme
        // before, so the empty name below also shows that old values are overwritten.
        added[0]->getConfig(config);
        EXPECT_EQ(config.colorTable.size(), 4u);
        EXPECT_EQ(config.colorTable[0], orv::Color4B(1, 2, 3, 4));
        EXPECT_TRUE(config.subsetName.empty());
        // The reduced theme asks for its ten rules again.
        EXPECT_TRUE(added[2]->bucketNumInvalid(requested));
        EXPECT_EQ(requested, 10u);

        // An import into a list whose highest priority is 4 takes 5, 6, 7.
        auto into = std::make_shared<orv::Themings>();
        ThemeRecipe four;
        four.name = L"Heights";
        four.priority = 4;
        into->addTheme(MakeTheme(db, four));
        added = Read(into, town.doc->city, path, true, ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(added.size(), 3u);
        // Counting goes on from the highest priority present, 4, and keeps the order of the file.
        EXPECT_EQ(added[0]->priority(), 5u);
        EXPECT_EQ(added[1]->priority(), 6u);
        EXPECT_EQ(added[2]->priority(), 7u);
        EXPECT_EQ(added[1]->name(), L"Heights (2)"); // the name was taken
        EXPECT_EQ(All(*into).size(), 4u);

        // An export of chosen ids, in their order; an id without a theme is passed over.
        orv::serializeThemes(themes, town.doc->city, {c->uniqueID(), 999999, a->uniqueID()},
                             dir.wsub("some.xml"));
        const svtest::ProcessResult some =
            svtest::RunProcess({"python3", "-c", kReadBack, dir.sub("some.xml")});
        const std::vector<std::string> lines = Lines(some.out);
        // The root line and two themes. The output is attached because the exit code of the script
        // is not checked separately here.
        ASSERT_EQ(lines.size(), 3u) << some.out;
        // The fourth field is the priority, numbered anew by position: 1 for Pipes and 2 for
        // Heights, whatever the themes store.
        EXPECT_EQ(lines[1].substr(0, 15), "Pipes|false|1|1");
        EXPECT_EQ(lines[2].substr(0, 16), "Heights|true|0|2");

        // The model's own file.
        orv::saveThematics(themes, town.doc->city);
        const std::string own =
            (town.doc->city->GetCityDataFolder() + "Thematics.xml").toStdString();
        // Equal byte for byte with the first export. This also shows that the exports left the
        // themes alone: had the one above stored its new numbers 1 and 2, Heights would now stand
        // before Picked with its 3.
        EXPECT_EQ(svtest::ReadText(own), svtest::ReadText(dir.sub("all.xml")));
        back = std::make_shared<orv::Themings>();
        std::vector<Theme> loaded;
        orv::EnumerateIntoPushBackContainer<Theme, std::vector<Theme>> sink(&loaded);
        EXPECT_TRUE(orv::loadThematics(back, town.doc->city, sink));
        EXPECT_EQ(loaded.size(), 3u);

        // A link in the place of the model's own file (a received model folder): nothing is
        // written through it.
        dir.write("outside.txt", "the user's own");
        // The saved file has to go first, because a link cannot be created where a file already
        // exists.
        std::filesystem::remove(own);
        std::filesystem::create_symlink(dir.sub("outside.txt"), own);
        {
            // Opened only around this save, so that the first error found belongs to it.
            svtest::LogCapture log;
            orv::saveThematics(themes, town.doc->city);
            ASSERT_FALSE(log.errors().empty());
            EXPECT_NE(log.errors()[0].find("symbolic link"), std::string::npos) << log.errors()[0];
        }
        EXPECT_EQ(svtest::ReadText(dir.sub("outside.txt")), "the user's own");
        // The link itself is still there: the save neither followed it nor replaced it with a
        // file.
        EXPECT_TRUE(std::filesystem::is_symlink(own));
    });
}

// Runs a table of small files through the reader. A file is taken as a whole or not at all: one
// faulty theme keeps out the correct ones before it, with exactly one warning. Afterwards the
// colours of a user palette and a missing file are looked at more closely.
TEST(ThemeFileTest, ReaderRefusesWholeFilesAndReadsWhatTheLayoutAllows) {
    fwtest::RunIsolated([] {
        Town town(FreshApp());
        svtest::TempDir dir("theme-read");
        const std::string userPalette =
            "<Theme name=\"U\" active=\"false\" paletteType=\"3\" priority=\"1\">"
            "<ClassName>Buildings</ClassName><PropertyName>_Height</PropertyName><Type>0</Type>"
            "<NumberOfRules>%RULES%</NumberOfRules><Transparency>0</Transparency>"
            "<ColorPalette><Color>4294901760</Color><Color> 255</Color></ColorPalette></Theme>";
        // Works on a copy, so the placeholder stays in the template for the next call. The palette
        // has two colours, which makes 2 the fitting number of rules and 3 one too many.
        auto palette = [&](const std::string& rules) {
            std::string text = userPalette;
            // 7 is the length of the placeholder.
            text.replace(text.find("%RULES%"), 7, rules);
            return text;
        };
        // The referenced file holds a complete theme. If the reader resolved the entity, the
        // import would succeed with one theme, and the case would fail visibly.
        dir.write("secret.xml", ThemeXml("Secret"));
        const std::string externalEntity =
            "<?xml version=\"1.0\"?>\n<!DOCTYPE Thematics [<!ENTITY ext SYSTEM \"file://" +
            dir.sub("secret.xml") + "\">]>\n<Thematics version=\"1.0\">&ext;</Thematics>\n";
        // Each entity from l1 to l9 repeats the one before it ten times, so l9 would stand for 10
        // to the power of 9 times "ha", two billion characters. The reader has to give up before
        // it expands that.
        std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE Thematics [<!ENTITY l0 \"ha\">";
        for (int i = 1; i < 10; ++i)
            laughs += "<!ENTITY l" + std::to_string(i) + " \"" + std::string() + "&l" +
                      std::to_string(i - 1) + ";&l" + std::to_string(i - 1) + ";&l" +
                      std::to_string(i - 1) + ";&l" + std::to_string(i - 1) + ";&l" +
                      std::to_string(i - 1) + ";&l" + std::to_string(i - 1) + ";&l" +
                      std::to_string(i - 1) + ";&l" + std::to_string(i - 1) + ";&l" +
                      std::to_string(i - 1) + ";&l" + std::to_string(i - 1) + ";\">";
        // The name is inserted unescaped, so the reference is part of an attribute value, which
        // the parser has to expand while reading.
        laughs += "]>\n<Thematics version=\"1.0\">" + ThemeXml("&l9;") + "</Thematics>\n";

        struct Case {
            const char* what;
            std::string content;
            std::string warning; // empty: read as success
            // The number expected both from the sink and in the list. For a refused file it is 0.
            std::size_t added;
        };
        // The cases with a fault in the third or second theme place correct themes in front of it,
        // to show that nothing is added before the whole file has been read. In the case of two
        // subsets both lack the path, yet the file is accepted, while a single Subset without a
        // path is refused.
        const std::vector<Case> cases = {
            {"wrong root", "<Themes version=\"1.0\"/>", "Invalid theme document", 0},
            {"version 1.1", File(ThemeXml("A"), "1.1"),
             "Invalid theme document version (found version:1.1 required: 1.0)", 0},
            {"no version", "<Thematics/>",
             "Invalid theme document version (found version: required: 1.0)", 0},
            {"not XML", "<Thematics version=\"1.0\">", "No valid XML document for theme import", 0},
            {"no themes", File(""), "", 0},
            {"two themes", File(ThemeXml("A") + ThemeXml("B")), "", 2},
            {"third theme without Type",
             File(ThemeXml("A") + ThemeXml("B") +
                  "<Theme name=\"C\" active=\"1\" paletteType=\"0\" priority=\"1\"/>"),
             "Invalid theme document, Type not set", 0},
            {"third theme of no classifier type",
             File(ThemeXml("A") + ThemeXml("B") + ThemeXml("C", "9")),
             "Invalid theme document, Type 9 is no classifier type", 0},
            {"negative rules", File(ThemeXml("A") + ThemeXml("B", "2", "-1")),
             "Invalid theme document, NumberOfRules -1 is out of range", 0},
            {"absurd rules", File(ThemeXml("A", "2", "1000000000000")),
             "Invalid theme document, NumberOfRules 1000000000000 is out of range", 0},
            {"missing priority",
             File("<Theme name=\"A\" active=\"1\" paletteType=\"0\"><Type>1</Type></Theme>"),
             "Invalid theme document, Theme.priority not set", 0},
            {"subset without idpath",
             File(ThemeXml("A", "2", "2", "<Subset name=\"S\" expression=\"x = 1\"/>")),
             "Invalid theme document, Subset.idpath not set", 0},
            {"two subsets",
             File(ThemeXml("A", "2", "2", "<Subset name=\"S\"/><Subset name=\"T\"/>")), "", 1},
            {"fewer colours than rules", File(palette("3")),
             "Invalid theme document size of user palette is different from number of buckets", 0},
            {"user palette", File(palette("2")), "", 1},
            {"external entity", externalEntity, "No valid XML document for theme import", 0},
            {"billion laughs", laughs, "No valid XML document for theme import", 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            dir.write("case.xml", c.content);
            // A new list for each case, so the count below belongs to this file alone and no name
            // is already taken.
            auto themes = std::make_shared<orv::Themings>();
            svtest::LogCapture log;
            bool ok = false;
            const std::vector<Theme> added =
                Read(themes, town.doc->city, dir.wsub("case.xml"), true, ok);
            EXPECT_EQ(ok, c.warning.empty());
            EXPECT_EQ(added.size(), c.added);
            // Compared with the list itself as well, since a refused import must not leave themes
            // there that it did not report.
            EXPECT_EQ(All(*themes).size(), c.added);
            const std::vector<std::string> warnings = log.warnings();
            if (c.warning.empty()) {
                EXPECT_TRUE(warnings.empty());
            } else {
                // Fatal, because the next lines index the first warning. A failure here also ends
                // the remaining cases.
                ASSERT_EQ(warnings.size(), 1u);
                EXPECT_EQ(warnings[0], c.warning);
                // The warning has to come from the reader's own source file, not from a parser or
                // a helper it calls.
                EXPECT_NE(log.at(log4cplus::WARN_LOG_LEVEL)[0].file.find(
                              "Widgets/Theming/ThemingModelSerializerDeserializer"),
                          std::string::npos);
            }
        }

        // The colours of a user palette: 0xFFFF0000 is opaque red; blanks before a number
        // are skipped.
        dir.write("case.xml", File(palette("2")));
        auto themes = std::make_shared<orv::Themings>();
        bool ok = false;
        // Read without renumbering, so the priority checked below is the 1 from the file.
        std::vector<Theme> added = Read(themes, town.doc->city, dir.wsub("case.xml"), false, ok);
        ASSERT_EQ(added.size(), 1u);
        orv::ThemingConfig config;
        added[0]->getConfig(config);
        ASSERT_EQ(config.colorTable.size(), 2u);
        EXPECT_EQ(config.colorTable[0], orv::Color4B(255, 0, 0, 255));
        // 255 is 0x000000FF: blue is full and the alpha byte is 0, so the colour is fully
        // transparent. The reader takes the alpha as it stands and does not assume opaque.
        EXPECT_EQ(config.colorTable[1], orv::Color4B(0, 0, 255, 0));
        EXPECT_EQ(static_cast<int>(config.paletteType), 3);
        EXPECT_EQ(added[0]->priority(), 1u);

        // A missing file answers false without a line.
        svtest::LogCapture log;
        // A model without saved themes is an ordinary case, so the caller learns of the missing
        // file from the result alone.
        added = Read(themes, town.doc->city, dir.wsub("none.xml"), false, ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(log.warnings().empty());
    });
}

} // namespace theme_file_test
