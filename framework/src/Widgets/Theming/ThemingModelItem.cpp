/*
 * Presents a theme as a checkable row of a Qt item model, with child rows for its value ranges and
 * colours. The theme object, held through a shared pointer, is the source of id, priority, class
 * name and transparency, while text and check state also live in the item. Edits reach the theme
 * first and the base item afterwards. Switching on an outdated theme, or configuring one, waits
 * for a background refresh that processes events, so the row is looked up again before its
 * children are rebuilt.
 */
#include "svframework/Widgets/Theming/ThemingModelItem.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>

#include "Widgets/Theming/ThemingSupport.h"
#include "featuredb/Value.h"
#include "svcoreapi/Theming/ThemingConfig.h"
#include "svcoreapi/Theming/ThemingItem.h"
#include "svframework/Model/FdoQtConversions.h"
#include "svframework/Widgets/Theming/ThemingModel.h"

namespace orv {

namespace {

// The context is spelled out because a free function has no tr() of its own; translations are
// found under exactly this name.
QString ItemTr(const char* text) {
    return QCoreApplication::translate("orv::ThemingModelItem", text);
}

// Builds the two cells of a child row, colour in column 0 and range in column 1. The caller must
// append them, which hands their ownership to the parent item.
QList<QStandardItem*> BucketRow(const Color4B& start, const Color4B& end, unsigned count,
                                int paletteType, const fdo::Value& low, const fdo::Value& high) {
    auto* color = new QStandardItem();
    // This replaces the default flags: the cell can be neither selected nor edited, but stays
    // enabled and so still receives double clicks.
    color->setFlags(Qt::ItemIsEnabled);
    color->setData(theming::PackColor(start), StartColorRole);
    color->setData(theming::PackColor(end), EndColorRole);
    color->setData(count, ColorCountRole);
    color->setData(paletteType, PaletteTypeRole);
    auto* range = new QStandardItem(ItemTr("Undefined"));
    range->setFlags(Qt::ItemIsEnabled);
    range->setData(fdo2qtValue(low), RangeMinRole);
    // A bucket of one value (individual values) has no upper break: it runs to itself.
    range->setData(fdo2qtValue(high.IsValid() ? high : low), RangeMaxRole);
    return {color, range};
}

// The theme row with the id after a wait that processed user input: the row may have been
// removed meanwhile. An item that sits in no model can have been removed by nobody.
ThemingModelItem* Refind(ThemingModelItem* self, bool inModel, const QPointer<QObject>& model,
                         std::uint32_t id) {
    // A null model pointer alone is ambiguous: the item may have had no model, or the model may
    // have died during the wait. The flag, taken beforehand, tells the two apart.
    if (!inModel)
        return self;
    auto* themes = qobject_cast<ThemingModel*>(model.data());
    return themes ? themes->themeItem(id) : nullptr;
}

} // namespace

AThemingModelItem::AThemingModelItem(const QString& text) : QStandardItem(text) {
    setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
}

AThemingModelItem::~AThemingModelItem() = default;

ThemingModelItem::ThemingModelItem(const std::shared_ptr<ThemingItem>& theme)
    : AThemingModelItem(QString::fromStdWString(theme->name())), m_theme(theme) {
    // A plain two-state box: an automatic tristate one would follow the bucket rows.
    setFlags(flags() | Qt::ItemIsEditable);
    // setCheckState() runs through setData() below, so an enabled but outdated theme is refreshed
    // right here. The item has no model yet, so Refind() gives back this same item.
    setCheckState(theme->enabled() ? Qt::Checked : Qt::Unchecked);
    setColumnCount(2);
    rebuildRanges();
}

ThemingModelItem::~ThemingModelItem() = default;

QVariant ThemingModelItem::data(int role) const {
    switch (role) {
    case ThemeIdRole:
        return QVariant::fromValue<qint64>(m_theme->uniqueID());
    case PriorityRole:
        return QVariant::fromValue<uint>(m_theme->priority());
    case ClassNameRole:
        return QString::fromStdWString(m_theme->className());
    case TransparencyRole:
        return static_cast<int>(m_theme->transparencyInPercent());
    default:
        return AThemingModelItem::data(role);
    }
}

void ThemingModelItem::setData(const QVariant& value, int role) {
    switch (role) {
    case Qt::CheckStateRole: {
        // Keeps the theme alive if this item is destroyed during the wait; after it, only locals
        // may be used until the row has been found again.
        const std::shared_ptr<ThemingItem> theme = m_theme;
        ThemingModelItem* item = this;
        // Any non-zero state counts as on, a partially checked one included.
        if (value.toInt() != 0) {
            theme->setEnabled(true);
            if (theme->outdated()) {
                const bool inModel = model() != nullptr;
                const QPointer<QObject> owner(model());
                const auto id = static_cast<std::uint32_t>(theme->uniqueID());
                theming::RefreshInBackground(theme, ItemTr("Updating theme"));
                item = Refind(this, inModel, owner, id);
                if (item)
                    item->rebuildRanges();
            }
        } else {
            theme->setEnabled(false);
        }
        // Needs only the local theme, so the class is recoloured even when the row has gone.
        theming::RefreshHighlighting(theme->classID());
        if (item)
            item->AThemingModelItem::setData(value, role);
        // Leaving here also avoids the base call at the end, which would use an item that may no
        // longer exist.
        return;
    }
    case PriorityRole:
        m_theme->setPriority(value.toUInt());
        break;
    // Only EditRole renames the theme. Text set under the display role changes the row alone,
    // which configure() relies on.
    case Qt::EditRole:
        m_theme->setName(value.toString().toStdWString());
        break;
    default:
        break;
    }
    AThemingModelItem::setData(value, role);
}

void ThemingModelItem::getConfig(ThemingConfig& config) const {
    m_theme->getConfig(config);
}

void ThemingModelItem::validateBucketNumber() {
    m_theme->validateBucketNumber();
}

bool ThemingModelItem::bucketNumInvalid() {
    unsigned requested = 0;
    return m_theme->bucketNumInvalid(requested);
}

// Applies the settings before the refresh, so the new ranges are computed from them. If the row
// disappears during the wait, the theme keeps the settings and only the row update is dropped.
void ThemingModelItem::configure(const ThemingConfig& config) {
    const std::shared_ptr<ThemingItem> theme = m_theme;
    theme->configure(config);
    const bool inModel = model() != nullptr;
    const QPointer<QObject> owner(model());
    const auto id = static_cast<std::uint32_t>(theme->uniqueID());
    theming::RefreshInBackground(theme, ItemTr("Updating theme"));
    ThemingModelItem* item = Refind(this, inModel, owner, id);
    if (!item)
        return;
    item->rebuildRanges();
    item->setText(QString::fromStdWString(config.name));
    // Passes through setData(), which sets the theme's enabled state and may wait once more, so
    // nothing may use the item after this call.
    item->setCheckState(config.enabled ? Qt::Checked : Qt::Unchecked);
}

void ThemingModelItem::rebuildRanges() {
    if (rowCount() > 0)
        removeRows(0, rowCount());
    const unsigned n = m_theme->getNumValidBuckets();
    if (n == 0)
        return;
    const int paletteType = static_cast<int>(m_theme->paletteType());
    fdo::Value low, high;
    if (n <= theming::kMaxBucketRows) {
        for (unsigned i = 0; i < n; ++i) {
            m_theme->getRangeAtIndex(low, high, i);
            const Color4B color = m_theme->getColorAtIndex(i);
            appendRow(BucketRow(color, color, 1, paletteType, low, high));
        }
        return;
    }
    // Above 64 buckets one row covers them all: 100 buckets give the colours of buckets 0 and 99,
    // a count of 100, and a range from the low end of the first to the high end of the last.
    fdo::Value lastLow, lastHigh;
    m_theme->getRangeAtIndex(low, high, 0);
    m_theme->getRangeAtIndex(lastLow, lastHigh, n - 1);
    appendRow(BucketRow(m_theme->getColorAtIndex(0), m_theme->getColorAtIndex(n - 1), n,
                        paletteType, low, lastHigh.IsValid() ? lastHigh : lastLow));
}

} // namespace orv
