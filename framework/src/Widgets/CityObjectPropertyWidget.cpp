/*
 * Shows the attributes common to the selected features and writes edited values back to the
 * database. A change of selection or document leads to setContent, which rebuilds the property
 * tree from the columns shared by the selected classes and the values their features agree on.
 * Edits gather in m_manager as modified properties until executeCommitAndUpdate writes them,
 * either from the button or, with automatic update on, whenever an edit ends or the panel is about
 * to lose its content. A commit goes to the features selected at that moment, so it has to run
 * before the selection or m_document changes.
 */
#include "svframework/Widgets/CityObjectPropertyWidget.h"

#include <cstdint>
#include <map>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>
#include <QUrl>

#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/ColumnDef.h"
#include "featuredb/DatabaseDef.h"
#include "featuredb/TableDef.h"
#include "propertybrowser/QtGroupPropertyManager.h"
#include "propertybrowser/QtProperty.h"
#include "propertybrowser/QtTreePropertyBrowser.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/fdo/FdoFilterBuilders.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/UiPrompt.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/SchemaInfo.h"
#include "svframework/Model/FdoQtConversions.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/Utils/CRSHelper.h"
#include "svframework/Widgets/FdoEditorFactory.h"
#include "svframework/Widgets/FdoPropertyManager.h"
#include "svframework/Widgets/LengthUnitComboBox.h"
#include "ui_CityObjectPropertyWidget.h"

