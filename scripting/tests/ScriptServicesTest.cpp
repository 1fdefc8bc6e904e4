/*
 * Runs small scripts in a RecordedEngine and checks, mostly as text, what the file, ui and
 * velm.UrlReader services give back. Eval is the common path: it turns a result or a thrown error
 * into a string and fails the test when the engine reports an error itself. The file tests work on
 * a temporary folder of their own. The ui tests queue answers in a ScopedPrompt before the script
 * asks, then inspect the requests it recorded. The reader tests connect to a Python server on the
 * loopback interface, whose first line of output is the port that their URLs need.
 */
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QScriptValue>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include "ScriptTestApp.h"
#include "svscript/UrlReader.h"
#include "svtest/Process.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"

namespace script_services_test {

using scripttest::RecordedEngine;

// A script text as a string literal of a script.
QString Quoted(const std::string& text) {
    // The result carries its own double quotes, so callers put it into a script without adding
    // any. Just quotes and backslashes are escaped: a"b becomes "a\"b". A line break would go
    // through unchanged and end the literal early, so the text must be a single line.
    QString out = QStringLiteral("\"");
    for (const QChar c : QString::fromStdString(text)) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

// What a script expression gives, or the message of what it threw.
QString Eval(RecordedEngine& r, const QString& expression) {
    // The placeholder stands inside String(...), so it takes one expression; a test that needs
    // statements wraps them in a function called on the spot. String() also makes the results
    // comparable as text: false comes back as "false" and -1 as "-1". The catch reads e.message,
    // so a thrown value without that property would show as "threw: undefined".
    const QScriptValue v =
        r.Run(QStringLiteral("(function () { try { return String(%1); } catch (e) { return "
                             "'threw: ' + e.message; } })()")
                  .arg(expression));
    // An error caught by the script does not belong in this list. The list is not cleared here, so
    // one reported error also fails each later Eval on the same engine, including errors left by a
    // plain Run before it.
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join("|").toStdString();
    return v.toString();
}

// ---- file --------------------------------------------------------------------------------

struct FileCase {
    const char* expression; // %1 is the test folder, in slash form
    // The String() form of the result, so booleans and numbers are written as text.
    const char* expected;
};

class FileQueries : public ::testing::TestWithParam<FileCase> {};

// Each case builds its folder anew, because some cases rename or remove five.txt and others need
// it in place.
TEST_P(FileQueries, AnswerAsTheFileLayerDoes) {
    svtest::TempDir dir("svscript-file");
    dir.write("five.txt", "12345");
    dir.mkdir("sub");
    RecordedEngine r;
    // Replaces each %1, as some expressions name the folder more than once. The path lands inside
    // a single-quoted script literal without escaping, so it must hold no quote or backslash.
    const QString expression =
        QString::fromUtf8(GetParam().expression)
            .replace(QStringLiteral("%1"), QString::fromStdString(dir.path()));
    EXPECT_EQ(Eval(r, expression).toStdString(), GetParam().expected) << GetParam().expression;
}

// Backslashes pass through two parsers: four in this source are two in the script and one in the
// path, so the first case asks about C:\data\model.sqlite and expects forward slashes back. The
// cases also fix the quiet failures: a size of -1 for a folder or a missing file, and empty text,
// not an exception, when reading a missing file. The cases with && or + rely on the script
// evaluating from left to right, so the change happens before the query that checks it.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileQueries,
    ::testing::Values(FileCase{"file.FolderName('C:\\\\data\\\\model.sqlite')", "C:/data/"},
                      FileCase{"file.FolderName('model.sqlite')", ""},
                      FileCase{"file.ExtensionName('A.TXT')", ".txt"},
                      FileCase{"file.BaseName('a.tar.gz')", "a.tar"},
                      FileCase{"file.FileName('/x/y/a.tar.gz')", "a.tar.gz"},
                      FileCase{"file.FileSize('%1/five.txt')", "5"},
                      FileCase{"file.FileSize('%1/sub')", "-1"},
                      FileCase{"file.FileSize('%1/missing.txt')", "-1"},
                      FileCase{"file.FileExists('%1/five.txt')", "true"},
                      FileCase{"file.FileExists('%1/sub')", "false"},
                      FileCase{"file.FolderExists('%1/sub')", "true"},
                      FileCase{"file.FolderExists('%1/five.txt')", "false"},
                      FileCase{"file.CreateFolder('%1/a/b/c') && file.FolderExists('%1/a/b/c')",
                               "true"},
                      FileCase{"file.RemoveFolder('%1/five.txt')", "false"},
                      FileCase{"file.RenameFile('%1/five.txt', '%1/six.txt') && "
                               "file.FileSize('%1/six.txt')",
                               "5"},
                      FileCase{"file.RemoveFile('%1/five.txt') + ' ' + "
                               "file.FileExists('%1/five.txt')",
                               "true false"},
                      FileCase{"file.ReadFile('%1/missing.txt')", ""}));

// Folders go only when empty, or with force with all they hold.
TEST(FileOperations, RemoveFolderEmptiesOnlyWithForce) {
    svtest::TempDir dir("svscript-file");
    dir.write("full/inner/x.txt", "x");
    dir.mkdir("empty");
    RecordedEngine r;
    const QString base = QString::fromStdString(dir.path());
    EXPECT_EQ(Eval(r, QStringLiteral("file.RemoveFolder('%1/full')").arg(base)), "false");
    // The return value alone would not show a removal that failed halfway, so the innermost file
    // is checked as well.
    EXPECT_TRUE(std::filesystem::exists(dir.sub("full/inner/x.txt")));
    EXPECT_EQ(Eval(r, QStringLiteral("file.RemoveFolder('%1/empty')").arg(base)), "true");
    EXPECT_EQ(Eval(r, QStringLiteral("file.RemoveFolder('%1/full', true)").arg(base)), "true");
    EXPECT_FALSE(std::filesystem::exists(dir.sub("full")));
}

// Text files are UTF-8 both ways; append creates a missing file, a plain write replaces.
TEST(FileOperations, WritesAndReadsUtf8Text) {
    svtest::TempDir dir("svscript-file");
    RecordedEngine r;
    const QString name = QString::fromStdString(dir.sub("t.txt"));
    // The third argument asks for appending. The doubled backslash leaves the Unicode escape to
    // the script's parser, which keeps this source plain ASCII.
    EXPECT_EQ(Eval(r, QStringLiteral("file.WriteFile('%1', 'Z\\u00fcrich ', true)").arg(name)),
              "true");
    EXPECT_EQ(Eval(r, QStringLiteral("file.WriteFile('%1', '\\u20ac', true)").arg(name)), "true");
    // Compares bytes: C3 BC is the u with diaeresis and E2 82 AC the euro sign. The second text
    // follows the first directly, with no byte-order mark at the start or between them.
    EXPECT_EQ(svtest::ReadText(dir.sub("t.txt")), "Z\xc3\xbcrich \xe2\x82\xac");
    // The comparison is made inside the script, so that only "true" has to travel back through
    // Eval.
    EXPECT_EQ(Eval(r, QStringLiteral("file.ReadFile('%1') == 'Z\\u00fcrich \\u20ac'").arg(name)),
              "true");
    EXPECT_EQ(Eval(r, QStringLiteral("file.WriteFile('%1', 'new')").arg(name)), "true");
    EXPECT_EQ(svtest::ReadText(dir.sub("t.txt")), "new");

    // A byte-order mark is honoured and not part of the text.
    dir.write("bom.txt", "\xef\xbb\xbf\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(Eval(r, QStringLiteral("file.ReadFile('%1') == '\\u00e9t\\u00e9'")
                          .arg(QString::fromStdString(dir.sub("bom.txt")))),
              "true");
    // Missing parent folders are not created for a write; the script gets false instead of an
    // exception.
    EXPECT_EQ(Eval(r, QStringLiteral("file.WriteFile('%1/no/such/folder/x.txt', 'x')")
                          .arg(QString::fromStdString(dir.path()))),
              "false");
}

