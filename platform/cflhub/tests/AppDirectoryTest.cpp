/*
 * Checks how the hub lists registered applications and finds the running program among them. The
 * tests write registration files, set their permissions and then query the directory through the C
 * functions, where an integer handle stands for an application. ListDirectory copies the answers
 * into Listed values, so that a whole directory is compared at once. The last test looks at where
 * the registration folder is searched, which depends on environment variables.
 */
#include "cflhub/CflHub.h"

#include "HubFolders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace app_directory_test {

namespace {

struct Listed {
    std::string name;
    std::string path;
    int architecture;
    int installed;
    std::array<unsigned, 4> version;

    bool operator==(const Listed& o) const {
        return name == o.name && path == o.path && architecture == o.architecture &&
               installed == o.installed && version == o.version;
    }
};

// Lets a failed comparison print readable entries in place of raw bytes.
std::ostream& operator<<(std::ostream& out, const Listed& l) {
    return out << l.name << " " << l.path << " arch " << l.architecture << " installed "
               << l.installed << " " << l.version[0] << "." << l.version[1] << "." << l.version[2]
               << "." << l.version[3];
}

std::vector<Listed> ListDirectory() {
    // A null buffer of size 0 asks for the count alone; the second call fills a buffer of that
    // size and has to report the same number.
    const int count = CflHub_AppDir_getAllInfos(nullptr, 0);
    std::vector<int> infos(static_cast<size_t>(count));
    EXPECT_EQ(CflHub_AppDir_getAllInfos(infos.data(), count), count);
    std::vector<Listed> out;
    for (int info : infos) {
        Listed l{CflHub_AppInfo_getName(info),
                 CflHub_AppInfo_getExecutablePath(info),
                 CflHub_AppInfo_getArchitecture(info),
                 CflHub_AppInfo_isInstalled(info),
                 {{0, 0, 0, 0}}};
        EXPECT_EQ(CflHub_AppInfo_getNumericVersion(info, l.version.data(), 4), 4);
        out.push_back(l);
    }
    return out;
}

std::string SelfPath() {
    // Given a null buffer, realpath allocates the result itself, hence the free below. On failure
    // it returns null, which becomes an empty path here.
    char* resolved = realpath("/proc/self/exe", nullptr);
    std::string path = resolved ? resolved : "";
    std::free(resolved);
    return path;
}

} // namespace

TEST(AppDirectory, ListsTheActiveRegistrationsOfThisUser) {
    cflhub_test::HubFolders folders;
    const std::string bin = folders.dir().sub("bin/");
    // The two files differ in the execute bit. Zeta points at the one without it and is expected
    // as not installed although the file exists, just like Beta, whose file is missing.
    folders.dir().write("bin/alpha", "#!/bin/true\n");
    chmod((bin + "alpha").c_str(), 0755);
    folders.dir().write("bin/plain", "not a program\n");
    chmod((bin + "plain").c_str(), 0644);
    folders.writeRegistration("alpha.cflcfg", "Alpha", "2013.1.2.3.4", bin + "alpha");
    folders.writeRegistration("beta.cflcfg", "Beta", "7", bin + "missing", "x86_32");
    folders.writeRegistration("zeta.cflcfg", "Zeta", "3.x.5", bin + "plain");
    // Inactive, unsafe, foreign and broken files are not read.
    folders.writeRegistration("gamma.cflcfg.do_not_use", "Gamma", "1.0.0.0", bin + "alpha");
    const std::string open = folders.writeRegistration("delta.cflcfg", "Delta", "1", bin + "alpha");
    // Mode 0664 lets the group write to the file, which is enough for it to be passed over.
    chmod(open.c_str(), 0664);
    const std::string foreign =
        folders.writeRegistration("epsilon.cflcfg", "Epsilon", "1", bin + "alpha");
    // As root the file gets another owner and has to be ignored for that. For other users it is
    // removed, so that the expected list is the same either way.
    if (getuid() == 0)
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    else
        unlink(foreign.c_str()); // only root can give a file away
    // One file has an element that is not closed, the other an application without a name.
    svtest::WriteText(folders.registrationFolder() + "notes.cflcfg", "<CflHubConfig>");
    svtest::WriteText(folders.registrationFolder() + "nameless.cflcfg",
                      "<CflHubConfig><Application ExecutablePath=\"/bin/true\"/></CflHubConfig>");

    const std::vector<Listed> expected = {
        {"Alpha", bin + "alpha", 1, 1, {{2013, 1, 2, 3}}},
        {"Beta", bin + "missing", 0, 0, {{7, 0, 0, 0}}},
        {"Zeta", bin + "plain", 1, 0, {{3, 0, 5, 0}}},
    };
    EXPECT_EQ(ListDirectory(), expected);

    // A buffer smaller than the directory takes the first ones; the handles stay the same for
    // unchanged registrations.
    int first[2] = {-1, -1};
    EXPECT_EQ(CflHub_AppDir_getAllInfos(first, 1), 1);
    EXPECT_EQ(first[1], -1);
    int again = -1;
    CflHub_AppDir_getAllInfos(&again, 1);
    EXPECT_EQ(again, first[0]);
    // Filled with nines so that the slots beyond the two requested can be seen to stay untouched.
    unsigned two[4] = {9, 9, 9, 9};
    EXPECT_EQ(CflHub_AppInfo_getNumericVersion(first[0], two, 2), 2);
    EXPECT_EQ(two[0], 2013u);
    EXPECT_EQ(two[1], 1u);
    EXPECT_EQ(two[2], 9u);

    // Unknown handles read as nothing.
    EXPECT_STREQ(CflHub_AppInfo_getName(-1), "");
    EXPECT_STREQ(CflHub_AppInfo_getExecutablePath(99999), "");
    EXPECT_EQ(CflHub_AppInfo_isInstalled(-1), 0);
    EXPECT_EQ(CflHub_AppInfo_getNumericVersion(-1, two, 4), 0);

    // A registration folder that others may write is not read at all.
    chmod(folders.registrationFolder().c_str(), 0777);
    EXPECT_EQ(CflHub_AppDir_getAllInfos(nullptr, 0), 0);
    chmod(folders.registrationFolder().c_str(), 0755);
}

