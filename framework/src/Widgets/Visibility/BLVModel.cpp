/*
 * Holds the base layer sources of a city as a tree of groups, in which a higher row means a higher
 * render priority. Loading sorts the import configurations into groups, and edits then change only
 * the items and raise the dirty flag. Commit writes row order and visibility back to the
 * configurations and can regenerate the affected areas; reset throws the edits away by loading
 * again. The city is held weakly, so each use has to lock it and cope with its absence. Changes to
 * the city's data sources merely mark the list as outdated until the next init.
 */
#include "svframework/Widgets/Visibility/BLVModel.h"

#include <algorithm>

#include <QIcon>
#include <QStandardItem>

#include "svcore/runtime/Log.h"
#include "svcoreapi/Import/DataImportConfig.h"
#include "svdata/Database.h"
#include "svdata/SchemaInfo.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/Utils/SchemaUtil.h"

namespace orv {

namespace {

// Group and id share one role number. They do not collide, because the group is stored on top
// level items and the id on the name cells below them.
constexpr int kBlvGroupRole = Qt::UserRole + 1;
constexpr int kBlvIdRole = Qt::UserRole + 1;
constexpr int kBlvVisibleRole = Qt::UserRole + 2;

// Collects the model's import configurations in the model's order.
class BlvConfigSink : public IEnumerate<std::shared_ptr<api::DataImportConfig>> {
public:
    QList<std::shared_ptr<api::DataImportConfig>> configs;
    bool Enumerate(const std::shared_ptr<api::DataImportConfig>& config) override {
        if (config)
            configs.append(config);
        return true;
    }
};

// A cell that only fills the row's columns.
QStandardItem* BlvInertItem() {
    auto* item = new QStandardItem;
    item->setFlags(Qt::NoItemFlags);
    return item;
}

// Gives the common rectangle of two boxes and leaves out untouched if there is none. The boxes
// 0..10 by 0..10 and 10..20 by 5..15 meet in 10..10 by 5..10, which counts as an overlap.
bool BlvIntersect(const BBox<2, double>& a, const BBox<2, double>& b, BBox<2, double>& out) {
    if (!a.isValid() || !b.isValid())
        return false;
    const double minX = std::max(a.minimum()[0], b.minimum()[0]);
    const double minY = std::max(a.minimum()[1], b.minimum()[1]);
    const double maxX = std::min(a.maximum()[0], b.maximum()[0]);
    const double maxY = std::min(a.maximum()[1], b.maximum()[1]);
    // Touching boxes share an edge that both sources draw on.
    if (minX > maxX || minY > maxY)
        return false;
    out = BBox<2, double>(Vec<2, double>(minX, minY), Vec<2, double>(maxX, maxY));
    return true;
}

} // namespace

BLVModel::BLVModel(const std::shared_ptr<ModelCity>& city) : QStandardItemModel(nullptr) {
    initModel(city);
    // Connected after the first load, so that filling the list cannot mark it as changed. The
    // casts pick the updateDirty overload without a parameter.
    connect(this, &QAbstractItemModel::dataChanged, this,
            static_cast<void (BLVModel::*)()>(&BLVModel::updateDirty));
    connect(this, &QAbstractItemModel::rowsRemoved, this,
            static_cast<void (BLVModel::*)()>(&BLVModel::updateDirty));
}

BLVModel::~BLVModel() {
    m_city.reset();
}

QString BLVModel::groupLabel(BaseLayerGroup group) {
    switch (group) {
    case TerrainSurfaces:
        return tr("Terrain Surfaces");
    case GroundImageryAndCoverages:
        return tr("Ground Imagery & Coverages");
    case RoadsAndRailways:
        return tr("Roads & Railways");
    }
    return QString();
}

QVariant BLVModel::data(const QModelIndex& index, int role) const {
    if (role == Qt::ToolTipRole && index.column() == 1 && index.parent().isValid()) {
        const QModelIndex name = index.sibling(index.row(), 0);
        // The role holds a bool after loading and a check state after an edit. Both work with
        // toBool, as Unchecked is 0 and Checked is 2. The text names what a click would do, not
        // the present state.
        if (name.isValid())
            return QStandardItemModel::data(name, kBlvVisibleRole).toBool()
                       ? tr("Hide data source contents")
                       : tr("Show data source contents");
    }
    return QStandardItemModel::data(index, role);
}

bool BLVModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role == Qt::CheckStateRole && index.column() == 1 && index.parent().isValid()) {
        // Commit reads the name cell, so it must follow every change of the check box.
        if (QStandardItem* name = itemFromIndex(index.sibling(index.row(), 0)))
            name->setData(value, kBlvVisibleRole);
    }
    return QStandardItemModel::setData(index, value, role);
}

// Groups without sources are never added, so an invalid index is a normal answer.
QModelIndex BLVModel::groupIndex(BaseLayerGroup group) const {
    for (int row = 0; row < rowCount(); ++row) {
        const QModelIndex top = index(row, 0);
        if (top.data(kBlvGroupRole).toInt() == group)
            return top;
    }
    return QModelIndex();
}

