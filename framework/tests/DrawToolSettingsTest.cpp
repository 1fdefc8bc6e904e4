// Draw-tool definitions read from their XML files: defaults and fallbacks of every attribute,
// refused files, class types resolved in the model, and the seven definitions the program
// ships (checked against their schema by xmllint, and their styles against the shipped
// catalogues).

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DocumentApp.h"
#include "FeatureDocument.h"
#include "FrameworkTestApp.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svframework/Tools/DrawTools/DrawToolSettings.h"
#include "svtest/LogCapture.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"
#include "svtest/WidgetApp.h"

namespace draw_tool_settings_test {

using fwtest::DocumentApp;

// The definitions as they lie among the sources. The tests copy them into a temporary resource
// folder, while xmllint checks them here directly.
const std::string kShipped = std::string(SV_TOWNWEAVE_RESOURCES) + "/styles/draw_tools";
// A definition has to be in this namespace. RefusedFilesAndUnknownClasses holds a file that is
// rejected for lacking it.
const char* const kNamespace = "http://schemas.stratavo.org/stratavo_app/draw-tool";

// A new model under a folder with blanks whose styles folder holds the shipped definitions
// and schema, and a folder (with blanks too) for the test's own definition files.
struct Model {
    // The steps build on one another: identity before settings, the resource folder filled before
    // the application is pointed at it, and the model created before it is opened. The constructor
    // uses EXPECT because gtest's ASSERT macros return from the function, which a constructor does
    // not allow, so a failed step does not stop the ones after it.
    explicit Model(DocumentApp& app) {
        const svtest::WidgetEnvironment& env = svtest::WidgetEnvironment::Get();
        env.writeIdentity(fwtest::kIdentity);
        EXPECT_TRUE(app.LoadSettings());
        env.dir().mkdir("resources/assets");
        env.dir().mkdir("resources/styles");
        std::filesystem::copy(kShipped, env.dir().sub("resources/styles/draw_tools"),
                              std::filesystem::copy_options::recursive);
        app.SetResourceDataPath(QString::fromStdString(env.dir().sub("resources")));
        // The blanks in both folder names make every path used by the tests contain one, so code
        // that splits or escapes paths wrongly shows up.
        env.dir().mkdir("my models");
        env.dir().mkdir("my definitions");
        definitions = env.dir().sub("my definitions");
        orv::api::NewCityModelConfig config;
        config.name = L"Town";
        const QString path = QString::fromStdString(env.dir().sub("my models/Town.sqlite"));
        EXPECT_TRUE(app.NewCityModel(config, path));
        // NewCityModel creates the file and this object opens that same path. The settings are
        // then read against this city, which resolves class names to class types.
        auto model = std::make_shared<fwtest::RecordingCity>();
        EXPECT_TRUE(model->OpenAt(path.toStdWString()));
        city = model;
    }

    std::wstring write(const std::string& name, const std::string& text) const {
        const std::string file = definitions + "/" + name;
        // The stream is a temporary, so the file is flushed and closed at the end of the statement
        // and complete before its path is returned. Missing folders are not created: writing to
        // "gone/none.xml" produces no file, which is how the missing definition is made.
        std::ofstream(file) << text;
        return std::filesystem::path(file).wstring();
    }
    // A definition whose root and MarkupStyle elements carry the given attribute texts.
    std::wstring tool(const std::string& name, const std::string& root, const std::string& style) {
        // The attribute texts are inserted as they are, so the caller supplies names, quotes and
        // escapes. Empty texts give a valid skeleton whose attributes are all absent, and an
        // attribute unknown to the schema can be put in on purpose.
        return write(name, std::string("<?xml version=\"1.0\"?>\n<Tool xmlns=\"") + kNamespace +
                               "\" " + root + ">\n  <MarkupStyle " + style + "/>\n</Tool>\n");
    }