TEST(FileListing, MatchingEntriesIntoArraysAndCallbacks) {
    svtest::TempDir dir("svscript-file");
    dir.write("a.txt", "a");
    dir.write("B.TXT", "b");
    dir.write(".hidden.txt", "h");
    dir.write("sub/c.txt", "c");
    dir.write(".hiddensub/d.txt", "d");
    RecordedEngine r;
    const QString base = QString::fromStdString(dir.path());

    // The number 3 is neither of the accepted kinds, and the call must say so instead of returning
    // an empty listing.
    EXPECT_EQ(Eval(r, QStringLiteral("file.MatchingEntries(3, '%1', '*')").arg(base)),
              "threw: File::MatchingEntries(): expects a callback function or an array as first "
              "argument");
    // The default options: absolute names of files and subfolders, hidden ones left out.
    EXPECT_EQ(Eval(r, QStringLiteral("(function () { var a = []; file.MatchingEntries(a, '%1', "
                                     "'*'); return a.sort().join('|'); })()")
                          .arg(base)),
              QStringList({base + "/B.TXT", base + "/a.txt", base + "/sub"}).join('|'));
    // Case is ignored by default; files only, relative names.
    EXPECT_EQ(Eval(r, QStringLiteral("(function () { var a = []; file.MatchingEntries(a, '%1', "
                                     "'*.txt', 2 + 16); return a.sort().join('|'); })()")
                          .arg(base)),
              "B.TXT|a.txt");
    // A callback returning false ends the listing of that folder.
    EXPECT_EQ(Eval(r, QStringLiteral("(function () { var n = 0; file.MatchingEntries(function "
                                     "(name) { ++n; return false; }, '%1', '*'); return n; })()")
                          .arg(base)),
              "1");
    // The callback throws a plain string, which has no message property. The expected text
    // therefore shows that MatchingEntries raises an error of its own with the callback's text at
    // the end.
    EXPECT_EQ(Eval(r, QStringLiteral("file.MatchingEntries(function (name) { throw 'boom'; }, "
                                     "'%1', '*')")
                          .arg(base)),
              "threw: File::MatchingEntries(): error encountered: Failed to call callback "
              "function: boom");
}

