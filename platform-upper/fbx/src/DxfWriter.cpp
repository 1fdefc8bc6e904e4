/*
 * Writes an ExportScene as an ASCII DXF file: a header, the tables with one line type and a layer
 * for each class, then the triangles as 3DFACE entities. Layer names are settled before the file
 * is opened and stand in the order of scene.classes, so one index finds both a class and its
 * layer. All output goes through GroupStream, which writes the code and value lines. A file that
 * could not be completed is removed.
 */
#include "svfbx/DxfWriter.h"

#include "svfbx/ExportScene.h"

#include "svcore/files/File.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"

#include <charconv>
#include <fstream>
#include <map>
#include <set>

namespace orv {
namespace {

// DXF is a sequence of (group code, value) line pairs; the code is right-aligned in three
// columns as the R12 writers lay it out.
class GroupStream {
public:
    explicit GroupStream(std::ofstream& out) : m_out(out) {}
    void text(int code, const std::string& value) {
        char head[16];
        // Code 0 comes out as two spaces and a 0, code 10 as one space and 10.
        const int n = std::snprintf(head, sizeof head, "%3d\n", code);
        m_out.write(head, n);
        m_out << value << "\n";
    }
    // std::to_chars is locale-independent and gives the shortest text that reads back to the
    // same double.
    void number(int code, double value) {
        char buf[64];
        // No terminating zero is written, so result.ptr marks the end of the text.
        const auto result = std::to_chars(buf, buf + sizeof buf, value);
        text(code, std::string(buf, result.ptr));
    }
    void integer(int code, long long value) { text(code, std::to_string(value)); }

private:
    std::ofstream& m_out;
};

// Only ASCII characters pass, which lets LayerName cast them to char without loss.
bool LayerChar(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') ||
           c == L'_' || c == L'-' || c == L'$';
}

void WriteTables(GroupStream& g, const std::vector<std::string>& layers) {
    g.text(0, "SECTION");
    g.text(2, "TABLES");
    g.text(0, "TABLE");
    g.text(2, "LTYPE");
    g.integer(70, 1);
    g.text(0, "LTYPE");
    g.text(2, "CONTINUOUS");
    g.integer(70, 0);
    g.text(3, "Solid line");
    g.integer(72, 65);
    g.integer(73, 0);
    g.number(40, 0.0);
    g.text(0, "ENDTAB");
    g.text(0, "TABLE");
    g.text(2, "LAYER");
    g.integer(70, static_cast<long long>(layers.size()));
    for (const std::string& name : layers) {
        g.text(0, "LAYER");
        g.text(2, name);
        g.integer(70, 0);
        g.integer(62, 7);
        g.text(6, "CONTINUOUS");
    }
    g.text(0, "ENDTAB");
    g.text(0, "ENDSEC");
}

void WriteFaces(GroupStream& g, const std::string& layer, const ExportMesh& mesh) {
    const std::size_t triangles = mesh.triangleCount();
    const std::size_t count = mesh.positions.size();
    for (std::size_t t = 0; t < triangles; ++t) {
        std::size_t corner[3];
        bool valid = true;
        for (int k = 0; k < 3; ++k) {
            corner[k] = mesh.indices.empty() ? 3 * t + k : mesh.indices[3 * t + k];
            valid = valid && corner[k] < count;
        }
        // An index past the positions would read outside the mesh: such a face is dropped.
        if (!valid)
            continue;
        g.text(0, "3DFACE");
        g.text(8, layer);
        // A 3DFACE has four corners, so a triangle repeats its third one. Corner k uses codes 10 +
        // k, 20 + k and 30 + k; the repeated corner gets 13, 23 and 33.
        for (int k = 0; k < 4; ++k) {
            const Vec<3, double>& p = mesh.positions[corner[k < 3 ? k : 2]];
            g.number(10 + k, p[0]);
            g.number(20 + k, p[1]);
            g.number(30 + k, p[2]);
        }
    }
}

} // namespace

// Characters are replaced one by one, so "Wall A" gives Wall_A. An empty name with class id 7
// gives Class7; a name made wholly of other characters gives underscores.
std::string DxfWriter::LayerName(const std::string& utf8Name, int classId) {
    const std::wstring wide = A2W_SLOW(utf8Name);
    std::string name;
    for (wchar_t c : wide)
        name.push_back(LayerChar(c) ? static_cast<char>(c) : '_');
    if (name.empty())
        name = "Class" + std::to_string(classId);
    return name;
}

bool DxfWriter::Write(const ExportScene& scene, const std::wstring& path) {
    // Two classes whose names differ only in characters a layer cannot hold would share a
    // layer: the later one gets its class id appended.
    std::vector<std::string> layers;
    std::set<std::string> used;
    for (const ExportScene::ClassGroup& c : scene.classes) {
        std::string name = LayerName(c.name, c.classId);
        // With the classes "A B" and "A_B", the second having id 12, the layers are A_B and
        // A_B_12.
        if (used.count(name))
            name += "_" + std::to_string(c.classId);
        used.insert(name);
        layers.push_back(name);
    }

    const std::string file = W2A_SLOW(path);
    bool ok = false;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        if (out) {
            GroupStream g(out);
            g.text(0, "SECTION");
            g.text(2, "HEADER");
            g.text(9, "$ACADVER");
            g.text(1, "AC1009");
            g.text(0, "ENDSEC");
            WriteTables(g, layers);
            g.text(0, "SECTION");
            g.text(2, "ENTITIES");
            for (std::size_t i = 0; i < scene.classes.size(); ++i)
                for (const ExportScene::Object& o : scene.classes[i].objects)
                    for (const ExportMesh& m : o.meshes)
                        WriteFaces(g, layers[i], m);
            g.text(0, "ENDSEC");
            g.text(0, "EOF");
            // Buffered text may reach the disk only now, so the state is tested after the flush
            // and the close.
            out.flush();
            out.close();
            ok = !out.fail();
        }
    }
    if (!ok) {
        ORV_LOG_ERROR("3D model export: could not write the DXF file " << file);
        // An opening that failed may have left no file to remove.
        if (File::IsFile(path))
            File::Remove(path);
    }
    return ok;
}

} // namespace orv
