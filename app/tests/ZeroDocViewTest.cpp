#include <filesystem>
#include <string>
#include <vector>

#include <QFileInfo>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "MainWindow/ZeroDocView.h"
#include "NamedModel.h"
#include "svtest/LogCapture.h"
#include "svtest/ScopedEnv.h"
#include "svtest/TempDir.h"

namespace zero_doc_view_test {

using apptest::App;

class Page : public orv::ZeroDocView {
public:
    using ZeroDocView::OnLinkClicked;
    using ZeroDocView::PageText;
};

using apptest::MakeNamedModel;

struct RecentModels {
    RecentModels() { App().RemoveMRUList("Mru.Cities"); }
    ~RecentModels() { App().RemoveMRUList("Mru.Cities"); }
    // Newest first, as the list keeps them.
    void set(const std::vector<std::string>& paths) {
        App().RemoveMRUList("Mru.Cities");
        for (auto it = paths.rbegin(); it != paths.rend(); ++it)
            App().UpdateMRUList("Mru.Cities", QString::fromStdString(*it), 10, false);
    }
    svtest::TempDir dir{"zerodoc-models"};
};

int Count(const QString& text, const QString& part) {
    return text.count(part);
}

// At most five recent models; an unreadable one among them is dropped from the stored list
// and not shown; long names are shortened; a model without a thumbnail shows "icon.png".
TEST(ZeroDocView, ListsFiveRecentModelsAndDropsUnreadableOnes) {
    RecentModels recent;
    std::vector<std::string> models;
    const char* names[] = {
        "ABCDEFGHIJKLMNOPQRSTU", "ABCDEFGHIJKLMNOPQRST", "Third", "Fourth", "Fifth", "Sixth"};
    for (int i = 0; i < 6; ++i) {
        models.push_back(recent.dir.sub("m" + std::to_string(i) + ".sqlite"));
        MakeNamedModel(models.back(), names[i]);
    }
    recent.dir.write("m0.files/Thumbnail.png", "png");
    const std::string unreadable = recent.dir.sub("broken.sqlite");
    recent.dir.write("broken.sqlite", "not a model");
    std::vector<std::string> stored = models;
    stored.insert(stored.begin() + 1, unreadable);
    Page page; // made before the list: its first build would take the unreadable one away
    recent.set(stored);
    QString text = page.PageText();
    EXPECT_FALSE(text.contains("<!-- ORV:MRULIST -->"));
    EXPECT_EQ(Count(text, "<div class=\"mru-wrapper\">"), 4);
    EXPECT_FALSE(text.contains("broken"));
    EXPECT_FALSE(App().GetMRUStringList("Mru.Cities").contains(QString::fromStdString(unreadable)));

    text = page.PageText();
    EXPECT_EQ(Count(text, "<div class=\"mru-wrapper\">"), 5);
    EXPECT_TRUE(text.contains("<p class=\"mru-filename\">ABCDEFGHIJKLMNOPQ...</p>"));
    EXPECT_TRUE(text.contains("<p class=\"mru-filename\">ABCDEFGHIJKLMNOPQRST</p>"));
    EXPECT_TRUE(text.contains("<p class=\"mru-filename\">Fifth</p>"));
    EXPECT_FALSE(text.contains("Sixth"));
    EXPECT_TRUE(text.contains(QString::fromStdString("<img src=\"" +
                                                     recent.dir.sub("m0.files/Thumbnail.png") +
                                                     "\" class=\"mru-thumbnail\"/>")));

    // The nine pieces of one model, in order.
    const QString folder =
        QString::fromStdString(std::filesystem::canonical(recent.dir.path()).string());
    const QString path = QString::fromStdString(models[1]);
    const QString expected = "<div class=\"mru-wrapper\">\n"
                             "<a href=\"orv-opencity:" +
                             QString::fromLatin1(QUrl::toPercentEncoding(path)) + "\" title=\"" +
                             path +
                             "\">\n"
                             "<div class=\"mru-item\">\n"
                             "<img src=\"icon.png\" class=\"mru-thumbnail\"/>"
                             "<!-- ORV:SERVICEOVERLAY " +
                             folder +
                             "/m1.files -->"
                             "</div>\n"
                             "<p class=\"mru-filename\">ABCDEFGHIJKLMNOPQRST</p>\n"
                             "</a>\n"
                             "</div>\n";
    EXPECT_TRUE(text.contains(expected)) << text.toStdString();
    EXPECT_TRUE(QString::fromLatin1(QUrl::toPercentEncoding(path)).startsWith("%2F"));
}

// Names and paths go into the page escaped: a model named as markup shows as text, and a
// path with "--" cannot end the comment it is written into.
TEST(ZeroDocView, EscapesNamesAndPaths) {
    RecentModels recent;
    const std::string path = recent.dir.sub("a--b&c/x-->y<z>.sqlite");
    MakeNamedModel(path, "<script>x()</script>");
    recent.set({path});
    Page page;
    const QString text = page.PageText();
    EXPECT_FALSE(text.contains("<script>")) << text.toStdString();
    EXPECT_TRUE(text.contains(">&lt;script&gt;x()&lt;/script&gt;</p>"));
    const int start = text.indexOf("<!-- ORV:SERVICEOVERLAY ");
    ASSERT_GE(start, 0);
    const int end = text.indexOf("-->", start);
    const QString comment = text.mid(start + 4, end - start - 4);
    EXPECT_FALSE(comment.contains("--")) << comment.toStdString();
    EXPECT_TRUE(comment.endsWith("x-&#45;&gt;y&lt;z&gt;.files ")) << comment.toStdString();
    EXPECT_FALSE(text.contains("title=\"" + QString::fromStdString(path)));
    EXPECT_TRUE(text.contains("a--b&amp;c/x--&gt;y&lt;z&gt;.sqlite\""));
}

// The links: "orv-" pages through the desktop's handler (logged in a headless run), other
// schemes straight to it, paths of "orv-opencity:" fully decoded, other "orv-" links
// announced; nothing at all while a model is open.
TEST(ZeroDocView, FollowsItsLinks) {
    auto& app = App();
    svtest::ScopedEnv headless("STRATAVO_HEADLESS", "1");
    QStringList opened;
    app.onOpen = [&](const QString& uri) { opened << uri; };
    Page page;
    QSignalSpy other(&page, &orv::ZeroDocView::LinkClicked);
    int refreshed = 0;
    QObject::connect(&page, &orv::ZeroDocView::FillContent, [&](QString&) { ++refreshed; });
    svtest::LogCapture log;
    page.OnLinkClicked(QUrl("orv-productpage:"));
    page.OnLinkClicked(QUrl("orv-wikipage:"));
    page.OnLinkClicked(QUrl("https://www.example.org/a%20b"));
    page.OnLinkClicked(QUrl("orv-something:else"));
    const QString model = "/models/C: drive/my model #1 100%.sqlite";
    page.OnLinkClicked(QUrl("orv-opencity:" + QString::fromLatin1(QUrl::toPercentEncoding(model))));
    app.documents = 1;
    page.OnLinkClicked(QUrl("orv-wikipage:"));
    page.OnLinkClicked(QUrl("orv-something:late"));
    app.documents = -1;
    app.onOpen = nullptr;

    const auto infos = log.messages(log4cplus::INFO_LOG_LEVEL);
    std::vector<std::string> urls;
    for (const std::string& line : infos)
        if (line.rfind("URL: ", 0) == 0)
            urls.push_back(line);
    EXPECT_EQ(urls,
              (std::vector<std::string>{"URL: " + app.GetProductPageUrl().toString().toStdString(),
                                        "URL: " + app.GetWikiPageUrl().toString().toStdString(),
                                        "URL: https://www.example.org/a%20b"}));
    ASSERT_EQ(other.count(), 1);
    EXPECT_EQ(other[0][0].toUrl(), QUrl("orv-something:else"));
    EXPECT_EQ(opened, QStringList{model});
    EXPECT_EQ(refreshed, 1); // the model did not open: the page is built again
}

// The sample project is copied into the user's model folder once, then opened.
TEST(ZeroDocView, SampleProjectIsCopiedOnceAndOpened) {
    auto& app = App();
    svtest::TempDir dir("zerodoc-sample");
    dir.write("resources/SampleProjects/VavuDora/VavuDora.sqlite", "first");
    dir.write("resources/SampleProjects/VavuDora/VavuDora.files/Thumbnail.png", "png");
    dir.mkdir("resources/assets");
    const QString resources = app.GetResourceDataPath();
    const QString models = app.GetUserDataPath();
    app.SetResourceDataPath(QString::fromStdString(dir.sub("resources")));
    app.SetUserDataPath(QString::fromStdString(dir.sub("user/models")));
    QStringList opened;
    app.onOpen = [&](const QString& uri) { opened << uri; };
    Page page;
    page.OnLinkClicked(QUrl("orv-sampleproject:"));
    const std::string target = dir.sub("user/models/VavuDora.sqlite");
    EXPECT_EQ(svtest::ReadText(target), "first");
    EXPECT_EQ(svtest::ReadText(dir.sub("user/models/VavuDora.files/Thumbnail.png")), "png");
    dir.write("resources/SampleProjects/VavuDora/VavuDora.sqlite", "second");
    page.OnLinkClicked(QUrl("orv-sampleproject:"));
    EXPECT_EQ(svtest::ReadText(target), "first");
    app.onOpen = nullptr;
    app.SetResourceDataPath(resources);
    app.SetUserDataPath(models);
    const QString canonical = QString::fromStdString(std::filesystem::canonical(target).string());
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(QFileInfo(opened[0]).canonicalFilePath(), canonical);
    EXPECT_EQ(opened[1], opened[0]);
}

} // namespace zero_doc_view_test