namespace orv {

const char* const CityObjectPropertyWidget::kMapServiceAddressKey = "Maps/ServiceAddress";
const char* const CityObjectPropertyWidget::kDefaultMapServiceAddress = "http://127.0.0.1/";

namespace {

// Sketch (markup) features carry this class type; the panel shows real features only.
constexpr int kMarkupClassType = 104;
// From this many changed features of a class on, one class-wide change is announced.
constexpr std::int64_t kManyFeatures = 20;

// The classes of the selection, markup classes left out, in the selection's order.
std::vector<short> ShownClasses(const SelectionSet& selection, const Database& db) {
    std::vector<std::int16_t> used;
    EnumerateIntoPushBackContainer<std::int16_t, std::vector<std::int16_t>> sink(&used);
    selection.getUsedClassIDs(sink);
    std::vector<short> classes;
    for (std::int16_t id : used)
        if (db.GetClassType(id) != kMarkupClassType)
            classes.push_back(id);
    return classes;
}

// A class id is an index into the schema. An id outside its range gives null instead of reaching
// past the end.
const fdo::TableDef* TableOf(const Database& db, short classId) {
    const fdo::DatabaseDef& schema = db.Schema();
    return classId >= 0 && classId < schema.Count() ? &schema[classId] : nullptr;
}

// The null states are compared first because a null QVariant holds the default value of its type
// and could otherwise equal a real 0 or an empty text. Two nulls count as the same value.
bool SameValue(const QVariant& a, const QVariant& b) {
    return a.isNull() == b.isNull() && (a.isNull() || a == b);
}

QString MapServiceAddress() {
    OrvApplication* app = OrvApplication::Instance();
    QSettings* settings = app ? app->UserSettings() : nullptr;
    const QString fallback =
        QString::fromLatin1(CityObjectPropertyWidget::kDefaultMapServiceAddress);
    QString address =
        settings ? settings
                       ->value(QString::fromLatin1(CityObjectPropertyWidget::kMapServiceAddressKey),
                               fallback)
                       .toString()
                 : fallback;
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

void Warn(QWidget* parent, const QString& text) {
    UiPrompt::Message box;
    box.icon = UiPrompt::Icon::Warning;
    box.title = CityObjectPropertyWidget::tr("Show in GoogleMaps").toStdWString();
    box.text = text.toStdWString();
    box.buttons = UiPrompt::Close;
    box.parent = parent;
    UiPrompt::Ask(box);
}

// The values all selected features agree on, by column name, and how many features of how many
// classes were read.
struct AgreedValues {
    std::map<std::wstring, QVariant> values;
    std::int64_t features = 0;
    int classesWithRows = 0;
    short classWithRows = -1; // the last class with rows
};

// Reads the selected features of each class in turn. The first row supplies a value for each shown
// column, and every later row strikes out the columns where it differs. If three features have the
// heights 5, 5 and 7, the height is dropped at the third row and does not come back, even if later
// rows hold 5 again. Classes that cannot be read or queried add nothing to the counts.
AgreedValues
ReadAgreedValues(const std::shared_ptr<Database>& db, SelectionSet& selection,
                 const std::vector<short>& classes,
                 const std::vector<std::pair<const fdo::ColumnDef*, QtProperty*>>& shown) {
    AgreedValues agreed;
    bool first = true;
    for (short id : classes) {
        CityObject reader(db, id);
        if (!reader.isValid())
            continue;
        FdoPtr<FdoFilter> filter = selection.getFilter(id, true);
        if (!reader.querySequential(filter))
            continue;
        // Each class has its own column objects: the values are found by name.
        const fdo::TableDef* table = TableOf(*db, id);
        std::int64_t rows = 0;
        while (reader.readNext()) {
            ++rows;
            if (first) {
                for (const auto& entry : shown)
                    agreed.values[entry.first->Name()] = fdo2qtProperty(reader, *entry.first);
                first = false;
                continue;
            }
            for (auto it = agreed.values.begin(); it != agreed.values.end();) {
                // A class without a column of that name cannot agree on its value, so the entry is
                // dropped as well.
                const fdo::ColumnDef* column = (*table)[it->first.c_str()];
                if (!column || !SameValue(it->second, fdo2qtProperty(reader, *column)))
                    it = agreed.values.erase(it);
                else
                    ++it;
            }
        }
        reader.endQuery();
        if (rows > 0) {
            agreed.features += rows;
            ++agreed.classesWithRows;
            // This tells which class is shown only when classesWithRows is 1; with more classes it
            // is merely the last one read.
            agreed.classWithRows = id;
        }
    }
    return agreed;
}

} // namespace

CityObjectPropertyWidget::CityObjectPropertyWidget(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::CityObjectPropertyDialogClass>()) {
    m_ui->setupUi(this);
    // The signals are connected after setupUi, so filling the combo box there does not call
    // changeLengthUnit before m_manager exists.
    connect(m_ui->lengthUnit, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CityObjectPropertyWidget::changeLengthUnit);
    connect(m_ui->update, &QPushButton::clicked, this,
            &CityObjectPropertyWidget::executeCommitAndUpdate);
    connect(m_ui->autoUpdate, &QCheckBox::stateChanged, this,
            &CityObjectPropertyWidget::autoUpdateStateChanged);
    connect(m_ui->showInGoogleMaps, &QPushButton::clicked, this,
            &CityObjectPropertyWidget::showInGoogleMaps);
    m_ui->showInGoogleMaps->hide();

    m_manager = new FdoPropertyManager(this);
    m_groups = new QtGroupPropertyManager(this);
    // The manager takes over the unit preset in the combo box; later changes reach it through
    // changeLengthUnit.
    m_manager->setLengthUnit(m_ui->lengthUnit->currentLengthUnit());

    m_tree = new QtTreePropertyBrowser(this);
    m_tree->setResizeMode(QtTreePropertyBrowser::Interactive);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QWidget::customContextMenuRequested, this,
            &CityObjectPropertyWidget::onContextMenuRequested);

    m_menu = new QMenu(this);
    m_clear = m_menu->addAction(tr("Clear"), this, &CityObjectPropertyWidget::onClearItem);
    m_reset = m_menu->addAction(tr("Reset"), this, &CityObjectPropertyWidget::onResetItem);
    m_selectEqual =
        m_menu->addAction(tr("Select equal"), this, &CityObjectPropertyWidget::onSelectEqual);
    connect(m_menu, &QMenu::aboutToShow, this, &CityObjectPropertyWidget::onAboutToShowContextMenu);

