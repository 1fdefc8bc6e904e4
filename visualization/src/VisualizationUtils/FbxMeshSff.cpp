// Writing an imported model as an SFF model file, with its textures beside it.
#include "svvisual/VisualizationUtils/FbxMesh.h"

#include <cstring>
#include <stdexcept>

#include "Vesk/ImgoImageHandler.h"
#include "Vesk/StockEffects.h"
#include "svcore/files/File.h"
#include "svcore/images/Color4B.h"
#include "svcore/images/ImageUtil.h"
#include "svcore/runtime/Log.h"
#include "svcore/sff/SffWriter.h"
#include "svcore/text/Utf8.h"
#include "svvisual/VisualizationUtils/ORV2Vesk.h"
#include "svvisual/VisualizationUtils/VeskImageUtil.h"
#include "terrain/IRasterData.h"

namespace orv {
namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using Vesk::Objects::ADevMatrix;
using Vesk::Objects::AutoPtr;

namespace {

// Lets writeMesh skip the multiplication for matrices that change nothing.
bool IsIdentity(const ADevMatrix& m) {
    return m == ADevMatrix::Identity();
}

// Treats in as a row vector, so the translation sits in row 3 and is added for points, normals and
// texture coordinates alike. Column 3 is not read. in and out must be different arrays, because
// out[0] is written before in[0] is read for the next component.
void Affine(const ADevMatrix& m, const float in[3], float out[3]) {
    for (int c = 0; c < 3; ++c)
        out[c] = in[0] * m.m[0][c] + in[1] * m.m[1][c] + in[2] * m.m[2][c] + m.m[3][c];
}

// A relative path inside the export folder: "..", "." and empty parts, a drive and a leading
// separator are dropped, so a name taken from the model file cannot leave the folder.
std::wstring ConfinedRelative(const std::wstring& rel) {
    // The parts are dropped, not resolved: "../../tex/a.png" gives "tex/a.png", and
    // "C:\a\..\b.png" gives "a/b.png". The result uses forward slashes, and is empty when no part
    // survives.
    std::wstring out, part;
    auto flush = [&]() {
        // A two-character part ending in a colon counts as a drive while nothing has been kept
        // before it.
        const bool drive = part.size() == 2 && part[1] == L':' && out.empty();
        if (!part.empty() && part != L"." && part != L".." && !drive)
            out += (out.empty() ? L"" : L"/") + part;
        part.clear();
    };
    for (wchar_t c : rel) {
        if (c == L'/' || c == L'\\')
            flush();
        else
            part += c;
    }
    // The last part has no separator behind it; without this call the file name itself would be
    // lost.
    flush();
    return out;
}

// Field index of usage in format with the expected type; -1 when absent or of another type.
int FindTypedField(const vd::AVertexFormat& format, std::uint32_t usage, std::uint32_t type) {
    const int index = format.FindField(usage);
    // A missing field is normal and passes silently, while one of the wrong type is logged.
    // Callers see -1 for both.
    if (index < 0)
        return -1;
    if (format.Field(unsigned(index)).type != type) {
        ORV_LOG_ERROR(L"Unexpected vertex type found. Skipping this field.");
        return -1;
    }
    return index;
}

// Smallest power of two that is not below v: 300 gives 512, 256 stays 256 and 0 gives 1. The bound
// on p stops the loop at the top bit; one more shift would turn p into 0 and the loop would not
// end for larger v.
unsigned NextPowerOfTwo(unsigned v) {
    unsigned p = 1;
    while (p < v && p < 0x80000000u)
        p <<= 1;
    return p;
}

// Prefers the handler installed in the library. The stock one is built on first use and lives
// until the program ends, so the returned reference stays usable.
vd::IImageHandler& ImageWriter() {
    if (vd::IImageHandler* installed = vd::Sys::ImageHandler())
        return *installed;
    static vd::ImgoImageHandler stock;
    return stock;
}

} // namespace

// Writes one outer group with a subgroup per child of the render node, and converts the textures
// on the way. Returns false without a render node or when a standard exception interrupts the
// writing.
bool FbxMesh::createSffFile(const std::wstring& path, bool centre, bool preserveTextureFolders) {
    vg::ARenderNode* root = getRenderNode();
    if (!root)
        return false;
    updateScene();
    ADevMatrix model = root->WorldMatrix() ? root->WorldMatrix()->Matrix() : ADevMatrix();
    // Moves the centre of the box to the origin in x and y, and its lowest point to z = 0. A box
    // from (2, 4, 6) to (4, 8, 10) gives a translation of (-3, -6, -6). An empty box has no usable
    // centre, so the model then stays where it is.
    if (centre) {
        const Vesk::Objects::SBox3 box = root->WorldBox();
        if (!box.IsEmpty()) {
            const Vesk::vec3<float> c = box.Center();
            model = model * ADevMatrix::Translation(-c.x, -c.y, -box.Min().z);
        }
    }
    // Textures are written below the first folder; the second one resolves relative texture names
    // found in the model.
    const std::wstring targetFolder = File::PathName(path);
    const std::wstring sourceFolder = File::PathName(getFilename());
    bool created = false;
    try {
        // The stream and the writer are declared inside the try block, so unwinding destroys both
        // before the handler below removes the file.
        sff_file_os file(W2A_SLOW(path).c_str());
        // Set after the stream has been constructed: if opening throws, whatever already stood at
        // the path is not deleted.
        created = true;
        sff_writer writer(file, true);
        writer.begin_group(0, 64);
        // The cast is unchecked, so the render node has to be a group node.
        auto* group = static_cast<vg::GroupNode*>(root);
        for (unsigned i = 0; i < group->ChildCount(); ++i) {
            auto* node = dynamic_cast<vg::GeometryNode*>(group->Child(i));
            // A child that is not a geometry node still gets an empty group, which keeps the
            // groups in step with the child positions.
            if (!node) {
                writer.begin_group(0, i == 0 ? 64 : 66);
                writer.end_object();
                continue;
            }
            // With powerOfTwo set, convertTexture has to look at the dimensions of each texture,
            // even of a .png or .jpg. A maxSize of 0 means no upper limit.
            writeNode(writer, *node, i, targetFolder, sourceFolder, model, true, true, true, 0,
                      preserveTextureFolders);
        }
        writer.end_object();
        // Finishing and closing stay inside the try block, so an exception thrown here also leads
        // to removal of the file.
        writer.finish();
        file.close();
    } catch (const std::exception& e) {
        // A half-written model file is worse than none: the caller sees the failure.
        // Only a regular file is ours to remove (never a device or a pipe named as target).
        if (created && File::IsFile(path))
            File::Remove(path);
        ORV_LOG_ERROR(L"Failed to write SFF file " << path << L": " << A2W_SLOW(e.what()));
        return false;
    }
    return true;
}

// Writes the group for one child: the material first, then the mesh. A node without a mesh leaves
// the group empty, but it is opened and closed all the same.
void FbxMesh::writeNode(sff_writer& writer, vg::GeometryNode& node, unsigned index,
                        const std::wstring& targetFolder, const std::wstring& sourceFolder,
                        const ADevMatrix& model, bool overwrite, bool convertFormats,
                        bool powerOfTwo, unsigned maxSize, bool preserveFolders) {
    writer.begin_group(0, index == 0 ? 64 : 66);
    if (vd::SimpleMesh* mesh = node.RenderGeometry()) {
        const ADevMatrix own = node.WorldMatrix() ? node.WorldMatrix()->Matrix() : ADevMatrix();
        const ADevMatrix world = own * model;
        // Filled in by writeMaterial and consumed by writeMesh, which is why the material has to
        // come first. With another kind of effect, or without a written texture, it keeps its
        // initial value.
        ADevMatrix texture;
        if (auto* material = dynamic_cast<vd::BasicMaterialEffectInstance*>(node.EffectInst()))
            writeMaterial(writer, *material, targetFolder, sourceFolder, overwrite, convertFormats,
                          powerOfTwo, maxSize, preserveFolders, texture);
        writeMesh(writer, *mesh, world, index, texture);
    }
    writer.end_object();
}

void FbxMesh::writeMaterial(sff_writer& writer, vd::EffectInstance& instance,
                            const std::wstring& targetFolder, const std::wstring& sourceFolder,
                            bool overwrite, bool convertFormats, bool powerOfTwo, unsigned maxSize,
                            bool preserveFolders, ADevMatrix& textureMatrix) {
    // Relies on writeNode, which has already checked the type with a dynamic_cast.
    auto& material = static_cast<vd::BasicMaterialEffectInstance&>(instance);
    const float opacity = material.Opacity();
    // The four material colours share one opacity, which goes into their fourth component.
    auto rgba = [&](const Vesk::vec3<float>& c, float out[4]) {
        out[0] = c.x;
        out[1] = c.y;
        out[2] = c.z;
        out[3] = opacity;
    };
    float v[4];
    writer.begin_group(0, 68);
    rgba(material.DiffuseColor(), v);
    writer.diffuse_color(v);
    rgba(material.AmbientColor(), v);
    writer.ambient_color(v);
    rgba(material.EmissiveColor(), v);
    writer.emissive_color(v);
    rgba(material.SpecularColor(), v);
    writer.specular_color(v);
    writer.glossiness(material.Glossiness());

    vd::TextureInstance* ti = material.BaseTexture();
    if (ti) {
        // name is the file handed to convertTexture. temporary is set when the raster has no file
        // of its own and must first be saved to one. If that save fails, name stays empty and the
        // texture is logged and left out.
        std::wstring name, temporary;
        vd::IBaseRaster* raster = ti->Raster().Get();
        if (auto* simple = dynamic_cast<vd::ASimpleTexture*>(raster)) {
            if (!simple->FileName().IsEmpty()) {
                name = simple->FileName().Str();
            } else {
                temporary = File::TempFileName(File::TempPath().c_str(), L"fbx_", L"dds");
                if (!temporary.empty() && simple->Save(temporary))
                    name = temporary;
            }
        }
        if (!name.empty()) {
            const std::wstring rel =
                convertTexture(name, sourceFolder, targetFolder, overwrite, convertFormats,
                               powerOfTwo, maxSize, preserveFolders);
            // Handed back to writeMesh, which bakes the transform into the texture coordinates. It
            // is set here and not earlier, so a texture that is left out does not alter them.
            textureMatrix = ti->Transform();
            // Both modes stay 0 when the texture has no sampler state.
            std::uint32_t u = 0, w = 0;
            if (const AutoPtr<vd::ASamplerState>& s = ti->SamplerState()) {
                u = ORV2Vesk::ConverTamToOrv(s->AddressU());
                w = ORV2Vesk::ConverTamToOrv(s->AddressV());
            }
            writer.begin_group(0, 70);
            writer.texture_ref(W2A_SLOW(rel).c_str());
            writer.texture_addressModeU(u);
            writer.texture_addressModeV(w);
            writer.texture_blendMode(material.BaseTextureBlendMode() == 1 ? 1 : 0);
            writer.end_object();
        } else {
            ORV_LOG_ERROR(L"Unsupported texture type found: "
                          << (raster ? raster->ClassName().Str() : std::wstring(L"null")));
        }
        // The temporary file is always ours to remove, saved or not.
        if (!temporary.empty())
            File::Remove(temporary);
    }
    writer.end_object();
}

// Converts the interleaved vertex buffer into separate arrays with the world and texture
// transforms applied. Positions are required; normals, texture coordinates and colours are written
// when a field of the expected type exists. Without positions it returns before opening a group,
// so nothing is written for the mesh.
void FbxMesh::writeMesh(sff_writer& writer, vd::SimpleMesh& mesh, const ADevMatrix& world,
                        unsigned index, const ADevMatrix& textureMatrix) {
    const vd::AVertexFormat* format = mesh.VertexFormat();
    const int pos = format ? FindTypedField(*format, vd::eUsagePosition, vd::eFloat3) : -1;
    if (pos < 0) {
        ORV_LOG_ERROR(L"No valid position field found. Skipping this mesh.");
        return;
    }
    const int nrm = FindTypedField(*format, vd::eUsageNormal, vd::eFloat3);
    const int uv = FindTypedField(*format, vd::eUsageTexCoord, vd::eFloat2);
    const int col = FindTypedField(*format, vd::eUsageColor, vd::eColor32);
    const unsigned n = mesh.VertexCount();
    // Counted in 32-bit words, as are the field offsets, because both are applied to 4-byte
    // elements. With a stride of 8, vertex 2 starts at word 16.
    const unsigned stride = format->Stride();
    const std::vector<std::uint32_t> words = mesh.VertexBuffer()->CopyData();

    // Normals need the transposed inverse to stay perpendicular under uneven scaling: a scale of 2
    // in x becomes 0.5 for them. Transposing also moves the translation into column 3, which
    // Affine does not read, so normals are not shifted. If world has no inverse, the matrix keeps
    // its initial value.
    ADevMatrix normalMatrix;
    ADevMatrix inverse;
    if (world.Inverse(inverse))
        normalMatrix = inverse.Transposed();
    const bool w = !IsIdentity(world), nm = !IsIdentity(normalMatrix),
               t = !IsIdentity(textureMatrix);

    std::vector<float> positions(std::size_t(n) * 3), normals, texcoords;
    std::vector<Color4B> colors;
    // The optional arrays are sized under the same tests that guard their filling and writing
    // below; these three places have to agree.
    if (nrm >= 0)
        normals.resize(std::size_t(n) * 3);
    if (uv >= 0)
        texcoords.resize(std::size_t(n) * 2);
    if (col >= 0)
        colors.resize(n);
    for (unsigned v = 0; v < n; ++v) {
        const auto* vertex = reinterpret_cast<const float*>(&words[std::size_t(v) * stride]);
        const float* p = vertex + format->Field(unsigned(pos)).offset;
        if (w)
            Affine(world, p, &positions[std::size_t(v) * 3]);
        else
            std::memcpy(&positions[std::size_t(v) * 3], p, 12);
        if (nrm >= 0) {
            const float* q = vertex + format->Field(unsigned(nrm)).offset;
            if (nm)
                Affine(normalMatrix, q, &normals[std::size_t(v) * 3]);
            else
                std::memcpy(&normals[std::size_t(v) * 3], q, 12);
        }
        if (uv >= 0) {
            const float* q = vertex + format->Field(unsigned(uv)).offset;
            if (t) {
                // The zero stands in for the third coordinate. Affine still adds row 3, so an
                // offset of 0.5 in u moves 0.25 to 0.75.
                const float in[3] = {q[0], q[1], 0};
                float out[3];
                Affine(textureMatrix, in, out);
                texcoords[std::size_t(v) * 2] = out[0];
                texcoords[std::size_t(v) * 2 + 1] = out[1];
            } else {
                std::memcpy(&texcoords[std::size_t(v) * 2], q, 8);
            }
        }
        if (col >= 0) {
            // Four bytes in the order the colour keeps its channels.
            const auto* c = reinterpret_cast<const unsigned char*>(
                vertex + format->Field(unsigned(col)).offset);
            colors[v] = Color4B(c[0], c[1], c[2], c[3]);
        }
    }
    // The vertices keep their order, so indices can be copied unchanged. Without an index buffer
    // the vertices are used in sequence: six of them give 0 to 5.
    std::vector<std::uint32_t> indices;
    if (const AutoPtr<vd::AIndexBuffer>& ib = mesh.IndexBuffer()) {
        indices.resize(ib->IndexCount());
        for (unsigned i = 0; i < ib->IndexCount(); ++i)
            indices[i] = ib->Index(i);
    } else {
        indices.resize(n);
        for (unsigned i = 0; i < n; ++i)
            indices[i] = i;
    }

    writer.begin_group(index, 67);
    writer.vertices_3f(positions.data(), n);
    if (nrm >= 0)
        writer.normals_3f(normals.data(), n);
    if (uv >= 0)
        writer.texcoords_2f(texcoords.data(), n, 0);
    if (col >= 0)
        writer.colors(colors.data(), n);
    writer.faces(indices.data(), unsigned(indices.size()));
    writer.end_object();
}

// Brings one texture into the target folder and returns its path relative to that folder. It
// copies the file when nothing about it has to change, and otherwise decodes, resizes and saves it
// under a longer name.
std::wstring FbxMesh::convertTexture(const std::wstring& name, const std::wstring& sourceFolder,
                                     const std::wstring& targetFolder, bool overwrite,
                                     bool convertFormats, bool powerOfTwo, unsigned maxSize,
                                     bool preserveFolders) {
    const std::wstring ext = File::GetExtensionName(name, true);
    std::wstring source, rel;
    if (File::IsAbsolute(name)) {
        source = name;
        rel = File::RelativeFilePath(sourceFolder, name);
    } else {
        source = File::ConcatPaths(sourceFolder, name);
        rel = name;
    }
    // A texture beside the model's folder may come out as "../tex/a.png"; it then lands in
    // "tex/a.png" below the target folder.
    rel = ConfinedRelative(rel);
    // The bare file name directly in the target folder, used when folders are not preserved or
    // cannot be created.
    const std::wstring flat = File::ConcatPaths(targetFolder, File::FileName(source));
    std::wstring target = flat;
    if (preserveFolders && !rel.empty()) {
        target = File::ConcatPaths(targetFolder, rel);
        if (!File::MakePath(File::PathName(target))) {
            ORV_LOG_WARN(L"Failed to preserve texture file hierarchy during FBX conversion.");
            target = flat;
        }
    }

    // True means the image has to be opened, not that it will be rewritten: its size may turn out
    // to fit already.
    const bool needsConversion =
        powerOfTwo || maxSize > 0 ||
        (convertFormats && ext != L".jpg" && ext != L".jpeg" && ext != L".png");
    bool copy = !needsConversion;
    if (needsConversion) {
        std::shared_ptr<IImage> image;
        std::shared_ptr<IRasterData> raster;
        bool alpha = false;
        unsigned w = 0, h = 0;
        std::wstring outExt;
        // .dds and .tga go straight to the image loader. Other types end up there too when the
        // raster reader cannot open them.
        if (ext != L".dds" && ext != L".tga")
            raster = IRasterData::Open(source);
        if (raster) {
            // Four bands are taken as colour with alpha and need .png; other band counts go to
            // .jpg.
            alpha = raster->getBandCount() == 4;
            w = unsigned(raster->getSize()[0]);
            h = unsigned(raster->getSize()[1]);
            outExt = alpha ? L".png" : L".jpg";
        } else {
            image = VeskImageUtil::LoadImageW(source, VeskImageUtil::DX10);
            if (image && image->isCompressed())
                image = ImageUtil::DecompressImage(image, IImage::RGBA);
            if (!image) {
                ORV_LOG_ERROR(L"Failed to load image from " << source << L".");
                // The path is returned even though nothing was written, so the model keeps its
                // reference to the texture.
                return File::RelativeFilePath(targetFolder, target);
            }
            alpha = true;
            w = image->width();
            h = image->height();
            outExt = L".png";
        }
        // The limit is applied before rounding up, separately per axis. With no limit, 300 x 256
        // becomes 512 x 256; with a limit of 1024, a width of 3000 becomes 1024.
        unsigned tw = maxSize > 0 ? std::min(w, maxSize) : w;
        unsigned th = maxSize > 0 ? std::min(h, maxSize) : h;
        if (powerOfTwo) {
            tw = NextPowerOfTwo(tw);
            th = NextPowerOfTwo(th);
        }
        const bool sameSize = tw == w && th == h;
        // Size and type already fit, so a plain copy avoids encoding the image again.
        if (sameSize && ext == outExt) {
            copy = true;
        } else {
            // The extension is appended, not replaced: "wood.tga" becomes "wood.tga.png". A
            // resized file that keeps its type gets "wood.png.scaled.png", so it cannot take the
            // name of its source when both folders are the same.
            target += sameSize || ext != outExt ? outExt : L".scaled" + outExt;
            if (!File::Exists(target) || overwrite) {
                if (raster) {
                    // The pixels are read this late so that an existing target that may not be
                    // overwritten costs no decoding.
                    std::shared_ptr<RasterImage> pixels = raster->readRegion(
                        BBox<2, std::int64_t>(
                            Vec<2, std::int64_t>(0, 0),
                            Vec<2, std::int64_t>(std::int64_t(w), std::int64_t(h))),
                        RasterImage::Rgba, {}, {}, Vec<4, unsigned char>(0, 0, 0, 0), nullptr);
                    image = pixels && !pixels->empty()
                                ? ImageUtil::CreateImage(w, h, IImage::RGBA, 1)
                                : nullptr;
                    // Copied line by line, since the two images may pad their rows differently.
                    if (image)
                        for (unsigned y = 0; y < h; ++y)
                            std::memcpy(image->lineData(y, 0), pixels->line(y), std::size_t(w) * 4);
                }
                std::shared_ptr<IImage> scaled;
                if (image) {
                    // Save is told the data is RGBA8, so the image must have that layout before it
                    // is scaled or written.
                    image = ImageUtil::ForceFormat(image, IImage::RGBA);
                    scaled = sameSize ? image
                                      : ImageUtil::Resize(image, ImageUtil::Size(int(tw), int(th)),
                                                          true);
                }
                File::MakePath(File::PathName(target));
                // A failed read leaves scaled empty; testing it first keeps lineData from being
                // called on nothing.
                if (!scaled || !ImageWriter().Save(target, tw, th, vd::eFormatRGBA8,
                                                   scaled->lineData(0, 0), scaled->rowPitch()))
                    ORV_LOG_ERROR(L"Failed to save image to " << target);
            }
        }
    }
    // Exporting into the model's own folder can make both paths equal, and a file must not be
    // copied onto itself.
    if (copy && source != target && (!File::Exists(target) || overwrite))
        File::Copy(source, target, false);
    return File::RelativeFilePath(targetFolder, target);
}

} // namespace orv
