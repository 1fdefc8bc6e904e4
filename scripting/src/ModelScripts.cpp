/*
 * Decides whether a script stored in a model may run. The user's setting is looked at first; only
 * when it neither allows nor forbids does the answer remembered for the model file count, and only
 * without such an answer is the user asked. Answers live in a map shared by all threads under one
 * mutex and are gone when the program ends. Questions are moved to the application's thread, while
 * AllowedWithoutAsking can be answered on the calling thread because it never prompts.
 */
#include "svscript/ModelScripts.h"

#include <map>
#include <mutex>
#include <string>

#include <QCoreApplication>
#include <QMetaObject>
#include <QSettings>
#include <QThread>

#include "svcore/runtime/UiPrompt.h"
#include "svcoreapi/Import/FdoDataImportConfig.h"
#include "svdata/Database.h"
#include "svframework/OrvApplication.h"

namespace velm {
namespace js {

// The setting is stored and compared as exactly these texts, so changing one makes saved settings
// unknown. An unknown text behaves like "Ask".
const QString ModelScripts::kSetting = QStringLiteral("Scripting/RunScriptsStoredInModels");
const QString ModelScripts::kNever = QStringLiteral("Never");
const QString ModelScripts::kAsk = QStringLiteral("Ask");
const QString ModelScripts::kForThisSession = QStringLiteral("For this session");
const QString ModelScripts::kAlways = QStringLiteral("Always");

namespace {

std::mutex g_answersMutex;

// The answers given while the program runs, by model file.
std::map<std::wstring, bool>& Answers() {
    // Created on first use. Callers must hold g_answersMutex while they use the returned
    // reference.
    static std::map<std::wstring, bool> answers;
    return answers;
}

QSettings* UserSettings() {
    orv::OrvApplication* app = orv::OrvApplication::Instance();
    return app ? app->UserSettings() : nullptr;
}

// Runs on the GUI thread, where the settings and the prompt belong. The question names the
// script; one answer per model covers every script stored in it.
bool Decide(const std::wstring& model, const std::wstring& what) {
    // Also the outcome when there is no application object or no saved setting.
    QString setting = ModelScripts::kAsk;
    if (QSettings* settings = UserSettings())
        setting = settings->value(ModelScripts::kSetting, ModelScripts::kAsk).toString();
    if (setting == ModelScripts::kAlways || setting == ModelScripts::kForThisSession)
        return true;
    if (setting == ModelScripts::kNever)
        return false;

    {
        // The lock covers only this lookup and is released before the prompt, so other threads can
        // read answers while the question is open.
        std::lock_guard<std::mutex> lock(g_answersMutex);
        const auto known = Answers().find(model);
        if (known != Answers().end())
            return known->second;
    }
    orv::UiPrompt::Message question;
    question.icon = orv::UiPrompt::Icon::Question;
    question.title = L"Script stored in the model";
    question.text = what + L" Scripts stored in models can come from others with the model."
                           L"\n\nRun the scripts stored in this model until the program ends?";
    question.buttons = orv::UiPrompt::Yes | orv::UiPrompt::No;
    question.defaultButton = orv::UiPrompt::No;
    const bool allowed = orv::UiPrompt::Ask(question) == orv::UiPrompt::Yes;
    std::lock_guard<std::mutex> lock(g_answersMutex);
    // emplace does not overwrite: if an answer for this model was stored in the meantime, that one
    // stays, though this call still returns its own.
    Answers().emplace(model, allowed);
    return allowed;
}

} // namespace

bool ModelScripts::MayRun(const orv::api::FdoDataImportConfig& config) {
    const wchar_t* file = config.database ? config.database->FileName() : nullptr;
    const std::wstring model = file ? file : L"";
    return MayRunFromModel(model, L"The import \"" + config.name + L"\" of the model " + model +
                                      L" maps its features with a script stored in the model.");
}

bool ModelScripts::MayRunFromModel(const std::wstring& modelFile, const std::wstring& what) {
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call to the thread it is made from would wait for itself forever, so that
    // case decides directly.
    if (!app || QThread::currentThread() == app->thread())
        return Decide(modelFile, what);
    // Stays false if the call cannot be delivered. The lambda may capture locals by reference
    // because this thread waits until it has run; the application's thread must therefore not be
    // waiting for this one.
    bool allowed = false;
    QMetaObject::invokeMethod(
        app, [&modelFile, &what, &allowed] { allowed = Decide(modelFile, what); },
        Qt::BlockingQueuedConnection);
    return allowed;
}

bool ModelScripts::AllowedWithoutAsking(const std::wstring& modelFile) {
    QString setting = kAsk;
    if (QSettings* settings = UserSettings())
        setting = settings->value(kSetting, kAsk).toString();
    if (setting == kAlways || setting == kForThisSession)
        return true;
    if (setting == kNever)
        return false;
    std::lock_guard<std::mutex> lock(g_answersMutex);
    const auto known = Answers().find(modelFile);
    // A model without an answer counts as not allowed.
    return known != Answers().end() && known->second;
}

void ModelScripts::StartSession() {
    QSettings* settings = UserSettings();
    // "For this session" is saved like the other values, so it would outlast the program if it
    // were not turned back into "Ask" here.
    if (settings && settings->value(kSetting).toString() == kForThisSession)
        settings->setValue(kSetting, kAsk);
}

} // namespace js
} // namespace velm
