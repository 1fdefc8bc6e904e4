/*
 * Fills four property browsers with attributes from the mapping manager. The general and lifespan
 * attributes are added once by the constructor; the style and class-specific parts are rebuilt by
 * updatePage() when the class type shared by the configurations changes. The attribute properties
 * come from the manager, while the headings above them belong to m_groups, which is cleared only
 * after the browsers that show them. m_classType remembers the type the page was last built for.
 */
#include "DataSources/DsFdoGeneral.h"

#include <QCoreApplication>

#include "propertybrowser/QtAbstractEditorFactory.h"
#include "propertybrowser/QtGroupPropertyManager.h"
#include "svcoreapi/Import/FdoDataImportConfig.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/Widgets/DataMapping/MappingManager.h"
#include "ui_DsFdoGeneral.h"

namespace orv {

namespace {

QString GeneralTr(const char* text) {
    return QCoreApplication::translate("DsFdoGeneral", text);
}

} // namespace

DsFdoGeneral::DsFdoGeneral(MappingManager* manager,
                           QtAbstractEditorFactory<MappingManager>* factory, QWidget* parent)
    : DsFdoWidget(manager, factory, parent), m_ui(std::make_unique<Ui_DsFdoGeneral>()),
      m_groups(new QtGroupPropertyManager(this)) {
    m_ui->setupUi(this);
    // Tells each browser which factory makes the editors for the manager's properties; without it
    // they would be shown but could not be edited.
    for (QtGroupBoxPropertyBrowser* browser :
         {m_ui->general, m_ui->lifespan, m_ui->specific, m_ui->style})
        browser->setFactoryForManager(m_manager, m_factory);
    // Without a manager there are no properties to show, so the browsers stay empty; updatePage()
    // stops at the same condition.
    if (!m_manager)
        return;
    for (const wchar_t* attribute :
         {DatabaseObject::_Name, CityObject::_ExternalID, DatabaseObject::_Description})
        m_ui->general->addProperty(m_manager->getProperty(attribute));
    for (const wchar_t* attribute : {CityObject::_CreationDate, CityObject::_TerminationDate})
        m_ui->lifespan->addProperty(m_manager->getProperty(attribute));
}

DsFdoGeneral::~DsFdoGeneral() {
    // The browsers go before the group manager, whose properties they show.
    m_ui->specific->clear();
    m_ui->style->clear();
}

QString DsFdoGeneral::title() const {
    return GeneralTr("Common");
}

int DsFdoGeneral::order() const {
    return 0;
}

bool DsFdoGeneral::acceptsConfiguration(const api::FdoDataImportConfig& config) const {
    return !config.isContourData();
}

// Builds a heading with the given attributes below it. The heading lives in m_groups until the
// next clear(), and the caller still has to add it to a browser. It needs m_manager, which
// updatePage() has checked before calling.
QtProperty* DsFdoGeneral::group(const QString& title,
                                std::initializer_list<const wchar_t*> attributes) {
    QtProperty* result = m_groups->addProperty(title);
    for (const wchar_t* attribute : attributes)
        result->addSubProperty(m_manager->getProperty(attribute));
    return result;
}

// Reduces the configurations to one class type and rebuilds the variable part of the page for it.
// Enabling comes first because it must follow the script state even when the type is unchanged and
// the method returns early.
void DsFdoGeneral::updatePage() {
    setEnabled(!m_hasStoredScript);
    const std::shared_ptr<Database>& db = ModelCity::GetActiveCityDb();
    int common = 0;
    int firstType = 0;
    bool first = true;
    for (api::FdoDataImportConfig* config : fdoConfigs()) {
        // Without an active model every type counts as 0, which selects no class-specific
        // attributes.
        const int type = db ? db->GetClassType(config->targetClassName) : 0;
        if (first) {
            common = firstType = type;
            first = false;
        } else if (type != common) {
            // Differing types give 0, and it stays 0: for 205, 206, 205 the third value differs
            // from 0 and sets 0 again. firstType keeps 205.
            common = 0;
        }
    }
    // Negative types are treated like a mixed selection.
    if (common < 0)
        common = 0;
    if (common == m_classType || !m_manager)
        return;
    m_classType = common;
    // The browsers let go of the headings before m_groups deletes them.
    m_ui->style->clear();
    m_ui->specific->clear();
    m_groups->clear();

    // Tests the first type, not the common one: types 205 and 206 together give a common type of
    // 0, yet a rebuild still offers the rule style. The roof material needs all configurations to
    // be of type 208.
    if (firstType > 200) {
        QtProperty* style = m_groups->addProperty(GeneralTr("Style"));
        style->addSubProperty(m_manager->getProperty(CityFeature::_RuleStyle));
        if (common == 208)
            style->addSubProperty(m_manager->getProperty(Building::_RoofMaterial));
        m_ui->style->addProperty(style);
    }

    QtGroupBoxPropertyBrowser* specific = m_ui->specific;
    auto add = [&](const wchar_t* attribute) {
        specific->addProperty(m_manager->getProperty(attribute));
    };
    // The attributes appear in the order in which they are added. A mixed selection arrives here
    // as 0 and leaves this browser empty.
    switch (common) {
    case 201:
        add(WaterArea::_WaterLevel);
        add(WaterArea::_BufferWidth);
        add(WaterArea::_BankWidth);
        break;
    case 202:
        add(Coverage::_Category);
        break;
    case 205:
        add(Road::_LanesForward);
        add(Road::_LanesBackward);
        // The general offset and its two end values are gathered under one heading, as for types
        // 206 and 209.
        specific->addProperty(
            group(GeneralTr("Elevation"),
                  {CityObject::_ElevationOffset, TransportationBase::_ElevationOffsetFrom,
                   TransportationBase::_ElevationOffsetTo}));
        break;
    case 206:
        add(Railway::_Lanes);
        specific->addProperty(
            group(GeneralTr("Elevation"),
                  {CityObject::_ElevationOffset, TransportationBase::_ElevationOffsetFrom,
                   TransportationBase::_ElevationOffsetTo}));
        break;
    case 207:
        add(Barrier::_Height);
        break;
    case 208:
        add(Building::_RoofHeight);
        add(Building::_RoofHeightAbsolute);
        add(Building::_RoofSlope);
        break;
    case 209:
        add(Pipeline::_PipeType);
        specific->addProperty(group(GeneralTr("Elevation"),
                                    {CityObject::_ElevationOffset, Pipeline::_ElevationOffsetFrom,
                                     Pipeline::_ElevationOffsetTo}));
        specific->addProperty(group(GeneralTr("Size"), {Pipeline::_SizeX, Pipeline::_SizeY}));
        break;
    case 210:
        add(PipeConnector::_ConnectorType);
        add(PipeConnector::_Orientation);
        // This type has no separate end values, so the offset stands alone without a heading.
        add(CityObject::_ElevationOffset);
        specific->addProperty(
            group(GeneralTr("Size"),
                  {PipeConnector::_SizeX, PipeConnector::_SizeY, PipeConnector::_Height}));
        break;
    default:
        break;
    }
}

} // namespace orv
