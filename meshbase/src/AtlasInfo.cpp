/*
 * Packs the small textures of some folders into shared atlas pages, and stores and reloads the
 * table that tells, per texture name, which page replaces it and how its coordinates change.
 * Images are split into an opaque and an alpha group; each group is laid out, composed and written
 * as DDS pages while the table fills, and the table is saved last. Saving and loading go through
 * Boost archives, whose kind follows from the file name.
 */
#include "svmeshbase/AtlasInfo.h"

#include <algorithm>
#include <cwctype>
#include <fstream>
#include <vector>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/text_wiarchive.hpp>
#include <boost/archive/text_woarchive.hpp>
#include <boost/archive/xml_wiarchive.hpp>
#include <boost/archive/xml_woarchive.hpp>
#include <boost/serialization/level.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/split_free.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/tracking.hpp>

#include "svcore/files/File.h"
#include "svcore/images/DDSFileUtil.h"
#include "svcore/images/IImage.h"
#include "svcore/images/ImageUtil.h"
#include "svcore/runtime/Enumerate.h"
#include "svcore/runtime/Log.h"
#include "svcore/sff/TileCacheFileUtil.h"
#include "svcore/text/StringUtils.h"
#include "svmeshbase/TextureAtlasUtil.h"
#include "svxmlguard/XmlGuard.h"

// The stored form: every class at version 0 and untracked; the map as "Size" followed by
// "K"/"V" pairs.
BOOST_CLASS_IMPLEMENTATION(orv::AtlasInfo, boost::serialization::object_class_info)
BOOST_CLASS_TRACKING(orv::AtlasInfo, boost::serialization::track_never)
BOOST_CLASS_IMPLEMENTATION(orv::AtlasInfo::ReplacementMap, boost::serialization::object_class_info)
BOOST_CLASS_TRACKING(orv::AtlasInfo::ReplacementMap, boost::serialization::track_never)
BOOST_CLASS_IMPLEMENTATION(orv::AtlasInfo::TextureReplacement,
                           boost::serialization::object_class_info)
BOOST_CLASS_TRACKING(orv::AtlasInfo::TextureReplacement, boost::serialization::track_never)
BOOST_CLASS_IMPLEMENTATION(orv::Vec2f, boost::serialization::object_class_info)
BOOST_CLASS_TRACKING(orv::Vec2f, boost::serialization::track_never)

namespace boost {
namespace serialization {

// The same body writes and reads, depending on the archive. Text and binary archives ignore the
// names and go by order alone, so swapping two lines changes their file format without a compile
// error.
template <class Archive> void serialize(Archive& ar, orv::Vec2f& v, const unsigned int) {
    ar& make_nvp("x", v[0]);
    ar& make_nvp("y", v[1]);
}

template <class Archive>
void serialize(Archive& ar, orv::AtlasInfo::TextureReplacement& r, const unsigned int) {
    ar& make_nvp("AtlasFile", r.AtlasFile);
    ar& make_nvp("TexCoordScale", r.TexCoordScale);
    ar& make_nvp("TexCoordOffset", r.TexCoordOffset);
}

// The count goes first so that load knows how many pairs follow; at 32 bits its width does not
// depend on size_t.
template <class Archive>
void save(Archive& ar, const orv::AtlasInfo::ReplacementMap& map, const unsigned int) {
    const std::uint32_t size = static_cast<std::uint32_t>(map.size());
    ar << make_nvp("Size", size);
    for (const auto& entry : map) {
        ar << make_nvp("K", entry.first);
        ar << make_nvp("V", entry.second);
    }
}

// Adds to whatever the map already holds; LoadAtlasInfo passes a fresh one. If the file ends
// before Size pairs are read, the archive throws. Since tracking is off, key and value can be
// locals copied into the map without telling the archive their new address.
template <class Archive>
void load(Archive& ar, orv::AtlasInfo::ReplacementMap& map, const unsigned int) {
    std::uint32_t size = 0;
    ar >> make_nvp("Size", size);
    for (std::uint32_t i = 0; i < size; ++i) {
        std::wstring key;
        orv::AtlasInfo::TextureReplacement value;
        ar >> make_nvp("K", key);
        ar >> make_nvp("V", value);
        map[key] = value; // a repeated key keeps the value read last
    }
}

// Writing and reading a map need different code, so split_free picks save or load by the archive's
// direction.
template <class Archive>
void serialize(Archive& ar, orv::AtlasInfo::ReplacementMap& map, const unsigned int version) {
    split_free(ar, map, version);
}

template <class Archive> void serialize(Archive& ar, orv::AtlasInfo& info, const unsigned int) {
    ar& make_nvp("TexName2TextureReplacement", info.TexName2TextureReplacement);
}

} // namespace serialization
} // namespace boost