    m_factory = new FdoEditorFactory(this);
    connect(m_factory, &FdoEditorFactory::editingFinished, this,
            &CityObjectPropertyWidget::commitAndUpdate);
    m_tree->setFactoryForManager(m_manager, m_factory);
    m_tree->setPropertiesWithoutValueMarked(true);
    m_tree->setRootIsDecorated(false);

    if (!m_placed) {
        m_ui->centralVLayout->addWidget(m_tree);
        m_placed = true;
    }
    // Restarting a single-shot timer puts off its timeout, so a burst of changes ends in one
    // rebuild. Changes at 0, 20 and 40 ms rebuild the tree once, at about 90 ms.
    m_rebuild.setSingleShot(true);
    m_rebuild.setInterval(50);
    connect(&m_rebuild, &QTimer::timeout, this, &CityObjectPropertyWidget::setContent);

    OrvApplication* app = OrvApplication::Instance();
    if (app) {
        connect(app, &OrvApplication::DocumentActivated, this,
                &CityObjectPropertyWidget::documentActivated);
        // The document that is already active sends no signal, so it is taken over by hand. A null
        // document is accepted and shows an empty panel.
        documentActivated(app->ActiveDocument());
    } else {
        setContent();
    }
}

CityObjectPropertyWidget::~CityObjectPropertyWidget() {
    m_rebuild.stop();
    // The editors go before the factory that tracks them.
    m_tree->clear();
    m_manager->clear();
    m_groups->clear();
}

bool CityObjectPropertyWidget::autoUpdateOn() const {
    return m_ui->autoUpdate->isChecked();
}

// Ties the panel to m_document or cuts it loose. The two branches must list the same pairs: a
// connection missing from the second would leave the panel reacting to a document it no longer
// shows.
void CityObjectPropertyWidget::connectDocument(bool on) {
    if (!m_document)
        return;
    if (on) {
        // The connection has to be direct. The slot writes pending edits to the features that are
        // still selected, and a queued call would arrive after the selection has changed and write
        // them to the wrong ones.
        connect(m_document, &OrvDocument::SelectionWillChange, this,
                &CityObjectPropertyWidget::selectionWillChange, Qt::DirectConnection);
        connect(m_document, &OrvDocument::SelectionChanged, this,
                &CityObjectPropertyWidget::selectionChanged, Qt::DirectConnection);
        connect(m_document, &OrvDocument::Modified, this,
                &CityObjectPropertyWidget::selectionChanged);
        connect(this, &CityObjectPropertyWidget::FeaturesChanged, m_document,
                &OrvDocument::FeaturesChanged, Qt::DirectConnection);
        connect(this, &CityObjectPropertyWidget::FeatureChanged, m_document,
                &OrvDocument::FeatureChanged, Qt::DirectConnection);
    } else {
        disconnect(m_document, &OrvDocument::SelectionWillChange, this,
                   &CityObjectPropertyWidget::selectionWillChange);
        disconnect(m_document, &OrvDocument::SelectionChanged, this,
                   &CityObjectPropertyWidget::selectionChanged);
        disconnect(m_document, &OrvDocument::Modified, this,
                   &CityObjectPropertyWidget::selectionChanged);
        disconnect(this, &CityObjectPropertyWidget::FeaturesChanged, m_document,
                   &OrvDocument::FeaturesChanged);
        disconnect(this, &CityObjectPropertyWidget::FeatureChanged, m_document,
                   &OrvDocument::FeatureChanged);
    }
}

// Moves the panel from one document to another. Activating the document already shown does
// nothing, which keeps its pending edits and avoids connecting its signals twice.
void CityObjectPropertyWidget::documentActivated(OrvDocument* document) {
    if (document && document == m_document)
        return;
    connectDocument(false);
    // Pending edits are written before m_document is replaced, because the commit finds its
    // database and selection through that pointer.
    if (autoUpdateOn())
        executeCommitAndUpdate();
    if (m_document)
        disconnect(m_document, &QObject::destroyed, this, nullptr);
    m_document = document;
    // A document deleted while shown must not be reached again.
    if (m_document)
        connect(m_document, &QObject::destroyed, this, [this](QObject* gone) {
            if (gone == m_document) {
                // The pointer is cleared before setContent runs, which then stops at its test for
                // a document and leaves the panel empty.
                m_document = nullptr;
                m_rebuild.stop();
                setContent();
            }
        });
    // The content is built at once, so a rebuild still waiting for the old document is not needed.
    m_rebuild.stop();
    setContent();
    connectDocument(true);
}

// Starts the timer instead of rebuilding at once. The slot also serves the document's Modified
// signal, so values changed elsewhere are read again.
void CityObjectPropertyWidget::selectionChanged() {
    m_rebuild.start();
}

// Runs while the old selection is still in place. The timer is stopped so that no rebuild for the
// outgoing selection follows; selectionChanged starts it again.
void CityObjectPropertyWidget::selectionWillChange() {
    m_rebuild.stop();
    if (autoUpdateOn())
        executeCommitAndUpdate();
}

// Rebuilds the panel from scratch. Clearing the manager also drops edits that were not committed,
// so callers that want to keep them commit first. Each early return leaves an empty tree under the
// label "No Selection".
void CityObjectPropertyWidget::setContent() {
    m_tree->clear();
    m_manager->clear();
    m_groups->clear();
    m_manager->setClassName(nullptr);
    m_ui->nameLabel->setText(tr("No Selection"));
    m_tree->setResizeMode(QtTreePropertyBrowser::ResizeToContents);
    // The columns are fitted to their contents while the tree is filled. The destructor of this
    // local object hands them back to the user for resizing on every way out of the method.
    struct Interactive {
        QtTreePropertyBrowser* tree;
        ~Interactive() { tree->setResizeMode(QtTreePropertyBrowser::Interactive); }
    } interactive{m_tree};

    if (!m_document)
        return;
    const std::shared_ptr<SelectionSet> selection = m_document->GetSelectionSet();
    if (!selection || selection->queryIsEmpty(-1))
        return;
    const std::shared_ptr<ModelCity>& city = m_document->City();
    const std::shared_ptr<Database> db = city ? city->Db() : nullptr;
    if (!db)
        return;
    const SchemaInfo& info = db->GetSchemaInfo();

    const std::vector<short> classes = ShownClasses(*selection, *db);
    std::vector<const fdo::TableDef*> tables;
    for (short id : classes)
        if (const fdo::TableDef* table = TableOf(*db, id))
            tables.push_back(table);
    // If any class has no table, nothing is shown, since its features could not be compared with
    // the rest. The test for an empty list covers a selection of nothing but markup and makes
    // classes.front() below valid.
    if (tables.size() != classes.size() || tables.empty())
        return;
    std::vector<const fdo::ColumnDef*> common;
    FdoPropertyIntersection(common, tables);

    // Classes share column names with display data of their own (the height of a building
    // and of a barrier): the columns are described as the first class lists them.
    const wchar_t* firstClass = db->GetDBClassName(classes.front());
    const std::wstring describedBy = firstClass ? firstClass : L"";

    // Shown columns by name, and the properties by priority; a later column of equal
    // priority goes before the earlier ones.
    std::vector<std::pair<const fdo::ColumnDef*, QtProperty*>> shown;
    std::multimap<std::int64_t, QtProperty*> byPriority;
    std::map<QtProperty*, std::wstring> categories;
    for (const fdo::ColumnDef* column : common) {
        // Geometry columns and columns without a type get no row in the panel.
        if (column->Type() == fdo::ColumnDef::Geometry || column->Type() == fdo::ColumnDef::Unset)
            continue;
        const std::wstring name = column->Name();
        QtProperty* property =
            m_manager->addProperty(QString::fromStdWString(info.displayName(describedBy, name)),
                                   column, info.isUnitOfLength(describedBy, name));
        if (!property)
            continue;
        shown.emplace_back(column, property);
        categories[property] = info.category(describedBy, name);
        const std::int64_t priority = info.priority(describedBy, name);
        // A multimap inserts as close before the hint as it can, and lower_bound points at the
        // first entry of equal priority. Adding A with 5, B with 5 and C with 3 gives the order C,
        // B, A.
        byPriority.emplace_hint(byPriority.lower_bound(priority), priority, property);
    }

    const AgreedValues agreed = ReadAgreedValues(db, *selection, classes, shown);
    const std::map<std::wstring, QVariant>& values = agreed.values;
    const std::int64_t features = agreed.features;
    const int classesWithRows = agreed.classesWithRows;
    const short classWithRows = agreed.classWithRows;

    std::wstring className;
    // If no class had rows, neither branch applies and the label keeps "No Selection".
    if (classesWithRows == 1) {
        // The class whose features are shown, which need not be the first one selected into.
        const wchar_t* dbName = db->GetDBClassName(classWithRows);
        className = dbName ? dbName : L"";
        m_ui->nameLabel->setText(QStringLiteral("%1 (%2)")
                                     .arg(QString::fromStdWString(info.displayName(className)))
                                     .arg(features));
    } else if (classesWithRows > 1) {
        m_ui->nameLabel->setText(tr("Multiple Classes (%1)").arg(features));
    }
    m_manager->setClassName(className.c_str());

    for (const auto& entry : shown) {
        const auto value = values.find(entry.first->Name());
        // Columns on which the features differ have no entry in values, so their properties get no
        // initial value.
        if (value != values.end())
            m_manager->setInitialValue(entry.second, value->second);
    }

    std::map<std::wstring, QtProperty*> groups;
    // Properties arrive by rising priority and a group is made when its first member turns up, so
    // the groups are ordered by their lowest priority. Priorities 1 and 3 in one category and 2 in
    // another give the first group with 1 and 3, then the second with 2.
    for (const auto& entry : byPriority) {
        const std::wstring& category = categories[entry.second];
        QtProperty*& group = groups[category];
        if (!group) {
            group = m_groups->addProperty(QString::fromStdWString(category));
            m_tree->addProperty(group);
        }
        group->addSubProperty(entry.second);
    }
}

// Writes the modified properties to the selected features of each class, announces the changes and
// has the affected regions of the city model generated again. With nothing modified it returns at
// once, so the event handlers can call it freely.
void CityObjectPropertyWidget::executeCommitAndUpdate() {
    std::vector<QtProperty*> changed;
    for (QtProperty* property : m_manager->properties())
        if (m_manager->isModified(property))
            changed.push_back(property);
    if (changed.empty() || !m_document)
        return;
    const std::shared_ptr<ModelCity>& city = m_document->City();
    const std::shared_ptr<Database> db = city ? city->Db() : nullptr;
    const std::shared_ptr<SelectionSet> selection = m_document->GetSelectionSet();
    if (!db || !selection)
        return;
    const std::vector<short> classes = ShownClasses(*selection, *db);

    std::int64_t total = 0;
    for (short id : classes) {
        CityObject writer(db, id);
        const fdo::TableDef* table = TableOf(*db, id);
        if (!writer.isValid() || !table)
            continue;
        // The values are set once per class, and a single update then applies them to the features
        // matched by the filter. The class is checked before this point, so each beginBulk is
        // followed by its endBulk.
        writer.beginBulk();
        for (QtProperty* property : changed) {
            const fdo::ColumnDef* shownColumn = m_manager->column(property);
            // The manager holds the first class's column objects; each class writes its own.
            const fdo::ColumnDef* column = shownColumn ? (*table)[shownColumn->Name()] : nullptr;
            if (column)
                qt2fdoProperty(writer, *column, m_manager->value(property, false));
        }
        FdoPtr<FdoFilter> filter = selection->getFilter(id, true);
        // Without a filter nothing is written, so that a missing one cannot turn into an update
        // that is not limited to the selection.
        const std::int64_t n = filter ? writer.update(filter) : 0;
        writer.endBulk();
        if (n <= 0)
            continue;
        total += n;
        // With 19 features written, each selected feature of the class is announced by its id;
        // with 20, one signal for the class takes their place and the ids are not collected.
        if (n >= kManyFeatures) {
            emit FeaturesChanged(id);
        } else {
            std::vector<std::int64_t> ids;
            if (const std::shared_ptr<const api::FeatureSet> set = selection->getFeatureSet(id)) {
                EnumerateIntoPushBackContainer<std::int64_t, std::vector<std::int64_t>> sink(&ids);
                set->queryFeatureIDs(sink, -1);
            }
            for (std::int64_t featureId : ids)
                emit FeatureChanged(id, static_cast<qint64>(featureId));
        }
    }
    // The written values become the new initial ones, so the properties no longer count as
    // modified and the next commit does not write them again.
    for (QtProperty* property : changed)
        m_manager->setInitialValue(property, m_manager->value(property, false));

    OrvApplication* app = OrvApplication::Instance();
    if (total <= 0 || !app || !app->ActiveDocument())
        return;
    // A region is the extent of a class's selected features. Classes without a valid extent are
    // left out, and without any region no generation is started.
    ModelCity::Regions regions;
    for (short id : classes) {
        const BBox2d extent = selection->queryExtent(id);
        if (extent.isValid())
            regions[id] = extent;
    }
    if (!regions.empty())
        city->Generate(&regions, false, false);
}

// Reached when an editor finishes and after a value is cleared from the menu. With automatic
// update off, the edit stays in the manager until the button is pressed.
void CityObjectPropertyWidget::commitAndUpdate() {
    if (autoUpdateOn())
        executeCommitAndUpdate();
}

// The button is usable only while automatic update is off. Turning the option on commits at once,
// as edits made before would otherwise wait for the next one behind a disabled button.
void CityObjectPropertyWidget::autoUpdateStateChanged(int state) {
    m_ui->update->setEnabled(state == Qt::Unchecked);
    if (state == Qt::Checked)
        executeCommitAndUpdate();
}

// Builds the address of a map page centred on the selection. An empty result has two causes, told
// apart by reprojectionFailed: it stays false when there is no selection or no extent, and becomes
// true when the conversion to longitude and latitude failed.
QString CityObjectPropertyWidget::mapAddress(bool* reprojectionFailed) const {
    if (reprojectionFailed)
        *reprojectionFailed = false;
    const std::shared_ptr<SelectionSet> selection =
        m_document ? m_document->GetSelectionSet() : nullptr;
    if (!selection)
        return QString();
    BBox2d extent = selection->queryExtent(-1);
    if (!extent.isValid())
        return QString();
    const std::shared_ptr<SRSCoordSys> lonLat = SRSCoordSys::Create(L"LL84");
    const CRSHelper crs;
    if (const std::shared_ptr<SRSTransform> transform =
            SRSTransform::Create(crs.DatabaseCRS(), lonLat)) {
        // A failed transform may leave the box in an unknown state, so it is replaced by an
        // invalid one, which the next test reports.
        if (!transform->Transform(extent))
            extent = BBox2d();
    }
    if (!extent.isValid()) {
        if (reprojectionFailed)
            *reprojectionFailed = true;
        return QString();
    }
    const double longitude = (extent.minimum().x() + extent.maximum().x()) / 2;
    const double latitude = (extent.minimum().y() + extent.maximum().y()) / 2;
    // The query wants latitude first, hence %2 before %1. A longitude of 13.404954 and a latitude
    // of 52.520008 are cut to six significant digits and give "q=52.52+13.405". The arguments are
    // filled in before the service address is joined on, so a percent sign in the address is left
    // alone.
    return MapServiceAddress() + QStringLiteral("/maps?geocode=&q=%2+%1&t=h")
                                     .arg(QString::number(longitude, 'g', 6))
                                     .arg(QString::number(latitude, 'g', 6));
}

void CityObjectPropertyWidget::showInGoogleMaps() {
    bool failed = false;
    const QString address = mapAddress(&failed);
    // A failed conversion is reported, while an empty address without a failure means that there
    // is nothing to show and passes silently.
    if (failed) {
        Warn(this, tr("The reprojection of the location to WGS84 failed."));
        return;
    }
    if (address.isEmpty())
        return;
    if (!QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode)))
        Warn(this, tr("Opening of the GoogleMaps page in an external web-browser failed."));
}

