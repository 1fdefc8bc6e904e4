#include "svframework/Relaylink/HubRegistrationFile.h"

#include "FrameworkTestApp.h"

#include "cflhub/CflHub.h"

#include "svtest/LogCapture.h"
#include "svtest/Process.h"
#include "svtest/ScopedEnv.h"
#include "svtest/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace hub_registration_file_test {

namespace fs = std::filesystem;

// The project's version in the four parts of a version number.
std::string FourPartVersion() {
    std::string version = SV_PROJECT_VERSION;
    const auto dots = std::count(version.begin(), version.end(), '.');
    for (auto i = dots; i < 3; ++i)
        version += ".0";
    return version;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

std::string XmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The hand-written registration of the program, for the given executable.
std::string Golden(const std::string& executable) {
    const std::string text =
        svtest::ReadText(std::string(SV_TEST_DATA_DIR) + "/relaylink/stratavo.cflcfg.do_not_use");
    EXPECT_FALSE(text.empty());
    return Replace(Replace(text, "@VERSION@", FourPartVersion()), "@EXECUTABLE@",
                   XmlEscaped(executable));
}

bool XmlLintAccepts(const std::string& path) {
    return svtest::RunProcess({"xmllint", "--noout", path}).exitCode == 0;
}

// A per-user data folder for one test, and the registration folder below it.
class DataHome {
public:
    DataHome() : m_env("XDG_DATA_HOME", (fwtest::Env(), m_dir.sub("data"))) { m_dir.mkdir("data"); }
    const svtest::TempDir& dir() const { return m_dir; }
    std::string data() const { return m_dir.sub("data"); }
    std::string folder() const { return m_dir.sub("data/Velmora/Confluo/"); }

private:
    svtest::TempDir m_dir{"hubreg"};
    svtest::ScopedEnv m_env;
};

// Runs a copy of the registering program as `folder`/stratavo; gives the copy's path.
std::string RunProgramFrom(const DataHome& home, const std::string& folder) {
    fs::create_directories(folder);
    const std::string program = folder + "/stratavo";
    fs::copy_file(std::string(SV_BIN_DIR) + "/hub_register_child", program,
                  fs::copy_options::overwrite_existing);
    const svtest::ProcessResult run = svtest::RunProcess(
        {program}, svtest::ProcessOptions().Env(
                       {"XDG_DATA_HOME=" + home.data(), "ASAN_OPTIONS=detect_leaks=0"}));
    EXPECT_EQ(run.exitCode, 0) << run.out;
    return program;
}

// The program writes exactly the ten hand-written lines under the inactive name only, also
// from a folder whose name holds markup characters and letters outside ASCII.
TEST(HubRegistrationFile, TheProgramWritesTheTenLinesUnderTheInactiveName) {
    const char* sub = "Zürich & <Söhne> \"x\" 'y'";
    DataHome home;
    const std::string program = RunProgramFrom(home, home.dir().sub(sub));
    const std::string written = home.folder() + "stratavo.cflcfg.do_not_use";
    const std::string text = svtest::ReadText(written);
    EXPECT_EQ(text, Golden(program));
    EXPECT_NE(text.rfind("<?xml", 0), std::string::npos) << "no byte-order mark";
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_FALSE(fs::exists(home.folder() + "stratavo.cflcfg"));
    EXPECT_TRUE(XmlLintAccepts(written));

    // Activated as the README says, the hub lists it with the program's path as written.
    fs::rename(written, home.folder() + "stratavo.cflcfg");
    std::vector<int> infos(static_cast<size_t>(CflHub_AppDir_getAllInfos(nullptr, 0)));
    ASSERT_EQ(infos.size(), 1u);
    CflHub_AppDir_getAllInfos(infos.data(), 1);
    EXPECT_STREQ(CflHub_AppInfo_getName(infos[0]), "Stratavo");
    EXPECT_EQ(std::string(CflHub_AppInfo_getExecutablePath(infos[0])), program);
    EXPECT_EQ(CflHub_AppInfo_isInstalled(infos[0]), 1);
}

// The running application's own registration, activated, is what the hub takes for it.
TEST(HubRegistrationFile, TheActivatedFileIsTheRunningApplicationsRegistration) {
    fwtest::RunIsolated([] {
        fwtest::App();
        DataHome home;
        orv::writeHubRegistrationFile();
        const std::string base = fs::read_symlink("/proc/self/exe").stem().string();
        const std::string inactive = home.folder() + base + ".cflcfg.do_not_use";
        ASSERT_TRUE(fs::is_regular_file(inactive));
        EXPECT_EQ(CflHub_AppProcess_getLocalAppInfo(), -1) << "an inactive file is no registration";
        fs::rename(inactive, home.folder() + base + ".cflcfg");
        const int info = CflHub_AppProcess_getLocalAppInfo();
        ASSERT_GT(info, 0);
        EXPECT_STREQ(CflHub_AppProcess_getLocalAppName(), "Stratavo");
        EXPECT_EQ(CflHub_AppInfo_getArchitecture(info), 1);
        unsigned numbers[4] = {};
        ASSERT_EQ(CflHub_AppInfo_getNumericVersion(info, numbers, 4), 4);
        EXPECT_EQ(numbers[0], 2012u);
    });
}

// Under a umask that lets the group write, the folders made and the registration are still
// writable by their owner alone: activated, the hub takes the file.
TEST(HubRegistrationFile, OwnerOnlyWhateverTheUmaskSoTheHubTakesItOnceActivated) {
    fwtest::RunIsolated([] {
        fwtest::App();
        DataHome home;
        const mode_t before = ::umask(002);
        orv::writeHubRegistrationFile();
        ::umask(before);
        const std::string base = fs::read_symlink("/proc/self/exe").stem().string();
        const std::string inactive = home.folder() + base + ".cflcfg.do_not_use";
        struct stat st {};
        ASSERT_EQ(::stat(inactive.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        for (const std::string& folder : {home.data() + "/Velmora", home.folder()}) {
            ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
            EXPECT_EQ(st.st_mode & 022, 0u) << folder;
        }
        fs::rename(inactive, home.folder() + base + ".cflcfg");
        EXPECT_GT(CflHub_AppProcess_getLocalAppInfo(), 0);
    });
}

// A registration, or the folder of registrations, that the hub skips because others may write
// it is named in the log with the reason.
TEST(HubRegistrationFile, AnIgnoredRegistrationIsLoggedWithTheReason) {
    fwtest::RunIsolated([] {
        fwtest::App();
        DataHome home;
        orv::writeHubRegistrationFile();
        const std::string base = fs::read_symlink("/proc/self/exe").stem().string();
        const std::string active = home.folder() + base + ".cflcfg";
        fs::rename(active + ".do_not_use", active);
        const auto warnings = [] {
            svtest::LogCapture log;
            orv::writeHubRegistrationFile();
            return log.messages(log4cplus::WARN_LOG_LEVEL);
        };
        EXPECT_TRUE(warnings().empty());

        ::chmod(active.c_str(), 0664);
        EXPECT_EQ(CflHub_AppProcess_getLocalAppInfo(), -1);
        const std::vector<std::string> file = warnings();
        ASSERT_EQ(file.size(), 1u) << ::testing::PrintToString(file);
        EXPECT_NE(file[0].find("The messaging hub ignores the registration " + active +
                               ": others may write it"),
                  std::string::npos)
            << file[0];

        ::chmod(active.c_str(), 0600);
        ::chmod(home.folder().c_str(), 0775);
        const std::vector<std::string> folder = warnings();
        ASSERT_EQ(folder.size(), 1u) << ::testing::PrintToString(folder);
        EXPECT_NE(folder[0].find("The messaging hub ignores the registrations in " + home.folder() +
                                 ": others may write it"),
                  std::string::npos)
            << folder[0];
    });
}

// Nothing is ever written over a registration that exists, active or not, whatever the
// version now.
TEST(HubRegistrationFile, AnExistingRegistrationIsLeftAlone) {
    fwtest::RunIsolated([] {
        fwtest::TestApp& app = fwtest::App();
        const std::string base = fs::read_symlink("/proc/self/exe").stem().string();
        {
            DataHome home;
            orv::writeHubRegistrationFile();
            const std::string inactive = home.folder() + base + ".cflcfg.do_not_use";
            const std::string first = svtest::ReadText(inactive);
            ASSERT_NE(first.find("NumericVersion=\"2012." + FourPartVersion() + "\""),
                      std::string::npos)
                << first;
            app.versionNumber = [] { return QStringLiteral("9.9.9.9"); };
            orv::writeHubRegistrationFile();
            app.versionNumber = nullptr;
            EXPECT_EQ(svtest::ReadText(inactive), first);
            EXPECT_FALSE(fs::exists(home.folder() + base + ".cflcfg"));
        }
        {
            DataHome home;
            home.dir().write("data/Velmora/Confluo/" + base + ".cflcfg", "made by hand");
            orv::writeHubRegistrationFile();
            EXPECT_EQ(svtest::ReadText(home.folder() + base + ".cflcfg"), "made by hand");
            EXPECT_FALSE(fs::exists(home.folder() + base + ".cflcfg.do_not_use"));
        }
    });
}

// A data folder that is missing or is a file gets nothing, not even the folders.
TEST(HubRegistrationFile, NoDataFolderWritesNothing) {
    fwtest::RunIsolated([] {
        fwtest::App();
        svtest::TempDir dir("hubreg");
        dir.write("file", "x");
        for (const std::string& data : {dir.sub("missing"), dir.sub("file")}) {
            SCOPED_TRACE(data);
            svtest::ScopedEnv env("XDG_DATA_HOME", data);
            orv::writeHubRegistrationFile();
            EXPECT_FALSE(fs::exists(data + "/Velmora"));
        }
        EXPECT_EQ(svtest::ReadText(dir.sub("file")), "x");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    });
}

// An application without a version number writes the text it gives instead.
TEST(HubRegistrationFile, AnUnknownVersionNumberIsWrittenAsGiven) {
    fwtest::RunIsolated([] {
        fwtest::TestApp& app = fwtest::App();
        DataHome home;
        app.versionNumber = [] { return QStringLiteral("Unknown"); };
        orv::writeHubRegistrationFile();
        app.versionNumber = nullptr;
        const std::string base = fs::read_symlink("/proc/self/exe").stem().string();
        const std::string text = svtest::ReadText(home.folder() + base + ".cflcfg.do_not_use");
        EXPECT_NE(text.find("\n    NumericVersion=\"2012.Unknown\"\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\n    StringVersion=\"Stratavo 2012\"\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\n    Architecture=\"x86_64\"\n"), std::string::npos) << text;
    });
}

// The application's own answers, as the registration names them.
TEST(HubRegistrationFile, TheApplicationReportsItsVersions) {
    fwtest::RunIsolated([] {
        fwtest::TestApp& app = fwtest::App();
        EXPECT_EQ(app.GetVersionString(), QStringLiteral("Stratavo 2012"));
        EXPECT_EQ(app.GetMajorVersion(), 2012);
        EXPECT_EQ(app.GetVersionNumber().toStdString(), FourPartVersion());
        EXPECT_EQ(app.GetPlatformBits(), 64);
    });
}

} // namespace hub_registration_file_test