namespace orv {

namespace {

enum class ArchiveKind { Xml, Text, Binary };

// Looks at the last three characters only, in any case and without asking for a dot: "a.XML" gives
// Xml, "a.bin" Binary. A shorter path is compared whole, matches neither and is Binary. Save and
// load both decide here, so a file renamed to another ending is read with the wrong archive.
ArchiveKind KindOf(const std::wstring& path) {
    std::wstring tail = path.size() >= 3 ? path.substr(path.size() - 3) : path;
    for (auto& ch : tail)
        ch = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(ch)));
    if (tail == L"xml")
        return ArchiveKind::Xml;
    if (tail == L"txt")
        return ArchiveKind::Text;
    return ArchiveKind::Binary;
}

std::string Narrow(const std::wstring& path) {
    return StringUtils::WString2Utf8String(path);
}

class NameCollector : public IEnumerate<const wchar_t*> {
public:
    bool Enumerate(const wchar_t* const& name) override {
        names.emplace_back(name);
        return true;
    }
    std::vector<std::wstring> names;
};

// Parallel vectors: position i is the same image in all three, and the indices in page layouts and
// in unplaced refer to it. Add to all three or to none.
struct ImageGroup {
    std::vector<std::shared_ptr<IImage>> images;
    std::vector<std::wstring> names;
    std::vector<ImageUtil::Size> sizes;
};

// Numbers pages from firstNumber and returns the next free number, so that a second group does not
// reuse the first one's file names: two opaque pages take 0 and 1, and the alpha pages start at 2.
unsigned BuildAtlasGroup(AtlasInfo::ReplacementMap& map, const std::wstring& outputFolder,
                         ImageGroup& group, unsigned firstNumber, bool alphaGroup) {
    std::vector<TextureAtlasUtil::AtlasLayout> layouts;
    std::vector<std::uint32_t> unplaced;
    TextureAtlasUtil::CreateAtlasLayouts(layouts, unplaced, group.sizes, 0.25f, 1024);
    std::vector<std::shared_ptr<IImage>>& images = group.images;
    const IDataArray<const std::shared_ptr<IImage>> imageArray(
        images.data(), static_cast<std::uint32_t>(images.size()));
    unsigned number = firstNumber;
    for (const auto& page : layouts) {
        std::shared_ptr<IImage> atlas = TextureAtlasUtil::ComposeAtlas(imageArray, page);
        // Opaque pages are block-compressed, alpha pages are not: at 1024 x 1024 the largest level
        // takes 512 KB in DXT1 and 4 MB in BGRA.
        if (atlas)
            atlas = ImageUtil::CreateMipmaps(atlas, alphaGroup ? IImage::BGRA : IImage::DXT1,
                                             alphaGroup, nullptr);
        const std::wstring atlasName = TileCacheFileUtil::GetSharedAtlasFileName(number++);
        const std::wstring atlasPath = outputFolder + L"/" + atlasName;
        try {
            if (!atlas)
                throw std::runtime_error("no page image");
            DDSFileUtil::SaveTexture(atlas, atlasPath);
        } catch (const std::exception& e) {
            ORV_LOG_WARN("Could not write the atlas image " << atlasPath << ": " << e.what());
        } catch (...) {
            ORV_LOG_WARN("Could not write the atlas image " << atlasPath);
        }
        for (std::size_t i = 0; i < page.imageIndices.size(); ++i) {
            AtlasInfo::TextureReplacement& entry = map[group.names[page.imageIndices[i]]];
            entry.AtlasFile = atlasName;
            // For a region at x = 256, 256 wide, on a page 1024 wide, 0 maps to 256.5 / 1024 and 1
            // to 511.5 / 1024, so the x scale is 255 / 1024. The half texels keep bilinear
            // filtering of the largest level inside the region.
            TextureAtlasUtil::Region2TransformParams(page.regions[i], page.width, page.height,
                                                     entry.TexCoordScale, entry.TexCoordOffset);
        }
    }
    // The subscript alone does the work: it inserts a default replacement for a name not yet in
    // the map, so images without a page are listed too.
    for (std::uint32_t index : unplaced)
        map[group.names[index]];
    return number;
}

} // namespace

bool AtlasInfo::SaveAtlasInfo(const AtlasInfo& info, const std::wstring& path) {
    const ArchiveKind kind = KindOf(path);
    try {
        // Boost's binary archive uses the machine's own type sizes and byte order, so such a file
        // is meant for the kind of platform that wrote it.
        if (kind == ArchiveKind::Binary) {
            std::ofstream out(Narrow(path), std::ios::out | std::ios::binary | std::ios::trunc);
            if (!out) {
                ORV_LOG_WARN("failed to write TileInfo file." << path);
                return false;
            }
            {
                boost::archive::binary_oarchive archive(out);
                archive << info;
            }
            // Closing flushes what is still buffered, so a full disk may show up only here; fail()
            // has to be asked afterwards.
            out.close();
            return !out.fail();
        }
        std::wofstream out(Narrow(path), std::ios::out | std::ios::trunc);
        if (!out)
            return false;
        {
            // The archive must be destroyed before the stream closes: the XML one writes its
            // closing tag in its destructor.
            if (kind == ArchiveKind::Text) {
                boost::archive::text_woarchive archive(out);
                archive << info;
            } else {
                boost::archive::xml_woarchive archive(out);
                archive << boost::serialization::make_nvp("TileInfoPackage", info);
            }
        }
        out.close();
        return !out.fail();
    } catch (const boost::archive::archive_exception& e) {
        ORV_LOG_WARN("failed to write TileInfo file " << path << "\nError: " << e.what());
        return false;
    }
}