// ---- ui ----------------------------------------------------------------------------------

// Every chooser and box is asked through the prompt service, with the buttons of its kind.
TEST(UiPrompts, DialogsAndBoxesGoThroughThePromptService) {
    svtest::ScopedPrompt prompt;
    using P = orv::UiPrompt;
    // The answers have to be in place before the scripts ask. The four message answers follow the
    // order of the calls below: Ok for the critical, information and warning boxes, No for the
    // question.
    prompt->answerMessage(P::Ok);
    prompt->answerMessage(P::Ok);
    prompt->answerMessage(P::Ok);
    prompt->answerMessage(P::No);
    prompt->answerFile(P::Kind::OpenFile, {L"/data/a.sqlite"});
    prompt->answerFile(P::Kind::OpenFiles, {L"/data/a.sqlite", L"/data/b.sqlite"});
    // An empty list means that no file was chosen, which the script sees as an empty string.
    prompt->answerFile(P::Kind::SaveFile, {});
    prompt->answerFile(P::Kind::Folder, {L"/data"});
    RecordedEngine r;
    // Scripts get the button as a number with the values of Qt's QMessageBox: 1024 is Ok and 65536
    // is No.
    EXPECT_EQ(Eval(r, "ui.Critical('T', 'critical')"), "1024");
    EXPECT_EQ(Eval(r, "ui.Information('T', 'information')"), "1024");
    EXPECT_EQ(Eval(r, "ui.Warning('T', 'warning')"), "1024");
    EXPECT_EQ(Eval(r, "ui.Question('T', 'question')"), "65536");
    EXPECT_EQ(Eval(r, "ui.GetOpenFileName('Open', '/data', 'Models (*.sqlite)')"),
              "/data/a.sqlite");
    EXPECT_EQ(Eval(r, "ui.GetOpenFileNames('Open').join('|')"), "/data/a.sqlite|/data/b.sqlite");
    EXPECT_EQ(Eval(r, "ui.GetSaveFileName('Save')"), "");
    EXPECT_EQ(Eval(r, "ui.GetExistingFolderName('Folder')"), "/data");

    const std::vector<svtest::ScriptedPrompt::Request> asked = prompt->requests();
    // Stops the test on a wrong count, since the checks below index up to asked[7].
    ASSERT_EQ(asked.size(), 8u);
    struct Expected {
        P::Icon icon;
        const wchar_t* text;
        std::uint32_t buttons;
        std::uint32_t defaultButton;
    };
    // In the order of the calls above, because entry i is compared with request i. Only the
    // question offers a choice, with Cancel as its default; the other boxes have just Ok and name
    // no default button.
    const Expected boxes[] = {
        {P::Icon::Critical, L"critical", P::Ok, P::NoButton},
        {P::Icon::Information, L"information", P::Ok, P::NoButton},
        {P::Icon::Warning, L"warning", P::Ok, P::NoButton},
        {P::Icon::Question, L"question", P::Yes | P::No | P::Cancel, P::Cancel}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(asked[i].kind, P::Kind::Message);
        EXPECT_EQ(asked[i].icon, boxes[i].icon);
        EXPECT_EQ(asked[i].title, L"T");
        EXPECT_EQ(asked[i].text, boxes[i].text);
        EXPECT_EQ(asked[i].buttons, boxes[i].buttons);
        EXPECT_EQ(asked[i].defaultButton, boxes[i].defaultButton);
    }
    EXPECT_EQ(asked[4].kind, P::Kind::OpenFile);
    EXPECT_EQ(asked[4].title, L"Open");
    // For a file chooser the request's text holds the start folder, not a message.
    EXPECT_EQ(asked[4].text, L"/data");
    EXPECT_EQ(asked[4].filter, L"Models (*.sqlite)");
    EXPECT_EQ(asked[5].kind, P::Kind::OpenFiles);
    EXPECT_EQ(asked[6].kind, P::Kind::SaveFile);
    EXPECT_EQ(asked[7].kind, P::Kind::Folder);
}

