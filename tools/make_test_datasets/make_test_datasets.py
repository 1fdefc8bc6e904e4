#!/usr/bin/env python3
"""Writes small synthetic test data sets for the test suite's import programs.

    make_test_datasets.py ROOT [--sets Salzburg,Berlin,Vancouver,Boston,LandXML]
                               [--no-placeholders]

Under ROOT it lays out the four data sets and the LandXML files with the relative paths and
file names the import programs read: georeferenced 64 x 64 rasters (with world files beside
the aerial images), shapefiles with the fields the mapping scripts read, in the coordinate
systems of the data sets and inside the test models' extents, eight to a few tens of features
per layer.
Berlin's aerial images (ECW) and streets (SDF) cannot be read here; they are written as
unreadable placeholders unless --no-placeholders is given. Only GDAL's command-line programs
(ogr2ogr, gdaltransform, gdal_translate) are used. The output is the same on every run.
"""

import argparse
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

# The test models' coordinate systems and extents, in which the features are laid out.
MODELS = {
    "Salzburg": ("EPSG:4326", (13.0233009463217, 47.8069988936905, 13.0523192303002, 47.8265439938751)),
    "Berlin": ("EPSG:4326", (13.085494, 52.3352563, 13.7657826, 52.6775022)),
    "Vancouver": ("EPSG:26910", (487985.0, 5456730.0, 493223.0, 5462722.0)),
    "Boston": ("EPSG:26919", (321750.0, 4681750.0, 339500.0, 4699750.0)),
}

# The systems the data sets' files are stored in.
SALZBURG_CS = "EPSG:31255"
BERLIN_CS = "EPSG:3068"
VANCOUVER_CS = "EPSG:26910"
BOSTON_TERRAIN_CS = "EPSG:26919"
BOSTON_VECTOR_CS = "EPSG:26986"
# Features per vector layer of Salzburg.
SALZBURG_FEATURES = 8
# The Boston import filter's box (in BOSTON_VECTOR_CS); the layers reach beyond it.
BOSTON_FILTER = (227400.0, 890800.0, 245700.0, 909400.0)


def run(args):
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.stderr.write("make_test_datasets: %s failed:\n%s" % (args[0], result.stderr))
        sys.exit(1)


class Grid:
    """Cells of an extent, inset from its border: cell (i, j) of n x m."""

    def __init__(self, extent, n, m, inset=0.1):
        x0, y0, x1, y1 = extent
        dx, dy = (x1 - x0) * inset, (y1 - y0) * inset
        self.x0, self.y0 = x0 + dx, y0 + dy
        self.w, self.h = (x1 - x0 - 2 * dx) / n, (y1 - y0 - 2 * dy) / m
        self.n, self.m = n, m

    def cells(self):
        for k in range(self.n * self.m):
            yield k, k % self.n, k // self.n

    def square(self, i, j, size=0.4):
        cx, cy = self.x0 + (i + 0.5) * self.w, self.y0 + (j + 0.5) * self.h
        hw, hh = self.w * size / 2, self.h * size / 2
        return {"type": "Polygon", "coordinates": [[
            [cx - hw, cy - hh], [cx + hw, cy - hh], [cx + hw, cy + hh], [cx - hw, cy + hh],
            [cx - hw, cy - hh]]]}

    def line(self, i, j):
        y = self.y0 + (j + 0.5) * self.h
        return {"type": "LineString", "coordinates": [
            [self.x0 + (i + 0.1) * self.w, y], [self.x0 + (i + 0.5) * self.w, y + 0.2 * self.h],
            [self.x0 + (i + 0.9) * self.w, y]]}

    def point(self, i, j):
        return {"type": "Point", "coordinates": [
            self.x0 + (i + 0.5) * self.w, self.y0 + (j + 0.5) * self.h]}


