// Script geometries: their measures, buffers, generalisation and point tests against shapely
// (GEOS through Python), their reprojection against PROJ's cs2cs, and the GeoJSON forms they
// read and write.
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QScriptValue>
#include <QString>

#include <gtest/gtest.h>

#include "ScriptTestApp.h"
#include "svtest/Cs2cs.h"
#include "svtest/Process.h"

namespace fdo_geometry_test {

using scripttest::RecordedEngine;

// GeoJSON geometries of every kind the measures treat apart; the polygon rings wound as
// shapely winds them (outer rings counter-clockwise, holes clockwise).
const char* const kShapes[] = {
    R"({"type":"Polygon","coordinates":[[[0,0],[10,0],[10,10],[0,10],[0,0]],)"
    R"([[2,2],[2,4],[4,4],[4,2],[2,2]]]})",
    R"({"type":"Polygon","coordinates":[[[0,0],[6,0],[6,2],[2,2],[2,5],[0,5]]]})",
    R"({"type":"MultiPolygon","coordinates":[[[[0,0],[1,0],[1,1],[0,1],[0,0]]],)"
    R"([[[5,5],[8,5],[8,9],[5,9],[5,5]]]]})",
    R"({"type":"LineString","coordinates":[[0,0],[3,4],[3,10],[7,12.5]]})",
    R"({"type":"MultiLineString","coordinates":[[[0,0],[1,0]],[[10,10],[10,13],[14,13]]]})",
    R"({"type":"MultiPoint","coordinates":[[1,2],[3,4],[8,-1]]})",
};

// Points asked of the point-in-polygon test, as x, y.
const double kProbes[][2] = {{3, 3}, {1, 1}, {5.5, 5.5}, {11, 5}, {1, 4}, {4, 4.5}, {6.5, 7}};

// Runs a script whose last expression is JSON text and parses that text as an object. A script
// error is recorded with EXPECT, since ASSERT needs a void function, and the parsing still goes
// on. Text that is no JSON object yields an empty one, so callers check the size of the array they
// take from it before indexing.
QJsonObject RunJson(RecordedEngine& r, const QString& script) {
    const QScriptValue result = r.Run(script);
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join("\n").toStdString();
    return QJsonDocument::fromJson(result.toString().toUtf8()).object();
}

// The same text of shapes and probes is pasted into a JavaScript and a Python program. This works
// because nested lists, numbers and string-keyed objects are written alike in both languages; a
// literal true or null in a shape would break the Python side.
TEST(FdoGeometry, MeasuresAsShapelyHasThem) {
    RecordedEngine r;
    std::string shapes = "[";
    // The last shape is recognised by its pointer, kShapes[5], and gets the closing bracket
    // instead of a comma. A further shape needs this index changed along with the sizes of 6
    // below.
    for (const char* shape : kShapes)
        shapes += std::string(shape) + (shape == kShapes[5] ? "]" : ",");
    // Every pair leaves a trailing comma, and the last comma is then overwritten by the closing
    // bracket. The probe {5.5, 5.5} becomes [5.500000,5.500000], so both programs read the same
    // six decimals.
    std::string probes = "[";
    for (const auto& p : kProbes)
        probes += "[" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "],";
    probes.back() = ']';

    const QString script = QString::fromStdString(
        "var shapes = " + shapes + ", probes = " + probes +
        ";\n"
        "var out = [];\n"
        "for (var i = 0; i < shapes.length; ++i) {\n"
        "  var g = new velm.Geometry(shapes[i]);\n"
        "  var c = g.Centroid2d;\n"
        "  var inside = [];\n"
        "  for (var k = 0; k < probes.length; ++k)\n"
        "    inside.push(g.ContainsPoint2d(new velm.Vec2d(probes[k][0], probes[k][1])));\n"
        "  var b = g.Buffer2d(0.5);\n"
        "  out.push({area: g.Area2d, length: g.Length2d, cx: c.X, cy: c.Y,\n"
        "            buffer: b ? b.Area2d : null, inside: inside});\n"
        "}\n"
        "JSON.stringify({shapes: out});\n");
    // The loop below indexes both arrays up to 5, so a short answer from either side has to end
    // the test here.
    const QJsonArray ours = RunJson(r, script)[QStringLiteral("shapes")].toArray();
    ASSERT_EQ(ours.size(), 6);

    // The peer prints one object with the same keys as the script, so both answers are read the
    // same way. Its buffer uses 64 segments for a quarter circle, which brings its area close to
    // that of true arcs.
    const std::string peer =
        "import json, sys\n"
        "from shapely.geometry import shape, Point\n"
        "shapes = " +
        shapes + "\nprobes = " + probes +
        "\nout = []\n"
        "for s in shapes:\n"
        "    g = shape(s)\n"
        "    c = g.centroid\n"
        "    out.append({'area': g.area, 'length': g.length, 'cx': c.x, 'cy': c.y,\n"
        "                'buffer': g.buffer(0.5, 64).area,\n"
        "                'inside': [g.contains(Point(p)) for p in probes]})\n"
        "print(json.dumps({'shapes': out}))\n";
    const svtest::ProcessResult run = svtest::RunProcess({"/usr/bin/python3", "-c", peer});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const QJsonArray theirs =
        QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object()["shapes"].toArray();
    ASSERT_EQ(theirs.size(), 6);

    // Both programs walk the shapes in list order, so one index names the same shape in kShapes
    // and in both answers.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(kShapes[i]);
        const QJsonObject a = ours[i].toObject(), b = theirs[i].toObject();
        // Holes are taken off the area but their rings add to the length: the first polygon has
        // area 100 - 4 = 96 and length 40 + 8 = 48. Lines and points have area 0, hence an
        // absolute tolerance.
        EXPECT_NEAR(a["area"].toDouble(), b["area"].toDouble(), 1e-9);
        EXPECT_NEAR(a["length"].toDouble(), b["length"].toDouble(), 1e-9);
        // The centroid is weighted by area for polygons and by length for lines, and is the plain
        // mean for points: the multi-point gives x = (1 + 3 + 8) / 3 = 4.
        EXPECT_NEAR(a["cx"].toDouble(), b["cx"].toDouble(), 1e-9);
        EXPECT_NEAR(a["cy"].toDouble(), b["cy"].toDouble(), 1e-9);
        // Round corners are approximated by chords, and the two sides need not cut them equally
        // finely, so the buffer is compared within one percent. The three points give three
        // separate discs of radius 0.5, about 2.36 in all, which allows a difference of about
        // 0.024.
        const double buffer = b["buffer"].toDouble();
        // The buffer's rings come out wound either way: its area counts without the sign.
        EXPECT_NEAR(std::abs(a["buffer"].toDouble()), buffer, buffer * 0.01);
        // A point lies in a geometry without area in neither; shapely's "contains" leaves out
        // the boundary, and no probe lies on one.
        EXPECT_EQ(a["inside"].toArray(), b["inside"].toArray());
    }
}

