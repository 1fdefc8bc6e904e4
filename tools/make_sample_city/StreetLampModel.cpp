/*
 * Builds a street lamp out of three axis-aligned boxes and writes it as a model file. The boxes
 * are gathered into two sets, one for the grey pole and arm and one for the warm-coloured head,
 * because a set is written with a single colour. Both sets are filled in memory first and then go
 * into one node of the file. An exception while writing becomes a message and a false result.
 */
#include "StreetLampModel.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "svcore/sff/SffStream.h"
#include "svcore/sff/SffWriter.h"
#include "svcore/text/Utf8.h"

namespace orv {
namespace sample {

namespace {

// Axis-aligned boxes with a normal per face, so that the lamp is lit like the buildings.
struct Boxes {
    std::vector<float> positions, normals;
    std::vector<std::uint32_t> faces;

    void add(const float lo[3], const float hi[3]) {
        // Each face: the axis it faces along, the sign, and its corners in counter-clockwise
        // order seen from outside.
        for (int axis = 0; axis < 3; ++axis)
            for (int side = 0; side < 2; ++side) {
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                // Corners are not shared between faces, since each needs its own normal: a box
                // adds 24 vertices and 36 indices. The base is taken before the four corners are
                // appended, so a second box starts at 24.
                const auto base = std::uint32_t(positions.size() / 3);
                const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                for (int k = 0; k < 4; ++k) {
                    // The far side runs the other way round so that it faces outwards too.
                    const int c = side ? k : (4 - k) % 4;
                    float p[3];
                    p[axis] = side ? hi[axis] : lo[axis];
                    p[u] = uv[c][0] ? hi[u] : lo[u];
                    p[v] = uv[c][1] ? hi[v] : lo[v];
                    float n[3] = {0, 0, 0};
                    n[axis] = side ? 1.0f : -1.0f;
                    positions.insert(positions.end(), p, p + 3);
                    normals.insert(normals.end(), n, n + 3);
                }
                for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
                    faces.push_back(base + i);
            }
    }

    void write(sff_writer& w, const float rgba[4]) const {
        w.begin_material(0);
        w.diffuse_color(rgba);
        w.end_object();
        w.begin_mesh(0);
        w.vertices_3f(positions.data(), unsigned(positions.size() / 3));
        w.normals_3f(normals.data(), unsigned(normals.size() / 3));
        w.faces(faces.data(), unsigned(faces.size()));
        w.end_object();
    }
};

} // namespace

bool WriteStreetLampModel(const std::wstring& path, std::wstring& error) {
    Boxes metal, light;
    const float poleLo[3] = {-0.08f, -0.08f, 0.0f}, poleHi[3] = {0.08f, 0.08f, 6.0f};
    // The arm starts at the pole's face (x = 0.08) and ends at 1.1, over the head, whose top at
    // 5.85 meets the arm's underside.
    const float armLo[3] = {0.08f, -0.05f, 5.85f}, armHi[3] = {1.1f, 0.05f, 5.95f};
    const float headLo[3] = {0.8f, -0.18f, 5.65f}, headHi[3] = {1.4f, 0.18f, 5.85f};
    metal.add(poleLo, poleHi);
    metal.add(armLo, armHi);
    light.add(headLo, headHi);
    const float grey[4] = {0.30f, 0.31f, 0.33f, 1.0f};
    const float warm[4] = {1.0f, 0.92f, 0.62f, 1.0f};
    try {
        sff_file_os file(W2A_SLOW(path).c_str());
        {
            // The inner block destroys the writer before the file it refers to is closed.
            sff_writer w(file, true);
            w.begin_node(1);
            metal.write(w, grey);
            light.write(w, warm);
            w.end_object();
            w.finish();
        }
        file.close();
    } catch (const std::exception& e) {
        error = L"cannot write the street lamp model " + path + L": " + A2W_SLOW(e.what());
        return false;
    }
    return true;
}

} // namespace sample
} // namespace orv
