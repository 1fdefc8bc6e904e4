#pragma once

// A registration folder and socket folder of their own for the messaging hub: while the object
// lives the hub finds its registrations and the sockets of running programs in a temporary
// folder, where the test registers the running program and its peers.

#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "svtest/ScopedEnv.h"
#include "svtest/TempDir.h"

namespace fwtest {

class PeerDirectory {
public:
    explicit PeerDirectory(const std::string& prefix = "peers")
        : m_dir(prefix), m_data("XDG_DATA_HOME", m_dir.sub("data")),
          m_run("XDG_RUNTIME_DIR", m_dir.sub("run")) {
        m_dir.mkdir("data/Velmora/Confluo");
        m_dir.mkdir("bin");
        m_dir.mkdir("run");
        chmod(m_dir.sub("data/Velmora/Confluo").c_str(), 0755);
        chmod(m_dir.sub("run").c_str(), 0700);
    }

    // Registers the running program under that name.
    void local(const std::string& version, const std::string& architecture,
               const std::string& name = "Stratavo") {
        registration("local.cflcfg", name, version,
                     std::filesystem::read_symlink("/proc/self/exe").string(), architecture);
    }
    // Registers a peer in the file of that name; gives its executable's path, a script that
    // exists (installed) or not.
    std::string peer(const std::string& file, const std::string& name, const std::string& version,
                     const std::string& architecture, bool installed = true) {
        const std::string executable = m_dir.sub("bin/" + file);
        if (installed) {
            m_dir.write("bin/" + file, "#!/bin/sh\n");
            chmod(executable.c_str(), 0755);
        }
        registration(file, name, version, executable, architecture);
        return executable;
    }
    // Leaves the socket of a running instance of the application (the parent process stands
    // in for it) where the hub looks for them.
    void running(const std::string& name) {
        m_dir.mkdir("run/confluo");
        chmod(m_dir.sub("run/confluo").c_str(), 0700);
        m_dir.write("run/confluo/" + name + "." + std::to_string(getppid()) + ".sock", "");
    }
    // Registers a program that runs from that path.
    void registration(const std::string& file, const std::string& name, const std::string& version,
                      const std::string& executable, const std::string& architecture) {
        const std::string path = "data/Velmora/Confluo/" + file;
        m_dir.write(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<CflHubConfig SchemaVersion=\"1.0\">\n  <Application\n    Name=\"" +
                              name + "\"\n    StringVersion=\"" + name +
                              "\"\n    NumericVersion=\"" + version + "\"\n    ExecutablePath=\"" +
                              executable + "\"\n    Architecture=\"" + architecture +
                              "\"\n  />\n</CflHubConfig>\n");
        chmod(m_dir.sub(path).c_str(), 0644);
    }
    std::string data(const std::string& path) const { return m_dir.sub("data/" + path); }
    std::string sub(const std::string& path) const { return m_dir.sub(path); }

private:
    svtest::TempDir m_dir;
    svtest::ScopedEnv m_data;
    svtest::ScopedEnv m_run;
};

} // namespace fwtest