    std::string definitions;
    std::shared_ptr<orv::ModelCity> city;
};

DocumentApp& FreshApp() {
    // Qt allows one application object at a time, so an existing one has to go before the new
    // DocumentApp is built.
    svtest::DestroyWidgetApp();
    return svtest::WidgetApp<DocumentApp>();
}

TEST(DrawToolSettings, AttributesTheirDefaultsAndFallbacks) {
    fwtest::RunIsolated([] {
        Model model(FreshApp());
        // Guards the premise of the test: the model's styles folder really has a blank in its
        // path, otherwise the cases would pass without covering that.
        ASSERT_NE(model.city->GetStylesDataFolder().indexOf(' '), -1);
        struct Case {
            const char* what;
            std::string root, style;
            std::function<void(const orv::DrawToolSettings&)> check;
        };
        // Each case pairs attribute texts for the root and the style element with a check of the
        // result. The first leaves out everything but the asset type, the second sets everything,
        // and the others hold values that cannot be read or lie at the edge.
        const std::vector<Case> cases = {
            {"only the asset type", "", "BaseAssetType=\"Roads\"",
             [](const orv::DrawToolSettings& s) {
                 const orv::MarkupStyle& m = *s.lineStyle();
                 EXPECT_EQ(s.className(), L"Roads");
                 // The number is the class type the model gives for the name "Roads". It is the
                 // same one that the shipped road definition resolves to.
                 EXPECT_EQ(s.classType(), 205);
                 EXPECT_EQ(m.scaleX, 1.0);
                 EXPECT_EQ(m.scaleY, 1.0);
                 EXPECT_EQ(m.fillScale, 1.0);
                 EXPECT_EQ(m.smoothParam, 0.0);
                 EXPECT_FALSE(s.needsSmoothing());
                 EXPECT_EQ(m.color, 0u);
                 // An absent height offset gives 0.5, but one that is present and unreadable gives
                 // 0.0, as the case of the unreadable numbers shows. The two fallbacks must not be
                 // merged.
                 EXPECT_EQ(m.heightOffset, 0.5);
                 EXPECT_TRUE(m.flag);
                 EXPECT_EQ(s.snapType(), 0);
                 EXPECT_EQ(s.snapDistance(), 0.0);
                 EXPECT_EQ(s.geometryType(), FdoGeometryType_None);
                 EXPECT_EQ(s.uiButton(), L"");
                 EXPECT_EQ(s.name(), L"");
             }},
            {"every attribute",
             "Name=\"Lane\" ButtonRegular=\"lane.png\" GeometryType=\"FdoGeometryType_LineString\"",
             "BaseAssetType=\"Railways\" StrokeFile=\"s.png\" FillFile=\"f.png\" ScaleX=\"2.5\" "
             "ScaleY=\"0.25\" FillScale=\"4\" SmoothParam=\"0.3\" Argb=\"FF102030\" "
             "HeightOffset=\"1.75\" SnapType=\"6\" SnapDistance=\"2.5\"",
             [](const orv::DrawToolSettings& s) {
                 const orv::MarkupStyle& m = *s.lineStyle();
                 EXPECT_EQ(s.name(), L"Lane");
                 EXPECT_EQ(s.uiButton(), L"lane.png");
                 EXPECT_EQ(s.geometryType(), FdoGeometryType_LineString);
                 EXPECT_EQ(s.classType(), 206);
                 EXPECT_EQ(m.strokeFile, L"s.png");
                 EXPECT_EQ(m.fillFile, L"f.png");
                 EXPECT_EQ(m.scaleX, 2.5);
                 EXPECT_EQ(m.scaleY, 0.25);
                 EXPECT_EQ(m.fillScale, 4.0);
                 EXPECT_EQ(m.smoothParam, 0.3);
                 // Smoothing depends on the parameter: 0.3 asks for it, the default of 0.0 does
                 // not.
                 EXPECT_TRUE(s.needsSmoothing());
                 // The attribute is read as bare hexadecimal digits, so "FF102030" becomes
                 // 0xFF102030.
                 EXPECT_EQ(m.color, 0xFF102030u);
                 EXPECT_EQ(m.heightOffset, 1.75);
                 EXPECT_EQ(s.snapType(), 6);
                 EXPECT_EQ(s.snapDistance(), 2.5);
             }},
            {"numbers that are none", "",
             "ScaleX=\"wide\" ScaleY=\"-\" FillScale=\"x\" SmoothParam=\"round\" "
             "HeightOffset=\"high\" SnapType=\"often\" SnapDistance=\"far\"",
             [](const orv::DrawToolSettings& s) {
                 const orv::MarkupStyle& m = *s.lineStyle();
                 // Unreadable scales fall back to 1.0 like absent ones, so bad text does not
                 // shrink a style to nothing, while the remaining numbers fall back to zero.
                 EXPECT_EQ(m.scaleX, 1.0);
                 EXPECT_EQ(m.scaleY, 1.0);
                 EXPECT_EQ(m.fillScale, 1.0);
                 EXPECT_EQ(m.smoothParam, 0.0);
                 EXPECT_EQ(m.heightOffset, 0.0);
                 EXPECT_EQ(s.snapType(), 0);
                 EXPECT_EQ(s.snapDistance(), 0.0);
                 // Without an asset type the definition is still read. It has an empty class name
                 // and class type 0.
                 EXPECT_EQ(s.classType(), 0);
                 EXPECT_EQ(s.className(), L"");
             }},
            {"the geometry type in other case", "GeometryType=\"FdoGeometryType_polygon\"", "",
             [](const orv::DrawToolSettings& s) {
                 // The names of geometry types are matched with their case. The lower-case
                 // "polygon" is not an error but reads as no geometry type.
                 EXPECT_EQ(s.geometryType(), FdoGeometryType_None);
             }},
            {"the last geometry type", "GeometryType=\"FdoGeometryType_MultiCurvePolygon\"", "",
             [](const orv::DrawToolSettings& s) { EXPECT_EQ(int(s.geometryType()), 13); }},
            {"a colour with its own prefix", "", "Argb=\"0xFF102030\"",
             [](const orv::DrawToolSettings& s) { EXPECT_EQ(s.lineStyle()->color, 0u); }},
            {"a colour that does not scan", "", "Argb=\"zz\"",
             [](const orv::DrawToolSettings& s) { EXPECT_EQ(s.lineStyle()->color, 0u); }},
        };
        int n = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const std::wstring file =
                model.tool("case " + std::to_string(n++) + ".xml", c.root, c.style);
            orv::DrawToolSettings settings(model.city, file);
            c.check(settings);
            // Copies keep every field.
            orv::DrawToolSettings copy(settings);
            // The same check runs on the copy, so a field forgotten in copying fails in the case
            // that sets it to something other than its default.
            c.check(copy);
        }
    });
}

