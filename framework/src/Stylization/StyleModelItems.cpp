#include "svframework/Stylization/StyleModelItems.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QStringList>

#include "StylizationSupport.h"
#include "svcore/runtime/DataArray.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/StringUtils.h"
#include "svframework/Stylization/StyleModel.h"
#include "svframework/TownweaveUIWrapper.h"
#include "svmeshbase/BuiltInStyles.h"

namespace orv {

using Townweave::CatalogueManager;
using namespace Townweave::APIStyles;

namespace stylization {

TownweaveUIWrapper* UiLibrary(const char* what) {
    TownweaveUIWrapper* ui = TownweaveUIWrapper::Instance();
    if (!ui)
        ORV_LOG_ERROR("no city-object UI library is registered: " << what << " not passed on");
    return ui;
}

bool IsCataloguePathAcceptable(const QString& path) {
    if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')) ||
        (path.size() > 1 && path.at(1) == QLatin1Char(':')))
        return false;
    if (!path.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
        return false;
    int depth = 0;
    QString last;
    QString unified = path;
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = unified.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part == QLatin1String("..")) {
            if (depth == 0)
                return false;
            --depth;
        } else if (!part.isEmpty() && part != QLatin1String(".")) {
            ++depth;
        }
        last = part;
    }
    return depth > 0 && last.size() > 4;
}

void LogError(const QString& message) {
    ORV_LOG_ERROR(message.toStdWString());
}

void LogWarning(const QString& message) {
    ORV_LOG_WARN(message.toStdWString());
}

} // namespace stylization

