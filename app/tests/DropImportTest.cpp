#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "DataSourceTestSupport.h"
#include "FeatureDocument.h"
#include "FrameworkTestApp.h"
#include "MainWindow/AtriumMainWindow.h"
#include "MainWindow/ImportDnDHandler.h"
#include "svcore/text/wexception.h"
#include "svcoreapi/Import/DataProviderRegistry.h"
#include "svcoreapi/Import/IDataProvider.h"
#include "svframework/DragDropEventHandlers.h"
#include "svtest/LogCapture.h"
#include "svtest/Process.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"

namespace drop_import_test {

using apptest::App;
using orv::UiPrompt;

const std::string kSample = std::string(SV_BIN_DIR) + "/SampleProjects/VavuDora";

// A provider of ".boom" files that fails while connecting them.
class ThrowingProvider : public orv::api::IDataProvider {
public:
    int getType() const override { return FileSource; }
    const wchar_t* getName() const override { return L"Test.Throwing"; }
    void getExtensions(orv::IEnumerate<std::wstring>& sink) const override {
        sink.Enumerate(L".boom");
    }
    void filesConnect(orv::api::CoreCityModel*, ConfigSink&,
                      const orv::IDataArray<const std::wstring>&) const override {
        throw orv::wexception(L"the provider broke down");
    }
};

std::string Sql(const std::string& path, const std::string& sql) {
    const svtest::ProcessResult run = svtest::RunProcess({"sqlite3", path, sql});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    return run.out;
}

// The program's window over a copy of the sample city, which is open.
struct Drops {
    Drops() {
        std::filesystem::copy(kSample, dir.sub("VavuDora"),
                              std::filesystem::copy_options::recursive);
        path = dir.sub("VavuDora/VavuDora.sqlite");
        document.model = std::make_shared<fwtest::RecordingCity>();
        EXPECT_TRUE(document.model->OpenAt(svtest::WidenUtf8(path)));
        document.city = document.model;
        window = std::make_unique<AtriumMainWindow>();
        window->show();
    }
    ~Drops() {
        window.reset();
        App().active = nullptr;
        App().documents = -1;
    }
    void open() {
        App().active = &document;
        App().documents = 1;
        window->DocumentAdded(&document);
    }
    // Drags the files over the window; whether the window takes the drag.
    bool drag(const std::vector<std::string>& files) {
        mime = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const std::string& file : files)
            urls << QUrl::fromLocalFile(QString::fromStdString(file));
        mime->setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        return enter.isAccepted();
    }
    // Drops what is dragged and lets the queued import run.
    void drop() {
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(window.get(), &event);
        QCoreApplication::processEvents();
    }

    bool withApp = (App(), true);
    svtest::TempDir dir{"drops"};
    std::string path;
    fwtest::FeatureDocument document;
    std::unique_ptr<AtriumMainWindow> window;
    std::unique_ptr<QMimeData> mime;
};

// A shapefile and a text file: the drag is taken; the text file is logged as having no
// provider; the shapefile's configuration is saved into the model, selected in the
// data-source panel and its configuration dialog started.
TEST(DropImport, AShapefileBecomesADataSourceAndATextFileIsLogged) {
    fwtest::RunIsolated([] {
        Drops d;
        const std::string shp = dstest::MakeShapefile(d.dir.sub("points.shp"), 3);
        const std::string txt = d.dir.sub("notes.txt");
        std::ofstream(txt) << "notes";
        const std::string before = Sql(d.path, "SELECT count(*) FROM DataSources");

        // No model open: the window is not interested.
        EXPECT_FALSE(d.drag({shp}));
        EXPECT_TRUE(d.window->DragDropHandlers().isEmpty());

        d.open();
        EXPECT_FALSE(d.drag({txt})) << "only files without a provider";
        ASSERT_TRUE(d.drag({txt, shp}));
        EXPECT_EQ(d.window->DropHandler()->PendingFiles(),
                  (QStringList{QString::fromStdString(txt), QString::fromStdString(shp)}));

        svtest::ScopedPrompt prompt;
        QList<qint64> selected;
        prompt->answerDialog(QDialog::Rejected, [&](void*, const std::string& className) {
            EXPECT_EQ(className, "orv::DataSourceConfigurationDlg");
            auto* panel = qobject_cast<orv::DataSourceExplorer*>(d.window->GetDataSourceExplorer());
            ASSERT_NE(panel, nullptr);
            for (QTreeWidgetItem* item : panel->selectedConfigItems())
                selected << panel->configOf(item)->id;
        });
        svtest::LogCapture log;
        d.drop();
        EXPECT_TRUE(dstest::WaitFor([&] { return prompt->pending() == 0; }));

        const auto errors = log.errors();
        const std::string line = "No data provider for the given uri ('" + txt + "') found.";
        EXPECT_NE(std::find(errors.begin(), errors.end(), line), errors.end());
        EXPECT_EQ(std::stoi(Sql(d.path, "SELECT count(*) FROM DataSources")),
                  std::stoi(before) + 1);
        const std::string newest = Sql(d.path, "SELECT max(rowid) FROM DataSources");
        EXPECT_EQ(selected, QList<qint64>{std::stoll(newest)});
        EXPECT_NE(Sql(d.path, "SELECT _ConnectionString FROM DataSources WHERE rowid = " + newest)
                      .find("points.shp"),
                  std::string::npos);

        // The last document going takes the handler out of the chain.
        d.window->DocumentWillBeRemoved(&d.document);
        EXPECT_FALSE(d.window->DragDropHandlers().contains(d.window->DropHandler()));
    });
}

// A provider that throws while connecting is reported like one that found nothing: the
// "Error" box, nothing saved, and the program goes on. (Each drop case runs in a child: its window
// paints a web page, and the web engine keeps fonts of the first application of the process,
// which an earlier isolated case may have replaced.)
TEST(DropImport, AProviderThatThrowsGivesTheErrorBox) {
    fwtest::RunIsolated([] {
        Drops d;
        auto provider = std::make_shared<ThrowingProvider>();
        auto& registry =
            const_cast<orv::api::DataProviderRegistry&>(App().getDataProviderRegistry());
        ASSERT_TRUE(registry.Register(provider));
        const std::string boom = d.dir.sub("data.boom");
        std::ofstream(boom) << "x";
        const std::string before = Sql(d.path, "SELECT count(*) FROM DataSources");
        d.open();
        ASSERT_TRUE(d.drag({boom}));
        svtest::ScopedPrompt prompt;
        prompt->answerMessage(UiPrompt::Ok);
        d.drop();
        registry.Unregister(provider);
        const auto requests = prompt->requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].icon, UiPrompt::Icon::Critical);
        EXPECT_EQ(requests[0].title, L"Error");
        EXPECT_EQ(requests[0].text, L"Failed to connect to data source. Please refer to the log "
                                    L"window for further details.");
        EXPECT_EQ(requests[0].buttons, UiPrompt::Ok);
        EXPECT_EQ(Sql(d.path, "SELECT count(*) FROM DataSources"), before);
        EXPECT_EQ(d.window->GetDataSourceExplorer(), nullptr);
    });
}

} // namespace drop_import_test
