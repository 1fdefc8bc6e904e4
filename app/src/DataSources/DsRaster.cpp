/*
 * Edits the band assignment, colour mode, clipping and no-data values of the selected raster
 * configurations. A refresh first makes sure that every configuration is a raster one, then builds
 * a common list of band names for the band boxes and hands the editors each configuration's
 * fields. The raster type decides whether the terrain or the texture part is visible, and the
 * colour mode which band boxes are enabled. The colour chooser bypasses this path and writes the
 * mask into the configurations itself.
 */
#include "DataSources/DsRaster.h"

#include <QColor>
#include <QCoreApplication>
#include <QStringList>

#include "svcore/runtime/UiPrompt.h"
#include "svcoreapi/Import/RasterDataImportConfig.h"
#include "svframework/Utils/ColorConversion.h"
#include "svframework/Widgets/DataMapping/MultiValueEditors.h"
#include "ui_DsRaster.h"

namespace orv {

namespace {

QString RasterTr(const char* text) {
    return QCoreApplication::translate("DsRaster", text);
}

// The descriptions of the bands every selected source has alike; a position where the sources
// differ, or that some source lacks, shows the marker.
QStringList CommonBands(const DsCfgWidget::Configs& configs) {
    // The first source supplies the list and each later one is compared by position. Bands (Red,
    // Green) and (Red, Blue, Alpha) give Red, marker, marker.
    QStringList bands;
    bool first = true;
    for (const std::shared_ptr<api::DataImportConfig>& config : configs) {
        const auto* raster = dynamic_cast<const api::RasterDataImportConfig*>(config.get());
        if (!raster)
            break;
        const std::vector<std::wstring>& own = raster->bandDescriptions;
        if (first) {
            for (const std::wstring& band : own)
                bands.append(QString::fromStdWString(band));
            first = false;
            continue;
        }
        const int count = static_cast<int>(own.size());
        // A position the current source lacks gets the marker too, and a position once marked
        // stays so for all further sources.
        for (int i = 0; i < bands.size(); ++i)
            if (i >= count || bands[i] != QString::fromStdWString(own[i]))
                bands[i] = MultiValueBase::MultipleValuesString();
        // Bands beyond the end of the list are missing in an earlier source, so they are added as
        // markers. The list ends up as long as the longest source's.
        while (bands.size() < count)
            bands.append(MultiValueBase::MultipleValuesString());
    }
    return bands;
}

} // namespace

DsRaster::DsRaster(QWidget* parent) : DsCfgWidget(parent), m_ui(std::make_unique<Ui_DsRaster>()) {
    m_ui->setupUi(this);
    m_clip = new MultiBoolValue(m_ui->boxClip, this);
    m_noData = new MultiFloatValue(m_ui->edtNoData, this);
    // The height and colour band boxes get no texts here because their entries depend on the
    // selection; update() supplies them.
    m_height = new MultiEnumValue(m_ui->boxHeight, this);
    m_class =
        new MultiEnumValue(QStringList{RasterTr("Undefined"), RasterTr("Aerial"),
                                       RasterTr("Satellite"), RasterTr("Topographic Map"),
                                       RasterTr("Smooth Colors"), RasterTr("Discrete Colors")},
                           m_ui->boxClass, this);
    m_colorMask = new MultiColorValue(m_ui->edtColorMask, this);
    m_type = new MultiEnumValue(QStringList{RasterTr("Undefined"), RasterTr("Gray"),
                                            RasterTr("Gray + Alpha"), RasterTr("RGB"),
                                            RasterTr("RGB + Alpha")},
                                m_ui->boxType, this);
    m_gray = new MultiEnumValue(m_ui->boxGray, this);
    m_red = new MultiEnumValue(m_ui->boxRed, this);
    m_green = new MultiEnumValue(m_ui->boxGreen, this);
    m_blue = new MultiEnumValue(m_ui->boxBlue, this);
    m_alpha = new MultiEnumValue(m_ui->boxAlpha, this);
    // The type editor is left out of this list: a new colour mode changes which band boxes are
    // enabled, so it needs a refresh before modified() goes out.
    for (MultiValueBase* editor :
         std::initializer_list<MultiValueBase*>{m_clip, m_noData, m_height, m_class, m_colorMask,
                                                m_gray, m_red, m_green, m_blue, m_alpha})
        connect(editor, &MultiValueBase::modified, this, &DsCfgWidget::modified);
    connect(m_type, &MultiValueBase::modified, this, &DsRaster::onTypeModified);
    connect(m_ui->btnPickColor, &QPushButton::clicked, this, &DsRaster::onPickColor);
}

DsRaster::~DsRaster() = default;

QString DsRaster::title() const {
    return RasterTr("Raster");
}

int DsRaster::order() const {
    return 10;
}

bool DsRaster::update() {
    m_clip->reset();
    m_noData->reset();
    m_class->reset();
    m_type->reset();
    m_colorMask->reset();
    if (!m_configs)
        return false;
    // All types are checked before any editor receives a field, so a mixed selection is refused as
    // a whole, and the static_cast further down relies on this check.
    for (const std::shared_ptr<api::DataImportConfig>& config : *m_configs)
        if (!dynamic_cast<api::RasterDataImportConfig*>(config.get()))
            return false;

    const QStringList bands = CommonBands(*m_configs);
    // The band boxes are reset with their new entries before the loop below hands them the stored
    // bands.
    for (MultiEnumValue* box : {m_gray, m_red, m_green, m_blue, m_alpha, m_height})
        box->reset(bands);

    // These defaults hold for an empty selection: both the terrain and the texture part are hidden
    // and all five colour band boxes disabled.
    int kind = api::RasterDataImportConfig::UndefinedRaster;
    bool gray = false, colour = false, alpha = false;
    for (const std::shared_ptr<api::DataImportConfig>& config : *m_configs) {
        auto* raster = static_cast<api::RasterDataImportConfig*>(config.get());
        m_clip->set(&raster->clipToModelExtent);
        m_noData->set(&raster->noHeightValues);
        m_height->set(&raster->heightBand);
        m_class->set(&raster->imageClassification);
        m_colorMask->set(&raster->colorMask);
        m_type->set(&raster->colorMode);
        m_gray->set(&raster->grayBand);
        m_red->set(&raster->redBand);
        m_green->set(&raster->greenBand);
        m_blue->set(&raster->blueBand);
        m_alpha->set(&raster->alphaBand);
        // The last configuration decides what is shown and enabled.
        kind = raster->getType();
        // Gray with alpha enables the gray and alpha boxes, plain RGB the red, green and blue
        // ones. An undefined mode enables none.
        const int mode = raster->colorMode;
        gray = mode == api::RasterDataImportConfig::GrayColorMode ||
               mode == api::RasterDataImportConfig::GrayAlphaColorMode;
        colour = mode == api::RasterDataImportConfig::RgbColorMode ||
                 mode == api::RasterDataImportConfig::RgbaColorMode;
        alpha = mode == api::RasterDataImportConfig::GrayAlphaColorMode ||
                mode == api::RasterDataImportConfig::RgbaColorMode;
    }
    m_ui->wgtTerrain->setVisible(kind == api::RasterDataImportConfig::Terrain);
    m_ui->wgtTexture->setVisible(kind == api::RasterDataImportConfig::Texture);
    m_ui->boxGray->setEnabled(gray);
    m_ui->boxRed->setEnabled(colour);
    m_ui->boxGreen->setEnabled(colour);
    m_ui->boxBlue->setEnabled(colour);
    m_ui->boxAlpha->setEnabled(alpha);
    return true;
}

void DsRaster::onTypeModified() {
    // Relies on the type editor having stored the new mode before it signals, as update() reads
    // the mode back from the configurations.
    update();
    emit modified();
}

void DsRaster::onPickColor() {
    // The chooser needs a selection: front() below must not be called on an empty list.
    if (!m_configs || m_configs->empty())
        return;
    QColor start(Qt::black);
    // An empty field starts the chooser at black. Otherwise the first configuration's mask is
    // used, even if the others have different ones.
    if (!m_ui->edtColorMask->text().isEmpty()) {
        if (const auto* raster =
                dynamic_cast<const api::RasterDataImportConfig*>(m_configs->front().get()))
            ColorConversion::Color4B2QColor(raster->colorMask, start);
    }
    UiPrompt::Color request;
    request.title = RasterTr("Pick Color").toStdWString();
    // An invalid start (no mask) opens on the chooser's own default, white.
    request.initial = start.isValid() ? start.rgba() : 0xFFFFFFFFu;
    request.parent = this;
    const UiPrompt::ColorAnswer answer = UiPrompt::Current()->color(request);
    // A cancelled chooser leaves the field and the configurations as they were, and nothing is
    // reported as modified.
    if (!answer.accepted)
        return;
    Color4B colour;
    // fromRgba keeps the alpha part of the answer, whereas the QColor constructor taking a QRgb
    // would ignore it.
    ColorConversion::QColor2Color4B(QColor::fromRgba(answer.argb), colour);
    MultiValueBase::SetValue(m_ui->edtColorMask, colour, true);
    // Every selected raster configuration receives the same mask, which replaces masks that
    // differed before.
    for (const std::shared_ptr<api::DataImportConfig>& config : *m_configs)
        if (auto* raster = dynamic_cast<api::RasterDataImportConfig*>(config.get()))
            raster->colorMask = colour;
    emit modified();
}

} // namespace orv
