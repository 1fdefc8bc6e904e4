// The tooltip and link template editors on a model with two classes of their own: attribute
// completion while a placeholder is typed (inside, after and before other placeholders, and
// on Ctrl+D), the names common to several classes, the colours of tags and placeholders, the
// one-line link editor, and the two dialogs with the tooltip preview.

#include <memory>
#include <string>

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include "FeatureDocument.h"
#include "svdata/SchemaInfo.h"
#include "svframework/Widgets/LinkEdit.h"
#include "svframework/Widgets/LinkEditor.h"
#include "svframework/Widgets/ToolTip.h"
#include "svframework/Widgets/ToolTipEdit.h"
#include "svframework/Widgets/ToolTipEditor.h"

namespace tooltip_edit_test {

namespace {

using fwtest::DocumentApp;
using fwtest::FeatureDocument;

// Makes the tooltip balloons the preview asks for, and keeps them for the test.
class PreviewApp : public DocumentApp {
public:
    using DocumentApp::DocumentApp;
    QPointer<orv::ToolTip> made;
    QWidget* ToolTipFactory(const QString& text, int kind, QWidget* parent) override {
        made = new orv::ToolTip(text, static_cast<orv::BalloonInfo::ControlBar>(kind), parent);
        return made;
    }
};

PreviewApp& FreshApp() {
    svtest::DestroyWidgetApp();
    return svtest::WidgetApp<PreviewApp>();
}

// The default schema and two classes whose attributes the editors offer: Towers (Height,
// Width, Name and a blob, which no placeholder can show) and Walls (Height, Name, Length).
std::unique_ptr<FeatureDocument> TownWithTowers(DocumentApp& app) {
    const std::string schema = std::string(orv::SchemaInfo::DefaultTemplateText()) +
                               "\nclass\tTowers\t204\tsurface\tdisplay=Towers\n"
                               "column\tHeight\tdouble\tdisplay=Tower height\n"
                               "column\tWidth\tdouble\n"
                               "column\tName\tstring\tdisplay=Name\n"
                               "column\tShape\tblob\n"
                               "class\tWalls\t204\tcurve\n"
                               "column\tHeight\tdouble\n"
                               "column\tName\tstring\n"
                               "column\tLength\tdouble\n";
    svtest::WidgetEnvironment::Get().dir().write("towers.svschema", schema);
    return fwtest::MakeFeatureDocument(
        app, L"",
        QString::fromStdString(svtest::WidgetEnvironment::Get().dir().sub("towers.svschema"))
            .toStdWString());
}

// The names the popup offers for the current prefix, in its order.
QStringList Offered(const orv::ToolTipEdit& edit) {
    QStringList names;
    if (!edit.completer()->popup()->isVisible())
        return names;
    QAbstractItemModel* model = edit.completer()->completionModel();
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, 0).data().toString();
    return names;
}

// Puts the text in and the cursor at the given place (the end for -1).
void Place(orv::ToolTipEdit& edit, const QString& text, int at = -1) {
    edit.completer()->popup()->hide();
    edit.setPlainText(text);
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(at < 0 ? text.size() : at);
    edit.setTextCursor(cursor);
}

// Picks the offered name as the user does: highlighted in the popup, then Return.
void Choose(orv::ToolTipEdit& edit, const QString& name) {
    QAbstractItemView* popup = edit.completer()->popup();
    ASSERT_TRUE(popup->isVisible());
    QAbstractItemModel* model = edit.completer()->completionModel();
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, 0).data().toString() == name)
            popup->setCurrentIndex(model->index(row, 0));
    ASSERT_EQ(popup->currentIndex().data().toString(), name);
    QTest::keyClick(popup, Qt::Key_Return);
}

// The character format the highlighter gave the character at the position of the first
// block; an empty format where it gave none.
QTextCharFormat FormatAt(const orv::ToolTipEdit& edit, int position) {
    const QTextBlock block = edit.document()->firstBlock();
    QTextCharFormat found;
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
        if (position >= range.start && position < range.start + range.length)
            found = range.format;
    return found;
}

} // namespace

