// The reconnect dialog over configurations that record their saves: one row per file, the
// icons, the replacements filled in for files moved together, the browse editor, and what OK
// and Cancel write.

#include <filesystem>
#include <fstream>
#include <string>

#include <QAbstractItemModel>
#include <QDialogButtonBox>
#include <QFile>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include "DataSourceTestSupport.h"
#include "DataSources/DataSourceReconnectDlg.h"
#include "svcoreapi/Import/FbxDataImportConfig.h"
#include "svcoreapi/Import/FdoDataImportConfig.h"
#include "svcoreapi/Import/RasterDataImportConfig.h"

namespace reconnect_dialog_test {

using orv::DataSourceReconnectDlg;
using orv::UiPrompt;

// Stands in for a stored configuration of type Base: the connection string is set directly and a
// save is only counted, so a test can compare what the dialog wrote and how often it saved.
template <class Base> struct Saving : Base {
    explicit Saving(const std::string& connection) : Base(nullptr) {
        // The explicit this is required, as connectionString belongs to a base that depends on the
        // template argument and is not found by plain name lookup.
        this->connectionString = QString::fromStdString(connection).toStdWString();
    }
    // Does not call Base::save, so nothing is stored. The method is const, which is why the
    // counter has to be mutable.
    void save() const override { ++saves; }
    std::string connection() const {
        return QString::fromStdWString(this->connectionString).toStdString();
    }
    mutable int saves = 0;
};
using ModelFile = Saving<orv::api::FbxDataImportConfig>;
using RasterSet = Saving<orv::api::RasterDataImportConfig>;
using Server = Saving<orv::api::FdoDataImportConfig>;

// Makes the missing parent folders first, since opening a stream does not create them. The
// temporary stream is closed at the end of its statement, so the file exists on return; an
// existing file is overwritten.
void Touch(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "x";
}

// Finds the view by its object name, so renaming "fileTree" in the dialog breaks these tests at
// run time and not when they are built.
QTreeView* TreeOf(DataSourceReconnectDlg& dialog) {
    return dialog.findChild<QTreeView*>("fileTree");
}

// Reads the display text of the top-level rows in model order. A cell without data becomes an
// empty string, so an unset replacement compares equal to "".
QStringList Column(QAbstractItemModel* model, int column) {
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row)
        out << model->index(row, column).data().toString();
    return out;
}

// The resource an icon was made from, told by its pixels; "" for no icon.
std::string IconName(const QVariant& value) {
    if (!value.isValid())
        return "";
    // Both icons are rendered at the same 16 by 16 size, because the comparison is of whole images
    // and another size would never match.
    const QImage shown = qvariant_cast<QIcon>(value).pixmap(16, 16).toImage();
    for (const char* name :
         {":/Icons/Import/check.png", ":/Icons/Common/Cancel_16.png", ":/Icons/Import/missing.png"})
        if (QIcon(QString::fromLatin1(name)).pixmap(16, 16).toImage() == shown)
            return name;
    // Differs from the "" of a cell without an icon, so a failed expectation tells a wrong icon
    // from an absent one.
    return "another icon";
}

// Takes a top-level row. The result is the resource path that IconName recognises, so expectations
// can be written as paths.
std::string Icon(QAbstractItemModel* model, int row, int column) {
    return IconName(model->index(row, column).data(Qt::DecorationRole));
}

