// The import configurations of file sources: 3D models, LandXML files and rasters.
#include "svcoreapi/Import/DataImporter.h"
#include "svcoreapi/Import/FbxDataImportConfig.h"
#include "svcoreapi/Import/FbxDataImporter.h"
#include "svcoreapi/Import/LandXmlDataImportConfig.h"
#include "svcoreapi/Import/LandXmlDataImporter.h"
#include "svcoreapi/Import/RasterDataImportConfig.h"
#include "svcoreapi/Import/RasterDataImporter.h"
#include "svcoreapi/Import/RasterDataProvider.h"

#include "svcore/files/File.h"
#include "svcore/runtime/DataArray.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/PropertyBag.h"
#include "svcore/text/StringUtils.h"
#include "svdata/Database.h"
#include "svdata/Terrain.h"

#include <cmath>
#include <limits>

namespace orv {
namespace api {

namespace {

// Every piece of `text` split at ";", empty pieces included; nothing for an empty text.
std::vector<std::wstring> Pieces(const std::wstring& text) {
    std::vector<std::wstring> pieces;
    EnumerateIntoStdWStringPushBackContainer<std::vector<std::wstring>> sink(&pieces);
    StringUtils::Split(text, L";", sink);
    return pieces;
}

// Reads through an int because the configuration fields are std::int32_t. When the key cannot be
// read, `out` is left alone, so a field keeps its earlier value.
bool IntValue(const PropertyBag& bag, const wchar_t* key, std::int32_t& out) {
    int value = 0;
    if (!bag.GetValue(key, value))
        return false;
    out = value;
    return true;
}

} // namespace

FbxDataImportConfig::FbxDataImportConfig(const CoreCityModel* model) : DataImportConfig(model) {}

// An empty path counts as unavailable without asking the file system.
bool FbxDataImportConfig::sourceAvailable() const {
    return !connectionString.empty() && File::Exists(connectionString);
}

// The pointer leads into connectionString, so it is valid only until that string changes. It is
// passed even when the path is empty.
void FbxDataImportConfig::getSourceFiles(IEnumerate<const wchar_t*>& sink) const {
    sink.Enumerate(connectionString.c_str());
}

// Takes the first path and ignores the rest, since this configuration holds a single file. An
// empty enumeration leaves the old path in place.
void FbxDataImportConfig::setSourceFiles(IEnumeration<std::wstring>& files) {
    std::wstring path;
    if (files.Next(path))
        connectionString = path;
}

void FbxDataImportConfig::potentialTargetClassesImpl(IEnumerate<const wchar_t*>& sink) const {
    // Both ends of the range belong to it. The tags 205, 206, 209 and 210 that LandXML sources use
    // fall inside, while 102 and 202 do not.
    classesByType(sink, [](int tag) { return tag >= 203 && tag <= 210; });
}

std::shared_ptr<DataImporter> FbxDataImportConfig::createImporter() const {
    // The importer runs on this configuration and reads its settings as they are.
    return std::make_shared<FbxDataImporter>(const_cast<FbxDataImportConfig*>(this));
}

// The keys must stay the same as those in decode(), or the settings would not survive being stored
// and read back.
void FbxDataImportConfig::encode(PropertyBag& bag) const {
    bag.SetValue(L"invertOrientation", invertOrientation);
    bag.SetValue(L"flipYZ", flipYZ);
    bag.SetValue(L"invertAxisSign", invertAxisSign);
    bag.SetValue(L"texBlendMode", static_cast<int>(texBlendMode));
}

// Each setting is optional: a missing key keeps the current value, and the result is true
// regardless.
bool FbxDataImportConfig::decode(const PropertyBag& bag) {
    bag.GetValue(L"invertOrientation", invertOrientation);
    bag.GetValue(L"flipYZ", flipYZ);
    bag.GetValue(L"invertAxisSign", invertAxisSign);
    IntValue(bag, L"texBlendMode", texBlendMode);
    return true;
}

LandXmlDataImportConfig::LandXmlDataImportConfig(const CoreCityModel* model)
    : DataImportConfig(model) {}

bool LandXmlDataImportConfig::sourceAvailable() const {
    return !connectionString.empty() && File::Exists(connectionString);
}

void LandXmlDataImportConfig::getSourceFiles(IEnumerate<const wchar_t*>& sink) const {
    sink.Enumerate(connectionString.c_str());
}

void LandXmlDataImportConfig::setSourceFiles(IEnumeration<std::wstring>& files) {
    std::wstring path;
    if (files.Next(path))
        connectionString = path;
}

// The classes offered depend on sourceType, so it has to be set before this is called. A corridor
// may go to either of two tags, while the other types go to one.
void LandXmlDataImportConfig::potentialTargetClassesImpl(IEnumerate<const wchar_t*>& sink) const {
    switch (sourceType) {
    case Surface:
        classesByType(sink, [](int tag) { return tag == 102; });
        break;
    case Corridor:
        classesByType(sink, [](int tag) { return tag == 205 || tag == 206; });
        break;
    case Parcel:
        classesByType(sink, [](int tag) { return tag == 202; });
        break;
    case Pipe:
        classesByType(sink, [](int tag) { return tag == 209; });
        break;
    case Struct:
        classesByType(sink, [](int tag) { return tag == 210; });
        break;
    // decode() accepts whatever integer was stored, so an unknown type can arrive here; it offers
    // no classes.
    default:
        break;
    }
}

std::shared_ptr<DataImporter> LandXmlDataImportConfig::createImporter() const {
    return std::make_shared<LandXmlDataImporter>(this);
}

void LandXmlDataImportConfig::encode(PropertyBag& bag) const {
    bag.SetValue(L"sourceType", static_cast<int>(sourceType));
    bag.SetValue(L"sourceIdentifiers", IDataArray<const std::wstring>(sourceIdentifiers));
    bag.SetValue(L"style", style);
}

// All three keys are required, unlike in FbxDataImportConfig. On failure the fields read so far
// keep their new values, so a caller should not go on using the object as if it were unchanged.
bool LandXmlDataImportConfig::decode(const PropertyBag& bag) {
    const bool hasType = IntValue(bag, L"sourceType", sourceType);
    // The sink below appends, so the old identifiers have to go first. Clearing before the type
    // check also means that a failed decode leaves none behind.
    sourceIdentifiers.clear();
    if (!hasType)
        return false;
    EnumerateIntoStdWStringPushBackContainer<std::vector<std::wstring>> identifiers(
        &sourceIdentifiers);
    const bool hasIdentifiers = bag.GetValue(L"sourceIdentifiers", identifiers);
    const bool hasStyle = bag.GetValue(L"style", style);
    return hasIdentifiers && hasStyle;
}

// NaN stands for "no such value set". It cannot be tested with ==, as NaN is unequal to itself, so
// encode() uses std::isnan.
RasterDataImportConfig::RasterDataImportConfig(const CoreCityModel* model)
    : DataImportConfig(model), noHeightValues(std::numeric_limits<float>::quiet_NaN()),
      colorMask(0, 0, 0, 0) {}

// The type is derived from the target class and not stored, so it follows when targetClassName
// changes. Any class other than the two terrain classes gives UndefinedRaster.
RasterDataImportConfig::RasterType RasterDataImportConfig::getType() const {
    if (targetClassName == TerrainSurface::ClassName())
        return Terrain;
    if (targetClassName == TerrainTexture::ClassName())
        return Texture;
    return UndefinedRaster;
}

// One existing file is enough, even if others of the list are gone. Empty pieces, as in
// "a.tif;;b.tif", are skipped.
bool RasterDataImportConfig::sourceAvailable() const {
    for (const std::wstring& path : Pieces(connectionString))
        if (!path.empty() && File::Exists(path))
            return true;
    return false;
}

// The paths live in a temporary list, so a pointer is valid only during the call that receives it.
// A sink that wants to keep the text has to copy it.
void RasterDataImportConfig::getSourceFiles(IEnumerate<const wchar_t*>& sink) const {
    for (const std::wstring& path : Pieces(connectionString))
        if (!sink.Enumerate(path.c_str()))
            return;
}

// Joins the paths into one string, so a.tif and b.tif become "a.tif;b.tif", which Pieces() splits
// again. The result is built on the side, so a refused path leaves connectionString as it was.
void RasterDataImportConfig::setSourceFiles(IEnumeration<std::wstring>& files) {
    std::wstring joined;
    bool first = true;
    for (std::wstring path; files.Next(path);) {
        // ";" separates the paths: a path holding one would read back as two.
        if (path.find(L';') != std::wstring::npos) {
            ORV_LOG_ERROR("a raster path holding \";\" cannot be listed: " << path);
            return;
        }
        if (!first)
            joined += L';';
        joined += path;
        first = false;
    }
    // An enumeration without a path also keeps the old list. The flag is tested rather than the
    // text, because an enumeration can yield an empty path.
    if (!first)
        connectionString = joined;
}

// The surface is offered for each raster, the texture only when the extension is not one of the
// grid formats. A sink that stops after the surface is not asked again.
void RasterDataImportConfig::potentialTargetClassesImpl(IEnumerate<const wchar_t*>& sink) const {
    if (!sink.Enumerate(TerrainSurface::ClassName()))
        return;
    if (!RasterDataProvider::IsGridExtension(File::GetExtensionName(connectionString, true)))
        sink.Enumerate(TerrainTexture::ClassName());
}

std::shared_ptr<DataImporter> RasterDataImportConfig::createImporter() const {
    return std::make_shared<RasterDataImporter>(this);
}

// Lists the bands to read, in output order: one for heights, three or four for a texture. An empty
// list means that a colour band is not set or that the colour mode is unknown.
void RasterDataImportConfig::getBands(std::vector<unsigned>& bands) const {
    bands.clear();
    // Everything but a texture is read as heights, so an undefined raster takes this path too.
    if (getType() != Texture) {
        bands.push_back(static_cast<unsigned>(heightBand));
        return;
    }
    switch (colorMode) {
    case RgbColorMode:
    case RgbaColorMode:
        // Negative means not set, and a cast to unsigned would turn it into a huge band number, so
        // the check comes before the casts.
        if (redBand < 0 || greenBand < 0 || blueBand < 0)
            return;
        bands = {static_cast<unsigned>(redBand), static_cast<unsigned>(greenBand),
                 static_cast<unsigned>(blueBand)};
        break;
    case GrayColorMode:
    case GrayAlphaColorMode:
        if (grayBand < 0)
            return;
        // The gray band is repeated for red, green and blue, so gray and colour textures have the
        // same layout. With grayBand 0 and alphaBand 1, GrayAlphaColorMode gives 0, 0, 0, 1.
        bands.assign(3, static_cast<unsigned>(grayBand));
        break;
    default:
        return;
    }
    // A missing alpha band is no error: the list then keeps its three entries, even in a mode with
    // alpha.
    if ((colorMode == RgbaColorMode || colorMode == GrayAlphaColorMode) && alphaBand >= 0)
        bands.push_back(static_cast<unsigned>(alphaBand));
}

std::wstring RasterDataImportConfig::rasterFolder(bool absolute) const {
    // The guid becomes part of a path that removeFeatures() deletes. A malformed one, such as an
    // empty text or one holding "..", could name a different folder, so it yields no path.
    if (!IsCanonicalGuid(guid))
        return std::wstring();
    const std::wstring relative =
        std::wstring(L"Rasters/") + (isTexture() ? L"Textures/" : L"Surfaces/") + guid + L"/";
    if (!absolute)
        return relative;
    // The relative path can be resolved only by a database, so without one the absolute folder is
    // empty.
    return database ? database->ResolveInternalResourcePath(relative) : std::wstring();
}

void RasterDataImportConfig::removeFeatures(BBox<2, double>* affected, std::uint64_t* removed) {
    DataImportConfig::removeFeatures(affected, removed);
    // The folder depends on the guid and on isTexture() at this moment, so neither may change
    // between writing the raster files and removing them.
    deleteSideFolder(rasterFolder(true));
}

void RasterDataImportConfig::encode(PropertyBag& bag) const {
    bag.SetValue(L"clipToModelExtent", clipToModelExtent);
    bag.SetValue(L"heightBand", static_cast<int>(heightBand));
    bag.SetValue(L"imageClassification", static_cast<int>(imageClassification));
    bag.SetValue(L"colorMode", static_cast<int>(colorMode));
    bag.SetValue(L"colorMask", colorMask);
    bag.SetValue(L"redBand", static_cast<int>(redBand));
    bag.SetValue(L"greenBand", static_cast<int>(greenBand));
    bag.SetValue(L"blueBand", static_cast<int>(blueBand));
    bag.SetValue(L"grayBand", static_cast<int>(grayBand));
    bag.SetValue(L"alphaBand", static_cast<int>(alphaBand));
    bag.SetValue(L"bandDescriptions", IDataArray<const std::wstring>(bandDescriptions));
    // NaN is left out of the bag; decode() takes the missing key as NaN again.
    if (!std::isnan(noHeightValues))
        bag.SetValue(L"noHeightValues", noHeightValues);
}

bool RasterDataImportConfig::decode(const PropertyBag& bag) {
    bool ok = true;
    // A missing key means true and is no failure, but a key that is present and cannot be read is
    // one.
    if (bag.Contains(L"clipToModelExtent"))
        ok = bag.GetValue(L"clipToModelExtent", clipToModelExtent);
    else
        clipToModelExtent = true;
    // The chain stops at the first value that cannot be read: fields before it have their new
    // values, those after it keep the old ones.
    ok = ok && IntValue(bag, L"heightBand", heightBand) &&
         IntValue(bag, L"imageClassification", imageClassification) &&
         IntValue(bag, L"colorMode", colorMode) && bag.GetValue(L"colorMask", colorMask) &&
         IntValue(bag, L"redBand", redBand) && IntValue(bag, L"greenBand", greenBand) &&
         IntValue(bag, L"blueBand", blueBand) && IntValue(bag, L"grayBand", grayBand) &&
         IntValue(bag, L"alphaBand", alphaBand);
    // Cleared even when decoding has already failed, so descriptions of an earlier raster do not
    // remain. The sink below would otherwise append to them.
    bandDescriptions.clear();
    if (ok) {
        EnumerateIntoStdWStringPushBackContainer<std::vector<std::wstring>> descriptions(
            &bandDescriptions);
        ok = bag.GetValue(L"bandDescriptions", descriptions);
    }
    if (!bag.Contains(L"noHeightValues")) {
        noHeightValues = std::numeric_limits<float>::quiet_NaN();
        return ok;
    }
    // The value is read first and combined with `ok` afterwards, so it is restored even if an
    // earlier key failed.
    return bag.GetValue(L"noHeightValues", noHeightValues) && ok;
}

} // namespace api
} // namespace orv
