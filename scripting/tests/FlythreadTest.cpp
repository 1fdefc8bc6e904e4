#include <fstream>
#include <string>

#include <QScriptValue>
#include <QString>

#include <gtest/gtest.h>

#include "ScriptTestApp.h"
#include "svframework/OrvView.h"
#include "svscript/Flythread.h"
#include "svtest/TempDir.h"

namespace flythread_test {

// The object outlives the view it was made for: every call then says the sequences cannot be
// reached instead of touching the closed view.
TEST(Flythread, AClosedViewGivesTheInitialisationError) {
    scripttest::RecordedEngine r;
    svtest::TempDir dir{"flythread"};
    const std::string file = dir.sub("story.xml");
    std::ofstream(file) << "<?xml version='1.1'?><flythread><storyboard><story name=''/>"
                           "</storyboard></flythread>";
    auto* view = new orv::OrvView;
    // Handed to the script as the application object hands it: through the class's conversion,
    // owned by the script.
    r.engine->globalObject().setProperty("ft",
                                         r.engine->toScriptValue(new velm::js::Flythread(view)));
    delete view;
    const QString failed = QStringLiteral("Failed to initialize Flythread");
    for (const QString& call :
         {QStringLiteral("ft.SequenceCount"), QStringLiteral("ft.Sequences.length"),
          QStringLiteral("ft.GetSequenceName(0)"), QStringLiteral("ft.PlaySequence('A')"),
          QStringLiteral("ft.RecordStoryboard()"),
          QStringLiteral("ft.RecordUncompressedStoryboard('%1/x.avi', 10, 8, 8)")
              .arg(QString::fromStdString(dir.path())),
          QStringLiteral("ft.LoadSequence('%1', true)").arg(QString::fromStdString(file))}) {
        const QScriptValue result =
            r.Run(QStringLiteral("(function () { try { %1; return 'returned'; } catch (e) { return "
                                 "e.message; } })()")
                      .arg(call));
        EXPECT_EQ(result.toString(), failed) << call.toStdString();
    }
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join('|').toStdString();
}

} // namespace flythread_test
