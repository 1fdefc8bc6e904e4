#pragma once

#include "svdata/SvDataExport.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fdo {
class DatabaseFdo;
}

namespace orv {

// The materials of a triangulated surface, kept beside its TIN file: every region's boundary
// polygon with the material it is drawn with. A material is stored once under its name (a
// texture file name such as "7.png") with its colours and image; regions added later under the
// same name share that row, image included, so an image is never stored twice.
//
// The file is an SQLite feature database of the "OSGeo.SQLite" provider, so the boundaries
// can be read by any tool that reads the model's own files.
class SVDATA_EXPORT SurfaceMatDb {
public:
    static constexpr const wchar_t* MaterialsTable = L"MATERIALS";
    static constexpr const wchar_t* BoundariesTable = L"BOUNDARIES";
    // Columns of the materials: the name, the colours as 0xAARRGGBB and the image bytes
    // (null without an image).
    static constexpr const wchar_t* _Name = L"NAME";
    static constexpr const wchar_t* _Ambient = L"AMBIENT";
    static constexpr const wchar_t* _Diffuse = L"DIFFUSE";
    static constexpr const wchar_t* _Image = L"IMAGE";
    // Column of the boundaries: the identity of their material row.
    static constexpr const wchar_t* _MaterialID = L"MATERIAL_ID";

    struct Color {
        unsigned char r = 0;
        unsigned char g = 0;
        unsigned char b = 0;
        unsigned char a = 255;
    };

    // With `create` a new, empty database replaces whatever file is at the path; without it
    // an existing one is opened to add to. `coordinateSystem` (a dictionary code, an EPSG
    // code or WKT; empty for none) is that of the boundaries. isValid tells whether it worked.
    SurfaceMatDb(const std::wstring& path, bool create, const std::wstring& coordinateSystem);
    ~SurfaceMatDb();
    SurfaceMatDb(const SurfaceMatDb&) = delete;
    SurfaceMatDb& operator=(const SurfaceMatDb&) = delete;

    bool isValid() const;
    // One boundary (an FGF polygon) with its material. Image bytes are stored only with the
    // first boundary of a material name; later ones refer to that material. False (with a log
    // line) when nothing was written.
    bool add(const unsigned char* boundary, std::size_t boundaryBytes,
             const std::vector<unsigned char>& image, const std::wstring& name,
             const Color& ambient, const Color& diffuse);
    // Ends the writing; the file is complete. Adding afterwards fails.
    void close();

    static std::uint32_t ToArgb(const Color& c);
    static Color FromArgb(std::uint32_t argb);

private:
    bool createFile(const std::wstring& coordinateSystem);
    bool openFile();
    bool readMaterials();
    std::int64_t materialId(const std::vector<unsigned char>& image, const std::wstring& name,
                            const Color& ambient, const Color& diffuse);

    std::wstring m_path;
    std::unique_ptr<fdo::DatabaseFdo> m_db;
    std::map<std::wstring, std::int64_t> m_materials;
};

} // namespace orv
