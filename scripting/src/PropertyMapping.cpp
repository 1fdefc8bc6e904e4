/*
 * Runs an import's mapping script once per source row. prepare obtains the script, checks that it
 * may run, evaluates it in a fresh engine and looks up its global Process function; mapRow then
 * calls that function with the same two row objects each time, and finish releases everything.
 * While the script loads, it can call FdoExpression to compile a text into a function, which
 * Process can later apply to the source row. The first failing row sets a flag that stops all
 * further rows and makes finish report failure.
 */
#include "svscript/PropertyMapping.h"

#include <cstring>
#include <exception>
#include <string>

#include <QScriptContext>
#include <QScriptEngine>
#include <QString>
#include <QVariant>

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoExpression.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/ExprEval.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"
#include "featuredb/Value.h"
#include "svcore/runtime/Log.h"
#include "svcoreapi/Import/FdoDataImportConfig.h"
#include "svscript/Engine.h"
#include "svscript/FdoRow.h"
#include "svscript/ModelScripts.h"

namespace velm {
namespace js {

// One compiled mapping expression of the script; the script's function for it points here.
struct PropertyMapping::Expression {
    std::unique_ptr<fdo::ExprEval> eval;
    // Belongs to the expression and is overwritten by each evaluation, so it must be converted
    // before the next one.
    fdo::Value result;
};

namespace {

const QString kExpressionFunction = QStringLiteral("FdoExpression");

QScriptValue ToScript(const fdo::Value& value) {
    switch (value.Type()) {
    case fdo::Value::kNull:
        return QScriptValue(QScriptValue::NullValue);
    case fdo::Value::kBool:
        return QScriptValue(value.AsBool());
    // Integers and reals both become script numbers, which are doubles.
    case fdo::Value::kInt:
    case fdo::Value::kReal:
        return QScriptValue(value.AsReal());
    case fdo::Value::kText:
    case fdo::Value::kBorrowedText: {
        // A text value with a null pointer becomes an empty text, not a script null.
        const wchar_t* text = value.AsString();
        return QScriptValue(QString::fromWCharArray(text ? text : L""));
    }
    default:
        return QScriptValue();
    }
}

} // namespace

PropertyMapping::PropertyMapping() = default;

PropertyMapping::~PropertyMapping() {
    Release();
}

// Script values go before the engine they belong to, and the expressions go after it, because the
// script's functions hold raw pointers to them. m_failed and m_stop are left alone, so finish can
// still report the outcome afterwards.
void PropertyMapping::Release() {
    m_arguments.clear();
    m_targetRow.reset();
    m_sourceRow.reset();
    m_process = QScriptValue();
    m_engine.reset();
    m_expressions.clear();
    m_sourceDef = nullptr;
}

bool PropertyMapping::prepare(const orv::api::FdoDataImportConfig* config, const orv::SchemaInfo&,
                              fdo::Table* source, fdo::Row* target) {
    // Clears what an earlier import left behind, so one object can be prepared again.
    Release();
    m_failed = false;
    if (!config || !source || !target) {
        finish(source, target);
        return false;
    }
    std::wstring text;
    // A true result marks a generated script, which runs without asking. Any other text needs the
    // user's consent through ModelScripts.
    const bool generated = config->getScript(text);
    if (!generated && !ModelScripts::MayRun(*config)) {
        ORV_LOG_ERROR("the mapping script stored in the model for "
                      << config->name
                      << " is not run, as the setting \"Run scripts stored in models\" "
                         "says; nothing is imported");
        finish(source, target);
        return false;
    }
    const QString script = QString::fromStdWString(text);
    if (script.trimmed().isEmpty()) {
        ORV_LOG_ERROR("the import of " << config->name << " has no mapping script to run");
        finish(source, target);
        return false;
    }
    try {
        m_engine = std::make_unique<Engine>(false, nullptr);
    } catch (const std::exception& e) {
        ORV_LOG_ERROR("no script engine for the mapping script of " << config->name << ": "
                                                                    << e.what());
        finish(source, target);
        return false;
    }
    // Has to be set before the script is evaluated, since FdoExpression calls at its top level
    // already compile against this definition.
    m_sourceDef = source->Def();
    QScriptValue expression = m_engine->newFunction(&PropertyMapping::MakeExpression, 1);
    // Native script functions are static, so the object travels as a raw pointer in the function's
    // data. It stays usable because the engine is released no later than this object.
    expression.setData(m_engine->newVariant(QVariant::fromValue(static_cast<void*>(this))));
    m_engine->globalObject().setProperty(kExpressionFunction, expression);

    // This runs only the top level of the script, which defines Process and may compile
    // expressions; no row is mapped yet.
    const QScriptValue result = m_engine->evaluateScript(script, QString());
    if (result.isError() || m_engine->lastEvaluationFailed()) {
        ORV_LOG_ERROR("error duing initialization of import script:\n"
                      << text << "\n"
                      << m_engine->lastError().toStdWString());
        finish(source, target);
        return false;
    }
    m_process = m_engine->globalObject().property(QStringLiteral("Process"));
    if (!m_process.isFunction()) {
        ORV_LOG_ERROR("no Process(src, trg) function found in script:\n" << text);
        finish(source, target);
        return false;
    }
    // The source object starts without a row and is given one by each mapRow call, while the
    // target object is bound to the same row for the whole import.
    m_sourceRow = std::make_unique<FdoRow>(m_engine.get(), static_cast<const fdo::Row*>(nullptr));
    m_targetRow = std::make_unique<FdoRow>(m_engine.get(), target);
    m_arguments.clear();
    m_arguments << m_sourceRow->scriptObject() << m_targetRow->scriptObject();
    // finish leaves the flag set, so rows are accepted only after a prepare that got this far.
    m_stop = false;
    return true;
}

bool PropertyMapping::mapRow(const fdo::Row* source, fdo::Row*) {
    if (!m_engine || m_stop)
        return false;
    // The argument list is built once; only the row behind the source object changes between
    // calls.
    m_sourceRow->setRow(source);
    QScriptValue result;
    QString failure;
    try {
        result = m_process.call(m_engine->globalObject(), m_arguments);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        failure = QStringLiteral("FDO exception: ") + QString::fromStdWString(caught.Message());
    } catch (const std::exception& e) {
        failure = QStringLiteral("exception: ") + QString::fromLatin1(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown exception");
    }
    // The cases are tried in order, so a native exception's text is not replaced by a later, less
    // exact one.
    if (failure.isEmpty() && m_engine->hasUncaughtException())
        failure = QStringLiteral("line %1: %2")
                      .arg(m_engine->uncaughtExceptionLineNumber())
                      .arg(m_engine->uncaughtException().toString());
    // A native error stops the script without a script exception, and the call has no value.
    if (failure.isEmpty() && !result.isValid())
        failure = QStringLiteral("the script was stopped");
    // The source row is valid only during the call. If the script kept src, its expression
    // functions now find no row and give undefined.
    m_sourceRow->setRow(nullptr);
    if (!failure.isEmpty()) {
        ORV_LOG_ERROR("Failed to run mapping script: " << failure.toStdWString());
        // One bad row ends the import: later mapRow calls return false at once, stopRequested
        // reports true and finish returns false.
        m_stop = true;
        m_failed = true;
        return false;
    }
    // Only a real boolean counts as the script's verdict. A Process that returns nothing, or the
    // number 0, yields true.
    return result.isBool() ? result.toBool() : true;
}

bool PropertyMapping::stopRequested() {
    return m_stop;
}

bool PropertyMapping::finish(fdo::Table*, fdo::Row*) {
    Release();
    m_stop = true;
    // Reports whether a row failed while mapping; Release does not reset that flag.
    return !m_failed;
}

QScriptValue PropertyMapping::MakeExpression(QScriptContext* context, QScriptEngine* engine) {
    auto* self = static_cast<PropertyMapping*>(context->callee().data().toVariant().value<void*>());
    // Only a text is accepted. A number or an object is refused and not turned into text first.
    if (!self || context->argumentCount() != 1 || !context->argument(0).isString())
        return context->throwError(QStringLiteral("FdoExpression(text) takes one text"));
    const std::wstring text = context->argument(0).toString().toStdWString();
    std::wstring reason;
    auto expression = std::make_unique<Expression>();
    try {
        FdoPtr<FdoExpression> parsed(FdoExpression::Parse(text.c_str()));
        expression->eval = std::make_unique<fdo::ExprEval>(parsed.p, self->m_sourceDef, nullptr);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        reason = caught.Message();
    } catch (const std::exception& e) {
        reason = std::wstring(e.what(), e.what() + std::strlen(e.what()));
    }
    // A missing evaluator is the one sign of failure for both handlers above. The error is thrown
    // into the script, so a bad expression at top level makes prepare fail.
    if (!expression->eval)
        return context->throwError(QStringLiteral("the mapping expression '%1' cannot be used: %2")
                                       .arg(QString::fromStdWString(text))
                                       .arg(QString::fromStdWString(reason)));
    QScriptValue function = engine->newFunction(&PropertyMapping::EvaluateExpression, 1);
    // The function keeps the address of the Expression itself. Moving the unique_ptr into the
    // list, or the list growing later, does not change that address.
    function.setData(engine->newVariant(QVariant::fromValue(static_cast<void*>(expression.get()))));
    self->m_expressions.push_back(std::move(expression));
    return function;
}

QScriptValue PropertyMapping::EvaluateExpression(QScriptContext* context, QScriptEngine*) {
    auto* expression =
        static_cast<Expression*>(context->callee().data().toVariant().value<void*>());
    FdoRow* row = nullptr;
    FdoRow::FromScriptValue(context->argument(0), row);
    // Undefined is the answer when the argument is no row object or its row is no longer set, as
    // after mapRow has returned.
    if (!expression || !row || !row->row())
        return QScriptValue(QScriptValue::UndefinedValue);
    // An evaluation that fails or has no valid result also gives undefined, whereas ToScript turns
    // a kNull value into a script null.
    if (!expression->eval->Eval(row->row(), &expression->result) || !expression->result.IsValid())
        return QScriptValue(QScriptValue::UndefinedValue);
    return ToScript(expression->result);
}

std::shared_ptr<orv::api::IPropertyMapping> CreatePropertyMapping() {
    return std::make_shared<PropertyMapping>();
}

} // namespace js
} // namespace velm
