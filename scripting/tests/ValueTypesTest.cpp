#include <cmath>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "ScriptTestApp.h"

namespace value_types_test {

using scripttest::RecordedEngine;

std::string G(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%g", v);
    return buffer;
}

TEST(ValueTypes, TextFormsAndConstruction) {
    const std::string vec = "{" + G(1.0 / 3.0) + ", " + G(1e7) + "}";
    const std::string vec3 = "{" + G(-0.5) + ", " + G(1234567.0) + ", " + G(1e-5) + "}";
    struct Case {
        const char* script;
        std::string text;
    } cases[] = {
        {"new velm.Vec2d(1/3, 1e7).ToString()", vec},
        {"new velm.Vec3d(-0.5, 1234567, 1e-5).ToString()", vec3},
        {"new velm.Vec2d().ToString()", "{0, 0}"},
        {"new velm.Vec2d(5).ToString()", "{5, 5}"},
        {"new velm.Vec2d(1, 2, 3).ToString()", "{1, 2}"},
        {"new velm.Vec3d(1, 2).ToString()", "{1, 2, 0}"},
        {"new velm.Vec3d(4).ToString()", "{4, 4, 4}"},
        {"new velm.Vec3d('a', 1, 2).ToString()", "{nan, 1, 2}"},
        {"new velm.BBox2d().ToString()", "<Invalid BBox2d>"},
        {"new velm.BBox2d(0, 0, 10, 5).ToString()", "[{0, 0} - {10, 5}]"},
        {"new velm.BBox2d(10, 0, 0, 5).ToString()", "<Invalid BBox2d>"},
        {"var b = new velm.BBox2d(10, 0, 0, 5); [b.Min.X, b.Max.X, b.IsValid].join()",
         "10,0,false"},
        {"new velm.BBox2d(0, 0, 10).ToString()", "<Invalid BBox2d>"},
        {"new velm.BBox2d(0, '0', 10, 5).ToString()", "<Invalid BBox2d>"},
        {"new velm.BBox2d(new velm.Vec2d(3, 1), new velm.Vec2d(1, 4)).ToString()",
         "[{1, 1} - {3, 4}]"},
        {"new velm.BBox2d(new velm.BBox2d(0, 0, 1, 1), 7, new velm.Vec2d(2, -1)).ToString()",
         "[{0, -1} - {2, 1}]"},
        {"new velm.BBox3d(0, 0, 0, 1, 2, 3).ToString()", "[{0, 0, 0} - {1, 2, 3}]"},
        {"new velm.BBox3d(new velm.Vec3d(1, 2, 3)).ToString()", "[{1, 2, 3} - {1, 2, 3}]"},
        {"new velm.BBox3d(new velm.Vec2d(1, 2)).ToString()", "<Invalid BBox3d>"},
        {"new velm.Color(0, 0, 0).ToString()", "{0, 0, 0, 255}"},
        {"new velm.Color().ToString()", "<Empty Color>"},
        {"new velm.Color(0, 0, 0, 0).ToString()", "<Empty Color>"},
        {"new velm.Color(9, 9).ToString()", "<Empty Color>"},
        {"new velm.Color(300, -1, 1.9, 256).ToString()", "{44, 255, 1, 0}"},
    };
    RecordedEngine r;
    for (const Case& c : cases) {
        EXPECT_EQ(r.Run(c.script).toString().toStdString(), c.text) << c.script;
        EXPECT_TRUE(r.errors.isEmpty()) << c.script << ": " << r.errors.join("|").toStdString();
        r.errors.clear();
    }
}

TEST(ValueTypes, MembersAndMissingOrForeignArguments) {
    struct Case {
        const char* script;
        const char* result;
    } cases[] = {
        {"var c = new velm.Color(1, 2, 3); c.R = 300; c.G = -1; [c.R, c.G].join()", "44,255"},
        {"var v = new velm.Vec2d(3, 4); v.X = 6; v.Y = 8; v.Length", "10"},
        {"new velm.Vec3d(2, 3, 6).Length", "7"},
        {"new velm.Vec2d(1, 2).Add(new velm.Vec2d(3, 4)).ToString()", "{4, 6}"},
        {"new velm.Vec2d(1, 2).Sub(new velm.Vec2d(3, 4)).ToString()", "{-2, -2}"},
        {"new velm.Vec3d(1, 2, 3).Mul(new velm.Vec3d(2, 2, 2)).ToString()", "{2, 4, 6}"},
        {"new velm.Vec2d(1, 2).Div(new velm.Vec2d(0, 4)).ToString()", "{inf, 0.5}"},
        {"new velm.Vec2d(1, 2).Add(new velm.BBox2d(0, 0, 1, 1))", "null"},
        {"new velm.Vec2d(1, 2).Add()", "null"},
        {"new velm.Vec2d(1, 2).Mul(new velm.Vec3d(1, 2, 3))", "null"},
        {"var a = new velm.BBox2d(0, 0, 1, 1), b = new velm.BBox2d(1, 0, 2, 1);"
         "[a.Intersects(b), a.Intersection(b).IsValid, a.Intersection(b).Diagonal.X].join()",
         "true,true,0"},
        {"var a = new velm.BBox2d(0, 0, 1, 1), b = new velm.BBox2d(2, 0, 3, 1);"
         "[a.Intersects(b), a.Intersection(b).IsValid].join()",
         "false,false"},
        {"new velm.BBox2d(0, 0, 1, 1).Intersection().ToString()", "<Invalid BBox2d>"},
        {"new velm.BBox2d(0, 0, 1, 1).Intersects()", "false"},
        {"new velm.BBox2d(0, 0, 4, 4).Contains(new velm.BBox2d(0, 1, 4, 2))", "true"},
        {"new velm.BBox2d(0, 0, 4, 4).Contains(new velm.BBox2d(0, 1, 5, 2))", "false"},
        {"new velm.BBox2d(0, 0, 4, 4).ContainsVec(new velm.Vec2d(4, 0))", "true"},
        {"new velm.BBox2d(0, 0, 4, 4).ContainsVec()", "false"},
        {"new velm.BBox2d(0, 0, 1, 1).Add().ToString()", "[{0, 0} - {1, 1}]"},
        {"new velm.BBox2d(0, 0, 1, 1).Add(new velm.BBox2d(-1, 2, 0, 3)).ToString()",
         "[{-1, 0} - {1, 3}]"},
        {"new velm.BBox2d(0, 0, 1, 1).AddVec(new velm.Vec2d(5, -5)).ToString()",
         "[{0, -5} - {5, 1}]"},
        {"new velm.BBox2d(0, 0, 1, 1).Add(new velm.BBox2d()).ToString()", "[{0, 0} - {1, 1}]"},
        {"new velm.BBox3d(0, 0, 0, 2, 4, 6).Center.ToString()", "{1, 2, 3}"},
        {"var c = new velm.BBox2d().Center; [isNaN(c.X), isNaN(c.Y)].join()", "true,true"},
        {"new velm.BBox2d().Diagonal.X", "-Infinity"},
        {"var b = new velm.BBox2d(0, 0, 1, 1); var m = b.Min; m.X = 9; b.Min.X", "0"},
    };
    RecordedEngine r;
    for (const Case& c : cases) {
        EXPECT_EQ(r.Run(c.script).toString().toStdString(), c.result) << c.script;
        EXPECT_TRUE(r.errors.isEmpty()) << c.script << ": " << r.errors.join("|").toStdString();
        r.errors.clear();
    }
}

} // namespace value_types_test