// Two configurations share a missing file; a raster set holds two missing files and an
// existing one; a third folder and a folder that differs in case hold missing files whose
// names exist in the new folder; a server source has no files.
struct Sources {
    explicit Sources(const std::string& d)
        : first(d + "/old/a.obj"), second(d + "/old/a.obj"),
          rasters(d + "/old/r1.tif;" + d + "/here/e.tif;" + d + "/old/r2.tif"),
          others(d + "/third/x.tif;" + d + "/Old/r3.tif"), server("Service=db.example;") {
        // Only here/e.tif and the files in new/ are created. Nothing exists in old/, Old/ or
        // third/, and r2.tif is left out of new/ so that one file of old/ has no counterpart
        // there.
        Touch(d + "/here/e.tif");
        for (const char* name :
             {"/new/a.obj", "/new/r1.tif", "/new/x.tif", "/new/r3.tif", "/new/other.tif"})
            Touch(d + name);
        // The deleters do nothing because the configurations are members of this struct. It must
        // therefore outlive every dialog given the list, and a copy of it would still point at the
        // members of the first object.
        list = {std::shared_ptr<orv::api::DataImportConfig>(&first, [](auto*) {}),
                std::shared_ptr<orv::api::DataImportConfig>(&second, [](auto*) {}),
                std::shared_ptr<orv::api::DataImportConfig>(&rasters, [](auto*) {}),
                std::shared_ptr<orv::api::DataImportConfig>(&others, [](auto*) {}),
                std::shared_ptr<orv::api::DataImportConfig>(&server, [](auto*) {})};
    }
    ModelFile first, second;
    RasterSet rasters, others;
    Server server;
    // The server has to stay the last entry: the cancel test takes list.back() as a list without
    // any file.
    DataSourceReconnectDlg::Configs list;
};