// Null when the file cannot be opened, is refused or fails in the archive. Entries read before a
// failure go with the local info, so a caller never sees half a table.
std::shared_ptr<AtlasInfo> AtlasInfo::LoadAtlasInfo(const std::wstring& path) {
    auto info = std::make_shared<AtlasInfo>();
    const ArchiveKind kind = KindOf(path);
    try {
        if (kind == ArchiveKind::Binary) {
            std::ifstream in(Narrow(path), std::ios::in | std::ios::binary);
            if (!in)
                return nullptr;
            boost::archive::binary_iarchive archive(in);
            archive >> *info;
            return info;
        }
        std::wifstream in(Narrow(path));
        if (!in)
            return nullptr;
        if (kind == ArchiveKind::Xml) {
            // The file of a tile cache travels with its model: it passes the size and nesting
            // check before the archive reads it.
            std::string bytes;
            std::string refusal;
            if (!XmlGuard::ReadFile(Narrow(path), bytes, refusal)) {
                ORV_LOG_WARN("failed to read AtlasInfo file: " << path << "\nError: " << refusal);
                return nullptr;
            }
        }
        if (kind == ArchiveKind::Text) {
            boost::archive::text_wiarchive archive(in);
            archive >> *info;
        } else {
            boost::archive::xml_wiarchive archive(in);
            archive >> boost::serialization::make_nvp("AtlasInfo", *info);
        }
        return info;
    } catch (const std::exception& e) {
        // Archive errors, and what a damaged binary file makes of lengths and counts.
        ORV_LOG_WARN("failed to read AtlasInfo file: " << path << "\nError: " << e.what());
        return nullptr;
    }
}

// Suitable images of all folders stay in memory until both groups are written, so peak memory
// grows with the folders' total size.
std::shared_ptr<AtlasInfo>
AtlasInfo::ProcessTextureFolders(const IDataArray<const std::wstring>& folders,
                                 const std::wstring& outputFolder, unsigned maxImageSize,
                                 unsigned minImageCount) {
    auto info = std::make_shared<AtlasInfo>();
    ImageGroup opaque, alpha;
    for (const std::wstring& folder : folders) {
        NameCollector collector;
        File::MatchingEntries(collector, folder,
                              L"(*.dds)|(*.jpg)|(*.jpeg)|(*.tif)|(*.bmp)|(*.png)",
                              File::MatchFiles | File::MatchIgnoreCase);
        // The enumeration promises no order; sorting makes packing and page numbers repeatable for
        // the same files.
        std::sort(collector.names.begin(), collector.names.end());
        for (const std::wstring& name : collector.names) {
            std::shared_ptr<IImage> image;
            try {
                image = ImageUtil::Load(folder + L"/" + name, IImage::UNDEFINED);
            } catch (...) {
                image.reset();
            }
            // An image that failed to load, is too large on either side or has another pixel
            // format joins no group, but its name still gets a default entry.
            const bool suitable =
                image && image->width() <= maxImageSize && image->height() <= maxImageSize &&
                (image->format() == IImage::RGBA || image->format() == IImage::BGRA ||
                 image->format() == IImage::DXT1 || image->format() == IImage::DXT5);
            if (!suitable) {
                info->TexName2TextureReplacement[name];
                continue;
            }
            ImageGroup& group =
                ImageUtil::ComputeAlphaHint(*image) == ImageUtil::AlphaOpaque ? opaque : alpha;
            // The size is read before the image pointer is moved into the group, which leaves it
            // empty.
            group.sizes.emplace_back(static_cast<std::int32_t>(image->width()),
                                     static_cast<std::int32_t>(image->height()));
            group.images.push_back(std::move(image));
            group.names.push_back(name);
        }
    }
    // One large enough group is enough, and then both are packed. With a minimum of 10, 12 opaque
    // and 3 alpha images go on, while 9 and 9 give null; nothing has been written by then.
    if (opaque.images.size() < minImageCount && alpha.images.size() < minImageCount)
        return nullptr;
    // Must come before composing: ComposeAtlas skips compressed images and those whose pixel size
    // differs from the page's.
    TextureAtlasUtil::UnifyImageFormats(opaque.images);
    TextureAtlasUtil::UnifyImageFormats(alpha.images);
    File::MakePath(outputFolder);
    const unsigned next =
        BuildAtlasGroup(info->TexName2TextureReplacement, outputFolder, opaque, 0, false);
    BuildAtlasGroup(info->TexName2TextureReplacement, outputFolder, alpha, next, true);
    // Saved only now, when both groups have added their entries.
    SaveAtlasInfo(*info, outputFolder + L"/" + TileCacheFileUtil::GetAtlasInfoFileName());
    return info;
}

} // namespace orv
