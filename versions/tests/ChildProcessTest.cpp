#include "TestSupport.h"

#include "svversions/ChildProcess.h"
#include "svversions/LineReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <unistd.h>

namespace child_process_test {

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

// The state letter of a process, 0 when it is gone.
char ProcessState(const std::string& pid) {
    std::string stat = ReadText("/proc/" + pid + "/stat");
    std::size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() ? 0 : stat[paren + 2];
}

TEST(ChildProcessTest, AChildPastItsTimeLimitEndsWithWhatItStarted) {
    const auto start = std::chrono::steady_clock::now();
    orv::ChildProcess* child = orv::ChildProcess::Start(
        {"sh", "-c", "trap '' TERM; sleep 60 & echo $!; wait"}, "", {}, true, 1);
    ASSERT_NE(child, nullptr);
    orv::LineReader reader(child);
    const char* line = reader.ReadLine();
    ASSERT_NE(line, nullptr);
    const std::string grandchild = line;
    EXPECT_EQ(reader.ReadLine(), nullptr);
    // The child ignores the request to stop: it is killed after the grace.
    EXPECT_EQ(child->Finish(), -2);
    EXPECT_TRUE(child->TimedOut());
    delete child;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // A second of time limit and the two seconds of grace.
    EXPECT_GE(elapsed, std::chrono::seconds(3));
    EXPECT_LT(elapsed, std::chrono::seconds(20));
    // The kill is delivered at once, the exit may take the scheduler a moment.
    char state = ProcessState(grandchild);
    for (int i = 0; i < 200 && state != 0 && state != 'Z' && state != 'X'; ++i) {
        usleep(10000);
        state = ProcessState(grandchild);
    }
    EXPECT_TRUE(state == 0 || state == 'Z' || state == 'X') << state;

    // A child that ends in time is not touched.
    child = orv::ChildProcess::Start({"sh", "-c", "echo done"}, "", {}, true, 30);
    ASSERT_NE(child, nullptr);
    orv::LineReader quick(child);
    EXPECT_STREQ(quick.ReadLine(), "done");
    EXPECT_EQ(child->Finish(), 0);
    EXPECT_FALSE(child->TimedOut());
    delete child;
}

// The child reads what is written, while it writes much more on standard error than a pipe
// holds and more input is waiting than the input pipe holds: neither side stalls.
TEST(ChildProcessTest, InputReachesTheChildWhileItsErrorsAreRead) {
    std::unique_ptr<orv::ChildProcess> child(orv::ChildProcess::StartWithInput(
        {"python3", "-c",
         "import sys\nsys.stderr.write('e' * 1000000)\nsys.stderr.flush()\n"
         "data = sys.stdin.buffer.read()\nsys.stdout.write('%d %d' % (len(data), "
         "data.count(b'\\0')))"},
        "", {}));
    ASSERT_NE(child, nullptr);
    const std::string piece = std::string(999, 'p') + '\0';
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(child->Write(piece.data(), piece.size()));
    child->CloseInput();
    std::string out;
    char buffer[256];
    while (std::size_t n = child->Read(buffer, sizeof buffer))
        out.append(buffer, n);
    EXPECT_EQ(out, "1000000 1000");
    EXPECT_EQ(child->Finish(), 0);
    EXPECT_EQ(child->ErrorOutput().size(), 1000000u);
}

// A child that ends without reading its input: writing fails, and this process goes on (no
// SIGPIPE ends it); a child started without an input pipe takes nothing.
TEST(ChildProcessTest, WritingToAChildThatStoppedReadingFails) {
    std::unique_ptr<orv::ChildProcess> child(
        orv::ChildProcess::StartWithInput({"sh", "-c", "exit 5"}, "", {}));
    ASSERT_NE(child, nullptr);
    const std::string piece(100000, 'x');
    bool written = true;
    for (int i = 0; i < 20 && written; ++i)
        written = child->Write(piece.data(), piece.size());
    EXPECT_FALSE(written);
    EXPECT_EQ(child->Finish(), 5);
    std::unique_ptr<orv::ChildProcess> plain(
        orv::ChildProcess::Start({"sh", "-c", "exit 0"}, "", {}, true));
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->Write("x", 1));
    EXPECT_EQ(plain->Finish(), 0);
}

TEST(ChildProcessTest, ProgramsThatCannotStartGiveNoChild) {
    EXPECT_EQ(orv::ChildProcess::Start({"sv-no-such-program"}, "", {}), nullptr);
    EXPECT_EQ(orv::ChildProcess::Start({"python3", "-V"}, "/sv/no/such/folder", {}), nullptr);
    EXPECT_EQ(orv::ChildProcess::Start({}, "", {}), nullptr);
}

} // namespace

} // namespace child_process_test
