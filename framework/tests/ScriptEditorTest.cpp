// The script editor and its highlighter: colours per character, block states, the word sets,
// the line-number sidebar, the Tab key, the completion list and the current-line highlight.

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QListWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "svframework/Widgets/ScriptEditor/JSEdit.h"
#include "svframework/Widgets/ScriptEditor/JSHighlighter.h"

namespace script_editor_test {

// One letter per character: the component whose default colour the character is drawn in,
// "." for none of them.
char Letter(const QColor& color) {
    static const std::pair<const char*, char> colours[] = {
        {"#D0D0D0", 'C'}, {"#00D000", 'N'}, {"#D00000", 'S'}, {"#D0D000", 'O'},
        {"#40D0D0", 'K'}, {"#00D0D0", 'B'}, {"#0000D0", 'I'}};
    for (const auto& entry : colours)
        if (QColor(QString::fromLatin1(entry.first)) == color)
            return entry.second;
    return '?';
}

std::string Colours(const QTextBlock& block) {
    std::string letters(static_cast<size_t>(block.length() - 1), '.');
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
        for (int i = range.start; i < range.start + range.length; ++i)
            if (i < static_cast<int>(letters.size()))
                letters[static_cast<size_t>(i)] = Letter(range.format.foreground().color());
    return letters;
}

struct Highlighted {
    std::vector<std::string> colours;
    std::vector<int> states;
};

Highlighted Highlight(const QString& text, const QSet<QString>& known = {}) {
    fwtest::App();
    QTextDocument document;
    JSHighlighter highlighter(&document, known);
    // A document reports its changes (which the highlighter follows) once it has a layout, as
    // an editor's document has; the highlighter takes it up at the next turn of the event loop.
    document.documentLayout();
    QCoreApplication::processEvents();
    document.setPlainText(text);
    Highlighted out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        out.colours.push_back(Colours(block));
        out.states.push_back(block.userState());
    }
    return out;
}

struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> colours;
    std::vector<int> states;
};