// The test reads two things from this form: the name of the outer widget, Ask, and the tool tip of
// the inner one, Delft. The inner widget is found by its object name, so cityName must match the
// script.
const char* const kForm = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Ask</class>
 <widget class="QWidget" name="Ask">
  <layout class="QVBoxLayout" name="layout">
   <item>
    <widget class="QFrame" name="cityName">
     <property name="toolTip">
      <string>Delft</string>
     </property>
    </widget>
   </item>
  </layout>
 </widget>
 <resources/>
 <connections/>
</ui>
)";

// A form that the form compiler accepts loads into its widget, whose children a script reads
// by name; a missing file gives null.
TEST(UiForms, LoadFormGivesTheFormsWidget) {
    svtest::TempDir dir("svscript-form");
    dir.write("ask.ui", kForm);
    // Checking the form with uic first tells a malformed form apart from a failure of LoadForm.
    const svtest::ProcessResult uic = svtest::RunProcess({"uic", dir.sub("ask.ui")});
    ASSERT_EQ(uic.exitCode, 0) << "the form compiler refuses the test's form";
    RecordedEngine r;
    // The text is collected before deleteLater is called on the widget, so nothing is read from it
    // afterwards.
    EXPECT_EQ(Eval(r, QStringLiteral("(function () { var w = ui.LoadForm(%1); var n = "
                                     "w.findChild('cityName'); var t = w.objectName + ' ' + "
                                     "n.toolTip; w.deleteLater(); return t; })()")
                          .arg(Quoted(dir.sub("ask.ui")))),
              "Ask Delft");
    // No event loop runs in this test, so the deletion requested by the script stays queued until
    // it is sent by hand. The null receiver covers all objects of this thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Eval(r, QStringLiteral("ui.LoadForm(%1) === null").arg(Quoted(dir.sub("none.ui")))),
              "true");
}

