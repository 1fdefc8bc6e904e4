/*
 * Gives scripts the settings of raster imports: which bands supply height and colours, how colours
 * and image classes are treated, and whether to clip to the model. The setters write straight into
 * the native configuration. The raster type, the texture test and the list of bands are not stored
 * here but asked of the native object, so they are answered from its current state.
 */
#include "svscript/Import/RasterImportConfig.h"

#include <stdexcept>
#include <vector>

#include "svcoreapi/Import/RasterDataImportConfig.h"
#include "svscript/Model.h"

namespace velm {
namespace js {

namespace {

// Needs a model with a city model; otherwise it throws and the delegating constructor never starts
// to build the wrapper.
std::shared_ptr<orv::api::RasterDataImportConfig> NewRasterConfig(Model* model) {
    if (!model || !model->GetCityModel())
        throw std::runtime_error("Failed to create new RasterImportConfig using an empty model");
    return std::make_shared<orv::api::RasterDataImportConfig>(model->GetCityModel().get());
}

} // namespace

// Wraps without changing any setting, so bands and modes chosen earlier remain in force.
RasterImportConfig::RasterImportConfig(
    const std::shared_ptr<orv::api::RasterDataImportConfig>& config)
    : ObjectWrapperWithScriptCtor<RasterImportConfig, DataImportConfig>(config) {}

RasterImportConfig::RasterImportConfig(Model* model) : RasterImportConfig(NewRasterConfig(model)) {}

// Anything but a single Model argument raises a type error. On success the new wrapper is handed
// to the engine as a script-owned value.
QScriptValue RasterImportConfig::ScriptCtor(QScriptContext* context, QScriptEngine* engine) {
    Model* model = context->argumentCount() == 1
                       ? qobject_cast<Model*>(context->argument(0).toQObject())
                       : nullptr;
    if (!model)
        return ThrowTypeError(context, QStringLiteral("RasterImportConfig"),
                              {QStringLiteral("(Model)")});
    return ToOwnedScriptValue(engine, new RasterImportConfig(model));
}

// The constructors let in only a RasterDataImportConfig, which is what makes this unchecked
// downcast valid.
orv::api::RasterDataImportConfig& RasterImportConfig::rasterConfig() const {
    return static_cast<orv::api::RasterDataImportConfig&>(*GetConfig());
}

bool RasterImportConfig::GetClipToModelExtent() const {
    return rasterConfig().clipToModelExtent;
}

void RasterImportConfig::SetClipToModelExtent(bool clip) {
    rasterConfig().clipToModelExtent = clip;
}

int RasterImportConfig::GetHeightBand() const {
    return rasterConfig().heightBand;
}

// The number is stored as given, without a range check against the source; the setters of the
// colour, gray and alpha bands work the same way.
void RasterImportConfig::SetHeightBand(int band) {
    rasterConfig().heightBand = band;
}

float RasterImportConfig::GetNoHeightValue() const {
    return rasterConfig().noHeightValues;
}

// Script numbers are doubles and are narrowed to single precision here: -9999 is kept exactly, but
// 0.1 reads back as about 0.10000000149. A script comparing the value should allow for that.
void RasterImportConfig::SetNoHeightValue(float value) {
    rasterConfig().noHeightValues = value;
}

Enums::ColorMode RasterImportConfig::GetColorMode() const {
    return static_cast<Enums::ColorMode>(rasterConfig().colorMode);
}

void RasterImportConfig::SetColorMode(Enums::ColorMode mode) {
    rasterConfig().colorMode = mode;
}

Enums::ImageClassification RasterImportConfig::GetImageClassification() const {
    return static_cast<Enums::ImageClassification>(rasterConfig().imageClassification);
}

void RasterImportConfig::SetImageClassification(Enums::ImageClassification classification) {
    rasterConfig().imageClassification = classification;
}

int RasterImportConfig::GetRedBand() const {
    return rasterConfig().redBand;
}

void RasterImportConfig::SetRedBand(int band) {
    rasterConfig().redBand = band;
}

int RasterImportConfig::GetGreenBand() const {
    return rasterConfig().greenBand;
}

void RasterImportConfig::SetGreenBand(int band) {
    rasterConfig().greenBand = band;
}

int RasterImportConfig::GetBlueBand() const {
    return rasterConfig().blueBand;
}

void RasterImportConfig::SetBlueBand(int band) {
    rasterConfig().blueBand = band;
}

int RasterImportConfig::GetGrayBand() const {
    return rasterConfig().grayBand;
}

void RasterImportConfig::SetGrayBand(int band) {
    rasterConfig().grayBand = band;
}

int RasterImportConfig::GetAlphaBand() const {
    return rasterConfig().alphaBand;
}

void RasterImportConfig::SetAlphaBand(int band) {
    rasterConfig().alphaBand = band;
}

Color* RasterImportConfig::GetColorMask() const {
    return new Color(rasterConfig().colorMask);
}

// A null colour leaves the mask unchanged and is no way to clear it.
void RasterImportConfig::SetColorMask(Color* mask) {
    if (mask)
        rasterConfig().colorMask = mask->value();
}

// Asked of the native object on each call, so the answer is not cached in the wrapper.
Enums::RasterType RasterImportConfig::GetRasterType() const {
    return static_cast<Enums::RasterType>(rasterConfig().getType());
}

bool RasterImportConfig::IsTexture() const {
    return rasterConfig().isTexture();
}

// The native call fills a vector of unsigned numbers, which is copied to int in the same order
// because the script side receives a QVector<int>. With no bands the result is an empty vector.
QVector<int> RasterImportConfig::GetBands() const {
    std::vector<unsigned> bands;
    rasterConfig().getBands(bands);
    QVector<int> out;
    for (unsigned band : bands)
        out.append(static_cast<int>(band));
    return out;
}

} // namespace js
} // namespace velm
