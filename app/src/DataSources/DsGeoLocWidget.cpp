/*
 * Edits where the selected sources lie, and decides which inputs make sense and whether mandatory
 * ones are missing. A refresh judges each configuration on its own, hands its fields to the shared
 * editors and intersects the capabilities. From this it derives the enabled boxes, the marks on
 * incomplete fields and the page's completeness. Changes to coordinate systems or position run the
 * whole refresh again; the other editors only report modified().
 */
#include "DataSources/DsGeoLocWidget.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

#include <QCoreApplication>
#include <QStringList>

#include "svcore/coordsys/SRSCoordSys.h"
#include "svcoreapi/Import/DataImportConfig.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/Widgets/DataMapping/MultiValueEditors.h"
#include "ui_DsGeoLocWidget.h"

namespace orv {

namespace {

using Config = api::DataImportConfig;

// The anchor is stored as a 32-bit enumeration; its editor edits integers.
static_assert(sizeof(AnchorType) == sizeof(int) &&
                  std::is_same<std::underlying_type<AnchorType>::type, std::int32_t>::value,
              "the anchor editor writes the stored anchor type as an int");

// A missing system does not count as arbitrary, so such a source is reported as missing but asks
// for no position.
bool Arbitrary(const std::shared_ptr<SRSCoordSys>& system) {
    return system && system->IsArbitrary();
}

// One matching bit is enough: a test for XY or Z succeeds when only Z is supported.
bool Has(int capabilities, int bits) {
    return (capabilities & bits) != 0;
}

} // namespace

DsGeoLocWidget::DsGeoLocWidget(QWidget* parent)
    : DsCfgWidget(parent), m_ui(std::make_unique<Ui_DsGeoLocWidget>()) {
    m_ui->setupUi(this);
    m_srcCS = new MultiWktValue(m_ui->edtSrcCS, this);
    m_posCS = new MultiWktValue(m_ui->edtPosCS, this);
    const QStringList anchors = {QCoreApplication::translate("DsGeoLocWidget", "Local Origin"),
                                 QCoreApplication::translate("DsGeoLocWidget", "Center 2D"),
                                 QCoreApplication::translate("DsGeoLocWidget", "Center 3D"),
                                 QCoreApplication::translate("DsGeoLocWidget", "Lower Left Front")};
    m_anchor = new MultiEnumValue(anchors, m_ui->boxAnchorType, this);
    m_position = new MultiVec3dValue(m_ui->posX, m_ui->posY, m_ui->posZ, this);
    m_offset = new MultiVec3dValue(m_ui->offX, m_ui->offY, m_ui->offZ, this);
    m_scaling = new MultiVec3dValue(m_ui->sclX, m_ui->sclY, m_ui->sclZ, this);
    m_rotation = new MultiVec3dValue(m_ui->rotX, m_ui->rotY, m_ui->rotZ, this);

    // These three editors change values that completeness or enabling depends on, so they go
    // through a full refresh. Anchor, offset, scaling and rotation affect neither.
    connect(m_srcCS, &MultiValueBase::modified, this, &DsGeoLocWidget::onMandatoryChanged);
    connect(m_posCS, &MultiValueBase::modified, this, &DsGeoLocWidget::onMandatoryChanged);
    connect(m_position, &MultiValueBase::modified, this, &DsGeoLocWidget::onMandatoryChanged);
    connect(m_anchor, &MultiValueBase::modified, this, &DsCfgWidget::modified);
    connect(m_offset, &MultiValueBase::modified, this, &DsCfgWidget::modified);
    connect(m_scaling, &MultiValueBase::modified, this, &DsCfgWidget::modified);
    connect(m_rotation, &MultiValueBase::modified, this, &DsCfgWidget::modified);
    connect(m_ui->btnPlacing, &QPushButton::clicked, this, &DsGeoLocWidget::interactivePlacing);
}

DsGeoLocWidget::~DsGeoLocWidget() = default;

QString DsGeoLocWidget::title() const {
    return QCoreApplication::translate("DsGeoLocWidget", "Geo Location");
}

int DsGeoLocWidget::order() const {
    return 5;
}

bool DsGeoLocWidget::update() {
    m_srcCS->reset();
    m_posCS->reset();
    m_anchor->reset();
    m_position->reset();
    m_offset->reset();
    m_scaling->reset();
    m_rotation->reset();

    // Settled per configuration, so that a mixed selection asks a position only of the
    // configurations in an arbitrary system and does not depend on their order.
    bool sourceValid = true;
    bool arbitrary = false;
    bool positionSystemValid = true;
    bool xSet = true;
    bool ySet = true;
    // Each configuration's capabilities are ANDed into this start value, so only what all of them
    // support remains. With no configuration the start value stands.
    int capabilities = 511;
    if (m_configs) {
        for (const std::shared_ptr<Config>& config : *m_configs) {
            const std::shared_ptr<SRSCoordSys>& source = config->srcCS();
            const int own = config->getGeoLocationCapabilities();
            // A source is incomplete without a system, and also with an arbitrary one if the
            // configuration supports neither an XY nor a Z position to place it by.
            if (!source || (source->IsArbitrary() &&
                            !Has(own, Config::GeoPositionXY | Config::GeoPositionZ))) {
                sourceValid = false;
            }
            if (Arbitrary(source)) {
                arbitrary = true;
                const std::shared_ptr<SRSCoordSys>& position = config->posCS();
                if (!position || position->IsArbitrary())
                    positionSystemValid = false;
                // NaN marks a coordinate that has not been entered. With an earth-bound source and
                // an arbitrary one at (NaN, 5), only X is reported missing. Z is not mandatory and
                // is never tested.
                if (std::isnan(config->position[0]))
                    xSet = false;
                if (std::isnan(config->position[1]))
                    ySet = false;
            }
        }
        for (const std::shared_ptr<Config>& config : *m_configs) {
            m_position->set(&config->position);
            m_offset->set(&config->offset);
            m_rotation->set(&config->rotation);
            m_scaling->set(&config->scaling);
            m_srcCS->set(&config->srcCSCode);
            m_posCS->set(&config->posCSCode);
            m_anchor->set(reinterpret_cast<int*>(&config->anchorType));
            capabilities &= config->getGeoLocationCapabilities();
        }
    }

    const bool positioned =
        arbitrary && Has(capabilities, Config::GeoPositionXY | Config::GeoPositionZ);
    // A disabled box also disables the fields inside it, so the position and rotation fields below
    // need to test only their own capability; the arbitrary condition reaches them through the
    // box.
    m_ui->posBox->setEnabled(positioned);
    m_ui->offBox->setEnabled(Has(capabilities, Config::GeoOffsetXY | Config::GeoOffsetZ));
    m_ui->sclBox->setEnabled(Has(capabilities, Config::GeoScalingXY | Config::GeoScalingZ));
    m_ui->rotBox->setEnabled(arbitrary &&
                             Has(capabilities, Config::GeoRotationXY | Config::GeoRotationZ));
    m_ui->posX->setEnabled(Has(capabilities, Config::GeoPositionXY));
    m_ui->posY->setEnabled(Has(capabilities, Config::GeoPositionXY));
    m_ui->posZ->setEnabled(Has(capabilities, Config::GeoPositionZ));
    m_ui->offX->setEnabled(Has(capabilities, Config::GeoOffsetXY));
    m_ui->offY->setEnabled(Has(capabilities, Config::GeoOffsetXY));
    m_ui->offZ->setEnabled(Has(capabilities, Config::GeoOffsetZ));
    // The scaling box does not depend on an arbitrary system, so X and Y test for it themselves.
    // For an earth-bound source that supports all scaling, only Z can be edited.
    m_ui->sclX->setEnabled(arbitrary && Has(capabilities, Config::GeoScalingXY));
    m_ui->sclY->setEnabled(arbitrary && Has(capabilities, Config::GeoScalingXY));
    m_ui->sclZ->setEnabled(Has(capabilities, Config::GeoScalingZ));
    m_ui->rotX->setEnabled(Has(capabilities, Config::GeoRotationXY));
    m_ui->rotY->setEnabled(Has(capabilities, Config::GeoRotationXY));
    m_ui->rotZ->setEnabled(Has(capabilities, Config::GeoRotationZ));
    bool hasExtent = false;
    // Interactive placing also needs an active city with a valid extent, on top of the conditions
    // for editing a position.
    if (const std::shared_ptr<ModelCity>& city = ModelCity::GetActiveCity())
        hasExtent = city->getExtent(true).isValid();
    m_ui->btnPlacing->setEnabled(positioned && hasExtent);

    m_srcCS->markComplete(sourceValid);
    m_posCS->markComplete(positionSystemValid);
    m_position->markComplete(xSet, ySet, true);
    // Only these four findings decide completeness; a disabled box does not make the page
    // incomplete.
    m_complete = sourceValid && positionSystemValid && xSet && ySet;
    return true;
}

void DsGeoLocWidget::onMandatoryChanged() {
    // The refresh comes first, so whoever receives modified() finds the completeness already
    // brought up to date.
    update();
    emit modified();
}

} // namespace orv
