/*
 * Turns clicks on a balloon's links into script runs in the application's engine. setText fills
 * the map of named scripts from the template, so it has to run before a click can find one. A
 * click that carries the script scheme needs a valid feature, then looks in the map and after that
 * for a file on disk, and asks MayRun before anything is evaluated. Code without an entry point is
 * evaluated as it stands, while CallEntryPoint reads the feature's row from the active model and
 * hands it to the function that the code defines.
 */
#include "Application/JsToolTip.h"

#include <memory>

#include <QDir>
#include <QFileInfo>
#include <QScriptValue>
#include <QScriptValueList>
#include <QStringList>
#include <QUrl>

#include <xercesc/dom/DOMElement.hpp>

#include "Application/AtriumApp.h"
#include "Headless/Headless.h"
#include "featuredb/Database.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/ObjectInfo.h"
#include "svdata/Database.h"
#include "svframework/Model/ModelCity.h"
#include "svscript/Engine.h"
#include "svscript/FdoRow.h"
#include "svscript/ModelScripts.h"
#include "svxml/XMLElements.h"

// Stored in place of an entry point when the attribute is absent; onLinkClicked compares against
// it to choose between plain evaluation and CallEntryPoint.
const QString JsToolTip::kNoEntryPoint = QStringLiteral("NO_ENTRY_POINT");
const QString JsToolTip::kScriptScheme = QStringLiteral("script:///");