TEST(AppDirectory, FindsTheRunningProgramByItsExecutable) {
    cflhub_test::HubFolders folders;
    folders.writeRegistration("other.cflcfg", "Other", "1", "/bin/true");
    EXPECT_EQ(CflHub_AppProcess_getLocalAppInfo(), -1);
    EXPECT_STREQ(CflHub_AppProcess_getLocalAppName(), "");

    // Registered through a link to the program: the canonical paths are compared.
    const std::string self = SelfPath();
    ASSERT_FALSE(self.empty());
    ASSERT_EQ(symlink(self.c_str(), folders.dir().sub("alias").c_str()), 0);
    folders.writeRegistration("self.cflcfg", "Self \xC3\x9C", "2012.0.0.1",
                              folders.dir().sub("alias"));
    // The same process asked before and got -1, so this also shows that a registration added later
    // is noticed.
    const int info = CflHub_AppProcess_getLocalAppInfo();
    ASSERT_GT(info, 0);
    EXPECT_STREQ(CflHub_AppInfo_getName(info), "Self \xC3\x9C");
    EXPECT_STREQ(CflHub_AppProcess_getLocalAppName(), "Self \xC3\x9C");
    unsigned version[4] = {0, 0, 0, 0};
    CflHub_AppInfo_getNumericVersion(info, version, 4);
    EXPECT_EQ(version[0], 2012u);
    EXPECT_EQ(version[3], 1u);
}

TEST(AppDirectory, NoRegistrationFolderIsAnEmptyDirectory) {
    svtest::TempDir dir("cflhub");
    // This folder is not created, so a missing folder has to read as an empty directory and not as
    // an error.
    svtest::ScopedEnv data("XDG_DATA_HOME", dir.sub("nowhere"));
    EXPECT_EQ(CflHub_AppDir_getAllInfos(nullptr, 0), 0);
    EXPECT_EQ(CflHub_AppProcess_getLocalAppInfo(), -1);
    // Without XDG_DATA_HOME the folder is the one under the home folder.
    svtest::ScopedEnv unset("XDG_DATA_HOME", nullptr);
    svtest::ScopedEnv home("HOME", dir.path());
    dir.mkdir(".local/share/Velmora/Confluo");
    // The modes are set explicitly because a loose umask could leave the folder or file writable
    // for the group, and such a registration file is not read.
    chmod(dir.sub(".local/share/Velmora/Confluo").c_str(), 0755);
    // The entry has neither path nor version; a name is enough to be listed.
    svtest::WriteText(dir.sub(".local/share/Velmora/Confluo/h.cflcfg"),
                      "<CflHubConfig><Application Name=\"Home\"/></CflHubConfig>");
    chmod(dir.sub(".local/share/Velmora/Confluo/h.cflcfg").c_str(), 0644);
    int info = -1;
    ASSERT_EQ(CflHub_AppDir_getAllInfos(&info, 1), 1);
    EXPECT_STREQ(CflHub_AppInfo_getName(info), "Home");
}

} // namespace app_directory_test
