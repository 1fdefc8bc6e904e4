/*
 * Runs the user's scripts and shows what comes of them. StartStop hands the text and the folder to
 * the application, which evaluates the script and returns its result, while text printed on the
 * way arrives through the application's signals in PrintOutput and ScriptError. Those two pump the
 * event loop, so other slots of the panel can run while StartStop still waits for its script; that
 * is how a click can stop it. Nothing is cached here: the folder is read from its line edit and
 * the engine is asked afresh whether it is busy.
 */
#include "Panels/ScriptingWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QLineEdit>
#include <QPushButton>
#include <QScriptValue>
#include <QTextEdit>
#include <QTextStream>

#include "Application/AtriumApp.h"
#include "svcore/runtime/UiPrompt.h"
#include "svframework/Widgets/ScriptEditor/JSEdit.h"
#include "svscript/Engine.h"
#include "ui_ScriptingWidget.h"

namespace orv {

namespace {

const QString kScriptFilter = QStringLiteral("Script Files (*.js)");

QFont ScriptFont() {
    QFont font(QStringLiteral("DejaVu Sans Mono"), 12);
    font.setFixedPitch(true);
    return font;
}

// Lets output that arrived meanwhile show, without waiting for more.
void ShowPending() {
    // AllEvents includes mouse and keyboard input, so a slot of this panel may run inside this
    // call. The 20 is an upper limit in milliseconds.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool AskYesNo(QWidget* parent, const QString& title, const QString& text) {
    UiPrompt::Message box;
    box.icon = UiPrompt::Icon::Warning;
    box.title = title.toStdWString();
    box.text = text.toStdWString();
    box.buttons = UiPrompt::Yes | UiPrompt::No;
    // Makes Enter confirm; any answer other than Yes counts as no.
    box.defaultButton = UiPrompt::Yes;
    box.parent = parent;
    return UiPrompt::Ask(box) == UiPrompt::Yes;
}

void Warn(QWidget* parent, const QString& title, const QString& text) {
    UiPrompt::Message box;
    box.icon = UiPrompt::Icon::Warning;
    box.title = title.toStdWString();
    box.text = text.toStdWString();
    box.buttons = UiPrompt::Ok;
    box.parent = parent;
    UiPrompt::Ask(box);
}

// Restores the cursor on every way out of the scope. Override cursors stack in Qt, so each set
// needs its own restore.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Whether the engine is inside an evaluation at all: also while an inner run (a tooltip's
// script, say) has ended and the outer one has not unwound yet.
bool EngineBusy(AtriumApp* app) {
    if (!app)
        return false;
    velm::js::Engine* engine = app->ScriptEngine();
    // The qualified call asks the QScriptEngine base directly, past the engine's own isEvaluating;
    // either one saying yes counts as busy.
    return engine && (engine->isEvaluating() || engine->QScriptEngine::isEvaluating());
}

} // namespace

ScriptingWidget::ScriptingWidget(QWidget* parent)
    : QWidget(parent), m_ui(std::make_shared<Ui::ScriptingWidgetClass>()) {
    // Names the widget "ScriptingWidgetClass" unless it has a name already.
    m_ui->setupUi(this);

    const QFont font = ScriptFont();
    m_ui->plainTextEditScriptSource->setFont(font);
    m_ui->plainTextEditScriptSource->setTabStopDistance(4);
    m_ui->plainTextEditScriptSource->setCursorWidth(4);
    m_ui->textEditScriptOutput->setFont(font);
    m_ui->textEditScriptOutput->setTabStopDistance(4);
    SetEvaluationFolder(QCoreApplication::applicationDirPath());

    AtriumApp* app = AtriumApp::Instance();
    // The signals connected below report only later changes, so a panel made while a script runs
    // must ask for the state now.
    ScriptIsRunning(EngineBusy(app));
    ScriptTextChanged();

    connect(m_ui->plainTextEditScriptSource, &QPlainTextEdit::textChanged, this,
            &ScriptingWidget::ScriptTextChanged);
    connect(m_ui->pushButton_LoadScript, &QPushButton::clicked, this, &ScriptingWidget::LoadScript);
    connect(m_ui->pushButton_SaveScript, &QPushButton::clicked, this, &ScriptingWidget::SaveScript);
    connect(m_ui->pushButton_ChooseFolder, &QPushButton::clicked, this,
            &ScriptingWidget::ChooseFolder);
    connect(m_ui->pushButton_StartStop, &QPushButton::clicked, this, &ScriptingWidget::StartStop);
    connect(m_ui->pushButton_Reset, &QPushButton::clicked, this, &ScriptingWidget::Reset);
    connect(m_ui->checkBox_StartWithDebugger, &QCheckBox::stateChanged, this,
            &ScriptingWidget::StartWithDebugger);
    // Without the application the panel still edits, loads and saves scripts, but StartStop does
    // nothing.
    if (app) {
        connect(app, &AtriumApp::ScriptPrintOutput, this, &ScriptingWidget::PrintOutput);
        connect(app, &AtriumApp::ScriptError, this, &ScriptingWidget::ScriptError);
        connect(app, &AtriumApp::ScriptIsRunning, this, &ScriptingWidget::ScriptIsRunning);
    }
}

ScriptingWidget::~ScriptingWidget() = default;

QString ScriptingWidget::EvaluationFolder() const {
    return m_ui->lineEdit_evaluateIn->text();
}

void ScriptingWidget::SetEvaluationFolder(const QString& folder) {
    m_ui->lineEdit_evaluateIn->setText(folder);
}

void ScriptingWidget::ScriptTextChanged() {
    m_ui->pushButton_SaveScript->setEnabled(
        !m_ui->plainTextEditScriptSource->toPlainText().isEmpty());
}

void ScriptingWidget::PrintOutput(const QString& message) {
    m_ui->textEditScriptOutput->append(message);
    ShowPending();
}

void ScriptingWidget::ScriptError(const QString& message) {
    m_ui->textEditScriptOutput->append(QStringLiteral("[ERROR] ") + message);
    ShowPending();
}

void ScriptingWidget::ScriptIsRunning(bool isRunning) {
    // The caption is display only: StartStop asks the engine itself which of its two roles
    // applies.
    m_ui->pushButton_StartStop->setText(isRunning ? tr("Stop script") : tr("Start script"));
    // Resetting deletes the engine: never while any evaluation on it has not unwound, even
    // when an inner run reports its end.
    m_ui->pushButton_Reset->setEnabled(!isRunning && !EngineBusy(AtriumApp::Instance()));
}

// Replaces the text only after the file has been opened, so a refused question, a cancelled dialog
// or an unreadable file leaves the script and the folder as they were.
void ScriptingWidget::LoadScript() {
    if (!m_ui->plainTextEditScriptSource->toPlainText().isEmpty() &&
        !AskYesNo(this, tr("Load Script"), tr("Replace the current script and lose any changes?")))
        return;
    const QString fileName = QString::fromStdWString(
        UiPrompt::OpenFileName(tr("Load Script").toStdWString(), EvaluationFolder().toStdWString(),
                               kScriptFilter.toStdWString(), this));
    if (fileName.isEmpty())
        return;
    QFile file(fileName);
    if (!file.open(QFile::ReadOnly | QFile::Text)) {
        Warn(this, tr("Load Script"),
             tr("Cannot read file %1:\n%2.").arg(fileName, file.errorString()));
        return;
    }
    const WaitCursor wait;
    QTextStream in(&file);
    // Set before reading; QTextStream would otherwise decode with the system's locale codec and
    // could garble non-ASCII text.
    in.setCodec("UTF-8");
    m_ui->plainTextEditScriptSource->setPlainText(in.readAll());
    // canonicalFilePath resolves links: for /tmp/a.js linked to /work/lib/a.js the folder becomes
    // /work/lib, so the script is evaluated beside its real file.
    SetEvaluationFolder(QFileInfo(QFileInfo(fileName).canonicalFilePath()).absolutePath());
}

void ScriptingWidget::SaveScript() {
    const QString text = m_ui->plainTextEditScriptSource->toPlainText();
    if (text.isEmpty())
        return;
    QString fileName = QString::fromStdWString(
        UiPrompt::SaveFileName(tr("Save Script").toStdWString(), EvaluationFolder().toStdWString(),
                               kScriptFilter.toStdWString(), this));
    if (fileName.isEmpty())
        return;
    // "test" becomes "test.js", while "test.JS" stays as it is because the check ignores case.
    if (!fileName.endsWith(QLatin1String(".js"), Qt::CaseInsensitive))
        fileName += QLatin1String(".js");
    QFile file(fileName);
    if (!file.open(QFile::WriteOnly | QFile::Truncate | QFile::Text)) {
        Warn(this, tr("Save Script"),
             tr("Cannot write file %1:\n%2.").arg(fileName, file.errorString()));
        return;
    }
    const WaitCursor wait;
    QTextStream out(&file);
    out.setCodec("UTF-8");
    out << text;
    out.flush();
    file.close();
    // Comes after writing: canonicalFilePath gives an empty string for a file that does not exist
    // yet.
    SetEvaluationFolder(QFileInfo(QFileInfo(fileName).canonicalFilePath()).absolutePath());
}

void ScriptingWidget::ChooseFolder() {
    const QString folder = QString::fromStdWString(
        UiPrompt::FolderName(L"Choose a folder", EvaluationFolder().toStdWString(), this));
    if (!folder.isEmpty())
        SetEvaluationFolder(folder);
}

// While the engine evaluates, a click offers to abort and does not start a second run; otherwise
// it runs the text and returns only when the script has ended.
void ScriptingWidget::StartStop() {
    AtriumApp* app = AtriumApp::Instance();
    if (!app)
        return;
    if (app->ScriptEngine()->isEvaluating()) {
        if (AskYesNo(this, tr("Stop JavaScript evaluation"),
                     tr("The JavaScript script is still running. Do you want to stop the "
                        "evaluation?")))
            app->AbortScript();
        return;
    }
    const QString text = m_ui->plainTextEditScriptSource->toPlainText();
    if (text.isEmpty())
        return;

    // Wall time: the user waits for the script, whatever the processor did meanwhile.
    QElapsedTimer clock;
    clock.start();
    // Cleared before the run, because the script's own output is appended while EvaluateScript is
    // still working.
    m_ui->textEditScriptOutput->clear();
    const QScriptValue result = app->EvaluateScript(text, EvaluationFolder());
    // An error gets the "[ERROR]" mark and a value is printed plainly; a script that yields
    // undefined adds only the time line.
    if (result.isError())
        ScriptError(result.toString());
    else if (result.isValid() && !result.isUndefined()) // a stopped run returns no value
        PrintOutput(result.toString());
    // Milliseconds to seconds with three significant digits: 1534 gives 1.53 and 50 gives 0.05.
    m_ui->textEditScriptOutput->append(
        tr("Script evaluation: %1 seconds")
            .arg(QString::number(static_cast<double>(clock.elapsed()) * 0.001, 'g', 3)));
    ShowPending();
}

void ScriptingWidget::Reset() {
    if (!AskYesNo(this, tr("Reset Script Runtime"),
                  tr("Reset the script runtime and lose any local changes?")))
        return;
    if (AtriumApp* app = AtriumApp::Instance())
        app->CreateScriptEngine();
    // setPlainText replaces all earlier output; the script text itself is kept.
    m_ui->textEditScriptOutput->setPlainText(tr("Script runtime has been reset."));
}

void ScriptingWidget::StartWithDebugger(int state) {
    // Only Qt::Checked turns the debugger on; unchecked and partially checked both pass false.
    if (AtriumApp* app = AtriumApp::Instance())
        app->EvaluateWithDebugger(state == Qt::Checked);
}

} // namespace orv
