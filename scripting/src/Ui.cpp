/*
 * Lets scripts load a Qt form and ask the user for files, folders and answers. Each script-facing
 * method first checks that it runs on the user-interface thread and, if not, returns a null, empty
 * or NoButton result before touching a widget. File and folder questions then pass through AskFile
 * and messages through AskMessage, which convert the Qt strings to wide ones and hand a filled
 * request to orv::UiPrompt. Nothing is kept between calls.
 */
#include "svscript/Ui.h"

#include <cstdint>
#include <string>
#include <vector>

#include <QFile>
#include <QScriptContext>
#include <QScriptEngine>
#include <QUiLoader>
#include <QWidget>

#include "GuiThread.h"
#include "svcore/runtime/UiPrompt.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvMainWindow.h"

namespace velm {
namespace js {

namespace {

// Null while there is no application object. The result is used only as a parent, so forms and
// prompts must cope with having none.
QWidget* MainWindow() {
    orv::OrvApplication* app = orv::OrvApplication::Instance();
    return app ? app->MainWindow() : nullptr;
}

// The kind decides which question is put. The answer is a list even for kinds that yield one path;
// callers wanting one pass it through FirstOf. The current prompt is looked up on each call, not
// stored.
std::vector<std::wstring> AskFile(orv::UiPrompt::Kind kind, const QString& caption,
                                  const QString& folder, const QString& filter) {
    orv::UiPrompt::File request;
    request.kind = kind;
    request.title = caption.toStdWString();
    request.folder = folder.toStdWString();
    request.filter = filter.toStdWString();
    request.parent = MainWindow();
    return orv::UiPrompt::Current()->file(request);
}

// An empty list becomes a null QString, so front() is not called without an element.
QString FirstOf(const std::vector<std::wstring>& paths) {
    return paths.empty() ? QString() : QString::fromStdWString(paths.front());
}

// The buttons are bit flags joined with |, while the default is a single one of them, or NoButton
// to name none.
int AskMessage(orv::UiPrompt::Icon icon, const QString& title, const QString& text,
               std::uint32_t buttons, std::uint32_t defaultButton) {
    orv::UiPrompt::Message request;
    request.icon = icon;
    request.title = title.toStdWString();
    request.text = text.toStdWString();
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    request.parent = MainWindow();
    // The prompt's button values are those of Enums.MessageBoxButton.
    return static_cast<int>(orv::UiPrompt::Ask(request));
}

} // namespace

QScriptValue Ui::LoadForm(const QString& formFileName) {
    if (!RequireGuiThread(context(), QStringLiteral("ui.LoadForm")))
        return QScriptValue(QScriptValue::NullValue);
    QFile file(formFileName);
    file.open(QIODevice::ReadOnly);
    QUiLoader loader;
    // With a main window as parent, the form belongs to that window and lives on after its script
    // wrapper is collected.
    QWidget* widget = loader.load(&file, MainWindow());
    // engine() is null when the method is called from C++ and not from a script; there is then
    // nothing to wrap the form with.
    if (!widget || !engine())
        return QScriptValue(QScriptValue::NullValue);
    // A form without a parent window goes with its script wrapper.
    return engine()->newQObject(widget, QScriptEngine::AutoOwnership);
}

QString Ui::GetOpenFileName(const QString& caption, const QString& folder,
                            const QString& fileFilter) {
    if (!RequireGuiThread(context(), QStringLiteral("ui.GetOpenFileName")))
        return QString();
    return FirstOf(AskFile(orv::UiPrompt::Kind::OpenFile, caption, folder, fileFilter));
}

QStringList Ui::GetOpenFileNames(const QString& caption, const QString& folder,
                                 const QString& fileFilter) {
    if (!RequireGuiThread(context(), QStringLiteral("ui.GetOpenFileNames")))
        return QStringList();
    // Keeps the prompt's order; no paths give an empty list, not a null value.
    QStringList names;
    for (const std::wstring& path :
         AskFile(orv::UiPrompt::Kind::OpenFiles, caption, folder, fileFilter))
        names << QString::fromStdWString(path);
    return names;
}

QString Ui::GetSaveFileName(const QString& caption, const QString& folder,
                            const QString& fileFilter) {
    if (!RequireGuiThread(context(), QStringLiteral("ui.GetSaveFileName")))
        return QString();
    return FirstOf(AskFile(orv::UiPrompt::Kind::SaveFile, caption, folder, fileFilter));
}

QString Ui::GetExistingFolderName(const QString& caption, const QString& folder) {
    if (!RequireGuiThread(context(), QStringLiteral("ui.GetExistingFolderName")))
        return QString();
    // A folder question has no file filter, so an empty one is passed.
    return FirstOf(AskFile(orv::UiPrompt::Kind::Folder, caption, folder, QString()));
}

int Ui::Critical(const QString& title, const QString& text) {
    // NoButton is distinct from Ok, so a refused call cannot be taken for a confirmed message.
    if (!RequireGuiThread(context(), QStringLiteral("ui.Critical")))
        return orv::UiPrompt::NoButton;
    return AskMessage(orv::UiPrompt::Icon::Critical, title, text, orv::UiPrompt::Ok,
                      orv::UiPrompt::NoButton);
}

int Ui::Information(const QString& title, const QString& text) {
    if (!RequireGuiThread(context(), QStringLiteral("ui.Information")))
        return orv::UiPrompt::NoButton;
    return AskMessage(orv::UiPrompt::Icon::Information, title, text, orv::UiPrompt::Ok,
                      orv::UiPrompt::NoButton);
}

int Ui::Question(const QString& title, const QString& text) {
    if (!RequireGuiThread(context(), QStringLiteral("ui.Question")))
        return orv::UiPrompt::NoButton;
    // The one message with a real choice. Cancel is the default, so accepting the default chooses
    // neither Yes nor No.
    return AskMessage(orv::UiPrompt::Icon::Question, title, text,
                      orv::UiPrompt::Yes | orv::UiPrompt::No | orv::UiPrompt::Cancel,
                      orv::UiPrompt::Cancel);
}

int Ui::Warning(const QString& title, const QString& text) {
    if (!RequireGuiThread(context(), QStringLiteral("ui.Warning")))
        return orv::UiPrompt::NoButton;
    return AskMessage(orv::UiPrompt::Icon::Warning, title, text, orv::UiPrompt::Ok,
                      orv::UiPrompt::NoButton);
}

} // namespace js
} // namespace velm