// Here to is the row at which the source ends up, counted after it was taken out. Moving row 0 of
// A, B, C, D to 2 gives B, C, A, D. Taking the row emits rowsRemoved, and that is what marks the
// model dirty.
void BLVModel::moveRow(const QModelIndex& parent, int from, int to) {
    if (!parent.isValid() || from == to)
        return;
    QStandardItem* group = itemFromIndex(parent);
    if (!group || from < 0 || from >= group->rowCount() || to < 0 || to >= group->rowCount())
        return;
    // takeRow passes the cells to us without deleting them, and insertRow gives them back to the
    // group. Pointers to the items therefore stay valid across a move, while plain indexes do not.
    const QList<QStandardItem*> items = group->takeRow(from);
    group->insertRow(to, items);
}

bool BLVModel::isDirty() const {
    return m_dirty;
}

// Without force this does nothing unless a data source has changed since the last load, so it is
// cheap to call on each showing and keeps pending edits in that case.
void BLVModel::init(bool force) {
    if (!force && !m_dataSourcesChanged)
        return;
    if (m_dirty)
        ORV_LOG_DEBUG("reloading data while having unsaved changes!");
    clear();
    const std::shared_ptr<ModelCity> city = m_city.lock();
    if (!city)
        return;
    const std::shared_ptr<Database>& db = city->Db();
    BlvConfigSink sink;
    city->getDataImportConfigs(sink);
    Configs terrain, ground, roads;
    for (const std::shared_ptr<api::DataImportConfig>& config : sink.configs) {
        // Without a database the type is 0, which matches no case, so the list stays empty.
        // Configurations of other class types are left out too, and commit therefore never
        // renumbers them.
        switch (db ? db->GetClassType(config->targetClassName) : 0) {
        case 101:
        case 201:
        case 202:
            ground.append(config);
            break;
        case 102:
            terrain.append(config);
            break;
        case 205:
        case 206:
            roads.append(config);
            break;
        default:
            break;
        }
    }
    addConfigs(roads, RoadsAndRailways);
    addConfigs(ground, GroundImageryAndCoverages);
    addConfigs(terrain, TerrainSurfaces);
    m_dataSourcesChanged = false;
    // The items now mirror the stored state, so any earlier dirty mark is void and listeners are
    // told.
    if (m_dirty) {
        m_dirty = false;
        emit dirtyChanged(false);
    }
}

void BLVModel::addConfigs(Configs configs, BaseLayerGroup group) {
    if (configs.isEmpty())
        return;
    // Equal priorities are ordered by id, which keeps the order the same from one load to the
    // next. With ids 5 and 7 at the same priority, 7 ends up above 5.
    std::stable_sort(configs.begin(), configs.end(),
                     [](const std::shared_ptr<api::DataImportConfig>& a,
                        const std::shared_ptr<api::DataImportConfig>& b) {
                         if (a->renderPriority != b->renderPriority)
                             return a->renderPriority < b->renderPriority;
                         return a->id < b->id;
                     });
    const QString label = groupLabel(group);
    auto* groupItem = new QStandardItem(label);
    groupItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    groupItem->setData(static_cast<int>(group), kBlvGroupRole);
    groupItem->setToolTip(label);
    groupItem->setIcon(QIcon(QStringLiteral(":/Icons/Common/folder.ico")));

    const std::shared_ptr<ModelCity> city = m_city.lock();
    const std::shared_ptr<Database> db = city ? city->Db() : nullptr;
    for (const std::shared_ptr<api::DataImportConfig>& config : configs) {
        auto* name = new QStandardItem(QString::fromStdWString(config->name));
        name->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        name->setData(QVariant::fromValue<qint64>(config->id), kBlvIdRole);
        name->setData(config->visible, kBlvVisibleRole);
        // The record holds a masked password, and so does the tooltip.
        name->setToolTip(QString::fromStdWString(
            api::DataImportConfig::MaskedConnectionString(config->connectionString)));
        QString icon;
        if (db) {
            icon = QString::fromStdWString(db->GetSchemaInfo().icon(config->targetClassName));
            // The icon named in the schema wins; the default for the class type only fills in when
            // there is none.
            if (icon.isEmpty())
                icon = SchemaUtil::GetDefaultIconPath(db->GetClassType(config->targetClassName));
        }
        name->setIcon(QIcon(icon));

        auto* visible = new QStandardItem;
        visible->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        visible->setCheckState(config->visible ? Qt::Checked : Qt::Unchecked);

        // Inserting at the top turns the ascending sort into the descending display order.
        groupItem->insertRow(0, QList<QStandardItem*>{name, visible, BlvInertItem()});
    }
    appendRow(QList<QStandardItem*>{groupItem, BlvInertItem(), BlvInertItem()});
}

// Both initModel and commit may call this for a city already listened to; the unique connection
// keeps it to one call per change.
void BLVModel::listenTo(ModelCity* city) {
    connect(city, &ModelCity::DataSourceChanged, this, &BLVModel::onDataSourceChanged,
            Qt::UniqueConnection);
}

