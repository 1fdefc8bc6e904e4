#include <QStringList>

#include <gtest/gtest.h>

#include "ScriptTestApp.h"
#include "svframework/OrvDocument.h"

namespace application_test {

using scripttest::App;
using scripttest::RecordedEngine;

// Scripts connect once to "app" and hear the document that is active now.
TEST(ApplicationRelay, FollowsTheActiveDocument) {
    RecordedEngine r;
    r.Run("app.SelectionChanged.connect(function (c) { print('sel ', c); });\n"
          "app.SelectionWillChange.connect(function (c) { print('will ', c); });\n"
          "app.SelectableClassIDsHaveChanged.connect(function () { print('ids'); });\n"
          "app.FeaturesChanged.connect(function (c) { print('features ', c); });\n"
          "app.FeatureChanged.connect(function (c, f) { print('feature ', c, ' ', f, ' ', typeof "
          "f); });");
    ASSERT_TRUE(r.errors.isEmpty()) << r.errors.join("|").toStdString();

    orv::OrvDocument first;
    orv::OrvDocument second;
    emit first.SelectionChanged(1);
    EXPECT_TRUE(r.printed.isEmpty());

    emit App().DocumentActivated(&first);
    emit first.SelectionWillChange(2);
    emit first.SelectionChanged(3);
    emit first.SelectableClassIDsHaveChanged();
    emit first.FeaturesChanged(4);
    emit first.FeatureChanged(5, 9007199254740992LL);
    EXPECT_EQ(r.printed, (QStringList{"will 2", "sel 3", "ids", "features 4",
                                      "feature 5 9007199254740992 number"}));

    r.printed.clear();
    emit App().DocumentActivated(&second);
    emit first.SelectionChanged(6);
    emit second.SelectionChanged(7);
    EXPECT_EQ(r.printed, QStringList{"sel 7"});

    r.printed.clear();
    emit App().DocumentActivated(nullptr);
    emit second.SelectionChanged(8);
    EXPECT_TRUE(r.printed.isEmpty());
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join("|").toStdString();
}

struct CountedDocument : orv::OrvDocument {
    using QObject::receivers;
};

// The engine deletes its "app", and with it the relays: a document outliving the engine
// signals into nothing.
TEST(ApplicationRelay, GoesWithTheEngine) {
    CountedDocument document;
    {
        RecordedEngine r;
        emit App().DocumentActivated(&document);
        EXPECT_GT(document.receivers(SIGNAL(SelectionChanged(int))), 0);
    }
    EXPECT_EQ(document.receivers(SIGNAL(SelectionChanged(int))), 0);
    emit document.SelectionChanged(1);
    emit App().DocumentActivated(nullptr);
}

} // namespace application_test