// Engines of imports run off the user-interface thread: "ui" throws there and shows nothing.
TEST(UiPrompts, OffTheUserInterfaceThreadUiThrows) {
    // The RecordedEngine constructor also calls App(). When this test runs alone, the worker would
    // otherwise be the one to create the application, and its thread would count as the
    // user-interface thread.
    scripttest::App();
    svtest::ScopedPrompt prompt;
    QStringList results;
    std::thread worker([&results] {
        RecordedEngine r;
        for (const char* call : {"ui.Information('T', 'x')", "ui.Question('T', 'x')",
                                 "ui.GetOpenFileName('T')", "ui.LoadForm('x.ui')"})
            results << Eval(r, QString::fromLatin1(call));
    });
    // The worker writes to results without a lock, so it has to finish before the list is read.
    worker.join();
    EXPECT_EQ(results,
              (QStringList{"threw: ui.Information: not available off the user-interface thread",
                           "threw: ui.Question: not available off the user-interface thread",
                           "threw: ui.GetOpenFileName: not available off the user-interface thread",
                           "threw: ui.LoadForm: not available off the user-interface thread"}));
    // Throwing is not enough: no request may have reached the prompt service either.
    EXPECT_TRUE(prompt->requests().empty());
}

// ---- UrlReader ---------------------------------------------------------------------------

// A loopback web server: pages by path, a 404 with a body, and a connection closed without
// an answer. It prints its port first.
const char* const kServer = R"(import http.server, sys
PAGES = {
    '/page': '<html><head><title>T</title></head><body><p>Z\u00fcrich</p></body></html>',
    '/attr': '<html><head lang="en"><title>T</title></head><BODY>x</BODY></html>',
}
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path == '/close':
            self.close_connection = True
            return
        body = PAGES.get(self.path)
        code = 200
        if body is None:
            code, body = 404, 'no such page'
        data = body.encode('utf-8')
        self.send_response(code)
        self.send_header('Content-Type', 'text/html; charset=utf-8')
        self.send_header('Content-Length', str(len(data)))
        self.end_headers()
        self.wfile.write(data)
    def log_message(self, *args):
        pass
s = http.server.HTTPServer(('127.0.0.1', 0), H)
print(s.server_address[1], flush=True)
s.serve_forever()
)";

// A loopback port that nobody listens on: bound by the system's choice, then released.
int RefusingPort() {
    // The address is zero-initialised, so its port is 0 and bind lets the system choose one;
    // getsockname then reads which. The conditions run in order, so a failed step skips the rest,
    // closes the socket if there is one and gives -1. On success the socket is closed before
    // returning, because a connection is to be refused, and the port is converted from network
    // byte order.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    close(fd);
    return ntohs(address.sin_port);
}

// One server for all cases of the suite: starting the interpreter is the slow part.
class UrlReaderServer : public ::testing::Test {
protected:
    // The script file must exist before the interpreter starts. The server prints its port only
    // after its socket is bound and listening, so once that line has been read, connections can be
    // made.
    static void SetUpTestSuite() {
        dir = std::make_unique<svtest::TempDir>("svscript-url");
        dir->write("server.py", kServer);
        server = std::make_unique<svtest::BackgroundProcess>(
            std::vector<std::string>{"python3", dir->sub("server.py")});
        port = QString::fromStdString(server->ReadLine());
    }
    // The reverse of the set-up: the process goes before the folder that holds its script.
    static void TearDownTestSuite() {
        server.reset();
        dir.reset();
    }
    // The suite set-up only stores what it got. These checks turn a server that did not start, or
    // gave no port, into a clear failure of each test, whose body is then skipped.
    void SetUp() override {
        ASSERT_TRUE(server->started());
        ASSERT_FALSE(port.isEmpty());
    }
    // The single quotes are part of the result, so it goes into a script as a complete argument.
    static QString Url(const char* path) {
        return QStringLiteral("'http://127.0.0.1:%1%2'").arg(port, QLatin1String(path));
    }

    // Static, so that they outlast the single tests. UrlReaderFailures inherits them and the suite
    // functions, and so starts and stops a server for its own run.
    static std::unique_ptr<svtest::TempDir> dir;
    static std::unique_ptr<svtest::BackgroundProcess> server;
    static QString port;
};

std::unique_ptr<svtest::TempDir> UrlReaderServer::dir;
std::unique_ptr<svtest::BackgroundProcess> UrlReaderServer::server;
QString UrlReaderServer::port;

