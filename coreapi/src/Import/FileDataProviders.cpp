// The file providers of 3D models, rasters, LandXML files and model packages: their names and
// extensions. Connecting their files comes with their importers.
#include "svcoreapi/Import/FbxDataProvider.h"
#include "svcoreapi/Import/LandXmlDataProvider.h"
#include "svcoreapi/Import/OrvicDataProvider.h"
#include "svcoreapi/Import/RasterDataProvider.h"

namespace orv {
namespace api {

namespace {

void Pass(IEnumerate<std::wstring>& sink, std::initializer_list<const wchar_t*> extensions) {
    for (const wchar_t* extension : extensions)
        sink.Enumerate(extension);
}

} // namespace

int FbxDataProvider::getType() const {
    return FileSource;
}

const wchar_t* FbxDataProvider::getName() const {
    return L"3D Model";
}

void FbxDataProvider::getExtensions(IEnumerate<std::wstring>& sink) const {
    Pass(sink, {L".fbx", L".3ds", L".obj", L".dae", L".dxf"});
}

int RasterDataProvider::getType() const {
    return FileSource;
}

const wchar_t* RasterDataProvider::getName() const {
    return L"Raster";
}

void RasterDataProvider::getExtensions(IEnumerate<std::wstring>& sink) const {
    // Images, then the elevation grids.
    Pass(sink, {L".doq", L".ecw", L".img",  L".jp2", L".jpg", L".jpeg", L".png",
                L".sid", L".tif", L".tiff", L".adf", L".asc", L".bt",   L".ddf",
                L".dem", L".dt0", L".dt1",  L".dt2", L".grd", L".hgt",  L".xml"});
}

int LandXmlDataProvider::getType() const {
    return FileSource;
}

const wchar_t* LandXmlDataProvider::getName() const {
    return L"LandXML";
}

void LandXmlDataProvider::getExtensions(IEnumerate<std::wstring>& sink) const {
    Pass(sink, {L".xml", L".landxml"});
}

int OrvicDataProvider::getType() const {
    return FileSource;
}

const wchar_t* OrvicDataProvider::getName() const {
    return L"Velmora SVX";
}

void OrvicDataProvider::getExtensions(IEnumerate<std::wstring>& sink) const {
    Pass(sink, {L".svx"});
}

} // namespace api
} // namespace orv