TEST(ToolTipEditTest, PlaceholdersCompleteInEveryPositionAndAreColoured) {
    fwtest::RunIsolated([] {
        PreviewApp& app = FreshApp();
        const auto document = TownWithTowers(app);
        orv::ToolTipEdit edit;
        edit.show();
        edit.setFocus();
        edit.setFeatureClasses({"Towers"});
        const QStringList towers = {"Height", "Name", "Width", "_ID"};
        EXPECT_EQ(edit.attributeNames(), towers);

        // The popup offers the name for both cases of the typed letters.
        for (const char* typed : {"%He", "%he"}) {
            Place(edit, "");
            QTest::keyClicks(&edit, typed);
            EXPECT_EQ(Offered(edit), QStringList{"Height"}) << typed;
            Choose(edit, "Height");
            EXPECT_EQ(edit.toPlainText(), "%Height%") << typed;
            EXPECT_EQ(edit.textCursor().position(), 8) << typed;
            EXPECT_FALSE(edit.completer()->popup()->isVisible());
        }

        // After a complete placeholder a letter is plain text; a percent sign starts anew.
        Place(edit, "%Height%");
        QTest::keyClicks(&edit, "x");
        EXPECT_FALSE(edit.completer()->popup()->isVisible());
        Place(edit, "%Height%");
        QTest::keyClicks(&edit, "%");
        EXPECT_EQ(Offered(edit).size(), towers.size());

        // Inside an existing "%Hei%" the partial name goes and the closing sign is reused.
        Place(edit, "%He%", 3);
        QTest::keyClicks(&edit, "i");
        EXPECT_EQ(Offered(edit), QStringList{"Height"});
        Choose(edit, "Height");
        EXPECT_EQ(edit.toPlainText(), "%Height%");
        EXPECT_EQ(edit.textCursor().position(), 8);

        // Right before a placeholder the new one brings its own closing sign.
        Place(edit, "%Width%", 0);
        QTest::keyClicks(&edit, "%");
        EXPECT_EQ(Offered(edit).size(), towers.size());
        Choose(edit, "Height");
        EXPECT_EQ(edit.toPlainText(), "%Height%%Width%");
        EXPECT_EQ(edit.textCursor().position(), 8);

        // Ctrl+D after plain text offers every name.
        Place(edit, "Tower ");
        QTest::keyClick(&edit, Qt::Key_D, Qt::ControlModifier);
        EXPECT_EQ(Offered(edit).size(), towers.size());
        Choose(edit, "Name");
        EXPECT_EQ(edit.toPlainText(), "Tower %Name%");
        // Escape closes the popup without touching the text.
        QTest::keyClick(&edit, Qt::Key_D, Qt::ControlModifier);
        QTest::keyClick(edit.completer()->popup(), Qt::Key_Escape);
        EXPECT_FALSE(edit.completer()->popup()->isVisible());
        EXPECT_EQ(edit.toPlainText(), "Tower %Name%");

        // The second column shows a display name that differs from the name.
        QAbstractItemModel* model = edit.completer()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString name = model->index(row, 0).data().toString();
            EXPECT_EQ(model->index(row, 1).data().toString(),
                      name == "Height" ? QString("Tower height") : QString())
                << name.toStdString();
        }

        // Several classes offer what they have in common; unknown classes are skipped.
        edit.setFeatureClasses({"Towers", "Walls"});
        EXPECT_EQ(edit.attributeNames(), (QStringList{"Height", "Name", "_ID"}));
        edit.setFeatureClasses({"Nowhere", "Walls"});
        EXPECT_EQ(edit.attributeNames(), (QStringList{"Height", "Length", "Name", "_ID"}));
        edit.setFeatureClasses({"Nowhere"});
        EXPECT_TRUE(edit.attributeNames().isEmpty());
        Place(edit, "");
        QTest::keyClicks(&edit, "%");
        EXPECT_TRUE(Offered(edit).isEmpty());

        // Tags light blue, known placeholders green, others red, all bold.
        edit.setFeatureClasses({"Towers"});
        edit.setHtmlHighlighting(true);
        edit.setPlainText("<b>%Height%</b> %Nope% %Name");
        const QColor lightBlue(150, 150, 255), green(150, 255, 150), red(255, 150, 150);
        const struct {
            int position;
            QColor colour;
        } cases[] = {{0, lightBlue}, {2, lightBlue}, {3, green},     {10, green},   {11, lightBlue},
                     {16, red},      {21, red},      {22, QColor()}, {23, QColor()}};
        for (const auto& c : cases) {
            const QTextCharFormat format = FormatAt(edit, c.position);
            if (!c.colour.isValid()) {
                EXPECT_FALSE(format.hasProperty(QTextFormat::ForegroundBrush)) << c.position;
                continue;
            }
            EXPECT_EQ(format.foreground().color(), c.colour) << c.position;
            EXPECT_EQ(format.fontWeight(), QFont::Bold) << c.position;
        }

        // Without HTML highlighting the tags stay plain from the next pass on.
        edit.setHtmlHighlighting(false);
        edit.setPlainText("<i>%Height%</i>");
        EXPECT_FALSE(FormatAt(edit, 1).hasProperty(QTextFormat::ForegroundBrush));
        EXPECT_EQ(FormatAt(edit, 4).foreground().color(), green);

        // The link editor never colours tags, whatever its caller asks.
        orv::LinkEdit link;
        link.setFeatureClasses({"Towers"});
        link.setHtmlHighlighting(true);
        link.setPlainText("<b>%Name%</b>");
        EXPECT_FALSE(FormatAt(link, 1).hasProperty(QTextFormat::ForegroundBrush));
        EXPECT_EQ(FormatAt(link, 4).foreground().color(), green);
    });
}