class Layers:
    """The vector layers of one data set, written by one ogr2ogr run (a process each would
    cost most of the run): features are given in the model's system and stored in the data
    set's."""

    def __init__(self, source_cs, target_cs):
        self.source_cs, self.target_cs = source_cs, target_cs
        self.layers = []

    def add(self, path, features):
        self.layers.append((path, features))

    def write(self):
        with tempfile.TemporaryDirectory() as tmp:
            vrt = ['<OGRVRTDataSource>']
            for k, (path, features) in enumerate(self.layers):
                name = "l%d" % k
                src = os.path.join(tmp, name + ".geojson")
                with open(src, "w", encoding="utf-8") as out:
                    json.dump({"type": "FeatureCollection", "name": name, "features": [
                        {"type": "Feature", "geometry": g, "properties": p}
                        for g, p in features]}, out)
                vrt.append('<OGRVRTLayer name="%s"><SrcDataSource>%s</SrcDataSource>'
                           '<SrcLayer>%s</SrcLayer></OGRVRTLayer>' % (name, src, name))
            vrt.append('</OGRVRTDataSource>')
            with open(os.path.join(tmp, "all.vrt"), "w") as out:
                out.write("".join(vrt))
            shp = os.path.join(tmp, "shp")
            os.makedirs(shp)
            run(["ogr2ogr", "-f", "ESRI Shapefile", "-s_srs", self.source_cs, "-t_srs",
                 self.target_cs, "-lco", "ENCODING=UTF-8", shp, os.path.join(tmp, "all.vrt")])
            for k, (path, _) in enumerate(self.layers):
                os.makedirs(os.path.dirname(path), exist_ok=True)
                stem, ext = os.path.splitext(path)
                for part in ("shp", "shx", "dbf", "prj", "cpg"):
                    made = os.path.join(shp, "l%d.%s" % (k, part))
                    # The companions take the letter case of the file's own extension.
                    target = stem + "." + (part.upper() if ext.isupper() else part)
                    if os.path.exists(made):
                        shutil.move(made, target)


