/*
 * Lets a script set up a raster import through properties: a read or write in the script goes to
 * the matching Get or Set method, and those work on a shared native configuration instead of
 * fields of this class. A script makes the object through ScriptCtor, while native code can wrap a
 * configuration it already has. IsTexture and GetBands are slots, so scripts call them as
 * functions where the other settings read like plain values.
 */
#pragma once

#include <memory>

#include <QObject>
#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValue>
#include <QVector>

#include "svscript/Color.h"
#include "svscript/Enums.h"
#include "svscript/Import/DataImportConfig.h"
#include "svscript/ObjectWrapper.h"
#include "svscript/SvScriptExport.h"

namespace orv {
namespace api {
struct RasterDataImportConfig;
}
} // namespace orv

namespace velm {
namespace js {

class Model;

// The import of raster files as terrain surface or texture, as scripts see it.
class SVSCRIPT_EXPORT RasterImportConfig
    : public ObjectWrapperWithScriptCtor<RasterImportConfig, DataImportConfig> {
    Q_OBJECT
    Q_PROPERTY(bool ClipToModelExtent READ GetClipToModelExtent WRITE SetClipToModelExtent)
    Q_PROPERTY(int HeightBand READ GetHeightBand WRITE SetHeightBand)
    Q_PROPERTY(float NoHeightValue READ GetNoHeightValue WRITE SetNoHeightValue)
    Q_PROPERTY(Enums::ColorMode ColorMode READ GetColorMode WRITE SetColorMode)
    Q_PROPERTY(Enums::ImageClassification ImageClassification READ GetImageClassification WRITE
                   SetImageClassification)
    Q_PROPERTY(int RedBand READ GetRedBand WRITE SetRedBand)
    Q_PROPERTY(int GreenBand READ GetGreenBand WRITE SetGreenBand)
    Q_PROPERTY(int BlueBand READ GetBlueBand WRITE SetBlueBand)
    Q_PROPERTY(int GrayBand READ GetGrayBand WRITE SetGrayBand)
    Q_PROPERTY(int AlphaBand READ GetAlphaBand WRITE SetAlphaBand)
    Q_PROPERTY(Color* ColorMask READ GetColorMask WRITE SetColorMask)
    Q_PROPERTY(Enums::RasterType RasterType READ GetRasterType)

public:
    explicit RasterImportConfig(const std::shared_ptr<orv::api::RasterDataImportConfig>& config);
    // Throws std::runtime_error for a null model.
    explicit RasterImportConfig(Model* model);

    virtual bool GetClipToModelExtent() const;
    virtual void SetClipToModelExtent(bool clip);
    virtual int GetHeightBand() const;
    virtual void SetHeightBand(int band);
    virtual float GetNoHeightValue() const;
    // A script number is a double and is narrowed to float here: -9999.9 is kept as about
    // -9999.90039, so compare the value read back with a tolerance.
    virtual void SetNoHeightValue(float value);
    // Any number is taken: the colour mode and the classification are not checked.
    virtual Enums::ColorMode GetColorMode() const;
    virtual void SetColorMode(Enums::ColorMode mode);
    virtual Enums::ImageClassification GetImageClassification() const;
    virtual void SetImageClassification(Enums::ImageClassification classification);
    virtual int GetRedBand() const;
    virtual void SetRedBand(int band);
    virtual int GetGreenBand() const;
    virtual void SetGreenBand(int band);
    virtual int GetBlueBand() const;
    virtual void SetBlueBand(int band);
    virtual int GetGrayBand() const;
    virtual void SetGrayBand(int band);
    virtual int GetAlphaBand() const;
    virtual void SetAlphaBand(int band);
    // A copy; null is ignored.
    virtual Color* GetColorMask() const;
    // Because the getter hands out a copy, changing a component of the mask it returned leaves the
    // configuration as it was; the script has to assign the whole colour back.
    virtual void SetColorMask(Color* mask);
    // The property has no WRITE part, so a script can read the type but not assign it.
    virtual Enums::RasterType GetRasterType() const;

    // Hides the generic ScriptCtor of the base, which calls the constructor without arguments;
    // both constructors here need one. AddClass takes the address through the class itself and so
    // publishes this version.
    static QScriptValue ScriptCtor(QScriptContext* context, QScriptEngine* engine);

public slots:
    virtual bool IsTexture() const;
    // The bands the import reads, in order.
    virtual QVector<int> GetBands() const;

private:
    // Const yet returning a mutable reference, so that getters and setters can share it.
    orv::api::RasterDataImportConfig& rasterConfig() const;
};

} // namespace js
} // namespace velm