TEST(ToolTipEditTest, TheDialogsPreviewTheTooltipAndKeepTheLinkOnOneLine) {
    fwtest::RunIsolated([] {
        PreviewApp& app = FreshApp();
        const auto document = TownWithTowers(app);
        orv::ToolTipEditor dialog("Towers");
        EXPECT_EQ(dialog.objectName(), "ToolTipEditor");
        EXPECT_EQ(dialog.windowTitle(), "Edit Tooltip");
        EXPECT_EQ(dialog.size(), QSize(400, 300));
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
        auto* preview = dialog.findChild<QPushButton*>("btnPreview");
        ASSERT_NE(preview, nullptr);
        ASSERT_NE(dialog.findChild<orv::ToolTipEdit*>("textEdit"), nullptr);
        ASSERT_NE(dialog.findChild<QDialogButtonBox*>("buttonBox"), nullptr);
        EXPECT_EQ(dialog.editor()->attributeNames(),
                  (QStringList{"Height", "Name", "Width", "_ID"}));
        EXPECT_FALSE(preview->isEnabled());

        dialog.setText("<b>%Name%</b>");
        EXPECT_TRUE(preview->isEnabled());
        QTest::mouseClick(preview, Qt::LeftButton);
        ASSERT_FALSE(app.made.isNull());
        const QLabel* shown = app.made->findChild<QLabel*>("lblInfo");
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->text(), "<b>%Name%</b>");
        delete app.made.data();

        dialog.setText(QString());
        EXPECT_FALSE(preview->isEnabled());

        // OK and Cancel close the dialog with their results.
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
        dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
        ASSERT_EQ(finished.count(), 2);
        EXPECT_EQ(finished.at(1).at(0).toInt(), int(QDialog::Rejected));

        // The link dialog: one line, completion, no HTML.
        orv::LinkEditor linkDialog("Towers");
        EXPECT_EQ(linkDialog.windowTitle(), "Edit Link");
        EXPECT_EQ(linkDialog.width(), 400);
        EXPECT_EQ(linkDialog.maximumHeight(), linkDialog.height());
        orv::LinkEdit& edit = *linkDialog.editor();
        linkDialog.show();
        edit.setFocus();

        // Return without the popup adds no line.
        Place(edit, "http://127.0.0.1/a");
        QTest::keyClick(&edit, Qt::Key_Return);
        QTest::keyClick(&edit, Qt::Key_Enter);
        EXPECT_EQ(linkDialog.text(), "http://127.0.0.1/a");
        EXPECT_EQ(edit.document()->blockCount(), 1);

        // With the popup open it picks the highlighted name.
        Place(edit, "http://127.0.0.1/?q=");
        QTest::keyClicks(&edit, "%Na");
        EXPECT_EQ(Offered(edit), QStringList{"Name"});
        QTest::keyClick(edit.completer()->popup(), Qt::Key_Return);
        EXPECT_EQ(linkDialog.text(), "http://127.0.0.1/?q=%Name%");

        // Pasted lines keep only the last paragraph.
        edit.setPlainText(QString());
        edit.insertPlainText("first\nsecond\nhttp://127.0.0.1/%Name%");
        EXPECT_EQ(edit.document()->blockCount(), 1);
        EXPECT_EQ(linkDialog.text(), "http://127.0.0.1/%Name%");
        linkDialog.setText("file:///x/%Height%.html");
        EXPECT_EQ(linkDialog.text(), "file:///x/%Height%.html");
    });
}

TEST(ToolTipEditTest, FocusChangesAnnounceTheEdit) {
    fwtest::RunIsolated([] {
        FreshApp();
        QWidget window;
        auto* edit = new orv::ToolTipEdit(&window);
        auto* other = new QPushButton(&window);
        window.show();
        QSignalSpy started(edit, &orv::ToolTipEdit::editingStarted);
        QSignalSpy finished(edit, &orv::ToolTipEdit::editingFinished);
        QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
        QApplication::sendEvent(edit, &in);
        QFocusEvent popupOut(QEvent::FocusOut, Qt::PopupFocusReason);
        QApplication::sendEvent(edit, &popupOut);
        QFocusEvent popupIn(QEvent::FocusIn, Qt::PopupFocusReason);
        QApplication::sendEvent(edit, &popupIn);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &out);
        EXPECT_EQ(started.count(), 1);
        EXPECT_EQ(finished.count(), 1);
        // Without an open model nothing is offered.
        edit->setFeatureClasses({"Towers"});
        EXPECT_TRUE(edit->attributeNames().isEmpty());
        (void)other;
    });
}

} // namespace tooltip_edit_test