void CityObjectPropertyWidget::changeLengthUnit() {
    m_manager->setLengthUnit(m_ui->lengthUnit->currentLengthUnit());
}

// Returns the current property if it holds a column's value. The category headings belong to
// m_groups and give null, so the menu actions do not act on them.
QtProperty* CityObjectPropertyWidget::currentValueProperty() const {
    QtBrowserItem* item = m_tree->currentItem();
    QtProperty* property = item ? item->property() : nullptr;
    if (!property || property->propertyManager() != m_manager)
        return nullptr;
    return property;
}

void CityObjectPropertyWidget::onContextMenuRequested(const QPoint& position) {
    QtProperty* property = currentValueProperty();
    if (!property || !property->isEnabled())
        return;
    // Searching for equal features needs one value shared by the whole selection and a class to
    // search in.
    m_selectEqual->setEnabled(!m_manager->hasVariousValues(property) &&
                              m_manager->className() != nullptr);
    // The tree reports the position in its own coordinates, while the menu is placed on the
    // screen.
    const QPoint global = m_tree->mapToGlobal(position);
    UiPrompt::Dialog request;
    request.widget = static_cast<QWidget*>(m_menu);
    request.className = "QMenu";
    request.x = global.x();
    request.y = global.y();
    // The chosen action triggers itself.
    UiPrompt::Current()->dialog(request);
}