// Follows one dialog from its first state through edits to OK. The row numbers used throughout
// come from the sorted list checked near the start, and each later edit builds on the replacements
// left by the one before.
TEST(DataSourceReconnectDlg, ListsEachFileOnceAndFillsInFilesMovedTogether) {
    fwtest::RunIsolated([] {
        dstest::FreshApp();
        const std::string d = dstest::Folder() + "/files";
        Sources sources(d);
        // IconName compares rendered pixels, and missing resources would all render as the same
        // empty image, so their presence is checked before any icon is.
        for (const char* icon : {":/Icons/Import/check.png", ":/Icons/Common/Cancel_16.png",
                                 ":/Icons/Import/missing.png"})
            EXPECT_TRUE(QFile::exists(icon)) << icon;
        DataSourceReconnectDlg dialog(sources.list, nullptr);
        EXPECT_EQ(dialog.windowTitle(), "File Data Source Reconnection");
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
        QAbstractItemModel* model = TreeOf(dialog)->model();
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->columnCount(), 2);
        EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Original");
        EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "New");
        EXPECT_FALSE(model->headerData(0, Qt::Vertical).isValid());

        // Ordered per code point: "Old" before "here" before "old" before "third".
        const QString q = QString::fromStdString(d);
        // Seven recorded paths give six rows, as old/a.obj is in two configurations. Row 0 is
        // r3.tif, 1 e.tif, 2 a.obj, 3 r1.tif, 4 r2.tif and 5 x.tif.
        const QStringList rows = {q + "/Old/r3.tif", q + "/here/e.tif", q + "/old/a.obj",
                                  q + "/old/r1.tif", q + "/old/r2.tif", q + "/third/x.tif"};
        // An assertion that ends the body, since everything below addresses rows by number and
        // would test the wrong files after a different order.
        ASSERT_EQ(Column(model, 0), rows);
        // Only e.tif exists at its recorded place, so its replacement starts as its own path and
        // the others start empty.
        EXPECT_EQ(Column(model, 1), QStringList({"", q + "/here/e.tif", "", "", "", ""}));
        // The model is flat: a row has no children, and asking for an index below one gives an
        // invalid index.
        EXPECT_EQ(model->rowCount(model->index(0, 0)), 0);
        EXPECT_FALSE(model->index(0, 0, model->index(0, 0)).isValid());
        EXPECT_FALSE(model->flags(model->index(2, 0)) & Qt::ItemIsEditable);
        EXPECT_TRUE(model->flags(model->index(2, 1)) & Qt::ItemIsEditable);
        EXPECT_EQ(Icon(model, 1, 0), ":/Icons/Import/check.png");
        EXPECT_EQ(Icon(model, 1, 1), ":/Icons/Import/check.png");
        EXPECT_EQ(Icon(model, 2, 0), ":/Icons/Common/Cancel_16.png");
        // The missing file is marked in column 0 only; an empty replacement has no icon.
        EXPECT_EQ(Icon(model, 2, 1), "");

        // Only column 1 with the edit role takes a value.
        EXPECT_FALSE(model->setData(model->index(2, 0), q + "/new/a.obj", Qt::EditRole));
        EXPECT_FALSE(model->setData(model->index(2, 1), q + "/new/a.obj", Qt::DisplayRole));
        EXPECT_EQ(Column(model, 1)[2], "");

        // a.obj found in new/: r1.tif of old/ is there too, r2.tif is not; the third folder
        // and "Old" keep their empty rows although x.tif and r3.tif exist in new/.
        int changes = 0;
        QObject::connect(model, &QAbstractItemModel::dataChanged, [&] { ++changes; });
        EXPECT_TRUE(model->setData(model->index(2, 1), q + "/new/a.obj", Qt::EditRole));
        // One signal is expected for the whole call, although it changes two rows: the edited row
        // 2 and the filled-in row 3.
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(Column(model, 1), QStringList({"", q + "/here/e.tif", q + "/new/a.obj",
                                                 q + "/new/r1.tif", "", ""}));
        EXPECT_EQ(Icon(model, 2, 1), ":/Icons/Import/check.png");

        // Another name is taken as it is and marked; a file that does not exist too.
        EXPECT_TRUE(model->setData(model->index(4, 1), q + "/new/other.tif", Qt::EditRole));
        // The file new/other.tif exists but its name is not r2.tif, which gives a third icon,
        // neither the check nor the cross.
        EXPECT_EQ(Icon(model, 4, 1), ":/Icons/Import/missing.png");
        EXPECT_TRUE(model->setData(model->index(5, 1), q + "/nowhere/x.tif", Qt::EditRole));
        EXPECT_EQ(Icon(model, 5, 1), ":/Icons/Common/Cancel_16.png");
        // A cleared replacement keeps the recorded path.
        EXPECT_TRUE(model->setData(model->index(3, 1), QString(), Qt::EditRole));
        EXPECT_EQ(Column(model, 1)[3], "");
        EXPECT_EQ(Icon(model, 3, 1), "");

        EXPECT_EQ(sources.first.saves + sources.rasters.saves, 0) << "nothing before OK";
        // Goes through the real button, so the connection from the button box to accepting the
        // dialog is tested as well.
        dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // One row stood for both configurations, so its replacement has to reach each of them.
        EXPECT_EQ(sources.first.connection(), d + "/new/a.obj");
        EXPECT_EQ(sources.second.connection(), d + "/new/a.obj");
        // Each path of the set is replaced on its own and the order is kept: r1.tif was cleared
        // and stays in old/, e.tif keeps its path, and r2.tif becomes other.tif.
        EXPECT_EQ(sources.rasters.connection(),
                  d + "/old/r1.tif;" + d + "/here/e.tif;" + d + "/new/other.tif");
        // The replacement for x.tif is written although no such file exists, while r3.tif, whose
        // row stayed empty, keeps its recorded path.
        EXPECT_EQ(sources.others.connection(), d + "/nowhere/x.tif;" + d + "/Old/r3.tif");
        EXPECT_EQ(sources.server.connection(), "Service=db.example;");
        for (const auto* saved : {&sources.first, &sources.second})
            EXPECT_EQ(saved->saves, 1);
        // One save for the configuration, not one for each of its three files.
        EXPECT_EQ(sources.rasters.saves, 1);
        EXPECT_EQ(sources.others.saves, 1);
        // A configuration without files has no row and is not saved either.
        EXPECT_EQ(sources.server.saves, 0);
    });
}