// The kept vertices are compared for every tolerance, and a negative tolerance has to give null.
TEST(FdoGeometry, GeneralizesAsDouglasPeucker) {
    // A wiggly line and tolerances around its bends; shapely's simplify without topology
    // preservation is the Douglas-Peucker method.
    const std::string line = R"({"type":"LineString","coordinates":[[0,0],[1,0.1],[2,-0.1],)"
                             R"([3,5],[4,6],[5,7.05],[6,8.1],[7,9],[8,9],[9,9.3],[10,0]]})";
    // The range runs from 0 to a tolerance above the line's whole height of 9.3. At 100 no inner
    // vertex is far enough from the base line, so just the ends [0,0] and [10,0] remain.
    const std::vector<double> tolerances = {0.0, 0.05, 0.11, 0.3, 1.0, 4.0, 100.0};
    // One run of the peer for every tolerance, a line each: starting Python with shapely took
    // longer than the rest of the test.
    std::string list;
    // The comma goes before each entry but the first, so the list can be pasted between the
    // brackets of the Python loop as it is.
    for (double t : tolerances)
        list += (list.empty() ? "" : ",") + std::to_string(t);
    const svtest::ProcessResult run = svtest::RunProcess(
        {"/usr/bin/python3", "-c",
         "import json\nfrom shapely.geometry import shape, mapping\n"
         "for t in [" +
             list +
             "]:\n"
             "    g = shape(" +
             line +
             ").simplify(t, preserve_topology=False)\n"
             "    print(json.dumps([list(p) for p in g.coords], separators=(',', ':')))\n"});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    // The newline after the last print is trimmed first; otherwise the split would yield an extra
    // empty entry and the count below would not match.
    const QList<QByteArray> theirs = QByteArray::fromStdString(run.out).trimmed().split('\n');
    ASSERT_EQ(theirs.size(), static_cast<int>(tolerances.size())) << run.out;
    RecordedEngine r;
    for (std::size_t i = 0; i < tolerances.size(); ++i) {
        const double t = tolerances[i];
        SCOPED_TRACE(t);
        // The tolerance goes through std::to_string here as well, so the script gets the same
        // digits as the peer.
        const QScriptValue ours = r.Run(
            QString::fromStdString("JSON.stringify(new velm.Geometry(" + line + ").Generalize(" +
                                   std::to_string(t) + ").ToGeoJSON().coordinates)"));
        ASSERT_TRUE(r.errors.isEmpty()) << r.errors.join("\n").toStdString();
        // Both sides are parsed before comparing because Python writes 0.0 where JavaScript writes
        // 0. Exact equality is fair, as the method keeps or drops input vertices and computes no
        // new coordinates.
        const QJsonArray a = QJsonDocument::fromJson(ours.toString().toUtf8()).array();
        const QJsonArray b = QJsonDocument::fromJson(theirs[static_cast<int>(i)]).array();
        EXPECT_EQ(a, b) << ours.toString().toStdString() << " / "
                        << theirs[static_cast<int>(i)].toStdString();
    }
    EXPECT_TRUE(
        r.Run("new velm.Geometry(" + QString::fromStdString(line) + ").Generalize(-1)").isNull());
}

