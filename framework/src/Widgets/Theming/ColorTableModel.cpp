/*
 * Presents the buckets of a theme as a table, a row per valid bucket with its colour and the
 * bounds of its range. It keeps no copy: data reads from the theme on request, and setData writes
 * a colour straight into it. The bounds are read-only. Without a theme the table has no rows.
 */
#include "svframework/Widgets/Theming/ColorTableModel.h"

#include <cmath>

#include <QColor>

#include "Widgets/Theming/ThemingSupport.h"
#include "featuredb/Value.h"
#include "svcoreapi/Theming/ThemingItem.h"
#include "svframework/Model/FdoQtConversions.h"
#include "svframework/Utils/ColorConversion.h"

namespace orv {

namespace {

enum Column { kColorColumn = 0, kFromColumn = 1, kToColumn = 2, kColumnCount = 4 };

} // namespace

ColorTableModel::ColorTableModel(const std::shared_ptr<ThemingItem>& theme, QObject* parent)
    : QAbstractTableModel(parent), m_theme(theme) {}

ColorTableModel::~ColorTableModel() = default;

int ColorTableModel::rowCount(const QModelIndex&) const {
    return m_theme ? static_cast<int>(m_theme->getNumValidBuckets()) : 0;
}

int ColorTableModel::columnCount(const QModelIndex&) const {
    return kColumnCount;
}

QVariant ColorTableModel::data(const QModelIndex& index, int role) const {
    if (!m_theme || !index.isValid() || index.row() >= rowCount())
        return QVariant();
    const auto row = static_cast<unsigned>(index.row());
    // Answered for any column of the row, so a caller need not hit the colour cell.
    if (role == ColorRole) {
        QColor color;
        ColorConversion::Color4B2QColor(m_theme->getColorAtIndex(row), color);
        return color;
    }
    if (role != Qt::DisplayRole)
        return QVariant();
    // As display data the colour cell gives the packed colour as a number; a swatch needs
    // ColorRole.
    if (index.column() == kColorColumn)
        return QVariant::fromValue<uint>(theming::PackColor(m_theme->getColorAtIndex(row)));
    if (index.column() != kFromColumn && index.column() != kToColumn)
        return QVariant();

    fdo::Value low, high;
    m_theme->getRangeAtIndex(low, high, row);
    const QVariant lower = fdo2qtValue(low);
    // A bucket of one value (individual values) has no upper break: it runs to itself.
    const QVariant upper = fdo2qtValue(high.IsValid() ? high : low);
    const QVariant& bound = index.column() == kFromColumn ? lower : upper;
    QString text;
    if (lower.type() == QVariant::Double && upper.type() == QVariant::Double) {
        // Enough decimals to tell the bounds of a narrow bucket apart.
        const double d = std::fabs(upper.toDouble() - lower.toDouble());
        int decimals = 2;
        // A difference of 0.05 has a log10 of about -1.3, which rounds up to 2 and gives 4
        // decimals. Equal bounds are kept out because log10(0) is minus infinity; they and
        // differences of 1 or more use 2 decimals.
        if (d != 0 && std::log10(d) < 0)
            decimals = static_cast<int>(std::ceil(-std::log10(d))) + 2;
        text.setNum(bound.toDouble(), 'f', decimals);
    } else {
        text = bound.toString();
    }
    // A bound without text would otherwise leave a blank cell.
    if (text.isEmpty())
        text = tr("<empty>");
    return text;
}

// Takes a colour under ColorRole in column 0; the rest goes to the base class, which refuses it.
bool ColorTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!m_theme || role != ColorRole || index.column() != kColorColumn || !index.isValid() ||
        index.row() >= rowCount())
        return QAbstractTableModel::setData(index, value, role);
    Color4B color;
    ColorConversion::QColor2Color4B(value.value<QColor>(), color);
    m_theme->setColorAtIndex(color, static_cast<unsigned>(index.row()));
    return true;
}

QVariant ColorTableModel::headerData(int section, Qt::Orientation, int role) const {
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case kColorColumn:
        return tr("Color");
    case kFromColumn:
        return tr("From");
    case kToColumn:
        return tr("To");
    default:
        return QVariant();
    }
}

Qt::ItemFlags ColorTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags base = QAbstractTableModel::flags(index);
    // This flag is what lets a view ask its delegate for an editor on this cell.
    if (index.column() == kColorColumn)
        base |= Qt::ItemIsEditable;
    return base;
}

} // namespace orv