namespace {

using stylization::LogError;

// What differs between the style types besides the class: the text of the type's row.
template <class T> struct TypeRow;
#define SV_TYPE_ROW(Class, Text)                                                                   \
    template <> struct TypeRow<Class> {                                                            \
        static const char* DisplayText() { return Text; }                                          \
    }
SV_TYPE_ROW(BarrierStyle, QT_TRANSLATE_NOOP("QObject", "Barrier"));
SV_TYPE_ROW(FacadeStyle, QT_TRANSLATE_NOOP("QObject", "Facade"));
SV_TYPE_ROW(Material, QT_TRANSLATE_NOOP("QObject", "Material"));
SV_TYPE_ROW(MaterialGroupStyle, QT_TRANSLATE_NOOP("QObject", "Material Group"));
SV_TYPE_ROW(InstancedModelStyle, QT_TRANSLATE_NOOP("QObject", "Model"));
SV_TYPE_ROW(PipeConnectorStyle, QT_TRANSLATE_NOOP("QObject", "Pipe Connector"));
SV_TYPE_ROW(PipelineStyle, QT_TRANSLATE_NOOP("QObject", "Pipeline"));
SV_TYPE_ROW(RailwayStyle, QT_TRANSLATE_NOOP("QObject", "Railway"));
SV_TYPE_ROW(StreetStyle, QT_TRANSLATE_NOOP("QObject", "Road"));
SV_TYPE_ROW(WaterAreaStyle, QT_TRANSLATE_NOOP("QObject", "Water Area"));
SV_TYPE_ROW(FacadeTheme, QT_TRANSLATE_NOOP("QObject", "Facade Theme"));
#undef SV_TYPE_ROW

template <class T> QString TypeDisplayName() {
    return QCoreApplication::translate("Townweave::APIStyles", T::GetTypeDisplayName());
}

QString Wide(const std::wstring& text) {
    return QString::fromStdWString(text);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// AStylizationItem

AStylizationItem::AStylizationItem() = default;

AStylizationItem::~AStylizationItem() = default;

bool AStylizationItem::insertChildItems(int, int) {
    return false;
}

bool AStylizationItem::removeChildItems(int, int) {
    return false;
}

AStylizationItem* AStylizationItem::child(const QString& id) const {
    if (id.isEmpty())
        return nullptr;
    const int rows = rowCount();
    for (int row = 0; row < rows; ++row) {
        AStylizationItem* item = child(row, 0);
        if (item && item->data(kIdRole).toString() == id)
            return item;
    }
    return nullptr;
}

AStylizationItem* AStylizationItem::child(int row, int column) const {
    return dynamic_cast<AStylizationItem*>(QStandardItem::child(row, column));
}

const StyleBase* AStylizationItem::styleObject() const {
    return nullptr;
}

bool AStylizationItem::isUniqueChildText(QString& text, int role,
                                         const AStylizationItem* except) const {
    std::vector<std::wstring> used;
    const int rows = rowCount();
    for (int row = 0; row < rows; ++row) {
        const AStylizationItem* item = child(row, 0);
        if (!item || item == except)
            continue;
        used.push_back(item->data(role).toString().toStdWString());
    }
    std::wstring candidate = (text.isEmpty() ? typeName() : text).toStdWString();
    StringUtils::IsNameUnique(IDataArray<const std::wstring>(used), candidate);
    const QString result = Wide(candidate);
    if (result == text)
        return true;
    text = result;
    return false;
}

bool AStylizationItem::isUniqueChildId(QString& id, const AStylizationItem* except) const {
    return isUniqueChildText(id, kIdRole, except);
}

bool AStylizationItem::isUniqueChildName(QString& name, const AStylizationItem* except) const {
    return isUniqueChildText(name, Qt::DisplayRole, except);
}

bool AStylizationItem::isUniqueSiblingText(QString& text, bool id) const {
    const AStylizationItem* parentItem = dynamic_cast<const AStylizationItem*>(parent());
    if (!parentItem) {
        if (text.isEmpty())
            text = typeName();
        return false;
    }
    return id ? parentItem->isUniqueChildId(text, this) : parentItem->isUniqueChildName(text, this);
}

bool AStylizationItem::isUniqueSiblingId(QString& id) const {
    return isUniqueSiblingText(id, true);
}

bool AStylizationItem::isUniqueSiblingName(QString& name) const {
    return isUniqueSiblingText(name, false);
}

StyleModel* AStylizationItem::styleModel() const {
    return qobject_cast<StyleModel*>(model());
}

ACatalogueTypeItem::ACatalogueTypeItem() = default;

ACatalogueTypeItem::~ACatalogueTypeItem() = default;

// ---------------------------------------------------------------------------------------------
// CatalogManagerItem

CatalogManagerItem::CatalogManagerItem(const CatalogueManager* manager) : m_manager(manager) {
    setEditable(false);
    QStandardItem::setData(QVariant::fromValue(manager), kObjectRole);
    QStandardItem::setData(Wide(manager->getCatalogueCollectionFilePath()), kIdRole);
    int next = 0;
    ForEachStyleType([&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        m_typeItems[next++] = new CatalogueTypeItem<T>;
    });
    for (ACatalogueTypeItem* item : m_typeItems)
        appendRow(item);
    refreshCatalogs();
}

CatalogManagerItem::~CatalogManagerItem() = default;

void CatalogManagerItem::refreshCatalogs() {
    for (ACatalogueTypeItem* item : m_typeItems)
        item->removeRows(0, item->rowCount());
    int next = 0;
    ForEachStyleType([&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        static_cast<CatalogueTypeItem<T>*>(m_typeItems[next++])
            ->setCatalogList(&m_manager->catalogs<T>());
    });
}

int CatalogManagerItem::type() const {
    return kRootType;
}

int CatalogManagerItem::catalogueType() const {
    return -1;
}

QString CatalogManagerItem::typeName() const {
    return QStringLiteral("CatalogManagerItem");
}

void CatalogManagerItem::writeToFile() {
    // The root holds the manager read-only for the views; saving is the manager's own work.
    if (!const_cast<CatalogueManager*>(m_manager)->saveCatalogPathCollection())
        LogError(QStringLiteral("Could not write current catalog path collection to file."));
}

// ---------------------------------------------------------------------------------------------
// CatalogueTypeItem<T>

template <class T> CatalogueTypeItem<T>::CatalogueTypeItem() {
    setEditable(false);
}

template <class T> CatalogueTypeItem<T>::~CatalogueTypeItem() = default;

template <class T> void CatalogueTypeItem<T>::setCatalogList(const RecordList* list) {
    removeRows(0, rowCount());
    QStandardItem::setData(
        QObject::tr(TypeRow<T>::DisplayText(), "Townweave::APIStyles::CatalogueType"),
        Qt::DisplayRole);
    QStandardItem::setData(QVariant::fromValue(list), kObjectRole);
    QStandardItem::setData(QString::number(static_cast<int>(T::kCatalogueType)), kIdRole);
    if (!list)
        return;
    for (Record* record : *list)
        appendRow(createCatalogueItem(record));
}

template <class T> CatalogueItem<T>* CatalogueTypeItem<T>::createCatalogueItem(Record* record) {
    auto* item = new CatalogueItem<T>;
    item->setCatalog(record);
    return item;
}

template <class T> int CatalogueTypeItem<T>::type() const {
    return kCatalogueTypeType;
}

template <class T> int CatalogueTypeItem<T>::catalogueType() const {
    return T::kCatalogueType;
}

template <class T> QString CatalogueTypeItem<T>::typeName() const {
    return TypeDisplayName<T>();
}

template <class T> void CatalogueTypeItem<T>::writeToFile() {
    const int rows = rowCount();
    for (int row = 0; row < rows; ++row)
        if (AStylizationItem* item = child(row, 0))
            item->writeToFile();
}

template <class T> bool CatalogueTypeItem<T>::removeChildItems(int row, int count) {
    if (row >= rowCount())
        return false;
    bool result = true;
    for (int i = 0; i < count; ++i) {
        AStylizationItem* item = child(row, 0);
        if (!item)
            continue;
        if (!removeCatalog(item->data(kIdRole).toString()))
            result = false;
    }
    return result;
}

template <class T>
bool CatalogueTypeItem<T>::addNewCatalog(const QString& path, const QModelIndex& source) {
    if (path.isEmpty()) {
        LogError(
            QStringLiteral("internal error: could not add new catalog -- given path is empty."));
        return false;
    }
    if (!stylization::IsCataloguePathAcceptable(path)) {
        LogError(QStringLiteral("internal error: could not add new catalog -- the path must be "
                                "relative, stay inside the catalog folder and end in \".xml\" "
                                "(path: %1).")
                     .arg(path));
        return false;
    }
    std::unique_ptr<Record> record;
    if (source.isValid()) {
        const Record* original = source.data(kObjectRole).value<const Record*>();
        if (!original) {
            LogError(QStringLiteral("internal error: could not add new catalog -- the copy source "
                                    "is no %1 catalog.")
                         .arg(typeName()));
            return false;
        }
        record.reset(new Record(*original));
        record->name = QObject::tr("%1 - Copy").arg(Wide(original->name)).toStdWString();
    } else {
        const std::wstring typeId = T::GetTypeName();
        record.reset(new Record(typeId + L"_CATALOG", L"New " + typeId + L" Catalog"));
    }
    QString id = Wide(record->id);
    if (!isUniqueChildId(id, nullptr))
        record->setID(id.toStdWString());
    QString name = Wide(record->name);
    if (!isUniqueChildName(name, nullptr))
        record->name = name.toStdWString();

    CatalogueManager* manager = CatalogueManager::GetInstance();
    const QString fullPath = Wide(manager->getCatalogueBasePath()) + path;
    if (QFileInfo::exists(fullPath)) {
        LogError(QStringLiteral("internal error: attempt to add a catalog with a file path that "
                                "already exists (fullCatPath: %1).")
                     .arg(fullPath));
        return false;
    }
    // The manager takes the record only when it accepts it; otherwise it is released here.
    if (!manager->addCatalog(path.toStdWString(), record.get()))
        return false;
    Record* kept = record.release();
    CatalogueItem<T>* item = createCatalogueItem(kept);
    insertRow(rowCount(), item);
    item->writeToFile();
    writeModelRoot();
    return true;
}

template <class T> bool CatalogueTypeItem<T>::addExistingCatalog(const QString& path) {
    if (path.isEmpty()) {
        LogError(QStringLiteral(
            "internal error: could not add existing catalog -- given path is empty."));
        return false;
    }
    if (!stylization::IsCataloguePathAcceptable(path)) {
        LogError(QStringLiteral("internal error: could not add existing catalog -- the path must "
                                "be relative, stay inside the catalog folder and end in \".xml\" "
                                "(path: %1).")
                     .arg(path));
        return false;
    }
    CatalogueManager* manager = CatalogueManager::GetInstance();
    const QString fullPath = Wide(manager->getCatalogueBasePath()) + path;
    std::unique_ptr<Record> record(CatalogueManager::loadSingleCatalog<T>(fullPath.toStdWString()));
    if (!record) {
        LogError(QStringLiteral("internal error: could not load catalog %1.").arg(path));
        return false;
    }
    QString id = Wide(record->id);
    if (!isUniqueChildId(id, nullptr)) {
        LogError(QStringLiteral("internal error: attempt to add a catalog with an id that is "
                                "already assigned in the current catalog collection (catID: %1")
                     .arg(Wide(record->id)));
        return false;
    }
    if (!manager->addCatalog(path.toStdWString(), record.get()))
        return false;
    Record* kept = record.release();
    insertRow(rowCount(), createCatalogueItem(kept));
    writeModelRoot();
    return true;
}

template <class T> bool CatalogueTypeItem<T>::removeCatalog(const QString& catalogId) {
    if (catalogId.isEmpty()) {
        LogError(QStringLiteral(
            "internal error: could not remove existing catalog -- given catalog id is empty."));
        return false;
    }
    CatalogueManager* manager = CatalogueManager::GetInstance();
    const Record* record = nullptr;
    manager->getAPICatalog(catalogId.toStdWString(), record);
    AStylizationItem* item = child(catalogId);
    if (!record || !item) {
        LogError(QStringLiteral("internal error: attempt to remove a catalog that was not found in "
                                "the current catalog collection (catalogId: %1")
                     .arg(catalogId));
        return false;
    }
    if (!manager->removeCatalog(record))
        return false;
    removeRow(item->row());
    writeModelRoot();
    return true;
}

template <class T> void CatalogueTypeItem<T>::writeModelRoot() const {
    if (StyleModel* owner = styleModel())
        owner->writeToFile(owner->rootIndex());
}

// ---------------------------------------------------------------------------------------------
// CatalogueItem<T>

template <class T> CatalogueItem<T>::CatalogueItem() {
    setEditable(true);
}

template <class T> CatalogueItem<T>::~CatalogueItem() = default;

template <class T> void CatalogueItem<T>::setCatalog(const Record* record) {
    removeRows(0, rowCount());
    if (record) {
        QStandardItem::setData(Wide(record->name), Qt::DisplayRole);
        QStandardItem::setData(Wide(record->id), kIdRole);
    }
    QStandardItem::setData(QVariant::fromValue(record), kObjectRole);
    if (!record)
        return;
    for (const auto& entry : record->styles)
        appendRow(createStyleItem(entry.second));
}

template <class T> void CatalogueItem<T>::setData(const QVariant& value, int role) {
    if (role == Qt::EditRole) {
        const QString text = value.toString();
        if (!text.isEmpty() && !(QVariant(text) == QStandardItem::data(Qt::DisplayRole))) {
            const std::wstring id = QStandardItem::data(kIdRole).toString().toStdWString();
            const QStandardItem* parentItem = parent();
            const RecordList* list =
                parentItem ? parentItem->data(kObjectRole).value<const RecordList*>() : nullptr;
            if (list)
                for (Record* record : *list)
                    if (record->id == id) {
                        record->name = text.toStdWString();
                        break;
                    }
            writeToFile();
        }
    }
    QStandardItem::setData(value, role);
}

template <class T> int CatalogueItem<T>::type() const {
    return kCatalogueType;
}

template <class T> int CatalogueItem<T>::catalogueType() const {
    return T::kCatalogueType;
}

template <class T> QString CatalogueItem<T>::typeName() const {
    return TypeDisplayName<T>();
}

template <class T> void CatalogueItem<T>::writeToFile() {
    const Record* record = QStandardItem::data(kObjectRole).template value<const Record*>();
    if (!record) {
        LogError(
            QStringLiteral("internal error: could not save catalog -- invalid catalog reference."));
        return;
    }
    if (!CatalogueManager::GetInstance()->saveCatalog(record))
        LogError(QStringLiteral("Could not write catalog '") + Wide(record->name) +
                 QStringLiteral("' to file."));
}

template <class T> bool CatalogueItem<T>::insertChildItems(int row, int count) {
    // A negative row would reach the manager before the tree could refuse it.
    if (row < 0)
        return false;
    const QString newName = StyleModel::tr("New %1").arg(TypeDisplayName<T>());
    const T pattern(T::GetTypeName(), newName.toStdWString());
    bool result = true;
    for (int i = 0; i < count; ++i)
        result = addStyle(&pattern, row + i) && result;
    return result;
}

template <class T> bool CatalogueItem<T>::removeChildItems(int row, int count) {
    const int start = rowCount();
    if (row < 0 || row >= start)
        return false;
    const QString catalogueId = QStandardItem::data(kIdRole).toString();
    bool result = true;
    for (int i = 0; i < count && row + i < start; ++i) {
        AStylizationItem* item = child(row, 0);
        if (!item)
            continue;
        result =
            removeStyle(catalogueId + QLatin1Char(':') + item->data(kIdRole).toString()) && result;
    }
    return result;
}

template <class T> bool CatalogueItem<T>::addStyle(const T* style, int row) {
    if (!style || row < 0)
        return false;
    std::unique_ptr<T> copy(new T(*style));
    QString id = Wide(style->id);
    if (!isUniqueChildId(id, nullptr))
        copy->setID(id.toStdWString());
    QString name = Wide(style->name);
    if (!isUniqueChildName(name, nullptr))
        copy->setName(name.toStdWString());
    const QString catalogueId = QStandardItem::data(kIdRole).toString();
    const QString styleRef = catalogueId + QLatin1Char(':') + Wide(copy->id);
    CatalogueManager* manager = CatalogueManager::GetInstance();
    if (manager->resolve<T>(styleRef.toStdWString())) {
        LogError(QStringLiteral("internal error: attempt to add a style with an id that is already "
                                "assigned in this referenced catalog (styleRefId: ") +
                 styleRef + QStringLiteral(")."));
        return false;
    }
    // The manager takes the copy in every case and destroys it when it cannot place it (its
    // catalogue is gone): then nothing may point at it.
    const T* placed = copy.get();
    if (!manager->addStyle(catalogueId.toStdWString(), copy.release()))
        return false;
    insertRow(std::min(rowCount(), row), createStyleItem(placed));
    writeToFile();
    return true;
}

template <class T> bool CatalogueItem<T>::removeStyle(const QString& styleRef) {
    if (styleRef.isEmpty()) {
        LogError(QStringLiteral(
            "internal error: cannot remove existing style -- given style id is empty."));
        return false;
    }
    const QString catalogueId = QStandardItem::data(kIdRole).toString();
    const std::pair<std::wstring, std::wstring> parts =
        CatalogueCollection::SplitID(styleRef.toStdWString());
    if (Wide(parts.first) != catalogueId) {
        LogError(QStringLiteral("internal error: attempt to remove a style that is not part of "
                                "this referenced catalog (styleRefId: ") +
                 styleRef + QStringLiteral(", catalogId: ") + catalogueId + QStringLiteral(")."));
        return false;
    }
    CatalogueManager* manager = CatalogueManager::GetInstance();
    const T* style = manager->resolve<T>(styleRef.toStdWString());
    AStylizationItem* item = child(Wide(parts.second));
    if (!style || !item) {
        LogError(QStringLiteral("internal error: attempt to remove a style that was not found in "
                                "this referenced catalog (styleRefId: ") +
                 styleRef + QStringLiteral(", catalogId: ") + catalogueId + QStringLiteral(")."));
        return false;
    }
    if (TownweaveUIWrapper* ui = stylization::UiLibrary("the removal of a style"))
        ui->styleAboutToBeRemoved(style, true);
    manager->removeStyle(style);
    removeRow(item->row());
    writeToFile();
    return true;
}

template <class T> StyleItem<T>* CatalogueItem<T>::createStyleItem(const T* style) {
    auto* item = new StyleItem<T>;
    item->setStyle(style);
    return item;
}

// ---------------------------------------------------------------------------------------------
// StyleItem<T>

template <class T> StyleItem<T>::StyleItem() {
    setEditable(true);
}

template <class T> StyleItem<T>::~StyleItem() = default;

template <class T> void StyleItem<T>::setStyle(const T* style) {
    if (!style)
        return;
    QStandardItem::setData(Wide(style->name), Qt::DisplayRole);
    QStandardItem::setData(Wide(style->id), kIdRole);
    QStandardItem::setData(QVariant::fromValue(style), kObjectRole);
    if (BuiltInStyles::IsBuiltIn(style->id))
        setEditable(false);
}

template <class T> const T* StyleItem<T>::storedStyle() const {
    return QStandardItem::data(kObjectRole).template value<const T*>();
}

template <class T> QVariant StyleItem<T>::data(int role) const {
    switch (role) {
    case Qt::DecorationRole: {
        const T* style = storedStyle();
        TownweaveUIWrapper* ui = stylization::UiLibrary("a style preview request");
        if (!style || !ui)
            return QIcon();
        const QPixmap& preview = ui->stylePreview(style, m_refreshPreview);
        m_refreshPreview = false;
        return QIcon(preview);
    }
    case Qt::ToolTipRole: {
        const T* style = storedStyle();
        if (!style)
            return QVariant();
        const QStandardItem* parentItem = parent();
        const QString catalogueName =
            parentItem ? parentItem->data(Qt::DisplayRole).toString() : QString();
        // One pass over the template, with the values escaped: a "%2" or a "<" in a name is
        // shown as it is.
        QString tip = StyleModel::tr("<table border=\"0\"><tr><td>Style Name:</td><td>%1</td></tr>"
                                     "<tr><td>Catalog Name:</td><td>%2</td></tr><tr><td>Style "
                                     "ID:</td><td>%3</td></tr><tr><td>Catalog ID:</td><td>%4</td>"
                                     "</tr></table>")
                          .arg(Wide(style->name).toHtmlEscaped(), catalogueName.toHtmlEscaped(),
                               Wide(style->id).toHtmlEscaped(), Wide(style->catId).toHtmlEscaped());
        QList<QString> problems;
        EnumerateIntoQStringPushBackContainer<QList<QString>> sink(&problems);
        if (!style->isValid(&sink, 0)) {
            tip +=
                StyleModel::tr("<hr>The style configuration is currently <br>invalid/incomplete!");
            if (!problems.isEmpty()) {
                for (QString& problem : problems)
                    problem = problem.toHtmlEscaped();
                tip += QStringLiteral("<p>Details: <br> - %1</p>")
                           .arg(QStringList(problems).join(QStringLiteral(" <br> - ")));
            }
            tip += StyleModel::tr(
                "Please fix the style configuration <br>before applying the style to any feature.");
        }
        return tip;
    }
    case kObjectRole: {
        const T* style = storedStyle();
        return style ? QVariant::fromValue(SP<T>(std::make_shared<T>(*style))) : QVariant();
    }
    case kStyleBaseRole: {
        const T* style = storedStyle();
        return style ? QVariant::fromValue(SP<StyleBase>(std::make_shared<T>(*style))) : QVariant();
    }
    case kMimeDataRole: {
        const T* style = storedStyle();
        if (!style)
            return QVariant();
        return QVariant::fromValue(
            new StyleMimeData(style, T::kCatalogueType, Wide(style->getRefID())));
    }
    default:
        return QStandardItem::data(role);
    }
}

template <class T> void StyleItem<T>::setData(const QVariant& value, int role) {
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        const QString text = value.toString();
        if (text.isEmpty() || QVariant(text) == data(Qt::DisplayRole))
            return;
        const T* style = storedStyle();
        if (!style)
            return;
        SP<T> renamed = std::make_shared<T>(*style);
        renamed->setName(text.toStdWString());
        const bool refresh = m_refreshPreview;
        if (update(renamed))
            m_refreshPreview = refresh;
        return;
    }
    case Qt::DecorationRole:
        m_refreshPreview = true;
        return;
    case kObjectRole: {
        if (!value.canConvert<SP<T>>())
            return;
        const SP<T> edited = value.value<SP<T>>();
        if (edited)
            update(edited);
        return;
    }
    case kStyleBaseRole: {
        const SP<StyleBase> edited = value.value<SP<StyleBase>>();
        // Taking a style of another kind as a T would copy it into the wrong class.
        if (!edited || edited->catalogueType() != T::kCatalogueType)
            return;
        update(std::static_pointer_cast<T>(edited));
        return;
    }
    default:
        QStandardItem::setData(value, role);
    }
}