// Positions are longitude first, then latitude. Longitude 9 is the central meridian of UTM zone
// 32, so the first point comes out at an easting of 500000.
TEST(FdoGeometry, ReprojectsAsCs2cs) {
    // These points must stay equal to the coordinates spelled out in the script below, for the
    // results are compared by index.
    const std::vector<svtest::XY> points = {{9.0, 48.0}, {9.5, 48.25}, {13.4, 52.5}};
    RecordedEngine r;
    const QScriptValue ours =
        r.Run("JSON.stringify(new velm.Geometry({type: 'LineString', coordinates: [[9, 48], "
              "[9.5, 48.25], [13.4, 52.5]]}).Reproject('EPSG:4326', 'EPSG:32632')"
              ".ToGeoJSON().coordinates)");
    ASSERT_TRUE(r.errors.isEmpty()) << r.errors.join("\n").toStdString();
    const QJsonArray a = QJsonDocument::fromJson(ours.toString().toUtf8()).array();
    const std::vector<svtest::XY> theirs =
        svtest::RunCs2cs("EPSG:4326", "EPSG:32632", points, true);
    ASSERT_EQ(theirs.size(), points.size());
    ASSERT_EQ(a.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // The target system is in metres, so the tolerance is a tenth of a millimetre.
        EXPECT_NEAR(a[i].toArray()[0].toDouble(), theirs[i].x, 1e-4);
        EXPECT_NEAR(a[i].toArray()[1].toDouble(), theirs[i].y, 1e-4);
    }
    // Nothing to do, or nothing that can be done: null.
    const char* refused[] = {
        "g.Reproject('EPSG:4326', 'EPSG:4326')", "g.Reproject('', 'EPSG:4326')",
        "g.Reproject('EPSG:4326', 'no such system')", "g.Reproject('LL84', 'EPSG:4326')"};
    // Each call gets a newly made point, so no refused call can influence the next. Only the
    // returned null is checked here, not the recorded errors.
    for (const char* call : refused) {
        SCOPED_TRACE(call);
        EXPECT_TRUE(
            r.Run(QStringLiteral("var g = new velm.Geometry(new velm.Vec2d(9, 48)); ") + call)
                .isNull());
    }
}

