/*
 * Feeds text commands to the debug console and checks their effect on a camera, the warning log
 * and the wide error stream. The fixture registers a camera with a known pose, and the tests read
 * that same camera after interpretCommand returns. Printed text is caught by swapping the stream
 * buffer of std::wcerr while a capture object lives. One test uses a console without a camera,
 * where the camera commands must leave no trace.
 */
#include <iostream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "Vesk/Camera.h"
#include "svtest/LogCapture.h"
#include "svvisual/VisualizationUtils/DebugConsole.h"

namespace debug_console_test {

using orv::DebugConsole;
using Vesk::vec3;
namespace vo = Vesk::Objects;
namespace vd = Vesk::Devices;

namespace {

// Catches what the console prints on the wide standard error stream.
class WideErrCapture {
public:
    // m_buffer is declared before m_old, so it already exists when its buffer is installed; rdbuf
    // returns the previous buffer, which is kept for the destructor.
    WideErrCapture() : m_old(std::wcerr.rdbuf(m_buffer.rdbuf())) {}
    // The body runs before m_buffer is destroyed, so std::wcerr is not left pointing at a dead
    // buffer.
    ~WideErrCapture() { std::wcerr.rdbuf(m_old); }
    std::wstring text() const { return m_buffer.str(); }

private:
    std::wostringstream m_buffer;
    std::wstreambuf* m_old;
};

// Compares the whole message, so the entry for an empty command name is not mixed up with one that
// has a name after the colon.
int Warnings(svtest::LogCapture& log, const std::string& text) {
    int n = 0;
    for (const auto& e : log.entries())
        if (e.level == log4cplus::WARN_LOG_LEVEL && e.message == text)
            ++n;
    return n;
}

class DebugConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        camera = new vd::ARenderCamera;
        vo::ADevMatrix view;
        ASSERT_TRUE(vo::ADevMatrix::ComputeViewMatrix({9, 9, 9}, {1, 0, 0}, {0, 0, 1}, view));
        camera->ViewMatrix(vo::AutoPtr<vo::SharedMatrix>(new vo::SharedMatrix(view)));
        // The console gets a second reference to the same camera object, so its changes show
        // through the fixture's member.
        console.registerCamera(vo::AutoPtr<vd::IRenderCamera>(camera.Get()));
    }

    static void ExpectNear(const vec3<float>& got, const vec3<float>& want) {
        EXPECT_NEAR(got.x, want.x, 1e-4f);
        EXPECT_NEAR(got.y, want.y, 1e-4f);
        EXPECT_NEAR(got.z, want.z, 1e-4f);
    }

    DebugConsole console;
    vo::AutoPtr<vd::ARenderCamera> camera;
};

} // namespace

TEST_F(DebugConsoleTest, PositionArgumentForms) {
    struct Case {
        const wchar_t* line;
        bool moves;
    };
    // Commas, blanks and tabs all separate numbers, and a fourth number is ignored. Missing
    // parentheses, a non-number or fewer than three values leave the camera alone.
    const Case cases[] = {
        {L"SetCameraPos (1, 2, 3)", true}, {L"SetCameraPos(1 2 3)", true},
        {L"SetCameraPos ,(1,2,3)", true},  {L"SetCameraPos\t( 1 ,2, 3 , 7)", true},
        {L"SetCameraPos 1 2 3", false},    {L"SetCameraPos (1, x, 3)", false},
        {L"SetCameraPos (1, 2)", false},   {L"SetCameraPos (1, 2, 3", false},
        {L"SetCameraPos", false},
    };
    for (const Case& c : cases) {
        // Starts each case with a fresh camera at (9, 9, 9); otherwise the (1, 2, 3) of an
        // accepted line would carry over into the next refused one.
        SetUp();
        console.interpretCommand(c.line);
        SCOPED_TRACE(testing::Message() << std::string(c.line, c.line + wcslen(c.line)));
        ExpectNear(camera->Position(), c.moves ? vec3<float>(1, 2, 3) : vec3<float>(9, 9, 9));
        // The direction and up vector stay as they were.
        ExpectNear(camera->Direction(), {1, 0, 0});
        ExpectNear(camera->Up(), {0, 0, 1});
    }
}