template <class T> bool StyleItem<T>::update(const SP<T>& edited) {
    auto* catalogueItem = dynamic_cast<CatalogueItem<T>*>(parent());
    if (!catalogueItem)
        return true;
    // The reference comes from the tree, not from the stored style: that may be gone already.
    const QString catalogueId = catalogueItem->data(kIdRole).toString();
    const std::wstring styleRef =
        (catalogueId + QLatin1Char(':') + QStandardItem::data(kIdRole).toString()).toStdWString();
    CatalogueManager* manager = CatalogueManager::GetInstance();
    manager->updateStyle(styleRef, edited.get());
    const T* current = manager->resolve<T>(styleRef);
    if (!current) {
        LogError(QStringLiteral("internal error: the style %1 was not found after its update; the "
                                "catalog is shown anew.")
                     .arg(Wide(styleRef)));
        // Refilling deletes this item: nothing of it may be touched afterwards.
        catalogueItem->setCatalog(manager->findCatalog<T>(catalogueId.toStdWString()));
        return false;
    }
    setStyle(current);
    m_refreshPreview = true;
    catalogueItem->writeToFile();
    return true;
}

template <class T> int StyleItem<T>::type() const {
    return kStyleType;
}

template <class T> int StyleItem<T>::catalogueType() const {
    return T::kCatalogueType;
}

