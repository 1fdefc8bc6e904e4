/*
 * Builds a private folder tree and points XDG_DATA_HOME and XDG_RUNTIME_DIR into it, so that code
 * reading these variables finds the test's folders. Registrations then go below the data folder,
 * one file for each call. The object has to exist before the hub client is initialized or a peer
 * process is started, since a child takes its environment from the test.
 */
#pragma once

// The per-user folders of the hub redirected into a temporary folder for one test, and
// registration files written into it.

#include "svtest/ScopedEnv.h"
#include "svtest/TempDir.h"

#include <sys/stat.h>

#include <string>

namespace cflhub_test {

class HubFolders {
public:
    HubFolders()
        : m_dir("cflhub"), m_data("XDG_DATA_HOME", m_dir.sub("data")),
          m_run("XDG_RUNTIME_DIR", m_dir.sub("run")) {
        m_dir.mkdir("data/Velmora/Confluo");
        m_dir.mkdir("run");
        // Set explicitly, so that the modes do not depend on the umask the test runs under.
        chmod(m_dir.sub("data/Velmora/Confluo").c_str(), 0755);
        chmod(m_dir.sub("run").c_str(), 0700);
    }

    const svtest::TempDir& dir() const { return m_dir; }
    // The trailing slash matters: writeRegistration() appends the bare file name to this path.
    std::string registrationFolder() const { return m_dir.sub("data/Velmora/Confluo/"); }

    // Writes a registration file of the ten-line layout the applications write.
    std::string writeRegistration(const std::string& file, const std::string& name,
                                  const std::string& numericVersion, const std::string& executable,
                                  const std::string& architecture = "x86_64") const {
        const std::string path = registrationFolder() + file;
        // The values go in unescaped, so a quote, "&" or "<" in one would break the XML.
        // StringVersion is derived from the name: "Quitter" gives "Quitter 1".
        svtest::WriteText(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<CflHubConfig SchemaVersion=\"1.0\">\n"
                                "  <Application\n"
                                "    Name=\"" +
                                    name +
                                    "\"\n"
                                    "    StringVersion=\"" +
                                    name +
                                    " 1\"\n"
                                    "    NumericVersion=\"" +
                                    numericVersion +
                                    "\"\n"
                                    "    ExecutablePath=\"" +
                                    executable +
                                    "\"\n"
                                    "    Architecture=\"" +
                                    architecture +
                                    "\"\n"
                                    "  />\n"
                                    "</CflHubConfig>\n");
        chmod(path.c_str(), 0644);
        return path;
    }

private:
    // Declared first because members are initialized in this order and both variables below take
    // their paths from it.
    svtest::TempDir m_dir;
    svtest::ScopedEnv m_data;
    svtest::ScopedEnv m_run;
};

} // namespace cflhub_test