namespace {

QString TextOf(const xercesc::DOMElement* element) {
    const XMLCh* text = element->getTextContent();
    if (!text)
        return QString();
    // Xerces text is null-terminated UTF-16, so it converts without a length, and the result is a
    // copy that does not depend on the element.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text));
}

// Whether the file lies inside the folder, both taken with links and ".." resolved.
bool Inside(const QString& file, const QString& folder) {
    if (folder.isEmpty())
        return false;
    const QString root = QFileInfo(folder).canonicalFilePath();
    // A folder that does not exist resolves to an empty path; with the slash added below it would
    // become "/" and match every absolute path.
    if (root.isEmpty())
        return false;
    // The closing slash keeps sibling folders apart: "/m/data2/a.js" starts with "/m/data" but not
    // with "/m/data/".
    return file.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

} // namespace

JsToolTip::JsToolTip(const QString& html, ControlBar bar, QWidget* parent)
    : orv::ToolTip(html, bar, parent) {
    // The cast picks the overload that takes a QString, since the class also brings in the base's
    // onLinkClicked by a using declaration.
    connect(this, &orv::BalloonInfo::scriptActivated, this,
            static_cast<void (JsToolTip::*)(const QString&)>(&JsToolTip::onLinkClicked));
}

JsToolTip::~JsToolTip() = default;

void JsToolTip::setText(const xercesc::DOMElement* element) {
    orv::ToolTip::setText(element);
    for (const xercesc::DOMElement* script : orv::XML::FindChildElements(element, L"script")) {
        std::wstring id;
        // Links find a script by its id, so an element without one is skipped.
        if (!orv::XML::GetXMLAttributeValue(script, L"id", id))
            continue;
        std::wstring entryPoint;
        const QString entry = orv::XML::GetXMLAttributeValue(script, L"entrypoint", entryPoint)
                                  ? QString::fromStdWString(entryPoint)
                                  : kNoEntryPoint;
        m_scripts[QString::fromStdWString(id)] = std::make_pair(entry, TextOf(script));
    }
}

void JsToolTip::onLinkClicked(const QString& link) {
    if (!link.startsWith(kScriptScheme, Qt::CaseSensitive)) {
        Headless::OpenUrl(QUrl::fromUserInput(link));
        return;
    }
    const FeatureKey key = getFeatureId();
    // This holds for every script link, also for files and for code without an entry point that
    // would not read the row.
    if (key.first == orv::InvalidClassID() || key.second == orv::InvalidFeatureID()) {
        ORV_LOG_WARN(L"JavaScript: Unable to run script using (" << key.first << L", " << key.second
                                                                 << L") class/feature IDs.");
        return;
    }
    QString name = link;
    name.remove(kScriptScheme, Qt::CaseSensitive);

    AtriumApp* app = AtriumApp::Instance();
    // Scripts of the template come first: a file is looked for when no stored script has the name,
    // so an id hides a file of the same name.
    const auto entry = m_scripts.find(name);
    if (entry == m_scripts.end()) {
        const QString file = ModelScriptFile(name);
        if (file.isEmpty()) {
            ORV_LOG_WARN(L"JavaScript: The specified script \"" << name.toStdWString()
                                                                << L"\" doesn't exist.");
            return;
        }
        if (app && MayRun(name))
            app->EvaluateScriptFile(file);
        return;
    }
    if (!app || !MayRun(name))
        return;
    const QString& entryPoint = entry->second.first;
    const QString& code = entry->second.second;
    if (entryPoint == kNoEntryPoint) {
        app->EvaluateScript(code, QString());
        return;
    }
    CallEntryPoint(entryPoint, code);
}

bool JsToolTip::MayRun(const QString& name) const {
    const std::shared_ptr<orv::Database>& db = orv::ModelCity::GetActiveCityDb();
    const wchar_t* file = db ? db->FileName() : nullptr;
    // A std::wstring must not be built from a null pointer, so without an open database or file
    // name the check gets an empty model path.
    const std::wstring model = file ? file : L"";
    if (velm::js::ModelScripts::MayRunFromModel(
            model, L"A tooltip of the model " + model + L" runs the script \"" +
                       name.toStdWString() + L"\" stored in the model."))
        return true;
    ORV_LOG_WARN(L"JavaScript: the tooltip script \""
                 << name.toStdWString()
                 << L"\" is not run, as the setting \"Run scripts stored in models\" says.");
    return false;
}

QString JsToolTip::ModelScriptFile(const QString& name) {
    const QFileInfo info(name); // a relative name is taken from the working folder
    if (!info.isFile())
        return QString();
    // Resolved before the folder check, so "data/../x.js" is judged by where it leads, and the
    // caller evaluates this same resolved path.
    const QString file = info.canonicalFilePath();
    const std::shared_ptr<orv::ModelCity>& city = orv::ModelCity::GetActiveCity();
    if (!city)
        return QString();
    if (Inside(file, city->GetCityDataFolder()) || Inside(file, city->GetResourceDataFolder()))
        return file;
    return QString();
}

void JsToolTip::CallEntryPoint(const QString& entryPoint, const QString& code) const {
    AtriumApp* app = AtriumApp::Instance();
    const FeatureKey key = getFeatureId();
    // The model keeps this thread's pooled connection: it is used here, not given back. The
    // pooled schema orders its tables on its own, so the class goes by name.
    const std::shared_ptr<orv::Database>& db = orv::ModelCity::GetActiveCityDb();
    fdo::Database* connection = orv::ModelCity::GetActiveDBsPooledConnection();
    // The index belongs to this connection's own table order and must not be used with another
    // one; -1 stands for no database or no connection and ends the call without a run.
    const int index = db && connection ? db->PooledTableIndex(connection, key.first) : -1;
    fdo::Table* table = index >= 0 ? (*connection)[index] : nullptr;
    if (!table)
        return;
    if (const fdo::Row* row = table->Query(key.second)) {
        // The application pointer is not tested here because onLinkClicked has already returned
        // when it was null.
        velm::js::Engine* engine = app->ScriptEngine();
        // Lives only for this call: a script that keeps the object reads undefined afterwards.
        velm::js::FdoRow rowObject(engine, row);
        QScriptValueList arguments;
        arguments << engine->toScriptValue(&rowObject) << QScriptValue(key.first);
        // Evaluating the code defines the function, so this has to come before the lookup in the
        // global object.
        engine->evaluate(code, QString(), 1);
        QScriptValue function = engine->globalObject().property(entryPoint);
        const QScriptValue result = function.call(function.scope(), arguments);
        // QtScript returns an invalid value when the called value is not a function, whereas a
        // function that returns nothing gives a valid undefined.
        if (!result.isValid()) {
            ORV_LOG_WARN(L"Entry point '" << entryPoint.toStdWString() << L"' is not a function.");
            // A failure of the code itself must not stay behind for the next run to find.
            engine->clearExceptions();
        } else if (engine->hasUncaughtException()) {
            QString text = QStringLiteral("line: %1 : %2\n")
                               .arg(engine->uncaughtExceptionLineNumber())
                               .arg(engine->uncaughtException().toString());
            text += engine->uncaughtExceptionBacktrace().join(QLatin1Char('\n'));
            ORV_LOG_WARN(text.toStdWString());
            engine->clearExceptions();
        }
    }
    // Ends the query whether or not a row was found, and after the script has finished with the
    // row.
    table->EndQuery();
}