template <class T> QString StyleItem<T>::typeName() const {
    return TypeDisplayName<T>();
}

template <class T> void StyleItem<T>::writeToFile() {
    stylization::LogWarning(QStringLiteral("writing of style items to file is currently not "
                                           "supported - use the parental catalog item instead!"));
}

template <class T> AStylizationItem* StyleItem<T>::child(const QString&) const {
    return nullptr;
}

template <class T> const StyleBase* StyleItem<T>::styleObject() const {
    return storedStyle();
}

#define SV_STYLE_ITEM_INSTANCES(Class)                                                             \
    template class SVFRAMEWORK_EXPORT CatalogueTypeItem<Class>;                                    \
    template class SVFRAMEWORK_EXPORT CatalogueItem<Class>;                                        \
    template class SVFRAMEWORK_EXPORT StyleItem<Class>;

SV_STYLE_ITEM_INSTANCES(BarrierStyle)
SV_STYLE_ITEM_INSTANCES(FacadeStyle)
SV_STYLE_ITEM_INSTANCES(Material)
SV_STYLE_ITEM_INSTANCES(MaterialGroupStyle)
SV_STYLE_ITEM_INSTANCES(InstancedModelStyle)
SV_STYLE_ITEM_INSTANCES(PipeConnectorStyle)
SV_STYLE_ITEM_INSTANCES(PipelineStyle)
SV_STYLE_ITEM_INSTANCES(RailwayStyle)
SV_STYLE_ITEM_INSTANCES(StreetStyle)
SV_STYLE_ITEM_INSTANCES(WaterAreaStyle)
SV_STYLE_ITEM_INSTANCES(FacadeTheme)

#undef SV_STYLE_ITEM_INSTANCES

} // namespace orv
