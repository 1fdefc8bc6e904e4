/*
 * Holds the buffers of a triangle mesh, with operations to empty them, copy them and write them to
 * an SFF file. Writing goes through a sink that remembers failures, because the last bytes leave
 * only when the writer is destroyed.
 */
#include "svmeshbase/TriangleMesh.h"

#include <exception>
#include <stdexcept>
#include <vector>

#include "svcore/runtime/Log.h"
#include "svcore/sff/SffStream.h"
#include "svcore/sff/SffWriter.h"
#include "svcore/text/StringUtils.h"

namespace orv {

static_assert(sizeof(Vec<3, double>) == 24 && sizeof(Vec<3, float>) == 12 && sizeof(Color4B) == 4 &&
                  sizeof(Vec<2, double>) == 16,
              "mesh components are shared bytewise with the tile reader");

const unsigned int TriangleMesh::UndefLocalID = 0xFFFFFFFFu;

namespace {

template <class T> void CopyBuffer(DynamicBuffer<T>& to, const DynamicBuffer<T>& from) {
    to.clear();
    to.reserve(from.size());
    to.append(from.data(), from.size());
}

// Lays the components out one element after another, as the writer takes them. Narrowing to float
// costs precision in large coordinates: 1234567.89 becomes 1234567.875.
template <class T> std::vector<float> ToFloats(const DynamicBuffer<T>& values, int components) {
    std::vector<float> out;
    out.reserve(std::size_t(values.size()) * components);
    for (std::uint32_t i = 0; i < values.size(); ++i)
        for (int c = 0; c < components; ++c)
            out.push_back(static_cast<float>(values[i][c]));
    return out;
}

// Passes bytes on and remembers whether a write failed.
class CheckedSink : public sff_output_stream {
public:
    explicit CheckedSink(sff_output_stream& target) : m_target(target) {}
    void write(const void* data, unsigned size) override {
        try {
            m_target.write(data, size);
        } catch (...) {
            // The flag outlives the exception, so the failure can still be seen if the writer
            // catches it.
            failed = true;
            throw;
        }
    }
    bool failed = false;

private:
    sff_output_stream& m_target;
};

} // namespace

TriangleMesh::TriangleMesh() {
    positions.reserve(8);
    normals.reserve(8);
    indices.reserve(6);
}

TriangleMesh::~TriangleMesh() = default;

void TriangleMesh::reset() {
    positions.clear();
    normals.clear();
    colors.clear();
    for (auto& channel : texCoords)
        channel.clear();
    indices.clear();
    ids.clear();
    bbox = BBox<3, double>();
}

void TriangleMesh::copyFrom(const TriangleMesh& other) {
    // Copying onto itself would clear each buffer before reading from it.
    if (&other == this)
        return;
    CopyBuffer(positions, other.positions);
    CopyBuffer(normals, other.normals);
    CopyBuffer(colors, other.colors);
    for (int c = 0; c < TexCoordChannels; ++c)
        CopyBuffer(texCoords[c], other.texCoords[c]);
    CopyBuffer(indices, other.indices);
    CopyBuffer(ids, other.ids);
    bbox = other.bbox;
}

// Returns false and logs when a standard exception occurs. Only the first texture channel is
// written, and the ids buffer is left out.
bool TriangleMesh::writeToSff(const std::wstring& path, std::int64_t id) const {
    try {
        sff_file_os file(StringUtils::WString2Utf8String(path).c_str());
        CheckedSink sink(file);
        {
            // The inner block ends the writer's life before the sink is asked for failures; the
            // file and sink are declared outside it because the writer still uses them while being
            // destroyed.
            sff_writer writer(sink, true);
            writer.begin_mesh(id);
            // The material is written only for a mesh with texture coordinates, and before any
            // vertex data.
            const bool textured = !texCoords[0].empty();
            if (textured) {
                static const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
                static const float midGrey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
                writer.begin_material(id);
                writer.diffuse_color(white);
                writer.ambient_color(midGrey);
                writer.end_object();
            }
            if (!positions.empty())
                writer.vertices_3f(ToFloats(positions, 3).data(), positions.size());
            // Normals are already packed floats and go out without a copy. The check matters,
            // since an empty buffer has no first element to take the address from.
            if (!normals.empty())
                writer.normals_3f(normals.data()->data(), normals.size());
            if (textured)
                writer.texcoords_2f(ToFloats(texCoords[0], 2).data(), texCoords[0].size(), 0);
            if (!colors.empty())
                writer.colors(colors.data(), colors.size());
            if (!indices.empty())
                writer.faces(indices.data(), indices.size());
            // Closes the mesh; the material was closed by its own end_object.
            writer.end_object();
        }
        // The compressed tail is written when the writer goes; a failure there is
        // swallowed by the writer and only the sink saw it.
        if (sink.failed)
            throw std::runtime_error("Failed to write SFF file.");
        return true;
    } catch (const std::exception& e) {
        ORV_LOG_WARN("Could not write the mesh file " << path << ": " << e.what());
    }
    return false;
}

} // namespace orv