TEST(DataSourceReconnectDlg, CancelWritesNothingAndAnEmptyListStillAccepts) {
    fwtest::RunIsolated([] {
        dstest::FreshApp();
        const std::string d = dstest::Folder() + "/files";
        Sources sources(d);
        {
            // The inner block destroys the dialog before the checks, so a write made during its
            // destruction would be noticed too.
            DataSourceReconnectDlg dialog(sources.list, nullptr);
            QAbstractItemModel* model = TreeOf(dialog)->model();
            // This edit also fills in r1.tif of the same folder, so Cancel has to drop
            // replacements for the raster set as well as for the models.
            ASSERT_TRUE(model->setData(model->index(2, 1), QString::fromStdString(d + "/new/a.obj"),
                                       Qt::EditRole));
            dialog.findChild<QDialogButtonBox*>("buttonBox")
                ->button(QDialogButtonBox::Cancel)
                ->click();
            EXPECT_EQ(dialog.result(), QDialog::Rejected);
        }
        EXPECT_EQ(sources.first.connection(), d + "/old/a.obj");
        EXPECT_EQ(sources.rasters.connection(),
                  d + "/old/r1.tif;" + d + "/here/e.tif;" + d + "/old/r2.tif");
        EXPECT_EQ(sources.first.saves + sources.second.saves + sources.rasters.saves +
                      sources.others.saves,
                  0);

        // Existing files keep their own paths and are saved with them.
        RasterSet present(d + "/here/e.tif;" + d + "/new/x.tif");
        DataSourceReconnectDlg::Configs one = {
            std::shared_ptr<orv::api::DataImportConfig>(&present, [](auto*) {})};
        // Both files were created by Sources above, so the rows are complete without an edit. The
        // save is expected even though the connection string stays the same.
        DataSourceReconnectDlg same(one, nullptr);
        same.accept();
        EXPECT_EQ(present.connection(), d + "/here/e.tif;" + d + "/new/x.tif");
        EXPECT_EQ(present.saves, 1);

        // Ordered per code point: U+FFFD before U+1F600 (their UTF-16 units order the other
        // way round).
        ModelFile emoji("/gone/\xF0\x9F\x98\x80.obj"), replacement("/gone/\xEF\xBF\xBD.obj");
        // Given in the opposite of the expected order, so a list left unsorted fails. U+1F600
        // begins with the UTF-16 unit D83D, which is below FFFD, so sorting by units would fail
        // too.
        DataSourceReconnectDlg::Configs wide = {
            std::shared_ptr<orv::api::DataImportConfig>(&emoji, [](auto*) {}),
            std::shared_ptr<orv::api::DataImportConfig>(&replacement, [](auto*) {})};
        DataSourceReconnectDlg ordered(wide, nullptr);
        EXPECT_EQ(Column(TreeOf(ordered)->model(), 0),
                  QStringList({QString::fromUtf8("/gone/\xEF\xBF\xBD.obj"),
                               QString::fromUtf8("/gone/\xF0\x9F\x98\x80.obj")}));

        // The server entry alone: no rows, yet accepting still has to close the dialog with
        // Accepted.
        DataSourceReconnectDlg::Configs none = {sources.list.back()};
        DataSourceReconnectDlg empty(none, nullptr);
        EXPECT_EQ(TreeOf(empty)->model()->rowCount(), 0);
        empty.accept();
        EXPECT_EQ(empty.result(), QDialog::Accepted);
        EXPECT_EQ(sources.server.saves, 0);
    });
}

