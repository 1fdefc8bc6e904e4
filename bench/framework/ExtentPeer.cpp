// The extent bench's peer: the extent of the first layer of a vector file through OGR alone.
//   extent_peer <file>          the layer's forced GetExtent
//   extent_peer --scan <file>   the envelope of every feature's geometry, read in turn
// Prints the box as "minx miny maxx maxy".

#include <cstdio>
#include <cstring>

#include <gdal.h>
#include <ogr_api.h>

int main(int argc, char** argv) {
    const bool scan = argc == 3 && std::strcmp(argv[1], "--scan") == 0;
    if (argc != 2 && !scan) {
        std::fprintf(stderr, "usage: extent_peer [--scan] <file>\n");
        return 2;
    }
    GDALAllRegister();
    GDALDatasetH source =
        GDALOpenEx(argv[argc - 1], GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    if (!source || GDALDatasetGetLayerCount(source) < 1) {
        std::fprintf(stderr, "extent_peer: cannot open %s\n", argv[argc - 1]);
        return 1;
    }
    OGRLayerH layer = GDALDatasetGetLayer(source, 0);
    OGREnvelope box;
    box.MinX = box.MinY = 1e300;
    box.MaxX = box.MaxY = -1e300;
    if (scan) {
        OGRFeatureH feature;
        while ((feature = OGR_L_GetNextFeature(layer)) != nullptr) {
            if (OGRGeometryH geometry = OGR_F_GetGeometryRef(feature)) {
                OGREnvelope e;
                OGR_G_GetEnvelope(geometry, &e);
                if (e.MinX < box.MinX)
                    box.MinX = e.MinX;
                if (e.MinY < box.MinY)
                    box.MinY = e.MinY;
                if (e.MaxX > box.MaxX)
                    box.MaxX = e.MaxX;
                if (e.MaxY > box.MaxY)
                    box.MaxY = e.MaxY;
            }
            OGR_F_Destroy(feature);
        }
    } else if (OGR_L_GetExtent(layer, &box, TRUE) != OGRERR_NONE) {
        GDALClose(source);
        return 1;
    }
    std::printf("%.17g %.17g %.17g %.17g\n", box.MinX, box.MinY, box.MaxX, box.MaxY);
    GDALClose(source);
    return 0;
}
