/*
 * Shows an HTML start page with recently used models and handles the links on it. Refresh reads a
 * template from disk, PageText replaces its marker with one tile for each readable model, and the
 * result is loaded into the web view. Clicked links do not navigate: OnLinkClicked reads their
 * scheme and opens a model, a dialog, the sample project or an external page. The tiles and the
 * link handler depend on each other through the "orv-" schemes and the encoding of the path.
 */
#include "MainWindow/ZeroDocView.h"

#include <memory>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QShowEvent>
#include <QTextStream>
#include <QWebPage>
#include <QWebSettings>

#include "Headless/Headless.h"
#include "MainWindow/AtriumMainWindow.h"
#include "svcore/files/File.h"
#include "svcore/runtime/LeakCheckExemption.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcore/text/DateTime.h"
#include "svcoreapi/Data/TellyLogger.h"
#include "svcoreapi/Data/TellyWaypoint.h"
#include "svdata/CityInfo.h"
#include "svframework/Model/CityDirectory.h"
#include "svframework/OrvApplication.h"

namespace orv {

namespace {

const char* const kMruList = "Mru.Cities";
const char* const kMarker = "<!-- ORV:MRULIST -->";
// Limits the entries looked at, not the tiles shown: if the second of seven entries cannot be
// read, four tiles appear.
constexpr int kMostModels = 5;
constexpr int kLongestName = 20;
// Three less than kLongestName, which leaves room for the dots: 23 characters become 17 plus
// "...", 20 in all, while a name of exactly 20 stays whole.
constexpr int kShortenedName = 17;

// Text that goes into a comment: escaped like any other, and no "--" left to end it early.
QString CommentText(const QString& text) {
    // Escaping comes first; done afterwards, it would turn the ampersand of the inserted "&#45;"
    // into "&amp;". For example, "a--b" ends as "a-&#45;b".
    QString out = text.toHtmlEscaped();
    while (out.contains(QLatin1String("--")))
        out.replace(QLatin1String("--"), QLatin1String("-&#45;"));
    return out;
}

} // namespace

ZeroDocView::ZeroDocView(QWidget* parent) : QWebView(parent) {
    setAcceptDrops(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Closing the view deletes it, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    {
        // WebKit keeps blocks that the page's first frame makes beyond the page's life.
        const LeakCheckExemption exemption;
        // The first call to page() creates the page, so it has to happen inside this scope, before
        // the calls below that would create it too.
        page();
    }
    connect(this, &QWebView::linkClicked, this, &ZeroDocView::OnLinkClicked);
    // Makes WebKit report every click through linkClicked instead of trying to load the "orv-"
    // addresses itself.
    page()->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
    setContextMenuPolicy(Qt::NoContextMenu);
    // A static setting that affects all WebKit pages of the process; zero capacities switch the
    // object cache off.
    QWebSettings::setObjectCacheCapacities(0, 0, 0);
    // Nobody can have connected to FillContent yet, so its receivers first take part in the
    // refresh that showEvent makes.
    Refresh();
}

ZeroDocView::~ZeroDocView() = default;

QString ZeroDocView::TemplatePath() {
    const OrvApplication* app = OrvApplication::Instance();
    const QString locale = app ? app->GetLocaleStr() : QStringLiteral("en-US");
    // The arg() overload with several values fills all markers in one pass, so a "%2" inside a
    // folder name is not taken for a marker.
    return QStringLiteral("%1/%2/%3/zerodoc.html")
        .arg(QCoreApplication::applicationDirPath(), locale, QStringLiteral("html"));
}

void ZeroDocView::showEvent(QShowEvent* event) {
    QWebView::showEvent(event);
    // Spontaneous events come from the window system, such as a restore from the minimized state;
    // only a show made by the program rebuilds the page.
    if (!event->spontaneous())
        Refresh();
}

void ZeroDocView::Refresh() {
    try {
        const QString path = TemplatePath();
        const QString text = PageText();
        {
            // And blocks that loading content makes.
            const LeakCheckExemption exemption;
            // The template's address serves as base, so relative references such as icon.png
            // resolve in its folder.
            setHtml(text, QUrl::fromLocalFile(path));
        }
        setFocus(Qt::OtherFocusReason);
    } catch (...) {
        // The page keeps what it showed.
    }
}

QString ZeroDocView::PageText() {
    QString text;
    QFile file(TemplatePath());
    if (file.exists() && file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&file);
        in.setCodec("UTF-8");
        text = in.readAll();
    }
    // A missing or empty template ends here: the page becomes blank and FillContent is not
    // emitted.
    if (text.isEmpty())
        return text;

    OrvApplication* app = OrvApplication::Instance();
    // A local list, so updating the stored one inside the loop does not disturb the iteration.
    const QStringList recent = app ? app->GetMRUStringList(kMruList) : QStringList();
    QString list;
    for (int i = 0; i < recent.size() && i < kMostModels; ++i) {
        const QString& path = recent[i];
        CityInfo info;
        // An unreadable model gets no tile. The application pointer cannot be null here, as the
        // list would then be empty.
        if (!CityDirectory::cityInfo(info, path)) {
            app->UpdateMRUList(kMruList, path, kMostModels, true);
            continue;
        }
        const QFileInfo model(path);
        const QString folder = model.canonicalPath();
        const QString base = model.completeBaseName();
        // For "Town.v2.ext" the base name is "Town.v2", so the picture is looked for in
        // "Town.v2.files" beside the model.
        const QString thumbnailPath =
            QStringLiteral("%1/%2.files/%3").arg(folder, base, QStringLiteral("Thumbnail.png"));
        const QString thumbnail =
            QFileInfo(thumbnailPath).isFile() ? thumbnailPath : QStringLiteral("icon.png");
        // Encodes the whole path, separators included, so "/a b" becomes "%2Fa%20b". OnLinkClicked
        // removes the scheme and decodes the rest once.
        const QString link = QString::fromLatin1(QUrl::toPercentEncoding(path));
        QString name = QString::fromStdWString(info.name);
        if (name.size() > kLongestName)
            name = name.left(kShortenedName) + QStringLiteral("...");

        // Names and paths come from files anybody may hand the user: every value is escaped,
        // so that none of them can add markup or script to the page.
        list += QStringLiteral("<div class=\"mru-wrapper\">\n");
        // Both values go into one arg() call: the encoded link contains sequences like "%20",
        // which a chained second arg() would treat as markers.
        list += QStringLiteral("<a href=\"orv-opencity:%1\" title=\"%2\">\n")
                    .arg(link.toHtmlEscaped(), path.toHtmlEscaped());
        list += QStringLiteral("<div class=\"mru-item\">\n");
        list += QStringLiteral("<img src=\"%1\" class=\"mru-thumbnail\"/>")
                    .arg(thumbnail.toHtmlEscaped());
        list += QStringLiteral("<!-- ORV:SERVICEOVERLAY %1/%2.files -->")
                    .arg(CommentText(folder), CommentText(base));
        list += QStringLiteral("</div>\n");
        list += QStringLiteral("<p class=\"mru-filename\">%1</p>\n").arg(name.toHtmlEscaped());
        list += QStringLiteral("</a>\n");
        list += QStringLiteral("</div>\n");
    }
    // Without tiles the marker stays in the text; being an HTML comment, it shows nothing.
    if (!list.isEmpty())
        text.replace(QLatin1String(kMarker), list, Qt::CaseSensitive);
    emit FillContent(text);
    return text;
}

void ZeroDocView::OnLinkClicked(const QUrl& url) {
    OrvApplication* app = OrvApplication::Instance();
    // Links on the page work only while no document is open.
    if (!app || app->DocumentCount() > 0)
        return;
    const QString scheme = url.scheme();
    if (!scheme.startsWith(QLatin1String("orv-"))) {
        Headless::OpenUrl(url);
        return;
    }
    // Starting from the options type: Qt's operator| of the two option enumerations passes the
    // component option through the URL option enumeration, which cannot hold it.
    const QString rest = QUrl::fromPercentEncoding(
        url.toString(QUrl::FormattingOptions(QUrl::RemoveScheme) | QUrl::FullyEncoded).toUtf8());
    auto* window = qobject_cast<AtriumMainWindow*>(app->MainWindow());
    if (scheme == QLatin1String("orv-opencity")) {
        // An open link without a path asks for the file dialog instead.
        if (rest.isEmpty()) {
            if (window)
                window->ShowFileOpen();
        } else if (!app->OpenDocument(rest, QString())) {
            // Opening failed, so the list is rebuilt and drops entries that can no longer be read.
            Refresh();
        }
    } else if (scheme == QLatin1String("orv-newcity")) {
        if (window)
            window->ShowFileNew();
    } else if (scheme == QLatin1String("orv-sampleproject")) {
        OpenSampleProject();
    } else if (scheme == QLatin1String("orv-productpage")) {
        Headless::OpenUrl(app->GetProductPageUrl());
    } else if (scheme == QLatin1String("orv-wikipage")) {
        Headless::OpenUrl(app->GetWikiPageUrl());
    } else {
        // Other "orv-" schemes are passed on to whoever listens to this signal.
        emit LinkClicked(url);
    }
}

void ZeroDocView::OpenSampleProject() {
    // Not tested for null, since OnLinkClicked returns earlier without an application.
    OrvApplication* app = OrvApplication::Instance();
    const CityDirectory models(app->GetUserDataPath());
    models.checkAndCreateCityDir();
    const QString target = models.cityPath(QStringLiteral("VavuDora"));
    // An existing copy is opened as it is, so changes the user made to the sample are kept.
    if (!QFileInfo::exists(target)) {
        TellyWaypoint waypoint(L"QTK.SampleDataUsed");
        waypoint.addState(std::make_shared<TellyState>(L"QTK.SampleDataUsed_State", L"QTK.CopyTime",
                                                       DateTime::Now()));
        TellyLogger::WaypointReached(waypoint);

        // Override cursors stack, so each set needs its restore; keep early returns out of the
        // stretch between the two.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const QString source = QStringLiteral("%1/SampleProjects/%2")
                                   .arg(app->GetResourceDataPath(), QStringLiteral("VavuDora"));
        const QDir sourceDir(source);
        const QString folder = models.cityDirectory();
        // A missing source folder yields no entries, so this start value is what leads to the
        // message.
        bool copied = sourceDir.exists();
        const QFileInfoList entries = sourceDir.entryInfoList(
            QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot,
            QDir::Unsorted);
        for (const QFileInfo& entry : entries) {
            // A folder is copied into the model folder under its own name.
            const bool ok =
                entry.isDir() ? File::CopyDir(entry.absoluteFilePath().toStdWString(),
                                              folder.toStdWString(), 126)
                              : File::Copy(entry.absoluteFilePath().toStdWString(),
                                           (folder + "/" + entry.fileName()).toStdWString(), true);
            // One failure marks the whole copy as failed, yet the remaining entries are still
            // tried, because ok is computed before this line.
            copied = copied && ok;
        }
        QApplication::restoreOverrideCursor();
        if (!copied) {
            UiPrompt::Message box;
            box.icon = UiPrompt::Icon::Information;
            box.title = tr("Copying Failed").toStdWString();
            box.text = tr("The Vavu Dora sample data could not be copied to %0.")
                           .replace(QLatin1String("%0"), folder)
                           .toStdWString();
            box.buttons = UiPrompt::Ok;
            box.parent = this;
            UiPrompt::Ask(box);
            return;
        }
    }
    app->OpenDocument(target, QString());
}

} // namespace orv