TEST(JSHighlighter, ColoursEachCharacterByItsRule) {
    const Case cases[] = {
        // The slash opens a regular expression that never closes on the line.
        {"division", "a/b;", {"...."}, {-1}},
        {"escaped quote", "x = 'it\\'s';", {"..O.SSSSSSSO"}, {-1}},
        // Only the one character before a quote is looked at.
        {"escaped backslash", "\"a\\\\\"+1\";", {"SSSSSSSSO"}, {-1}},
        {"block comment over two lines",
         "var a; /* start\nstill */ b = 1;",
         {"KKK..O.CCCCCCCC", "CCCCCCCC...O.NO"},
         {4, -1}},
        {"number with a point", "3.14", {"NONN"}, {-1}},
        {"brackets and operators", "f(a[1]){}, b.c + d = e;", {"....N....O..O..O...O..O"}, {-1}},
        {"line comment after a string", "s = \"a//b\"; // note", {"..O.SSSSSSO.CCCCCCC"}, {-1}},
        {"regular expression", "r = /a\\/b/;", {"..O.SSSSSSO"}, {-1}},
        {"keyword and built-in", "if (x) return Math;", {"KK.....KKKKKK.BBBBO"}, {-1}},
        // A word or number that ends the line is coloured by its rule.
        {"keyword ending the line", "return", {"KKKKKK"}, {-1}},
        {"number ending the line", "x = 12", {"..O.NN"}, {-1}},
        {"unterminated string", "s = 'abc", {"..O....."}, {-1}},
        {"comment closed on its own line", "/* a */ 1", {"CCCCCCC.N"}, {-1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Highlighted h = Highlight(QString::fromLatin1(c.text));
        EXPECT_EQ(h.colours, c.colours);
        EXPECT_EQ(h.states, c.states);
    }
}

TEST(JSHighlighter, KnownIdentifiersAreColouredUnlessDotted) {
    const Highlighted h = Highlight(QStringLiteral("Height + SOURCE.Name"),
                                    {QStringLiteral("Height"), QStringLiteral("SOURCE.Name")});
    EXPECT_EQ(h.colours, std::vector<std::string>{"BBBBBB.O.......O...."});
}

// The word sets are the highlighter's registry of words: each word in them is coloured as what
// it is, whatever the sets hold, and the words every script uses are among them.
TEST(JSHighlighter, WordSetsHoldTheKeywordsAndBuiltIns) {
    JSHighlighter::initWordSets();
    const QSet<QString>& keywords = JSHighlighter::keywords();
    const QSet<QString>& builtIns = JSHighlighter::builtIns();
    for (const char* word : {"var", "function", "return", "typeof", "instanceof", "null", "true"})
        EXPECT_TRUE(keywords.contains(QString::fromLatin1(word))) << word;
    for (const char* word :
         {"Object", "prototype", "parseInt", "JSON", "stringify", "undefined", "__proto__"})
        EXPECT_TRUE(builtIns.contains(QString::fromLatin1(word))) << word;
    EXPECT_TRUE(QSet<QString>(keywords).intersect(builtIns).isEmpty());

    // Each word on a line of its own, keywords first.
    QStringList words = keywords.values();
    QStringList others = builtIns.values();
    words.sort();
    others.sort();
    const int keywordCount = words.size();
    words += others;
    const Highlighted h = Highlight(words.join(QLatin1Char('\n')));
    ASSERT_EQ(h.colours.size(), static_cast<size_t>(words.size()));
    for (int i = 0; i < words.size(); ++i) {
        const char letter = i < keywordCount ? 'K' : 'B';
        EXPECT_EQ(h.colours[static_cast<size_t>(i)],
                  std::string(static_cast<size_t>(words[i].size()), letter))
            << words[i].toStdString();
    }
}

TEST(JSHighlighter, SetColorRecoloursTheDocument) {
    fwtest::App();
    QTextDocument document;
    JSHighlighter highlighter(&document, {});
    document.setPlainText(QStringLiteral("1"));
    highlighter.setColor(JSEdit::Number, QColor(QStringLiteral("#123456")));
    const auto formats = document.begin().layout()->formats();
    ASSERT_EQ(formats.size(), 1);
    EXPECT_EQ(formats[0].format.foreground().color(), QColor(QStringLiteral("#123456")));
}

// An editor shown in an active window, so that the completion list can take the focus.
struct Editor {
    bool appMade = (fwtest::App(), true);
    JSEdit edit;
    Editor() {
        edit.resize(400, 300);
        edit.show();
        QApplication::setActiveWindow(&edit);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&edit, 1000));
        edit.setFocus();
    }
    QWidget* sidebar() const {
        for (QWidget* child : edit.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (QLatin1String(child->metaObject()->className()) == QLatin1String("SidebarWidget"))
                return child;
        return nullptr;
    }
    QListWidget* completer() const {
        return edit.findChild<QListWidget*>(QString(), Qt::FindDirectChildrenOnly);
    }
    QStringList offered() const {
        QStringList words;
        for (int i = 0; i < completer()->count(); ++i)
            words << completer()->item(i)->text();
        return words;
    }
    void ctrlSpace() { QTest::keyClick(&edit, Qt::Key_Space, Qt::ControlModifier); }
    // Keys go where the focus is: the list while it shows.
    void key(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }
};

TEST(JSEdit, SidebarWidensAtTheTenthLine) {
    Editor t;
    QWidget* sidebar = t.sidebar();
    ASSERT_NE(sidebar, nullptr);
    const int w = QFontMetrics(t.edit.font()).horizontalAdvance(QLatin1Char('w'));
    t.edit.setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9"));
    EXPECT_EQ(sidebar->width(), w + 8);
    t.edit.appendPlainText(QStringLiteral("10"));
    EXPECT_EQ(t.edit.blockCount(), 10);
    EXPECT_EQ(sidebar->width(), 2 * w + 8);
    EXPECT_EQ(sidebar->height(), t.edit.height());
}

// Colours found in the sidebar's picture: its background at the left edge, and whether any
// pixel of the first line's number has the line-number colour.
TEST(JSEdit, SidebarPaintsNumbersInItsColours) {
    Editor t;
    t.edit.setPlainText(QStringLiteral("a\nb\nc"));
    QWidget* sidebar = t.sidebar();
    ASSERT_NE(sidebar, nullptr);
    const auto numberPixels = [&](const QColor& colour) {
        const QImage image = sidebar->grab().toImage();
        const int lineHeight = QFontMetrics(t.edit.font()).height();
        int found = 0;
        for (int y = 0; y < std::min(lineHeight, image.height()); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == colour)
                    ++found;
        return found;
    };
    EXPECT_EQ(sidebar->grab().toImage().pixelColor(0, 0), QColor(Qt::lightGray));
    EXPECT_GT(numberPixels(QColor(Qt::black)), 0);
    t.edit.setColor(JSEdit::Sidebar, QColor(Qt::red));
    t.edit.setColor(JSEdit::LineNumber, QColor(Qt::blue));
    EXPECT_EQ(sidebar->grab().toImage().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_GT(numberPixels(QColor(Qt::blue)), 0);
    EXPECT_EQ(numberPixels(QColor(Qt::black)), 0);
}

TEST(JSEdit, TabInsertsFourSpacesInPlaceOfTheSelection) {
    Editor t;
    t.edit.setPlainText(QStringLiteral("abcdef"));
    QTextCursor cursor = t.edit.textCursor();
    cursor.setPosition(1);
    t.edit.setTextCursor(cursor);
    QTest::keyClick(&t.edit, Qt::Key_Tab);
    EXPECT_EQ(t.edit.toPlainText(), QStringLiteral("a    bcdef"));
    cursor.setPosition(5);
    cursor.setPosition(8, QTextCursor::KeepAnchor); // "bcd"
    t.edit.setTextCursor(cursor);
    QTest::keyClick(&t.edit, Qt::Key_Tab);
    EXPECT_EQ(t.edit.toPlainText(), QStringLiteral("a        ef"));
}

TEST(JSEdit, CompletesADottedKnownIdentifier) {
    Editor t;
    t.edit.setKnownIds({QStringLiteral("SOURCE.Name"), QStringLiteral("TARGET.Name")});
    QTest::keyClicks(&t.edit, QStringLiteral("x = SOURCE.N"));
    t.ctrlSpace();
    ASSERT_TRUE(t.completer()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), t.completer());
    EXPECT_EQ(t.offered(), QStringList{QStringLiteral("SOURCE.Name")});
    EXPECT_EQ(t.edit.toPlainText(), QStringLiteral("x = SOURCE.N")); // Ctrl+Space types nothing
    t.key(Qt::Key_Return);
    EXPECT_EQ(t.edit.toPlainText(), QStringLiteral("x = SOURCE.Name"));
    EXPECT_FALSE(t.completer()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), &t.edit);
}