TEST(DrawToolSettings, KindsSingleFeatureModeAndModelStyles) {
    // A null style means that the class has no model style, which is then compared as a pointer,
    // because a string comparison would not suit a null expectation.
    struct Case {
        int classType;
        bool single;
        const wchar_t* style;
    };
    const Case cases[] = {{203, true, L"Vegetation_3D_Models:Hedge_Large"},
                          {204, true, L"City_Furniture:Bike_Stand_Bar"},
                          {202, false, L"Land_Cover:Mat_BorderStone"},
                          {201, false, L"WaterAreaStyles:SplinedWater"},
                          {205, false, nullptr},
                          {206, false, nullptr},
                          {208, false, nullptr},
                          {0, false, nullptr}};
    for (const Case& c : cases) {
        orv::MarkupStyle style;
        style.classType = c.classType;
        const orv::DrawToolSettings s(style, L"b.png", FdoGeometryType_Polygon, 4, 1.5);
        // Built from a style in memory, so neither a model nor a file is needed. The class type
        // alone decides both answers: 203 and 204 support single features, and those two with 202
        // and 201 have a model style. Unknown types such as 0 get neither.
        EXPECT_EQ(s.supportsSingleFeatureMode(), c.single) << c.classType;
        if (c.style)
            EXPECT_STREQ(s.modelStyle(), c.style) << c.classType;
        else
            EXPECT_EQ(s.modelStyle(), nullptr) << c.classType;
        EXPECT_EQ(s.uiButton(), L"b.png");
        EXPECT_EQ(s.snapType(), 4);
        EXPECT_EQ(s.snapDistance(), 1.5);
        // This constructor takes no name, so the name stays empty, whereas a definition file can
        // supply one.
        EXPECT_EQ(s.name(), L"");
    }
}

TEST(DrawToolSettings, RefusedFilesAndUnknownClasses) {
    fwtest::RunIsolated([] {
        Model model(FreshApp());
        // Each entry fails for a different reason: no file, broken XML, wrong or unknown content,
        // or a missing part. The files are written while the list is built, before the first one
        // is read.
        const std::vector<std::pair<const char*, std::wstring>> refused = {
            {"missing", model.write("gone/none.xml", "")},
            {"not well-formed", model.write("broken.xml", "<Tool><MarkupStyle></Tool>")},
            {"without the namespace",
             model.write("plain.xml", "<Tool><MarkupStyle BaseAssetType=\"Roads\"/></Tool>")},
            {"an attribute the schema lacks", model.tool("extra.xml", "Colour=\"red\"", "")},
            {"another root",
             model.write("root.xml", std::string("<Tools xmlns=\"") + kNamespace + "\"/>")},
            {"no style element",
             model.write("nostyle.xml", std::string("<Tool xmlns=\"") + kNamespace + "\"/>")},
        };
        for (const auto& r : refused) {
            try {
                orv::DrawToolSettings s(model.city, r.second);
                // Reaching this line means that the constructor did not throw. The failure is
                // recorded without leaving the loop, so the other files are still tried.
                ADD_FAILURE() << r.first << " was read";
            } catch (const std::runtime_error& e) {
                // All these reasons give the same message, so callers cannot tell them apart by
                // the exception.
                EXPECT_STREQ(e.what(), "Invalid draw tool definition") << r.first;
            }
        }

        {
            // Refused before the parser sees it, with the reason in the log.
            std::string deep;
            // The 50000 levels are far above the limit of 256 named in the log message. The tags
            // are balanced, so the document is well-formed and the depth alone can be the reason
            // for the log entry.
            for (int i = 0; i < 50000; ++i)
                deep += "<x>";
            for (int i = 0; i < 50000; ++i)
                deep += "</x>";
            const std::wstring path = model.write(
                "deep.xml", std::string("<Tool xmlns=\"") + kNamespace + "\">" + deep + "</Tool>");
            // The capture starts after the file is written and ends with the block, so the later
            // capture for the unknown class begins empty.
            svtest::LogCapture log;
            EXPECT_THROW(orv::DrawToolSettings(model.city, path), std::runtime_error);
            EXPECT_EQ(log.errors(), std::vector<std::string>{
                                        "The XML document \"" + model.definitions + "/deep.xml" +
                                        "\" is not read: its elements nest more than 256 "
                                        "levels deep."});
        }

        svtest::LogCapture log;
        // A class the model does not know is no reason to refuse the file. The name is kept, the
        // class type becomes 0, and one error goes to the log.
        const orv::DrawToolSettings s(model.city,
                                      model.tool("sky.xml", "", "BaseAssetType=\"Skyways\""));
        EXPECT_EQ(s.className(), L"Skyways");
        EXPECT_EQ(s.classType(), 0);
        EXPECT_EQ(log.messages(log4cplus::ERROR_LOG_LEVEL),
                  std::vector<std::string>{"Unknown class: Skyways"});
    });
}