TEST_F(DebugConsoleTest, WholeViewNeedsThreeVectors) {
    // With only two of three vectors nothing is applied, not even the valid position.
    console.interpretCommand(L"SetCameraView (0,0,10)(0,0,-1)");
    ExpectNear(camera->Position(), {9, 9, 9});
    console.interpretCommand(L"SetCameraView (0,0,10)(0,0,-1)(0,1,0)");
    ExpectNear(camera->Position(), {0, 0, 10});
    ExpectNear(camera->Direction(), {0, 0, -1});
    ExpectNear(camera->Up(), {0, 1, 0});
    // The new direction is perpendicular to the current up vector, so up can stay (0, 1, 0).
    console.interpretCommand(L"SetCameraDir (1, 0, 0)");
    ExpectNear(camera->Position(), {0, 0, 10});
    ExpectNear(camera->Direction(), {1, 0, 0});
    ExpectNear(camera->Up(), {0, 1, 0});
}

TEST_F(DebugConsoleTest, UnknownNamesAreWarnedCaseSensitively) {
    svtest::LogCapture log;
    // The registered name is "Help", so the lower-case spelling is unknown. The empty line is
    // looked up as a name as well.
    console.interpretCommand(L"help");
    console.interpretCommand(L"");
    EXPECT_EQ(Warnings(log, "Unknown command: help"), 1);
    EXPECT_EQ(Warnings(log, "Unknown command: "), 1);
}

TEST_F(DebugConsoleTest, HelpListsCommandsInNameOrderAndReplacements) {
    bool flag = false;
    int calls = 0;
    console.registerCommand(L"EnableSceneUpdates", std::function<void(bool)>([&](bool b) {
                                flag = b;
                                ++calls;
                            }),
                            L"old text");
    // Registering the name again replaces both callback and help text. The old callback would add
    // 1 and the new one adds 10, so a total of 10 proves that only the new one ran, once.
    console.registerCommand(L"EnableSceneUpdates", std::function<void(bool)>([&](bool b) {
                                flag = b;
                                calls += 10;
                            }),
                            L"Enables scene updates");
    console.interpretCommand(L"EnableSceneUpdates true");
    EXPECT_TRUE(flag);
    EXPECT_EQ(calls, 10);
    // Text that is not a boolean still reaches the callback, as false: the flag was true before
    // this line.
    console.interpretCommand(L"EnableSceneUpdates nonsense");
    EXPECT_FALSE(flag);

    WideErrCapture err;
    console.interpretCommand(L"Help");
    EXPECT_EQ(err.text(), L"Available Commands:\n"
                          L"\tEnableSceneUpdates: Enables scene updates\n"
                          L"\tHelp: Displays list of available commands\n"
                          L"\tPrintCameraView: Displays pos, dir, and up of the camera\n"
                          L"\tSetCameraDir: Set main camera viewing direction\n"
                          L"\tSetCameraPos: Set main camera position\n"
                          L"\tSetCameraUp: Set main camera up vector\n"
                          L"\tSetCameraView: Recomputes view matrix from pos, dir up\n");
}

TEST(DebugConsole, WithoutCameraCommandsDoNothing) {
    DebugConsole console;
    WideErrCapture err;
    svtest::LogCapture log;
    for (const wchar_t* line :
         {L"SetCameraPos (1,2,3)", L"SetCameraDir (1,0,0)", L"SetCameraUp (0,0,1)",
          L"SetCameraView (0,0,1)(0,0,-1)(0,1,0)", L"PrintCameraView"})
        console.interpretCommand(line);
    EXPECT_EQ(err.text(), L"");
    EXPECT_EQ(log.entries().size(), 0u);
}

TEST_F(DebugConsoleTest, PrintCameraViewUsesTheCaption) {
    WideErrCapture err;
    console.interpretCommand(L"PrintCameraView");
    // Checks only the caption, not the number format.
    EXPECT_NE(err.text().find(L"Main Camera:"), std::wstring::npos);
}

} // namespace debug_console_test
