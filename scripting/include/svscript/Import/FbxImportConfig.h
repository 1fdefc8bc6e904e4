#pragma once

#include <memory>

#include <QObject>
#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValue>

#include "svscript/Enums.h"
#include "svscript/Import/DataImportConfig.h"
#include "svscript/ObjectWrapper.h"
#include "svscript/SvScriptExport.h"

namespace orv {
namespace api {
struct FbxDataImportConfig;
}
} // namespace orv

namespace velm {
namespace js {

class Model;

// The import of one 3D model file, as scripts see it. Is3D lives only in this object: it is
// not stored, and a configuration wrapped again starts without it.
class SVSCRIPT_EXPORT FbxImportConfig
    : public ObjectWrapperWithScriptCtor<FbxImportConfig, DataImportConfig> {
    Q_OBJECT
    Q_PROPERTY(bool InvertOrientation READ GetInvertOrientation WRITE SetInvertOrientation)
    Q_PROPERTY(bool InvertAxisSign READ GetInvertAxisSign WRITE SetInvertAxisSign)
    Q_PROPERTY(bool FlipYZ READ GetFlipYZ WRITE SetFlipYZ)
    Q_PROPERTY(bool Is3D READ GetIs3D WRITE SetIs3D)
    Q_PROPERTY(Enums::AnchorType AnchorType READ GetAnchorType WRITE SetAnchorType)

public:
    explicit FbxImportConfig(const std::shared_ptr<orv::api::FbxDataImportConfig>& config);
    // Throws std::runtime_error for a null model.
    explicit FbxImportConfig(Model* model);

    virtual bool GetInvertOrientation() const;
    virtual void SetInvertOrientation(bool invert);
    virtual bool GetInvertAxisSign() const;
    virtual void SetInvertAxisSign(bool invert);
    virtual bool GetFlipYZ() const;
    virtual void SetFlipYZ(bool flip);
    virtual bool GetIs3D() const;
    virtual void SetIs3D(bool is3D);
    virtual Enums::AnchorType GetAnchorType() const;
    virtual void SetAnchorType(Enums::AnchorType anchor);

    // Without Is3D the position's height is dropped (NaN, kept in the configuration) first.
    QScriptValue Import() override;

    static QScriptValue ScriptCtor(QScriptContext* context, QScriptEngine* engine);

private:
    orv::api::FbxDataImportConfig& fbxConfig() const;

    bool m_is3D = false;
};

} // namespace js
} // namespace velm