// The seven shipped definitions in the draw toolbar's order with their map keys.
struct Shipped {
    const char* file;
    int classType;
};
const Shipped kShippedFiles[] = {
    {"orv_road_tool.xml", 205},          {"orv_railway_tool.xml", 206},
    {"orv_forest_tool.xml", 203},        {"orv_water_area_tool.xml", 201},
    {"orv_building_tool.xml", 208},      {"orv_coverage_tool.xml", 202},
    {"orv_city_furniture_tool.xml", 204}};

TEST(DrawToolSettings, ShippedDefinitionsValidateAndName) {
    for (const Shipped& s : kShippedFiles) {
        // An independent validator checks each file against the schema, so an error in the
        // program's own reading cannot hide an invalid file. Exit code 0 means the file validates,
        // and the output is shown otherwise.
        const svtest::ProcessResult r =
            svtest::RunProcess({"xmllint", "--noout", "--schema", kShipped + "/orv_draw_tool.xsd",
                                kShipped + "/" + s.file});
        EXPECT_EQ(r.exitCode, 0) << s.file << ": " << r.out;
    }
    fwtest::RunIsolated([] {
        Model model(FreshApp());
        const std::string folder = model.city->GetStylesDataFolder().toStdString() + "draw_tools/";
        for (const Shipped& s : kShippedFiles) {
            SCOPED_TRACE(s.file);
            // Read from the model's own styles folder, not from the sources, so this also shows
            // that a new model comes with the definitions.
            const orv::DrawToolSettings d(model.city,
                                          std::filesystem::path(folder + s.file).wstring());
            EXPECT_EQ(d.classType(), s.classType);
            // The button image the build drew into the program's resource folder.
            const std::filesystem::path button =
                std::filesystem::path(SV_BIN_DIR) / "styles/draw_tools" / d.uiButton();
            EXPECT_TRUE(std::filesystem::is_regular_file(button)) << button;
            // A misspelt geometry type would pass silently as None, so the shipped files are
            // checked for a real one.
            EXPECT_NE(d.geometryType(), FdoGeometryType_None);
            if (!d.modelStyle())
                continue;
            // The style reference names a style of a shipped catalogue.
            const std::wstring ref = d.modelStyle();
            // The reference is split at its first colon: "Land_Cover:Mat_BorderStone" gives the
            // catalogue "Land_Cover" and the style "Mat_BorderStone". Each wide character is
            // narrowed on its own, which suits the plain ASCII names used here.
            const std::string catalogue(ref.begin(), ref.begin() + long(ref.find(L':')));
            const std::string style(ref.begin() + long(ref.find(L':')) + 1, ref.end());
            bool found = false;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(
                     std::string(SV_TOWNWEAVE_RESOURCES) + "/styles")) {
                if (entry.path().extension() != ".xml")
                    continue;
                std::stringstream text;
                text << std::ifstream(entry.path()).rdbuf();
                const std::string t = text.str();
                // A plain text search, not an XML query: all three pieces must occur in the same
                // file, but not in a particular nesting. The spelling of the attributes, with "id"
                // first in the style element, therefore matters.
                if (t.find("<catalog ") != std::string::npos &&
                    t.find("id=\"" + catalogue + "\"") != std::string::npos &&
                    t.find("<style id=\"" + style + "\"") != std::string::npos)
                    found = true;
            }
            EXPECT_TRUE(found) << catalogue << ":" << style;
        }
    });
}

} // namespace draw_tool_settings_test
