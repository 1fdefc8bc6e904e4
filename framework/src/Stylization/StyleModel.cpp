/*
 * Presents the style collection of the CatalogueManager singleton as a Qt item tree: root,
 * catalogue types, catalogues, styles. init loads the collection for a city on a worker thread
 * where needed and then builds the tree; m_loading turns away init, reset and refreshCatalogs
 * until the load has ended. Lookups walk the tree by id from m_root and give an invalid index or
 * an empty result when a level is missing. Edits and queries by index are handed to the item at
 * that index. Whoever clears the collection must drop the tree first, as init and reset do.
 */
#include "svframework/Stylization/StyleModel.h"

#include <string>

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include "StylizationSupport.h"
#include "svcore/runtime/Enumerate.h"
#include "svcore/runtime/Log.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/Stylization/StyleModelItems.h"
#include "svframework/TownweaveUIWrapper.h"
#include "svframework/Utils/Async.h"
#include "townweave/TownweaveGenerator.h"
#include "townweave/styles/CatalogueManager.h"

namespace orv {

using Townweave::CatalogueManager;
using Townweave::APIStyles::StyleBase;

namespace {

// Takes one text out of an enumeration: it copies the text into the caller's string and returns
// false after the first. A null text becomes an empty string.
class StoreFolder : public IEnumerate<const wchar_t*> {
public:
    explicit StoreFolder(std::wstring& target) : m_target(target) {}
    bool Enumerate(const wchar_t* const& text) override {
        m_target = text ? text : L"";
        return false;
    }

private:
    std::wstring& m_target;
};

std::wstring CityDataFolder(const ModelCity& city) {
    std::wstring folder;
    StoreFolder sink(folder);
    // The sink may have written before the call reports failure, so the string is emptied to make
    // failure always read as an empty folder.
    if (!city.getCityDataFolder(sink))
        folder.clear();
    return folder;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// StyleMimeData

StyleMimeData::StyleMimeData(const StyleBase* reference)
    : m_reference(reference), m_catalogueType(-1) {}

// The constructor without these values leaves the type at -1 and the reference empty, and
// resolveStyle refuses such a payload.
StyleMimeData::StyleMimeData(const StyleBase* reference, int catalogueType, const QString& styleRef)
    : m_reference(reference), m_catalogueType(catalogueType), m_styleRef(styleRef) {}

StyleMimeData::~StyleMimeData() = default;

// The pointer as it was given; no ownership is taken here.
const StyleBase* StyleMimeData::reference() const {
    return m_reference;
}

int StyleMimeData::catalogueType() const {
    return m_catalogueType;
}

const QString& StyleMimeData::styleRef() const {
    return m_styleRef;
}

// ---------------------------------------------------------------------------------------------
// StyleModel

StyleModel::StyleModel() : QStandardItemModel(nullptr) {}

StyleModel::~StyleModel() {
    m_city.reset();
}

// clear() deletes the items, the root among them, so m_root must be nulled with it or every lookup
// would follow a dangling pointer.
void StyleModel::dropTree() {
    clear();
    m_root = nullptr;
}

// Shows the styles of a city. Nothing happens for a null city, or when the same city is already
// remembered and the collection is loaded, unless force is set.
void StyleModel::init(const std::shared_ptr<ModelCity>& city, bool force) {
    if (m_loading) {
        ORV_LOG_WARN("style model: init ignored while the style collection is loading");
        return;
    }
    // m_city does not keep the city alive; once the city is gone this is null and cannot equal the
    // new one.
    const std::shared_ptr<ModelCity> remembered = m_city.lock();
    if (!city)
        return;
    CatalogueManager* manager = CatalogueManager::GetInstance();
    if (remembered == city && !force && manager->loaded)
        return;

    // The tree goes before the collection is cleared further down, so no item outlives the
    // catalogues it was built from.
    dropTree();
    if (TownweaveUIWrapper* ui = stylization::UiLibrary("the reset of the style tree"))
        ui->stylesReset();

    Townweave::TownweaveGenerator::Settings settings;
    settings.setCityPath(CityDataFolder(*city));
    if (OrvApplication* application = OrvApplication::Instance())
        settings.setResourcePath(application->GetResourceDataPath().toStdWString());
    else
        ORV_LOG_ERROR("style model: no framework application, the resource folder is unknown");

    // Reloading depends on the folders, not on the city object: two cities with the same data
    // folder get a new tree over the collection already loaded.
    if (force || !manager->loaded ||
        settings.getResourcePath() != manager->settings.getResourcePath() ||
        settings.getCityPath() != manager->settings.getCityPath()) {
        manager->clearCatalogs();
        // Raised before the load starts and lowered after the watch returns, so that a call
        // arriving during the wait cannot clear the tree or the collection under the worker.
        m_loading = true;
        // The settings are captured by copy, so the worker does not lean on this function's
        // locals.
        const QFuture<void> load =
            QtConcurrent::run([manager, settings, force]() { manager->load(settings, force); });
        Async::WatchFuture(load, 1, true, tr("Loading style collection..."));
        m_loading = false;
    }

    // The root is built only after the load, since it is made from the manager's content.
    // appendRow hands its ownership to the model; m_root is just a shortcut to it.
    m_root = new CatalogManagerItem(manager);
    invisibleRootItem()->appendRow(m_root);
    m_city = city;
}

// Empties the tree, and the collection too if asked; the order matters, as in init.
void StyleModel::reset(bool clearCollection) {
    if (m_loading) {
        ORV_LOG_WARN("style model: reset ignored while the style collection is loading");
        return;
    }
    dropTree();
    if (clearCollection)
        CatalogueManager::GetInstance()->clearCatalogs();
    if (TownweaveUIWrapper* ui = stylization::UiLibrary("the reset of the style tree"))
        ui->stylesReset();
}

void StyleModel::refreshCatalogs(const QStringList& catalogs) {
    if (m_loading) {
        ORV_LOG_WARN("style model: refresh ignored while the style collection is loading");
        return;
    }
    // The UI library hears of the change before the items refresh themselves. Without a tree only
    // the library is told.
    if (TownweaveUIWrapper* ui = stylization::UiLibrary("the change of catalogs"))
        ui->catalogsChanged(catalogs);
    if (m_root)
        m_root->refreshCatalogs();
}

QModelIndex StyleModel::rootIndex() const {
    return m_root ? m_root->index() : QModelIndex();
}

QModelIndex StyleModel::catalogTypeIndex(CatalogueType type) const {
    if (!m_root)
        return QModelIndex();
    // Type items are keyed by the decimal text of the enum value, so a type with value 3 is looked
    // up as "3".
    AStylizationItem* item = m_root->child(QString::number(static_cast<int>(type)));
    return item ? item->index() : QModelIndex();
}

QModelIndex StyleModel::catalogIndex(CatalogueType type, const QString& catalogueId) const {
    if (catalogueId.isEmpty() || !m_root)
        return QModelIndex();
    AStylizationItem* typeItem = m_root->child(QString::number(static_cast<int>(type)));
    AStylizationItem* item = typeItem ? typeItem->child(catalogueId) : nullptr;
    return item ? item->index() : QModelIndex();
}

// Goes down type, catalogue and style; the first level that is missing ends the walk with an
// invalid index. Empty ids are refused before the tree is asked.
QModelIndex StyleModel::styleIndex(CatalogueType type, const QString& catalogueId,
                                   const QString& styleId) const {
    if (catalogueId.isEmpty() || styleId.isEmpty() || !m_root)
        return QModelIndex();
    AStylizationItem* typeItem = m_root->child(QString::number(static_cast<int>(type)));
    AStylizationItem* catalogue = typeItem ? typeItem->child(catalogueId) : nullptr;
    AStylizationItem* style = catalogue ? catalogue->child(styleId) : nullptr;
    return style ? style->index() : QModelIndex();
}

QModelIndex StyleModel::styleIndex(CatalogueType type, const QString& styleRef) const {
    QString catalogueId;
    QString styleId;
    // The result needs no check: a reference that does not split leaves an id empty, and the
    // overload called next refuses that.
    SplitReference(styleRef, catalogueId, styleId);
    return styleIndex(type, catalogueId, styleId);
}

// Searches every type for the pair of ids, and the first type in row order that has both wins. The
// type argument is written only on success, so callers must test the index before they use it.
QModelIndex StyleModel::styleIndex(const QString& catalogueId, const QString& styleId,
                                   CatalogueType& type) const {
    if (catalogueId.isEmpty() || styleId.isEmpty() || !m_root)
        return QModelIndex();
    const int rows = m_root->rowCount();
    for (int row = 0; row < rows; ++row) {
        AStylizationItem* typeItem = m_root->child(row, 0);
        AStylizationItem* catalogue = typeItem ? typeItem->child(catalogueId) : nullptr;
        AStylizationItem* style = catalogue ? catalogue->child(styleId) : nullptr;
        if (style) {
            // Reverses the decimal key of the type item: "3" becomes the enum value 3.
            type = static_cast<CatalogueType>(typeItem->data(AStylizationItem::kIdRole).toInt());
            return style->index();
        }
    }
    return QModelIndex();
}

QModelIndex StyleModel::styleIndex(const QString& styleRef, CatalogueType& type) const {
    QString catalogueId;
    QString styleId;
    SplitReference(styleRef, catalogueId, styleId);
    return styleIndex(catalogueId, styleId, type);
}

// Splits in two stages, first with ";" and then the first part with ":"; whatever lands in rest is
// dropped. Both outputs are overwritten even when the answer is false, which means that at least
// one of them is empty.
bool StyleModel::SplitReference(const QString& styleRef, QString& catalogueId, QString& styleId) {
    std::wstring first;
    std::wstring rest;
    CatalogueManager::DecodeStyle(styleRef.toStdWString(), first, rest, L";");
    std::wstring catalogue;
    std::wstring style;
    CatalogueManager::DecodeStyleRefID(first, catalogue, style, L":");
    catalogueId = QString::fromStdWString(catalogue);
    styleId = QString::fromStdWString(style);
    return !catalogueId.isEmpty() && !styleId.isEmpty();
}

namespace {

// Null for an invalid index, an index of another model and a plain QStandardItem alike, so callers
// need just one check.
AStylizationItem* StylizationItemAt(const QStandardItemModel& model, const QModelIndex& index) {
    return dynamic_cast<AStylizationItem*>(model.itemFromIndex(index));
}

} // namespace

bool StyleModel::isCatalogTypeIndex(const QModelIndex& index) const {
    const AStylizationItem* item = StylizationItemAt(*this, index);
    return item && item->type() == AStylizationItem::kCatalogueTypeType;
}

bool StyleModel::isCatalogIndex(const QModelIndex& index) const {
    const AStylizationItem* item = StylizationItemAt(*this, index);
    return item && item->type() == AStylizationItem::kCatalogueType;
}

bool StyleModel::isStyleIndex(const QModelIndex& index) const {
    const AStylizationItem* item = StylizationItemAt(*this, index);
    return item && item->type() == AStylizationItem::kStyleType;
}

// -1 stands for no stylization item, the same value an untyped StyleMimeData carries.
int StyleModel::getStyleType(const QModelIndex& index) const {
    const AStylizationItem* item = StylizationItemAt(*this, index);
    return item ? item->catalogueType() : -1;
}

// This check and the three after it answer true when no stylization item stands at the index, as
// there is nothing to clash with.
bool StyleModel::isUniqueChildId(const QModelIndex& parent, QString& id) const {
    const AStylizationItem* item = StylizationItemAt(*this, parent);
    return item ? item->isUniqueChildId(id, nullptr) : true;
}

bool StyleModel::isUniqueChildName(const QModelIndex& parent, QString& name) const {
    const AStylizationItem* item = StylizationItemAt(*this, parent);
    return item ? item->isUniqueChildName(name, nullptr) : true;
}

bool StyleModel::isUniqueSiblingId(const QModelIndex& index, QString& id) const {
    const AStylizationItem* item = StylizationItemAt(*this, index);
    return item ? item->isUniqueSiblingId(id) : true;
}

bool StyleModel::isUniqueSiblingName(const QModelIndex& index, QString& name) const {
    const AStylizationItem* item = StylizationItemAt(*this, index);
    return item ? item->isUniqueSiblingName(name) : true;
}

// Replaces the base behaviour: the parent item decides how its children are made. An invalid
// parent has no such item, so this call cannot add rows at the top level; init appends the root
// through invisibleRootItem instead.
bool StyleModel::insertRows(int row, int count, const QModelIndex& parent) {
    AStylizationItem* item = StylizationItemAt(*this, parent);
    return item ? item->insertChildItems(row, count) : false;
}

// Removal is left to the parent item as well, and top-level rows are refused in the same way.
bool StyleModel::removeRows(int row, int count, const QModelIndex& parent) {
    AStylizationItem* item = StylizationItemAt(*this, parent);
    return item ? item->removeChildItems(row, count) : false;
}

// Only a catalogue type item can take a new catalogue; an index of any other level gives false.
bool StyleModel::addNewCatalog(const QString& path, const QModelIndex& typeIndex,
                               const QModelIndex& copySource) {
    auto* item = dynamic_cast<ACatalogueTypeItem*>(itemFromIndex(typeIndex));
    return item ? item->addNewCatalog(path, copySource) : false;
}

bool StyleModel::addExistingCatalog(const QString& path, const QModelIndex& typeIndex) {
    auto* item = dynamic_cast<ACatalogueTypeItem*>(itemFromIndex(typeIndex));
    return item ? item->addExistingCatalog(path) : false;
}

// Does nothing, and reports nothing, when the index has no stylization item.
void StyleModel::writeToFile(const QModelIndex& index) {
    if (AStylizationItem* item = StylizationItemAt(*this, index))
        item->writeToFile();
}

bool StyleModel::catalogExists(CatalogueType type, const QString& catalogueId) const {
    return catalogIndex(type, catalogueId).isValid();
}

bool StyleModel::styleExists(CatalogueType type, const QString& catalogueId,
                             const QString& styleId) const {
    return styleIndex(type, catalogueId, styleId).isValid();
}

bool StyleModel::styleExists(CatalogueType type, const QString& styleRef) const {
    return styleIndex(type, styleRef).isValid();
}

// The icon is left untouched when the style is not found, so a caller can put a fallback in it
// beforehand.
void StyleModel::getStylePreview(CatalogueType type, const QString& styleRef, QIcon& icon) const {
    const QModelIndex found = styleIndex(type, styleRef);
    if (found.isValid())
        icon = found.data(Qt::DecorationRole).value<QIcon>();
}

// Appends to ids without clearing it; an unknown type or a missing tree adds nothing.
void StyleModel::getCatalogIDs(CatalogueType type, QVector<QString>& ids) const {
    if (!m_root)
        return;
    AStylizationItem* typeItem = m_root->child(QString::number(static_cast<int>(type)));
    if (!typeItem)
        return;
    const int rows = typeItem->rowCount();
    for (int row = 0; row < rows; ++row)
        if (AStylizationItem* catalogue = typeItem->child(row, 0))
            ids.append(catalogue->data(AStylizationItem::kIdRole).toString());
}

// Collects the styles of all catalogues of the type in the form SplitReference takes apart: style
// "S2" in catalogue "C1" is appended as "C1:S2".
void StyleModel::getStyleIDs(CatalogueType type, QStringList& ids) const {
    if (!m_root)
        return;
    AStylizationItem* typeItem = m_root->child(QString::number(static_cast<int>(type)));
    if (!typeItem)
        return;
    const int rows = typeItem->rowCount();
    for (int row = 0; row < rows; ++row) {
        AStylizationItem* catalogue = typeItem->child(row, 0);
        if (!catalogue)
            continue;
        const QString catalogueId = catalogue->data(AStylizationItem::kIdRole).toString();
        const int styles = catalogue->rowCount();
        for (int s = 0; s < styles; ++s)
            if (AStylizationItem* style = catalogue->child(s, 0))
                ids.append(QStringLiteral("%1:%2").arg(
                    catalogueId, style->data(AStylizationItem::kIdRole).toString()));
    }
}

void StyleModel::getStyleIDs(CatalogueType type, const QString& catalogueId, QStringList& ids,
                             bool withCatalogueId) const {
    if (!m_root)
        return;
    AStylizationItem* typeItem = m_root->child(QString::number(static_cast<int>(type)));
    if (!typeItem)
        return;
    const int rows = typeItem->rowCount();
    for (int row = 0; row < rows; ++row) {
        AStylizationItem* catalogue = typeItem->child(row, 0);
        // The loop goes on after a match, so every catalogue row with this id contributes its
        // styles.
        if (!catalogue || catalogue->data(AStylizationItem::kIdRole).toString() != catalogueId)
            continue;
        const int styles = catalogue->rowCount();
        for (int s = 0; s < styles; ++s) {
            AStylizationItem* style = catalogue->child(s, 0);
            if (!style)
                continue;
            const QString styleId = style->data(AStylizationItem::kIdRole).toString();
            // The two-argument arg() fills both places in one pass, so a "%2" inside the catalogue
            // id is not replaced by mistake.
            ids.append(withCatalogueId ? QStringLiteral("%1:%2").arg(catalogueId, styleId)
                                       : styleId);
        }
    }
}

SP<StyleBase> StyleModel::getStyle(CatalogueType type, const QString& styleRef) const {
    const QModelIndex found = styleIndex(type, styleRef);
    // A null pointer is the answer for an unknown style; callers must test it.
    if (!found.isValid())
        return SP<StyleBase>();
    return data(found, AStylizationItem::kStyleBaseRole).value<SP<StyleBase>>();
}

SP<StyleBase> StyleModel::getStyle(const QModelIndex& index) const {
    // Catalogue and type items are turned away here, before their data is read as a style.
    if (!isStyleIndex(index))
        return SP<StyleBase>();
    return data(index, AStylizationItem::kStyleBaseRole).value<SP<StyleBase>>();
}

// Finds the style again by type and reference in the present tree and does not use
// payload->reference(). A style that is no longer in the tree therefore gives null instead of an
// old pointer.
const StyleBase* StyleModel::resolveStyle(const StyleMimeData* payload) const {
    // The range is checked before the cast, so that only values from 0 to Catalogue_MaterialGroup
    // become a CatalogueType.
    if (!payload || payload->catalogueType() < 0 ||
        payload->catalogueType() > Townweave::APIStyles::Catalogue_MaterialGroup ||
        payload->styleRef().isEmpty())
        return nullptr;
    const QModelIndex found =
        styleIndex(static_cast<CatalogueType>(payload->catalogueType()), payload->styleRef());
    // An invalid index needs no test of its own, since StylizationItemAt returns null for it.
    const AStylizationItem* item = StylizationItemAt(*this, found);
    return item ? item->styleObject() : nullptr;
}

QModelIndex StyleModel::index(int row, int column, QModelIndex parent) const {
    return QStandardItemModel::index(row, column, parent);
}

} // namespace orv