def transform(points, source_cs, target_cs):
    """The points in another system, by one gdaltransform run."""
    if source_cs == target_cs:
        return list(points)
    result = subprocess.run(["gdaltransform", "-s_srs", source_cs, "-t_srs", target_cs],
                            input="".join("%.10f %.10f\n" % p for p in points),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.stderr.write("make_test_datasets: gdaltransform failed:\n" + result.stderr)
        sys.exit(1)
    return [tuple(float(v) for v in line.split()[:2]) for line in result.stdout.splitlines()]


def target_extents(extents, source_cs, target_cs):
    """Each extent's box in the other system (the box of its transformed corners)."""
    corners = []
    for x0, y0, x1, y1 in extents:
        corners += [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]
    moved = transform(corners, source_cs, target_cs)
    boxes = []
    for k in range(len(extents)):
        xs = [p[0] for p in moved[4 * k:4 * k + 4]]
        ys = [p[1] for p in moved[4 * k:4 * k + 4]]
        boxes.append((min(xs), min(ys), max(xs), max(ys)))
    return boxes


def write_grid(path, extent, band, kind):
    """One 64 x 64 band as an ASCII grid over the extent (square cells, the larger side)."""
    x0, y0, x1, y1 = extent
    cell = max(x1 - x0, y1 - y0) / 64
    with open(path, "w") as out:
        out.write("ncols 64\nnrows 64\nxllcorner %.6f\nyllcorner %.6f\ncellsize %.9f\n"
                  "NODATA_value -9999\n" % (x0, y0, cell))
        for r in range(64):
            if kind == "jpg":
                row = ["%d" % ((40 + 60 * band + 2 * c + r) % 256) for c in range(64)]
            else:
                row = ["%.2f" % (400 + 10 * math.sin(c / 9.0) + r * 0.5) for c in range(64)]
            out.write(" ".join(row) + "\n")


def write_raster(path, extent, target_cs, kind, prj=None):
    """A georeferenced 64 x 64 raster over the extent (in target_cs). kind: "tif" (elevation),
    "asc" (an elevation grid with the .prj text given) or "jpg" (RGB with a world file)."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if kind == "asc":
        write_grid(path, extent, 0, kind)
        with open(os.path.splitext(path)[0] + ".prj", "w") as out:
            out.write(prj)
        return
    with tempfile.TemporaryDirectory() as tmp:
        bands = 3 if kind == "jpg" else 1
        vrt = ['<VRTDataset rasterXSize="64" rasterYSize="64">']
        for b in range(bands):
            grid = os.path.join(tmp, "band%d.asc" % b)
            write_grid(grid, extent, b, kind)
            vrt.append('<VRTRasterBand dataType="%s" band="%d"><SimpleSource>'
                       '<SourceFilename>%s</SourceFilename><SourceBand>1</SourceBand>'
                       '</SimpleSource></VRTRasterBand>'
                       % ("Byte" if kind == "jpg" else "Float32", b + 1, grid))
        vrt.append('</VRTDataset>')
        x0, y0, x1, y1 = extent
        cell = max(x1 - x0, y1 - y0) / 64
        src = os.path.join(tmp, "bands.vrt")
        with open(src, "w") as out:
            out.write("".join(vrt))
        georef = ["-a_srs", target_cs, "-a_ullr", "%.6f" % x0, "%.6f" % (y0 + 64 * cell),
                  "%.6f" % (x0 + 64 * cell), "%.6f" % y0]
        if kind == "tif":
            run(["gdal_translate", "-q"] + georef + [src, path])
        else:
            run(["gdal_translate", "-q", "-of", "JPEG", "-co", "WORLDFILE=YES"] + georef +
                [src, path])


def central(extent, fraction):
    """The box of the given fraction of the extent's width and height around its middle."""
    x0, y0, x1, y1 = extent
    dx, dy = (x1 - x0) * (1 - fraction) / 2, (y1 - y0) * (1 - fraction) / 2
    return (x0 + dx, y0 + dy, x1 - dx, y1 - dy)


def split(extent, parts):
    """The extent cut into `parts` vertical strips (left to right)."""
    x0, y0, x1, y1 = extent
    w = (x1 - x0) / parts
    return [(x0 + k * w, y0, x0 + (k + 1) * w, y1) for k in range(parts)]


def salzburg(root):
    cs, extent = MODELS["Salzburg"]
    base = os.path.join(root, "Salzburg")
    halves = split(extent, 2)
    boxes = target_extents([extent] + halves, cs, SALZBURG_CS)
    write_raster(os.path.join(base, "Terrain", "salzburg_terrain_4m.tif"), boxes[0], SALZBURG_CS,
                 "tif")
    # Letter case differs between the two images; the listing ignores it.
    for k, name in enumerate(["ortho_1.jpg", "ortho_2.JPG"]):
        write_raster(os.path.join(base, "Orthophotography", name), boxes[1 + k], SALZBURG_CS,
                     "jpg")
    vec = os.path.join(base, "Vector Geospatial")
    # The first cells of the grid only: a feature over each of its 30 cells made the generation
    # of the model's tiles cost three times as much, for the same kinds of features.
    g = Grid(extent, 6, 5)
    cells = [(k, i, j) for k, i, j in g.cells() if k < SALZBURG_FEATURES]
    gid = lambda k: 1000 + k
    layers = Layers(cs, SALZBURG_CS)
    layers.add(os.path.join(vec, "KAT_GEBAEUDE_FL.shp"),
               [(g.square(i, j), {"GDO_GID": gid(k)}) for k, i, j in cells])
    layers.add(os.path.join(vec, "SIC_STRASSE_AKT_LI.shp"),
               [(g.line(i, j), {"GDO_GID": gid(k), "STRNR": "S%d" % k,
                                "STR_SPEED": 30 + 10 * (k % 4), "STR_EINBAH": k % 3})
                for k, i, j in cells])
    layers.add(os.path.join(vec, "BIOTOP.shp"),
               [(g.square(i, j, 0.8), {"GDO_GID": gid(k), "SIC_BT_BIO": "B%02d" % (k % 7)})
                for k, i, j in cells])
    layers.add(os.path.join(vec, "Hochwasser 30jaehrige.shp"),
               [(g.square(i, j, 0.6), {"GDO_GID": gid(k)}) for k, i, j in cells])
    layers.add(os.path.join(vec, "BAUM.shp"),
               [(g.point(i, j), {"GDO_GID": gid(k)}) for k, i, j in cells])
    layers.add(os.path.join(vec, "VERKEHRSZEICHEN.shp"),
               [(g.point(i, j), {"GDO_GID": gid(k), "SB_VZART": "Z%d" % (k % 5),
                                 "OB_WINKEL": 15.0 * k}) for k, i, j in cells])
    layers.add(os.path.join(vec, "HALTUNG.shp"),
               [(g.line(i, j), {"GDO_GID": gid(k)}) for k, i, j in cells])
    layers.write()


def berlin(root, placeholders):
    cs, extent = MODELS["Berlin"]
    base = os.path.join(root, "Berlin")
    if placeholders:
        # Neither format can be read here: the files stand where the real ones would.
        for name in ("AerialImage/2_DOP_1.ecw", "AerialImage/2_DOP_2.ecw",
                     "Streets/Deutschland_UTM_ETRS89.sdf"):
            path = os.path.join(base, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as out:
                out.write(b"placeholder: this format cannot be read here\n")
    g = Grid(extent, 6, 4)
    layers = Layers(cs, BERLIN_CS)
    for k, part in enumerate(["Mitte", "Pankow"]):
        half = Grid(split(extent, 2)[k], 4, 5)
        features = []
        for n, i, j in half.cells():
            eaves = 9999.0 if n % 7 == 3 else 40.0 + (n % 5) * 6
            features.append((half.square(i, j), {
                "LOCATION": "%s %d" % (part, n), "EavesAbsol": eaves, "LowestZ": 34.0,
                "RidgeAbsol": eaves + 4.0 + (n % 3) * 3, "FaceType": n % 3}))
        layers.add(os.path.join(base, "Buildings", part + ".shp"), features)
    for k, part in enumerate(["Baeume_Nord", "Baeume_Sued"]):
        half = Grid(split(extent, 2)[k], 3, 4)
        layers.add(os.path.join(base, "Trees", part + ".shp"),
                   [(half.point(i, j), {"Art": "Platanus"}) for n, i, j in half.cells()])
    # The upper-case name with upper-case companions, as the data set has it.
    layers.add(os.path.join(base, "Water", "Gewässerflächen.SHP"),
               [(g.square(i, j, 0.7), {"NAME": "See %d" % k}) for k, i, j in g.cells()])
    layers.add(os.path.join(base, "S-Bahn", "s-bahn.shp"),
               [(g.line(i, j), {"LINIE": "S%d" % (k % 9 + 1)}) for k, i, j in g.cells()])
    layers.write()
    with open(os.path.join(base, "S-Bahn", "s-bahn.prj")) as prj:
        write_raster(os.path.join(base, "Terrain", "DGM10_GRID.asc"),
                     target_extents([extent], cs, BERLIN_CS)[0], BERLIN_CS, "asc", prj.read())


def vancouver(root):
    cs, extent = MODELS["Vancouver"]
    base = os.path.join(root, "VanCity")
    # The features lie in the middle of the model: spread over the whole of it, they made the
    # generation of the model's tiles cost twice as much, for the same kinds of features.
    near = central(extent, 0.25)
    g = Grid(near, 6, 5)
    layers = Layers(cs, VANCOUVER_CS)
    layers.add(os.path.join(base, "10-metre_contour_lines.shp"),
               [(g.line(i, j), {"ELEVATION": 10.0 * ((k * 7) % 13)}) for k, i, j in g.cells()])
    districts = ["Westend", "Downtown", "Fairview", "Kits", "MountPleasant", "Strathcona"]
    for d, (name, part) in enumerate(zip(districts, split(near, 6))):
        cells = Grid(part, 2, 5)
        layers.add(os.path.join(base, "footprints", name + ".shp"),
                   [(cells.square(i, j), {
                       "BLDGID": 100 * d + n, "SA_Num": "%d" % (1000 + n),
                       "SA_Name": "%s Street %d" % (name, n), "HGT_AGL": 8.0 + n * 1.5,
                       "MED_SLOPE": 5.0 * (n % 4), "Code": "C%d" % (n % 3)})
                    for n, i, j in cells.cells()])
    codes = ["WES", "CBD", "KIT", "FAI", "MPL", "STR", "GRA", "RIL"]
    areas = Grid(near, 4, 2, 0.05)
    layers.add(os.path.join(base, "gis", "shp", "Local Areas_region.shp"),
               [(areas.square(i, j, 0.9), {"CODE": codes[k], "NAME": "Area " + codes[k]})
                for k, i, j in areas.cells()])
    layers.add(os.path.join(base, "gis", "shp", "park_polygons.shp"),
               [(g.square(i, j, 0.3), {"NAME": "Park %d" % k}) for k, i, j in g.cells()
                if k % 2 == 0])
    layers.add(os.path.join(base, "water_outline.shp"),
               [(g.square(i, j, 0.5), {"KIND": "water"}) for k, i, j in g.cells() if k < 10])
    layers.add(os.path.join(base, "gis", "shp", "public_streets.shp"),
               [(g.line(i, j), {"HBLOCK": "%d Block" % (100 * k),
                                "USE": "Arterial" if k % 2 else "Residential"})
                for k, i, j in g.cells()])
    layers.write()


def boston(root):
    cs, extent = MODELS["Boston"]
    base = os.path.join(root, "Boston")
    write_raster(os.path.join(base, "Terrain", "terrain-utm.tif"), extent, BOSTON_TERRAIN_CS,
                 "tif")
    # Laid out in the vector files' own system, in a square of 1.5 km over the filter box's
    # south-western corner, so that some features of each layer lie outside it. Spread over
    # the whole model (its tiles are 125 m), the same features made its generation cost five
    # times as much.
    x0, y0, x1, y1 = BOSTON_FILTER
    near = (x0 - 500.0, y0 - 500.0, x0 + 1000.0, y0 + 1000.0)
    g = Grid(near, 6, 5, 0.0)
    layers = Layers(BOSTON_VECTOR_CS, BOSTON_VECTOR_CS)
    layers.add(os.path.join(base, "WaterAreas", "HYDRO25K_POLY.shp"),
               [(g.square(i, j, 0.5), {"NAME": "Pond %d" % k}) for k, i, j in g.cells()])
    layers.add(os.path.join(base, "Buildings", "boston_bldg.shp"),
               [(g.square(i, j, 0.2), {"ROOF": 12.0 + 3 * (k % 6), "GND": 2.0,
                                       "AREA": 150.0 + 40 * (k % 8)}) for k, i, j in g.cells()])
    layers.add(os.path.join(base, "Roads", "EOTROADS_ARC.shp"),
               [(g.line(i, j), {"STREETNAME": "Street %d" % k, "SPEEDLIMIT": 25 + 5 * (k % 4)})
                for k, i, j in g.cells()])
    layers.add(os.path.join(base, "Rail", "TRAINS_ARC.shp"),
               [(g.line(i, j), {"LINE_BRNCH": "Line %d" % (k % 4)}) for k, i, j in g.cells()
                if k % 2 == 0])
    lucodes = [26, 1, 2, 6, 7, 10, 11, 12, 13, 18, 20, 25, 3, 4]
    layers.add(os.path.join(base, "LandUse", "LANDUSE2005_POLY.shp"),
               [(g.square(i, j, 0.9), {"LUCODE": lucodes[k % len(lucodes)]})
                for k, i, j in g.cells()])
    layers.write()


LANDXML = """<?xml version="1.0" encoding="UTF-8"?>
<LandXML xmlns="http://www.landxml.org/schema/LandXML-1.2" version="1.2" date="2024-01-01" time="12:00:00">
  <Units><Metric areaUnit="squareMeter" linearUnit="meter" volumeUnit="cubicMeter" temperatureUnit="celsius" pressureUnit="HPA"/></Units>
  <Project name="{name}"/>
  <Surfaces>
    <Surface name="{name} ground">
      <Definition surfType="TIN">
        <Pnts>
          <P id="1">5820000.0 20000.0 35.0</P>
          <P id="2">5820000.0 20100.0 36.0</P>
          <P id="3">5820100.0 20100.0 37.5</P>
          <P id="4">5820100.0 20000.0 36.5</P>
        </Pnts>
        <Faces>
          <F>1 2 3</F>
          <F>1 3 4</F>
        </Faces>
      </Definition>
    </Surface>
  </Surfaces>
</LandXML>
"""


def landxml(root):
    for rel in ("Corridor-5c.xml", "Olympus Subdivision Road.xml", "Civil/Parcel-3A_all.xml",
                "Bentley/Bentley MX 2004 Edition Demo landxml data.xml",
                "M6 Wigan Link - Existing Ground.xml"):
        path = os.path.join(root, "LandXML", rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        name = os.path.splitext(os.path.basename(rel))[0]
        with open(path, "w", encoding="utf-8") as out:
            out.write(LANDXML.replace("{name}", name.replace("&", "&amp;")))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root", help="the folder the data sets are written under")
    parser.add_argument("--sets", default="Salzburg,Berlin,Vancouver,Boston,LandXML",
                        help="comma-separated data sets to write")
    parser.add_argument("--no-placeholders", action="store_true",
                        help="leave out Berlin's unreadable aerial images and streets")
    args = parser.parse_args()
    os.makedirs(args.root, exist_ok=True)
    for name in args.sets.split(","):
        if name == "Salzburg":
            salzburg(args.root)
        elif name == "Berlin":
            berlin(args.root, not args.no_placeholders)
        elif name == "Vancouver":
            vancouver(args.root)
        elif name == "Boston":
            boston(args.root)
        elif name == "LandXML":
            landxml(args.root)
        else:
            parser.error("unknown data set: " + name)


if __name__ == "__main__":
    main()