// The editor of column 1: browse, then the line edit's text is committed and the editor
// closed, also when the browse was cancelled; column 0 has none.
TEST(DataSourceReconnectDlg, BrowsingCommitsTheEditorAndColumnZeroHasNone) {
    fwtest::RunIsolated([] {
        dstest::FreshApp();
        const std::string d = dstest::Folder() + "/files";
        Touch(d + "/moved/data.tar.gz");
        ModelFile archive(d + "/gone/data.tar.gz");
        ModelFile bare(d + "/gone/README");
        DataSourceReconnectDlg::Configs list = {
            std::shared_ptr<orv::api::DataImportConfig>(&archive, [](auto*) {}),
            std::shared_ptr<orv::api::DataImportConfig>(&bare, [](auto*) {})};
        DataSourceReconnectDlg dialog(list, nullptr);
        // The dialog is really shown, as the mouse events below need a laid-out tree with cell
        // rectangles.
        dialog.show();
        QTreeView* tree = TreeOf(dialog);
        QAbstractItemModel* model = tree->model();
        // An upper-case R sorts before a lower-case d, so README is row 0 and the archive row 1,
        // the reverse of the order in the list.
        ASSERT_EQ(Column(model, 0), QStringList({QString::fromStdString(d + "/gone/README"),
                                                 QString::fromStdString(d + "/gone/data.tar.gz")}));

        // Searches anew on each call, because every edit makes another editor; null means that
        // none is open.
        const auto editor = [&]() { return dialog.findChild<orv::FileEdit*>(); };
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // The cell rectangle is in viewport coordinates, so the clicks go to the viewport and not
        // to the tree. Handling the pending events lets an editor open before the caller looks for
        // it.
        const auto doubleClick = [&](int row, int column) {
            const QRect cell = tree->visualRect(model->index(row, column));
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
            QCoreApplication::processEvents();
        };
        // Double-clicking the recorded path opens nothing; the replacement opens the editor.
        doubleClick(1, 0);
        // Looks for a widget of any type, so an ordinary text editor in column 0 would fail the
        // test as well.
        EXPECT_EQ(tree->viewport()->findChild<QWidget*>(), nullptr) << "an editor opened";
        doubleClick(1, 1);
        ASSERT_NE(editor(), nullptr);
        QTest::keyClick(editor()->findChild<QLineEdit*>(), Qt::Key_Escape);
        // The view removes a closed editor through the event loop. Waiting until it is gone also
        // ensures that the next search finds the new editor and not this one.
        ASSERT_TRUE(dstest::WaitFor([&] { return editor() == nullptr; }, 2000));

        svtest::ScopedPrompt prompt;
        const std::wstring chosen = QString::fromStdString(d + "/moved/data.tar.gz").toStdWString();
        // The answer is queued before the button is pressed, since the request is made while the
        // click is being handled.
        prompt->answerFile(UiPrompt::Kind::OpenFile, {chosen});
        tree->edit(model->index(1, 1));
        ASSERT_NE(editor(), nullptr);
        editor()->findChild<QPushButton*>()->click();
        ASSERT_TRUE(dstest::WaitFor([&] { return editor() == nullptr; }, 2000));
        ASSERT_EQ(prompt->requests().size(), 1u);
        const auto request = prompt->requests()[0];
        const std::wstring recorded =
            QString::fromStdString(d + "/gone/data.tar.gz").toStdWString();
        EXPECT_EQ(request.title, recorded);
        EXPECT_EQ(request.text, recorded);
        // The pattern takes everything after the first dot of the name: data.tar.gz gives *.tar.gz
        // and not *.gz.
        EXPECT_EQ(request.filter, L"Matching Original (*.tar.gz);;All files (*.*)");
        EXPECT_EQ(model->index(1, 1).data().toString().toStdWString(), chosen);

        // Typed, then the browse cancelled: what was typed is committed.
        prompt->answerFile(UiPrompt::Kind::OpenFile, {});
        tree->edit(model->index(0, 1));
        ASSERT_NE(editor(), nullptr);
        editor()->findChild<QLineEdit*>()->setText("/typed/README");
        // Calls the slot by its name through the meta-object, so onFileDialog must remain
        // invokable under that name; otherwise the editor stays open and the wait below fails.
        QMetaObject::invokeMethod(editor(), "onFileDialog");
        ASSERT_TRUE(dstest::WaitFor([&] { return editor() == nullptr; }, 2000));
        // README has no dot, so the extension is empty and the pattern is just "*.".
        EXPECT_EQ(prompt->requests().back().filter, L"Matching Original (*.);;All files (*.*)");
        EXPECT_EQ(model->index(0, 1).data().toString(), "/typed/README");
        // Both queued answers were used, so each browse asked for a file exactly once.
        EXPECT_EQ(prompt->pending(), 0u);
        dialog.hide();
    });
}

} // namespace reconnect_dialog_test