TEST(FdoGeometry, GeoJsonInAndOut) {
    RecordedEngine r;
    struct Case {
        const char* script;
        const char* expected;
    } cases[] = {
        // An open ring comes back closed.
        {"JSON.stringify(new velm.Geometry({type: 'Polygon', coordinates: "
         "[[[0,0],[4,0],[4,3],[0,3]]]}).ToGeoJSON())",
         R"({"type":"Polygon","coordinates":[[[0,0],[4,0],[4,3],[0,3],[0,0]]]})"},
        // A multi-polygon of one polygon is a polygon.
        {"JSON.stringify(new velm.Geometry({type: 'MultiPolygon', coordinates: "
         "[[[[0,0],[1,0],[1,1],[0,0]]]]}).ToGeoJSON())",
         R"({"type":"Polygon","coordinates":[[[0,0],[1,0],[1,1],[0,0]]]})"},
        {"var g = new velm.Geometry({type: 'Point', coordinates: [1, 2]}); "
         "g.Is3d + ' ' + JSON.stringify(g.ToGeoJSON())",
         R"(false {"type":"Point","coordinates":[1,2]})"},
        {"var g = new velm.Geometry({type: 'Point', coordinates: [1, 2, 3]}); "
         "g.Is3d + ' ' + JSON.stringify(g.ToGeoJSON())",
         R"(true {"type":"Point","coordinates":[1,2,3]})"},
        // Two-element positions among three-element ones get no height.
        {"var g = new velm.Geometry({type: 'LineString', coordinates: [[0,0,1],[1,1]]}); "
         "var c = g.ToGeoJSON().coordinates; g.Is3d + ' ' + c[0] + ' ' + isNaN(c[1][2])",
         "true 0,0,1 true"},
        {"var g = new velm.Geometry({type: 'point', coordinates: [1, 2]}); "
         "g.IsEmpty + ' ' + g.ToGeoJSON() + ' ' + g.FromGeoJSON({type: 'Point', coordinates: 3})",
         "true null false"},
        {"var g = new velm.Geometry({type: 'MultiPoint', coordinates: [[1,2],[3,4]]}); "
         "g.Type + ' ' + g.GeometryCount + ' ' + JSON.stringify(g.ToGeoJSON())",
         R"(4 2 {"type":"MultiPoint","coordinates":[[1,2],[3,4]]})"},
        {"var g = new velm.Geometry({type: 'LineString', coordinates: [[0,0,1],[1,1,2]]}); "
         "g.To3d(5); JSON.stringify(g.ToGeoJSON().coordinates)",
         "[[0,0,5],[1,1,5]]"},
        {"var g = new velm.Geometry({type: 'LineString', coordinates: [[0,0],[1,1]]}); "
         "g.Translate2d(new velm.Vec2d(2, 3)); g.Translate2d(); g.ToString()",
         "GeomFromText('LINESTRING (2 3, 3 4)')"},
        {"var g = new velm.Geometry(new velm.BBox2d(1, 2, 3, 5)); "
         "g.Type + ' ' + g.Area2d + ' ' + JSON.stringify(g.ToGeoJSON().coordinates)",
         "3 6 [[[1,2],[3,2],[3,5],[1,5],[1,2]]]"},
        {"var g = new velm.Geometry(new velm.Vec3d(1, 2, 3)); g.Is3d + ' ' + g.Type", "true 1"},
        {"var g = new velm.Geometry(); g.IsEmpty + ' ' + g.Is3d + ' ' + g.ToGeoJSON()",
         "true true null"},
        {"var g = new velm.Geometry({type: 'LineString', coordinates: [[0,0],[10,0]]}); "
         "g.Tessellate(0) + ' ' + g.Tessellate(-1) + ' ' + "
         "g.Tessellate(4).ToGeoJSON().coordinates.map(function(p) { return p[0].toFixed(9) +"
         " ':' + p[1]; }).join()",
         "null null 0.000000000:0,3.333333333:0,6.666666667:0,10.000000000:0"},
        // A point or a line has no area to hold a point.
        {"new velm.Geometry(new velm.Vec2d(1, 1)).ContainsPoint2d(new velm.Vec2d(1, 1)) + ' ' + "
         "new velm.Geometry(new velm.BBox2d(0, 0, 2, 2)).ContainsPoint2d()",
         "false false"},
        {"new velm.Geometry(new velm.Vec2d(1, 1)).Buffer2d(1).Is3d", "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // One engine serves all the cases, so errors left by an earlier script would otherwise be
        // reported again under this one. The scripts' global g is simply assigned anew.
        r.errors.clear();
        EXPECT_EQ(r.Run(QString::fromUtf8(c.script)).toString().toStdString(), c.expected);
        EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join("\n").toStdString();
    }
}

} // namespace fdo_geometry_test
