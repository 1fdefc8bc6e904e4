#pragma once

// Small 3D model files made by the tests (OBJ with MTL, ASCII DXF written here; FBX, 3DS and
// DAE exported from them by the assimp command-line tool), and the counts `assimp info`
// reports for a file.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "svtest/Process.h"
#include "svtest/TempDir.h"

namespace svtest {

// Two objects: A has a red textured quadrangle and a blue triangle, B one red triangle.
inline void WriteQuadObj(const std::string& folder, const std::string& base = "model",
                         const std::string& texture = "tex.png") {
    WriteText(folder + "/" + base + ".obj",
              "mtllib " + base +
                  ".mtl\n"
                  "o A\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\n"
                  "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                  "usemtl red\nf 1/1 2/2 3/3 4/4\nusemtl blue\nf 2/1 5/2 3/3\n"
                  "o B\nv 0 0 1\nv 1 0 1\nv 1 1 1\nusemtl red\nf 6 7 8\n");
    WriteText(folder + "/" + base + ".mtl",
              "newmtl red\nKd 1 0 0\n" +
                  (texture.empty() ? std::string() : "map_Kd " + texture + "\n") +
                  "newmtl blue\nKd 0 0 1\n");
}

// Three 3DFACE entities on two layers: A at heights 5 to 7, B a quadrangle at height 0.
inline void WriteDxf(const std::string& path) {
    auto face = [](const char* layer, const double p[4][3]) {
        std::ostringstream s;
        s << "0\n3DFACE\n8\n" << layer << "\n";
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 3; ++k)
                s << (10 * (k + 1) + i) << "\n" << p[i][k] << "\n";
        return s.str();
    };
    const double a1[4][3] = {{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {1, 1, 5}};
    const double a2[4][3] = {{0, 0, 5}, {1, 1, 5}, {0, 1, 7}, {0, 1, 7}};
    const double b[4][3] = {{2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0}};
    WriteText(path, "0\nSECTION\n2\nENTITIES\n" + face("A", a1) + face("A", a2) + face("B", b) +
                        "0\nENDSEC\n0\nEOF\n");
}

// `assimp export in out -f<format>`; true when the output was written.
inline bool AssimpExport(const std::string& in, const std::string& out, const std::string& format) {
    const ProcessResult r =
        RunProcess({"assimp", "export", in, out, "-f" + format}, ProcessOptions().QuietStderr());
    std::ifstream check(out);
    return r.exitCode == 0 && check.good();
}

// An ASCII FBX file rewritten as a binary FBX 7.4 file by the converter script at `script`.
inline bool FbxToBinary(const std::string& script, const std::string& in, const std::string& out) {
    return RunProcess({"python3", script, in, out}).exitCode == 0;
}

// Replaces the value of one property line of an ASCII FBX file's global settings.
inline bool SetFbxGlobal(const std::string& path, const std::string& name,
                         const std::string& value) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    const std::string key = "P: \"" + name + "\", ";
    const std::size_t at = text.find(key);
    if (at == std::string::npos)
        return false;
    const std::size_t end = text.find('\n', at);
    const std::size_t comma = text.rfind(',', end);
    text.replace(comma + 1, end - comma - 1, " " + value);
    WriteText(path, text);
    return true;
}

struct AssimpCounts {
    int meshes = -1;
    int faces = -1;
    int materials = -1;
    int meshNodes = 0; // nodes of the hierarchy that carry meshes
};

// What `assimp info` (with its default post-processing, which triangulates) reports.
inline AssimpCounts AssimpInfo(const std::string& path) {
    AssimpCounts c;
    const ProcessResult r = RunProcess({"assimp", "info", path}, ProcessOptions().QuietStderr());
    std::istringstream lines(r.out);
    std::string line;
    bool hierarchy = false;
    auto value = [&](const char* key, int& out) {
        if (line.rfind(key, 0) != 0)
            return;
        const std::size_t digit = line.find_first_not_of(' ', line.find(':') + 1);
        if (digit != std::string::npos && line[digit] >= '0' && line[digit] <= '9')
            out = std::stoi(line.substr(digit));
    };
    while (std::getline(lines, line)) {
        value("Meshes:", c.meshes);
        value("Faces:", c.faces);
        value("Materials:", c.materials);
        if (line.rfind("Node hierarchy", 0) == 0)
            hierarchy = true;
        else if (hierarchy && line.find("(mesh ") != std::string::npos)
            ++c.meshNodes;
    }
    return c;
}

} // namespace svtest