TEST_F(UrlReaderServer, ReadsPagesAndTheirSections) {
    RecordedEngine r;
    // The readers are script globals, so the later Eval calls on this engine can read them. Those
    // calls follow at once, so Connect must not return before the answer is in.
    r.Run(QStringLiteral("var page = new velm.UrlReader(); page.Connect(%1);\n"
                         "var attr = new velm.UrlReader(); attr.Connect(%2);")
              .arg(Url("/page"), Url("/attr")));
    ASSERT_TRUE(r.errors.isEmpty()) << r.errors.join("|").toStdString();
    // A reader that never connected also has status 0, so it is the comparison of the page text
    // below that shows a successful read.
    EXPECT_EQ(Eval(r, "page.Status"), "0");
    EXPECT_EQ(Eval(r, "page.UrlData == '<html><head><title>T</title></head><body><p>Z\\u00fcrich"
                      "</p></body></html>'"),
              "true");
    EXPECT_EQ(Eval(r, "page.HeaderData"), "<head><title>T</title></head>");
    EXPECT_EQ(Eval(r, "page.BodyData == '<body><p>Z\\u00fcrich</p></body>'"), "true");
    EXPECT_EQ(Eval(r, "page.ErrorString"), "");
    // A head with attributes and upper-case body tags are not found.
    EXPECT_EQ(Eval(r, "attr.HeaderData + '|' + attr.BodyData"), "|");
}

struct FailureCase {
    // A path on the test server, or the word "refused", which is a marker for a port without a
    // listener.
    const char* path;
    int status;
    const char* errorString;
};

class UrlReaderFailures : public UrlReaderServer,
                          public ::testing::WithParamInterface<FailureCase> {};

TEST_P(UrlReaderFailures, EndWithTheirStatus) {
    RecordedEngine r;
    QString url = Url(GetParam().path);
    if (QLatin1String(GetParam().path) == QLatin1String("refused"))
        url = QStringLiteral("'http://127.0.0.1:%1/'").arg(RefusingPort());
    // Eval checks the errors this Run leaves behind, so a failed connection must be reported
    // through Status and not as a script error.
    r.Run(QStringLiteral("var reader = new velm.UrlReader(); reader.Connect(%1);").arg(url));
    EXPECT_EQ(Eval(r, "reader.Status"), QString::number(GetParam().status));
    EXPECT_EQ(Eval(r, "reader.ErrorString"), GetParam().errorString);
    EXPECT_EQ(Eval(r, "reader.UrlData === ''"), "true");
}

// The statuses are Qt's network error codes: 203 for content not found, 2 for a connection closed
// by the server and 1 for a refused one. With the 404 the body of the answer ends up in
// ErrorString, while UrlData stays empty.
INSTANTIATE_TEST_SUITE_P(Cases, UrlReaderFailures,
                         ::testing::Values(FailureCase{"/missing", 203, "no such page"},
                                           FailureCase{"/close", 2, ""},
                                           FailureCase{"refused", 1, ""}));

TEST(UrlReaderScript, FreshReaderAndConstructorArguments) {
    RecordedEngine r;
    EXPECT_EQ(Eval(r, "new velm.UrlReader().Status"), "0");
    EXPECT_EQ(Eval(r, "new velm.UrlReader().UrlData"), "");
    // The message lists the accepted signatures, one to a line, and ends with a line break.
    EXPECT_EQ(Eval(r, "new velm.UrlReader('x')"),
              "threw: TypeError: wrong argument type in call to UrlReader; candidates are\n"
              "UrlReader()\n");
}

// Qt's codes that the script enumeration lacks become the unknown code of their group.
TEST(UrlReaderScript, NetworkErrorCodesMapIntoTheEnumeration) {
    // Pairs of Qt's code and the script's code. Known codes stay as they are, such as 7 or 301.
    // Others take the last code of their group: 8 and 11 become 99, and 206 becomes 299. Codes
    // from 401 to 499 have no group of their own here and join the one that ends at 399.
    const std::pair<int, int> cases[] = {{0, 0},     {3, 3},     {7, 7},     {8, 99},    {11, 99},
                                         {105, 105}, {199, 199}, {203, 203}, {206, 299}, {207, 299},
                                         {301, 301}, {399, 399}, {401, 399}, {499, 399}};
    for (const auto& c : cases)
        EXPECT_EQ(velm::js::UrlReader::ScriptNetworkError(c.first), c.second) << c.first;
}

} // namespace script_services_test