void CityObjectPropertyWidget::onAboutToShowContextMenu() {
    QtProperty* property = currentValueProperty();
    if (!property)
        return;
    m_reset->setEnabled(m_manager->isModified(property));
    const QVariant value = m_manager->value(property, false);
    // An invalid QVariant is null as well, so the test for validity is needed: a value that is
    // already null has nothing to clear, but a property without any value can still be set to
    // null.
    m_clear->setEnabled(!(value.isValid() && value.isNull()));
}

void CityObjectPropertyWidget::onClearItem() {
    QtProperty* property = currentValueProperty();
    if (!property || !property->isEnabled())
        return;
    m_manager->clearValue(property);
    // No editor is open for a menu action and so no editingFinished follows; the commit has to be
    // asked for here.
    commitAndUpdate();
}

void CityObjectPropertyWidget::onResetItem() {
    QtProperty* property = currentValueProperty();
    if (!property || !property->isEnabled())
        return;
    // Going back to the initial value leaves nothing modified, so no commit follows.
    m_manager->resetValue(property);
}

void CityObjectPropertyWidget::onSelectEqual() {
    if (QtProperty* property = currentValueProperty())
        m_manager->selectEqual(property);
}

// Edits are written when the panel disappears, for example behind another tab. Closing a widget
// hides it too, and whichever of the two handlers runs second finds no modified property left.
void CityObjectPropertyWidget::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (autoUpdateOn())
        executeCommitAndUpdate();
}

void CityObjectPropertyWidget::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (autoUpdateOn())
        executeCommitAndUpdate();
}

} // namespace orv
