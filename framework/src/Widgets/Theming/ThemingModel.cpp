/*
 * Presents the themes of a city model as a two-column tree, with theme rows on top and their value
 * ranges as child rows. City and theme list are held by weak references, so methods that need them
 * lock them first and give up when they are gone. Binding a city refills the list and the rows
 * from its themes file; later changes go to the list as well as to the rows, and usually end with
 * a highlighting refresh for the class concerned. Recomputing a theme can process user input, so
 * rows are looked up again by theme id afterwards.
 */
#include "svframework/Widgets/Theming/ThemingModel.h"

#include <cmath>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QPersistentModelIndex>

#include "Widgets/Theming/ThemingSupport.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcore/text/StringUtils.h"
#include "svcoreapi/Theming/ThemingConfig.h"
#include "svcoreapi/Theming/ThemingFactory.h"
#include "svcoreapi/Theming/ThemingItem.h"
#include "svcoreapi/Theming/Themings.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/OrvView.h"
#include "svframework/ProgressDialogEx.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerItems.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"
#include "svframework/Widgets/Theming/ThemingModelItem.h"
#include "svframework/Widgets/Theming/ThemingModelSerializerDeserializer.h"

namespace orv {

namespace {

using Theme = std::shared_ptr<ThemingItem>;

// The text is translated once, on first use, and the same string is returned from then on.
const QString& EmptyRangeText() {
    static const QString text = QObject::tr("<empty>");
    return text;
}

} // namespace

ThemingModel::ThemingModel(const std::shared_ptr<ModelCity>& city, QObject* parent)
    : QStandardItemModel(parent) {
    // Loading comes first and may already append two-item rows; setting the column count
    // afterwards gives an empty model its two columns too.
    setCityModel(city);
    setColumnCount(2);
}

// The cache belongs to the factory and outlives this model, so it is emptied here; the factory may
// also have none.
ThemingModel::~ThemingModel() {
    if (const std::shared_ptr<ThemingCache> cache = ThemingFactory::Instance().GetCache())
        cache->clear();
}

void ThemingModel::setCityModel(const std::shared_ptr<ModelCity>& city) {
    m_city = city;
    m_fileUnread = false;
    if (!city) {
        // clear() drops the columns along with the rows, so the count has to be set again.
        clear();
        setColumnCount(2);
        return;
    }
    // Rows of the themes that are about to leave the list would name themes no longer there.
    if (rowCount() > 0)
        removeRows(0, rowCount());
    OrvApplication* app = OrvApplication::Instance();
    OrvView* view = app ? app->ActiveDocumentView() : nullptr;
    const std::shared_ptr<Themings> themings = view ? view->getThemings() : nullptr;
    // Stored before the null check, so that without an active view the model lets go of its
    // previous list and later calls return early.
    m_themings = themings;
    if (!themings)
        return;
    // Both the list and the cache are emptied before loading, so that themes of the previously
    // bound city do not mix with the ones read next.
    themings->clear();
    if (const std::shared_ptr<ThemingCache> cache = ThemingFactory::Instance().GetCache())
        cache->clear();
    std::vector<Theme> loaded;
    EnumerateIntoPushBackContainer<Theme, std::vector<Theme>> sink(&loaded);
    // A model without "Thematics.xml" simply has no themes; one whose file could not be read
    // has themes this list lacks, which the next save must not destroy.
    m_fileUnread = !loadThematics(themings, city, sink);
    for (const Theme& theme : loaded)
        appendThemeRow(theme);
}

// The model takes ownership of both items through appendRow. The second one has no flags, so the
// cell beside a theme can be neither selected nor edited.
void ThemingModel::appendThemeRow(const Theme& theme) {
    auto* item = new ThemingModelItem(theme);
    auto* second = new QStandardItem();
    second->setFlags(Qt::NoItemFlags);
    appendRow(QList<QStandardItem*>{item, second});
}

// Writes the list back to the city's themes file. If that file could not be read at load time, a
// copy is put aside before anything is overwritten, and a failed copy cancels the save.
void ThemingModel::saveThemes() {
    const std::shared_ptr<ModelCity> city = m_city.lock();
    const std::shared_ptr<Themings> themings = m_themings.lock();
    if (!city || !themings) {
        ORV_LOG_ERROR("Saving themes failed.");
        return;
    }
    if (m_fileUnread) {
        std::wstring copy;
        if (!keepThematicsAside(city, copy)) {
            ORV_LOG_ERROR("Saving themes failed: the themes file that could not be read could not "
                          "be copied aside.");
            return;
        }
        if (!copy.empty())
            ORV_LOG_WARN(L"The themes file could not be read; it is kept as '" << copy << L"'");
        // Cleared only once the copy step has succeeded: after a failure the flag stays set and
        // the next save tries again, while later saves after a success do not copy a second time.
        m_fileUnread = false;
    }
    saveThematics(themings, city);
}

// Tells whether a list was ever bound, even if it has been destroyed since; lock() could not tell
// those two cases apart. Two weak references are equivalent when neither orders before the other,
// so a difference from an empty one means there was a binding.
bool ThemingModel::hasThemeList() const {
    // An expired reference still shares the list's ownership block; one never bound has none.
    const std::weak_ptr<Themings> none;
    return m_themings.owner_before(none) || none.owner_before(m_themings);
}

// The null test matters because an expired reference also locks to null, and would otherwise
// compare equal to a null argument.
bool ThemingModel::isBoundTo(const Themings* list) const {
    return list && m_themings.lock().get() == list;
}

// One id is taken per index, so callers should pass the first-column index of each theme once. The
// second column holds a plain item without a theme id, which would read as 0.
void ThemingModel::exportThemes(const QModelIndexList& indexes, const QString& fileName) {
    const std::shared_ptr<ModelCity> city = m_city.lock();
    const std::shared_ptr<Themings> themings = m_themings.lock();
    if (!city || !themings) {
        ORV_LOG_ERROR("Export themes failed.");
        return;
    }
    std::vector<std::int64_t> ids;
    for (const QModelIndex& index : indexes)
        ids.push_back(index.data(ThemeIdRole).toLongLong());
    serializeThemes(themings, city, ids, fileName.toStdWString());
}

void ThemingModel::importThemes(const QString& fileName) {
    const std::shared_ptr<ModelCity> city = m_city.lock();
    const std::shared_ptr<Themings> themings = m_themings.lock();
    if (!city || !themings) {
        ORV_LOG_ERROR("Import themes failed.");
        return;
    }
    // Themes are collected here first and get rows only after the whole call has succeeded; on
    // failure the user is warned and the rows stay as they were.
    std::vector<Theme> imported;
    EnumerateIntoPushBackContainer<Theme, std::vector<Theme>> sink(&imported);
    if (!deserializeThemes(themings, city, fileName.toStdWString(), true, sink)) {
        UiPrompt::Message box;
        box.icon = UiPrompt::Icon::Warning;
        box.title = tr("Import Theme").toStdWString();
        box.text = tr("File '%1'<br>is not a valid theme document.<br>No themes imported.")
                       .arg(fileName)
                       .toStdWString();
        box.buttons = UiPrompt::Ok;
        OrvApplication* app = OrvApplication::Instance();
        box.parent = app ? static_cast<QWidget*>(app->MainWindow()) : nullptr;
        UiPrompt::Ask(box);
        return;
    }
    for (const Theme& theme : imported)
        appendThemeRow(theme);
}

// The theme enters the list first, is recomputed if enabled, and only then gets its row, so the
// row is built from the refreshed theme. A disabled theme is added without being computed.
void ThemingModel::addTheme(const Theme& theme) {
    const std::shared_ptr<Themings> themings = m_themings.lock();
    if (!themings || !theme)
        return;
    themings->addTheme(theme);
    if (theme->enabled())
        theming::RefreshInBackground(theme, tr("Updating theme"));
    appendThemeRow(theme);
    theming::RefreshHighlighting(theme->classID());
}

void ThemingModel::removeThemeById(std::uint32_t id) {
    const std::shared_ptr<Themings> themings = m_themings.lock();
    if (!themings)
        return;
    // This local reference keeps the theme alive after the list has dropped it, since its class id
    // is still needed for the refresh at the end.
    const Theme theme = themings->getThemeById(static_cast<std::int64_t>(id));
    if (!theme)
        return;
    themings->removeTheme(theme);
    // A theme may be in the list without having a row here; its removal from the list still
    // counts.
    if (ThemingModelItem* item = themeItem(id))
        removeRow(item->row());
    theming::RefreshHighlighting(theme->classID());
}

void ThemingModel::removeTheme(const QString& name) {
    const std::shared_ptr<Themings> themings = m_themings.lock();
    if (!themings)
        return;
    // Removal goes by id, which is narrowed to 32 bits, so theme ids have to fit that range.
    if (const Theme theme = themings->getThemeByName(name.toStdWString()))
        removeThemeById(static_cast<std::uint32_t>(theme->uniqueID()));
}

// Only the id role of the two indexes is read, so indexes of a proxy work as well as this model's
// own. No change signal is sent for the new order: a sorted view has to be sorted again.
void ThemingModel::swapPriorities(const QModelIndex& a, const QModelIndex& b) {
    const std::shared_ptr<Themings> themings = m_themings.lock();
    if (!themings)
        return;
    const Theme first = themings->getThemeById(a.data(ThemeIdRole).toLongLong());
    const Theme second = themings->getThemeById(b.data(ThemeIdRole).toLongLong());
    if (!first || !second)
        return;
    themings->swapPriorities(first, second);
    // Themes of two classes never compete for a feature: nothing changes colour.
    if (first->classID() == second->classID())
        theming::RefreshHighlighting(first->classID());
}

// Recomputes one theme and rebuilds its range rows. Pending events are processed before the list
// is locked and the theme looked up, so a theme removed by those events is simply not found.
void ThemingModel::updateTheme(std::uint32_t id, bool notify) {
    QCoreApplication::processEvents();
    ProgressDialogEx progress(tr("Updating theme..."), nullptr, true);
    const std::shared_ptr<Themings> themings = m_themings.lock();
    const Theme theme = themings ? themings->getThemeById(static_cast<std::int64_t>(id)) : nullptr;
    if (!theme)
        return;
    // A subset theme stores an expression taken from the model explorer. It is read again by class
    // name and subset path, so that the recomputation uses the subset's current definition.
    if (theme->isSubsetTheme()) {
        ThemingConfig config;
        theme->getConfig(config);
        OrvApplication* app = OrvApplication::Instance();
        OrvDocument* document = app ? app->ActiveDocument() : nullptr;
        const auto explorer = std::dynamic_pointer_cast<ModelExplorerModel>(
            document ? document->GetModelExplorerModel() : nullptr);
        if (!explorer)
            return;
        const QModelIndex subset = explorer->getModelExplorerItemIndex(
            QString::fromStdWString(config.className), QString::fromStdWString(config.subsetPath));
        const auto* item = dynamic_cast<const SubTypeItem*>(explorer->itemFromIndex(subset));
        // The subset is gone: the theme stays as it was.
        if (!subset.isValid() || !item)
            return;
        config.subsetExpression = item->fdoExpressionPath().toStdWString();
        theme->configure(config);
    }
    // Marked as outdated before the refresh is started, so that results computed earlier do not
    // count as current.
    theme->setOutdated();
    theming::RefreshInBackground(theme, QString());
    // Found again: the wait processed user input, which may have removed the row.
    if (ThemingModelItem* item = themeItem(id))
        item->rebuildRanges();
    if (notify)
        theming::RefreshHighlighting(theme->classID());
}

// Each theme is updated without its own highlighting refresh, and a single one follows at the end.
// An id whose theme has vanished meanwhile is skipped by updateTheme.
void ThemingModel::updateAll() {
    ProgressDialogEx progress(tr("Update all themes..."), nullptr, true);
    // Ids first: rows may go while a theme is recomputed.
    std::vector<std::uint32_t> ids;
    for (int r = 0; r < rowCount(); ++r)
        ids.push_back(index(r, 0).data(ThemeIdRole).toUInt());
    for (std::uint32_t id : ids)
        updateTheme(id, false);
    theming::RefreshHighlighting(-1);
}

// Searches the top-level rows one by one and returns null if no row has the id. The type check has
// to precede the static_cast. The model owns the item, so the pointer must not be kept across
// anything that may remove rows, such as processing events.
ThemingModelItem* ThemingModel::themeItem(std::uint32_t id) const {
    for (int r = 0; r < rowCount(); ++r) {
        QStandardItem* top = item(r, 0);
        if (top && top->type() == ThemingModelItem::Type && top->data(ThemeIdRole).toUInt() == id)
            return static_cast<ThemingModelItem*>(top);
    }
    return nullptr;
}

// Builds the text of a range row from its two bounds; everything else comes from the stored data.
// Equal bounds give one value instead of a range, and a missing bound reads as the empty text.
QVariant ThemingModel::data(const QModelIndex& index, int role) const {
    if (!index.parent().isValid() || role != Qt::DisplayRole)
        return QStandardItemModel::data(index, role);
    const QVariant lower = QStandardItemModel::data(index, RangeMinRole);
    const QVariant upper = QStandardItemModel::data(index, RangeMaxRole);
    QString lowerText, upperText;
    if (lower.type() == QVariant::Double && upper.type() == QVariant::Double) {
        const double d = upper.toDouble() - lower.toDouble();
        int decimals = 2;
        // Narrow ranges get more decimals so that their bounds stay distinguishable: 0.5 to 0.52
        // differs by 0.02, whose negated logarithm of about 1.7 rounds up to 2, giving 4 decimals
        // and "0.5000 - 0.5200". A difference of 1 or more keeps 2 decimals. Zero is excluded
        // because its logarithm is infinite and could not be converted to an int.
        if (d != 0 && std::log10(std::fabs(d)) < 0)
            decimals = static_cast<int>(std::ceil(-std::log10(std::fabs(d)))) + 2;
        lowerText = QString::number(lower.toDouble(), 'f', decimals);
        upperText = QString::number(upper.toDouble(), 'f', decimals);
    } else {
        lowerText = lower.toString();
        upperText = upper.toString();
    }
    if (lowerText.isEmpty())
        lowerText = EmptyRangeText();
    if (upperText.isEmpty())
        upperText = EmptyRangeText();
    if (lower == upper)
        return lowerText;
    return QStringLiteral("%1 - %2").arg(lowerText, upperText);
}

bool ThemingModel::setBucketColor(const QModelIndex& index, const QVariant& value) {
    // A plain index could dangle once events are processed; the persistent one follows its row or
    // becomes invalid.
    const QPersistentModelIndex cell(index);
    QCoreApplication::processEvents();
    ProgressDialogEx progress(tr("Updating theme..."), nullptr, true);
    // The events just processed may have removed the theme.
    const std::shared_ptr<Themings> themings = m_themings.lock();
    if (!cell.isValid() || !themings)
        return false;
    // Both roles are set because the delegate reads the end colour too when a range has more than
    // one colour.
    QStandardItemModel::setData(cell, value, StartColorRole);
    QStandardItemModel::setData(cell, value, EndColorRole);
    const auto id = cell.parent().data(ThemeIdRole).toUInt();
    const Theme theme = themings->getThemeById(static_cast<std::int64_t>(id));
    if (!theme)
        return false;
    // The row number serves as the colour index, so range rows must stay in the order of the
    // theme's colours.
    theme->setColorAtIndex(theming::UnpackColor(value.toUInt()), static_cast<unsigned>(cell.row()));
    // One hand-picked colour makes the palette user-defined.
    theme->setPaletteType(static_cast<ColorUtil::EColorPaletteType>(theming::kUserDefinedPalette));
    theming::RefreshHighlighting(theme->classID());
    return true;
}

bool ThemingModel::rename(const QModelIndex& index, const QVariant& value, int role) {
    const std::shared_ptr<Themings> themings = m_themings.lock();
    if (!themings)
        return false;
    const std::wstring wanted = value.toString().toStdWString();
    UiPrompt::Message box;
    box.title = tr("Rename Theme").toStdWString();
    box.parent = QApplication::activeWindow();
    // Trimming serves only this test; a name with surrounding spaces is otherwise kept as typed.
    if (StringUtils::Trim(wanted).empty()) {
        box.icon = UiPrompt::Icon::Warning;
        box.text = tr("Theme name can't be empty.").toStdWString();
        box.buttons = UiPrompt::Ok;
        UiPrompt::Ask(box);
        return false;
    }
    // ensureUniqueName works on a copy: true means the name can be used as it stands, otherwise
    // the copy holds the alternative offered to the user. Declining it leaves the theme's name
    // unchanged.
    std::wstring free = wanted;
    if (themings->ensureUniqueName(free))
        return QStandardItemModel::setData(index, value, role);
    box.icon = UiPrompt::Icon::Information;
    box.text = tr("Do you want to rename \"%1\" to \"%2\"?<br>                      There is "
                  "already a theme with the same name.")
                   .arg(QString::fromStdWString(wanted), QString::fromStdWString(free))
                   .toStdWString();
    box.buttons = UiPrompt::Ok | UiPrompt::Cancel;
    if (UiPrompt::Ask(box) != UiPrompt::Ok)
        return false;
    return QStandardItemModel::setData(index, QString::fromStdWString(free), role);
}

// Routes edits: a colour for a range row and a changed name for a theme row get their own
// handling, the rest is stored directly. Committing an editor without changing the name therefore
// raises no prompt.
bool ThemingModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const bool bucketRow = index.parent().isValid();
    if (bucketRow && role == BucketColorRole && index.column() == 0)
        return setBucketColor(index, value);
    if (!bucketRow && role == Qt::EditRole && value != data(index, Qt::DisplayRole))
        return rename(index, value, role);
    return QStandardItemModel::setData(index, value, role);
}

// Titles are supplied here and not through header items, so they survive the clear() in
// setCityModel.
QVariant ThemingModel::headerData(int section, Qt::Orientation, int role) const {
    if (role != Qt::DisplayRole)
        return QVariant();
    if (section == 0)
        return tr("Theme");
    if (section == 1)
        return tr("Range");
    return QVariant();
}

// Change notices are passed on to the list and touch no rows here; once the list is gone they are
// dropped.
void ThemingModel::onFeaturesChanged(ClassID classId) {
    if (const std::shared_ptr<Themings> themings = m_themings.lock())
        themings->onFeaturesChanged(classId);
}

void ThemingModel::onFeatureChanged(ClassID classId, FeatureID featureId) {
    if (const std::shared_ptr<Themings> themings = m_themings.lock())
        themings->onFeatureChanged(classId, featureId);
}

} // namespace orv