TEST(JSEdit, TypingAndBackspaceRefillTheOpenList) {
    Editor t;
    t.edit.setKnownIds({QStringLiteral("ab"), QStringLiteral("abc"), QStringLiteral("abd")});
    QTest::keyClicks(&t.edit, QStringLiteral("ab"));
    t.ctrlSpace();
    EXPECT_EQ(t.offered(), (QStringList{"ab", "abc", "abd"}));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("d"));
    EXPECT_EQ(t.edit.toPlainText(), QStringLiteral("abd"));
    EXPECT_EQ(t.offered(), QStringList{QStringLiteral("abd")});
    // Nothing starts with "abdx": the list stays open and empty.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    EXPECT_TRUE(t.completer()->isVisible());
    EXPECT_EQ(t.completer()->count(), 0);
    t.key(Qt::Key_Return); // nothing to insert: the focus only goes back
    EXPECT_EQ(t.edit.toPlainText(), QStringLiteral("abdx"));
    EXPECT_FALSE(t.completer()->isVisible());
    t.ctrlSpace();
    t.key(Qt::Key_Backspace);
    t.key(Qt::Key_Backspace);
    EXPECT_EQ(t.edit.toPlainText(), QStringLiteral("ab"));
    EXPECT_EQ(t.offered(), (QStringList{"ab", "abc", "abd"}));
    // Arrow keys move in the list; Return inserts the current word's rest.
    t.key(Qt::Key_Down);
    t.key(Qt::Key_Return);
    EXPECT_EQ(t.edit.toPlainText(), QStringLiteral("abc"));
}

TEST(JSEdit, PrefixIsTheNameBeforeTheCursor) {
    Editor t;
    t.edit.setKnownIds({QStringLiteral("SOURCE.Name")});
    // After a bracket: the word alone.
    QTest::keyClicks(&t.edit, QStringLiteral("(pa"));
    t.ctrlSpace();
    EXPECT_EQ(t.offered(), (QStringList{"parse", "parseFloat", "parseInt"}));
    t.key(Qt::Key_Escape);
    EXPECT_FALSE(t.completer()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), &t.edit);
    // After a character that is no part of a name: every word, known ones included.
    QTest::keyClicks(&t.edit, QStringLiteral("("));
    t.ctrlSpace();
    EXPECT_EQ(t.completer()->count(), 1 + 104 + 28);
    EXPECT_TRUE(t.offered().contains(QStringLiteral("SOURCE.Name")));
    EXPECT_EQ(t.completer()->currentRow(), 0);
    QStringList sorted = t.offered();
    sorted.sort();
    EXPECT_EQ(t.offered(), sorted);
}

TEST(JSEdit, CurrentLineCarriesTheHighlight) {
    Editor t;
    t.edit.setPlainText(QStringLiteral("one\ntwo"));
    t.edit.moveCursor(QTextCursor::End);
    const QList<QTextEdit::ExtraSelection> selections = t.edit.extraSelections();
    ASSERT_EQ(selections.size(), 1);
    EXPECT_EQ(selections[0].format.background().color(), QColor(QStringLiteral("#505050")));
    EXPECT_TRUE(selections[0].format.property(QTextFormat::FullWidthSelection).toBool());
    EXPECT_EQ(selections[0].cursor.block().blockNumber(), 1);
    EXPECT_FALSE(selections[0].cursor.hasSelection());
    t.edit.setColor(JSEdit::CurrentLine, QColor(Qt::red));
    EXPECT_EQ(t.edit.extraSelections()[0].format.background().color(), QColor(Qt::red));
}

TEST(JSEdit, KnownIdsColourLinesOnlyWhenHighlightedAgain) {
    Editor t;
    t.edit.setPlainText(QStringLiteral("Height\nHeight"));
    QCoreApplication::processEvents();
    EXPECT_EQ(Colours(t.edit.document()->findBlockByNumber(0)), "......");
    t.edit.setKnownIds({QStringLiteral("Height")});
    EXPECT_EQ(Colours(t.edit.document()->findBlockByNumber(0)), "......");
    QTextCursor cursor(t.edit.document()->findBlockByNumber(1));
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText(QStringLiteral(";"));
    EXPECT_EQ(Colours(t.edit.document()->findBlockByNumber(0)), "......");
    EXPECT_EQ(Colours(t.edit.document()->findBlockByNumber(1)), "BBBBBBO");
}

} // namespace script_editor_test
