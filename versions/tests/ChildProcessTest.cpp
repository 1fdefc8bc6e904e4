#include "TestSupport.h"

#include "svversions/ChildProcess.h"
#include "svversions/LineReader.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace testsupport;

namespace {

TEST(ChildProcessTest, OutputErrorsAndExitCodeAreSeparate) {
    // Much more on standard error than a pipe holds: reading the output must not stall.
    orv::ChildProcess* child = orv::ChildProcess::Start(
        {"python3", "-c",
         "import sys\nsys.stderr.write('e' * 1000000 + '\\n')\nsys.stdout.write('out\\n')\n"
         "sys.exit(3)"},
        "", {});
    ASSERT_NE(child, nullptr);
    orv::LineReader reader(child);
    const char* line = reader.ReadLine();
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, "out");
    EXPECT_EQ(reader.ReadLine(), nullptr);
    EXPECT_EQ(child->Finish(), 3);
    EXPECT_EQ(child->ErrorOutput().size(), 1000001u);
    delete child;
}

TEST(ChildProcessTest, WorkingFolderAndEnvironmentBelongToTheChild) {
    TempDir dir;
    setenv("SV_GONE", "inherited", 1);
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    std::string out;
    orv::ChildProcess* child =
        orv::ChildProcess::Start({"python3", "-c",
                                  "import os; print(os.getcwd()); print(os.environ.get('SV_X', "
                                  "'-')); print(os.environ.get('SV_GONE', '-'))"},
                                 dir.path(), {"SV_X=1 2;3", "SV_GONE"});
    ASSERT_NE(child, nullptr);
    orv::LineReader reader(child);
    std::vector<std::string> lines;
    while (const char* l = reader.ReadLine())
        lines.push_back(l);
    EXPECT_EQ(child->Finish(), 0);
    delete child;
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(std::filesystem::canonical(lines[0]), std::filesystem::canonical(dir.path()));
    EXPECT_EQ(lines[1], "1 2;3");
    EXPECT_EQ(lines[2], "-");
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);
}

TEST(ChildProcessTest, ADetachedChildHasNoTerminalAndNoInput) {
    orv::ChildProcess* child =
        orv::ChildProcess::Start({"python3", "-c",
                                  "import os, sys\n"
                                  "print(os.getsid(0) == os.getpid())\n"
                                  "print(repr(sys.stdin.read()))\n"
                                  "try:\n    open('/dev/tty').close(); print('tty')\n"
                                  "except OSError:\n    print('no tty')\n"},
                                 "", {}, true);
    ASSERT_NE(child, nullptr);
    orv::LineReader reader(child);
    std::vector<std::string> lines;
    while (const char* l = reader.ReadLine())
        lines.push_back(l);
    EXPECT_EQ(child->Finish(), 0);
    delete child;
    EXPECT_EQ(lines, (std::vector<std::string>{"True", "''", "no tty"}));
}

TEST(ChildProcessTest, ProgramsThatCannotStartGiveNoChild) {
    EXPECT_EQ(orv::ChildProcess::Start({"sv-no-such-program"}, "", {}), nullptr);
    EXPECT_EQ(orv::ChildProcess::Start({"python3", "-V"}, "/sv/no/such/folder", {}), nullptr);
    EXPECT_EQ(orv::ChildProcess::Start({}, "", {}), nullptr);
}

} // namespace
