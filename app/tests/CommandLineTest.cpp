#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "Application/AtriumApp.h"

namespace command_line_test {

struct ParseCase {
    QStringList arguments; // after the program name
    QStringList entries;
};

// Each "-script" starts an entry that collects the following arguments, each followed by one
// space; what comes before the first is ignored.
TEST(CommandLine, SplitsArgumentsIntoEntries) {
    const ParseCase cases[] = {
        {{"-script", "a.js", "1", "2", "-script", "print(3)"}, {"a.js 1 2 ", "print(3) "}},
        {{"ignored", "also", "-script", "print(1)"}, {"print(1) "}},
        {{"-script", "print(1)", "-script"}, {"print(1) ", ""}},
        {{"nothing"}, {}},
        {{"-script", "a  b"}, {"a  b "}},
        {{"-Script", "x"}, {}},
    };
    for (const ParseCase& c : cases) {
        QStringList arguments{"stratavo"};
        arguments << c.arguments;
        EXPECT_EQ(AtriumApp::ParseCommandLineScripts(arguments), c.entries)
            << arguments.join(' ').toStdString();
    }
}

} // namespace command_line_test
