#pragma once

#include <memory>
#include <vector>

#include <QScriptValue>
#include <QScriptValueList>

#include "svcoreapi/Import/IPropertyMapping.h"
#include "svscript/SvScriptExport.h"

class QScriptContext;
class QScriptEngine;

namespace fdo {
class ExprEval;
class TableDef;
} // namespace fdo

namespace velm {
namespace js {

class Engine;
class FdoRow;

// The property mapper of vector and model-package imports: runs the configuration's mapping
// script (its own, or the one made from its mapping table) in an engine of its own, made on the
// import's thread in `prepare` and gone in `finish`. `Process(src, trg)` is called for every
// source feature with a geometry; a boolean false skips the feature, and a script error stops
// the import and fails it: `finish` then answers false, and the importer keeps nothing.
class SVSCRIPT_EXPORT PropertyMapping : public orv::api::IPropertyMapping {
public:
    PropertyMapping();
    ~PropertyMapping() override;
    PropertyMapping(const PropertyMapping&) = delete;
    PropertyMapping& operator=(const PropertyMapping&) = delete;

    bool prepare(const orv::api::FdoDataImportConfig* config, const orv::SchemaInfo& schema,
                 fdo::Table* source, fdo::Row* target) override;
    // `source` is the row of this call; the script's source object is pointed at it.
    bool mapRow(const fdo::Row* source, fdo::Row* target) override;
    bool stopRequested() override;
    // False when the script failed during the run.
    bool finish(fdo::Table* source, fdo::Row* target) override;

private:
    struct Expression;

    // Releases what `prepare` built, the engine last but for the expressions its functions
    // point at.
    void Release();
    static QScriptValue MakeExpression(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue EvaluateExpression(QScriptContext* context, QScriptEngine* engine);

    std::unique_ptr<Engine> m_engine;
    QScriptValue m_process;
    std::unique_ptr<FdoRow> m_sourceRow;
    std::unique_ptr<FdoRow> m_targetRow;
    QScriptValueList m_arguments;
    bool m_stop = false;
    bool m_failed = false;
    const fdo::TableDef* m_sourceDef = nullptr;
    std::vector<std::unique_ptr<Expression>> m_expressions;
};

// A new, idle mapper: the factory the importer asks for one mapper per import.
SVSCRIPT_EXPORT std::shared_ptr<orv::api::IPropertyMapping> CreatePropertyMapping();

} // namespace js
} // namespace velm
