#pragma once

// Fixtures for the OGR tests: a temporary folder, small files, and OGR
// sources converted from GeoJSON texts with ogr2ogr (run as an argument
// vector, never through a shell).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace ogrtest {

class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/featuredb-ogr-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()))
            m_path = buffer.data();
    }
    ~TempDir() {
        if (!m_path.empty())
            Run({"rm", "-rf", m_path});
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

    // Runs a program with extra "NAME=value" environment entries; its exit code.
    static int Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> envCopy;
        for (char** e = environ; *e; ++e)
            envCopy.emplace_back(*e);
        envCopy.insert(envCopy.end(), env.begin(), env.end());
        std::vector<char*> envp;
        for (const std::string& e : envCopy)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
            return -1;
        int status = 0;
        if (waitpid(pid, &status, 0) != pid)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    std::string m_path;
};

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Converts GeoJSON text into `format` at `path` (layer named `layer`).
inline bool Convert(const TempDir& dir, const std::string& geojson, const std::string& format,
                    const std::string& path, const std::string& layer,
                    const std::vector<std::string>& extra = {}) {
    const std::string source = dir.File(layer + "-source.geojson");
    WriteText(source, geojson);
    std::vector<std::string> args = {"ogr2ogr", "-q", "-f", format, path, source, "-nln", layer};
    args.insert(args.end(), extra.begin(), extra.end());
    return TempDir::Run(args) == 0;
}

// A GeoJSON feature collection of the given features.
inline std::string Collection(const std::string& features) {
    return R"({"type":"FeatureCollection","features":[)" + features + "]}";
}

} // namespace ogrtest