void BLVModel::stopListening(ModelCity* city) {
    disconnect(city, &ModelCity::DataSourceChanged, this, &BLVModel::onDataSourceChanged);
}

void BLVModel::initModel(const std::shared_ptr<ModelCity>& city) {
    if (m_dirty)
        ORV_LOG_WARN("Document switched with unsaved changes!");
    clear();
    // Changes of the model left behind no longer concern this list.
    if (const std::shared_ptr<ModelCity> previous = m_city.lock(); previous && previous != city)
        stopListening(previous.get());
    m_city = city;
    // Marked as outdated so that init loads the new city even without force.
    m_dataSourcesChanged = true;
    init(false);
    if (city)
        listenTo(city.get());
}

// Forcing is necessary here, because edits in the list do not count as a change of the data
// sources and init would otherwise return at once.
void BLVModel::reset() {
    if (!m_dirty)
        return;
    m_dirty = false;
    init(true);
}

// Saves the order and visibility shown in the list. Without changes it succeeds at once; without a
// city or database it fails and the edits stay pending. With regenerate false the configurations
// are saved but no area is generated anew.
bool BLVModel::commit(bool regenerate) {
    if (!m_dirty)
        return true;
    const std::shared_ptr<ModelCity> city = m_city.lock();
    if (!city) {
        ORV_LOG_WARN("missing model.");
        return false;
    }
    const std::shared_ptr<Database>& db = city->Db();
    if (!db) {
        ORV_LOG_WARN("missing database.");
        return false;
    }
    // Our own saves below are not changes made elsewhere.
    stopListening(city.get());
    for (int g = 0; g < rowCount(); ++g) {
        QStandardItem* group = item(g, 0);
        if (!group)
            continue;
        const bool overlaps = group->data(kBlvGroupRole).toInt() != RoadsAndRailways;
        const int n = group->rowCount();
        std::vector<std::shared_ptr<api::DataImportConfig>> configs;
        std::vector<bool> visible;
        // Configurations and check states are gathered for the whole group first, because the loop
        // below compares each source with those further down. A source that can no longer be found
        // stays as a null entry, so the row numbers still match.
        for (int row = 0; row < n; ++row) {
            QStandardItem* name = group->child(row, 0);
            const qint64 id = name ? name->data(kBlvIdRole).toLongLong() : 0;
            configs.push_back(name ? city->getDataImportConfig(id) : nullptr);
            visible.push_back(name && name->data(kBlvVisibleRole).toBool());
        }
        for (int k = 0; k < n; ++k) {
            const std::shared_ptr<api::DataImportConfig>& config = configs[k];
            if (!config)
                continue;
            const short classId = db->GetClassID(config->targetClassName);
            const BBox<2, double> extent = config->queryExtent();
            // The old values are needed below to tell what has changed, so they are read before
            // being overwritten.
            const std::int64_t oldPriority = config->renderPriority;
            const bool oldVisible = config->visible;
            // The top row gets the highest number: three rows receive 3, 2 and 1. Loading sorts by
            // the same number, so the order comes back as it was shown.
            config->renderPriority = n - k;
            config->visible = visible[k];
            config->save();
            if (!regenerate)
                continue;
            // A source that appears or vanishes affects its whole extent, which already covers any
            // overlap with others.
            if (oldVisible != config->visible) {
                ModelCity::Regions regions{{classId, extent}};
                city->Generate(&regions, false, false);
                continue;
            }
            if (!overlaps)
                continue;
            // Sources below this one that used to draw over it now lie under it.
            for (int i = k + 1; i < n; ++i) {
                // Later rows have not been renumbered yet, so their priorities are still the old
                // ones. If C moves above A and B, which had 3 and 2 while C had 1, both exceed 1
                // and their overlaps with C are regenerated. When A is handled next, B's 2 does
                // not exceed A's old 3 and is skipped.
                const std::shared_ptr<api::DataImportConfig>& later = configs[i];
                if (!later || !later->visible || later->renderPriority <= oldPriority)
                    continue;
                BBox<2, double> overlap;
                if (BlvIntersect(extent, later->queryExtent(), overlap)) {
                    ModelCity::Regions regions{{classId, overlap}};
                    city->Generate(&regions, false, false);
                }
            }
        }
    }
    listenTo(city.get());
    if (m_dirty) {
        m_dirty = false;
        emit dirtyChanged(false);
    }
    return true;
}

std::shared_ptr<ModelCity> BLVModel::city() const {
    return m_city.lock();
}

// Only notes the change. Reloading right here would discard edits the user is still making.
void BLVModel::onDataSourceChanged(qint64, int) {
    m_dataSourcesChanged = true;
}

// Emits on a real change of state only, so a series of edits leads to one signal.
void BLVModel::updateDirty(bool dirty) {
    if (dirty == m_dirty)
        return;
    m_dirty = dirty;
    emit dirtyChanged(dirty);
}

void BLVModel::updateDirty() {
    updateDirty(true);
}

} // namespace orv
