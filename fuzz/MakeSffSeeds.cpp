// Writes the seed tiles of fuzz_sff_tile into the folder given: small tiles of the kinds the
// tile loader's tests write (a mesh with its material, identities, textures, a reference).
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "svcore/images/Color4B.h"
#include "svcore/sff/SffStream.h"
#include "svcore/sff/SffWriter.h"

namespace {

// Collects the tile in memory, so that Put opens the output file only once the whole tile has been
// written.
class MemorySink : public sff_output_stream {
public:
    void write(const void* data, unsigned size) override {
        bytes.append(static_cast<const char*>(data), size);
    }
    std::string bytes;
};

// Three corners, x, y, z each. Mesh passes the same array as normals, so the first normal is the
// zero vector.
const float kTriangle[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
const std::uint32_t kFaces[] = {0, 1, 2};

// Closes the mesh it begins, so callers need an end_object only for what they opened themselves.
void Mesh(sff_writer& w, bool attributes) {
    w.begin_mesh(0);
    w.vertices_3f(kTriangle, 3);
    if (attributes) {
        w.normals_3f(kTriangle, 3);
        const float uv[] = {0, 0, 1, 0, 0, 1};
        w.texcoords_2f(uv, 3, 0);
        const orv::Color4B colours[] = {orv::Color4B(255, 0, 0, 255), orv::Color4B(0, 255, 0, 255),
                                        orv::Color4B(0, 0, 255, 128)};
        w.colors(colours, 3);
    }
    w.faces(kFaces, 3);
    w.end_object();
}

// Ends pair with begins innermost first: material, mesh, node 70, then node 7.
void Triangle(sff_writer& w) {
    w.begin_node(7);
    w.begin_node(70);
    w.begin_material(0);
    const float red[] = {1, 0, 0, 1};
    w.diffuse_color(red);
    w.end_object();
    Mesh(w, true);
    w.end_object();
    w.end_object();
}

// The texture object is closed before its file name is written, while the material is still open.
// The mesh carries no texture coordinates.
void Textured(sff_writer& w) {
    w.begin_material(0);
    w.begin_texture(1);
    w.end_object();
    w.texture_ref("facade.png");
    w.end_object();
    Mesh(w, false);
    w.begin_reference(0);
    w.end_object();
}

// Outer nodes 1, 2 and 3 hold inner nodes 101, 102 and 103, each around a mesh without vertices or
// faces.
void Identities(sff_writer& w) {
    for (std::uint32_t i = 1; i <= 3; ++i) {
        w.begin_node(i);
        w.begin_node(100 + i);
        w.begin_mesh(0);
        w.end_object();
        w.end_object();
        w.end_object();
    }
}

bool Put(const std::string& folder, const char* name, bool compress,
         const std::function<void(sff_writer&)>& fill) {
    MemorySink sink;
    {
        // The inner scope destroys the writer before the bytes are read, so whatever its
        // destructor still writes to the sink is included.
        sff_writer w(sink, compress);
        fill(w);
    }
    const std::string path = folder + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written =
        std::fwrite(sink.bytes.data(), 1, sink.bytes.size(), file) == sink.bytes.size();
    // Closing comes first in the condition, so the file is closed even after a short write;
    // buffered bytes may also fail only here.
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    // The first failure stops the chain: later tiles are not written, earlier ones stay, and the
    // exit code is 1.
    const bool ok = Put(folder, "triangle.sff", false, Triangle) &&
                    Put(folder, "triangle-zlib.sff", true, Triangle) &&
                    Put(folder, "textured.sff", false, Textured) &&
                    Put(folder, "identities.sff", true, Identities);
    return ok ? 0 : 1;
}
