// The program itself, run as a child in a sandbox of its own (home, settings and data folders),
// mostly headless: exit codes, the log, the prompts and the script global "mainwindow".

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "svtest/Process.h"
#include "svtest/TempDir.h"

namespace program_run_test {

const std::string kBin = SV_BIN_DIR;

struct ProgramResult {
    svtest::ProcessResult result;
    std::string log; // the log file's text
};

// The program (or a copy of it in a program folder of the test's own) run in a fresh home.
ProgramResult RunProgram(const std::vector<std::string>& args, std::vector<std::string> env,
                         const std::string& program = kBin + "/stratavo") {
    svtest::TempDir home("stratavo-home");
    env.insert(env.end(),
               {"HOME=" + home.path(), "XDG_CONFIG_HOME=" + home.sub(".config"),
                "XDG_DATA_HOME=" + home.sub("data"), "XDG_CACHE_HOME=" + home.sub("cache"),
                "QT_QPA_PLATFORM=offscreen", "EGL_PLATFORM=surfaceless"});
    // The usage-data question is answered already, as after a first run: an offscreen run
    // without the headless mode would wait on its box.
    home.write("data/Stratavo/Stratavo 2012/logs/usage-data-consent", "no\n");
    // A run that hangs is ended rather than waited for.
    std::vector<std::string> argv{"timeout", "-s", "KILL", "120", program};
    argv.insert(argv.end(), args.begin(), args.end());
    ProgramResult run;
    run.result = svtest::RunProcess(argv, svtest::ProcessOptions().Env(env).QuietStderr());
    run.log = svtest::ReadText(home.sub("data/Stratavo/Stratavo 2012/logs/Stratavo.log"));
    return run;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A program folder of its own: a copy of the program with the given files of the real one.
std::string ProgramFolder(const svtest::TempDir& dir, const std::vector<std::string>& files) {
    namespace fs = std::filesystem;
    const std::string folder = dir.sub("program");
    fs::create_directories(folder);
    fs::copy_file(kBin + "/stratavo", folder + "/stratavo");
    for (const std::string& name : files)
        fs::copy(kBin + "/" + name, folder + "/" + name, fs::copy_options::recursive);
    return folder + "/stratavo";
}

// One headless run with the entries of the command-line table: what comes before the first
// "-script" is ignored, a ".js" entry runs the file with "args" (empty pieces in the middle
// kept), an entry whose word ends in ".JS" is script text, and the first entry that throws
// ends the run with 3 and skips the rest.
TEST(ProgramRun, HeadlessRunsTheEntriesAndStopsAtTheFirstError) {
    svtest::TempDir dir("stratavo-scripts");
    dir.write("show.js", "print('args=' + JSON.stringify(args));\n");
    const ProgramResult run = RunProgram(
        {"print(99)", "-script", "print(1)", "-script",
         "print(typeof mainwindow + ' ' + typeof mainwindow.toolBarLeftMainWindow)", "-script",
         dir.sub("show.js"), "a  b", "-script", "x.JS", "-script", "print('after')"},
        {"STRATAVO_HEADLESS=1", "STRATAVO_TIMEOUT=120"});
    EXPECT_EQ(run.result.exitCode, 3) << run.result.out;
    EXPECT_TRUE(Has(run.log, "INFO  JavaScript output: 1\n")) << run.log;
    EXPECT_TRUE(Has(run.log, "JavaScript output: object object")) << run.log;
    EXPECT_TRUE(Has(run.log, "JavaScript output: args=[\"a\",\"\",\"b\"]")) << run.log;
    EXPECT_TRUE(Has(run.log, "ERROR JavaScript error: line: 1 : ReferenceError")) << run.log;
    EXPECT_FALSE(Has(run.log, "JavaScript output: after")) << run.log;
    EXPECT_FALSE(Has(run.log, "JavaScript output: 99")) << run.log;
    // The console gets the same lines.
    EXPECT_TRUE(Has(run.result.out, "JavaScript output: 1")) << run.result.out;
}

// All entries ran: 0. Prompts are answered from the file by title and logged; a last
// "-script" is an empty entry, skipped; the window's picture is written at the end.
TEST(ProgramRun, HeadlessSuccessAnswersPromptsAndTakesTheWindowShot) {
    svtest::TempDir dir("stratavo-prompts");
    dir.write("answers.json", "{\"Asked\": [\"Yes\"]}");
    const std::string shot = dir.sub("window.png");
    const ProgramResult run =
        RunProgram({"-script", "print('answer=' + ui.Question('Asked', 'Go on?'))", "-script",
                    "print('again=' + ui.Question('Asked', 'Again?'))", "-script",
                    "print(ui.GetOpenFileName('Pick'))", "-script"},
                   {"STRATAVO_HEADLESS=1", "STRATAVO_TIMEOUT=120",
                    "STRATAVO_PROMPTS=" + dir.sub("answers.json"), "STRATAVO_WINDOW_SHOT=" + shot});
    EXPECT_EQ(run.result.exitCode, 0) << run.result.out;
    // "Yes" (0x4000) for the first question; the answers are used up for the second, which is
    // cancelled (0x400000), as is the file chooser, which has none.
    EXPECT_TRUE(Has(run.log, "PROMPT: message \"Asked\": Go on? -> Yes\n")) << run.log;
    EXPECT_TRUE(Has(run.log, "JavaScript output: answer=16384\n")) << run.log;
    EXPECT_TRUE(Has(run.log, "PROMPT: message \"Asked\": Again? -> Cancel\n")) << run.log;
    EXPECT_TRUE(Has(run.log, "JavaScript output: again=4194304\n")) << run.log;
    EXPECT_TRUE(Has(run.log, "PROMPT: open-file \"Pick\" -> cancelled")) << run.log;
    EXPECT_TRUE(std::filesystem::is_regular_file(shot));
    EXPECT_GT(std::filesystem::file_size(shot), 1000u);
}

// Without the headless mode no script sees the main window; the script ends the program.
TEST(ProgramRun, OffscreenRunHasNoMainWindowGlobal) {
    const ProgramResult run = RunProgram({"-script", "print(typeof mainwindow); app.Exit()"}, {});
    EXPECT_EQ(run.result.exitCode, 0) << run.result.out;
    EXPECT_TRUE(Has(run.log, "JavaScript output: undefined")) << run.log;
}

// A run that takes longer than STRATAVO_TIMEOUT seconds is ended by the watchdog with 4.
TEST(ProgramRun, WatchdogEndsAHangingRunWith4) {
    const ProgramResult run =
        RunProgram({"-script", "while (true) {}", "-script", "print('after')"},
                   {"STRATAVO_HEADLESS=1", "STRATAVO_TIMEOUT=1"});
    EXPECT_EQ(run.result.exitCode, 4) << run.result.out;
    EXPECT_FALSE(Has(run.log, "JavaScript output: after")) << run.log;
}

// No identity file beside the program: the settings cannot be loaded, the box says so
// (answered and recorded by the headless prompts) and the program ends with 255.
TEST(ProgramRun, MissingIdentityEndsWith255) {
    svtest::TempDir dir("stratavo-noidentity");
    const std::string program = ProgramFolder(dir, {"log4cplus_release.properties"});
    const ProgramResult run = RunProgram({"-script", "print(1)"}, {"STRATAVO_HEADLESS=1"}, program);
    EXPECT_EQ(run.result.exitCode, 255) << run.result.out;
    EXPECT_TRUE(Has(run.log, "PROMPT: message \"Initialization Error\": The application settings "
                             "could not be loaded."))
        << run.log;
    EXPECT_FALSE(Has(run.log, "JavaScript output")) << run.log;
}

// No logging configuration: a normal start that writes no log at all.
TEST(ProgramRun, MissingLoggingConfigurationStartsWithoutALog) {
    svtest::TempDir dir("stratavo-nolog");
    const std::string program = ProgramFolder(dir, {"identity.ini"});
    const ProgramResult run = RunProgram({"-script", "print(1)"}, {"STRATAVO_HEADLESS=1"}, program);
    EXPECT_EQ(run.result.exitCode, 0) << run.result.out;
    EXPECT_EQ(run.log, "");
    EXPECT_FALSE(Has(run.result.out, "Logging engine initialized")) << run.result.out;
    EXPECT_FALSE(Has(run.result.out, "JavaScript output")) << run.result.out;
}

} // namespace program_run_test
