#pragma once

#include <memory>

#include <QAbstractTableModel>

#include "svframework/SvFrameworkExport.h"

namespace orv {

class ThemingItem;

// The buckets of a theme as rows: the colour (column 0, editable), the lower and the upper
// bound, and an empty column that takes the remaining width. A colour written through the
// model goes straight into the theme's colour table.
class SVFRAMEWORK_EXPORT ColorTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // The bucket colour as a QColor, answered in every column.
    static constexpr int ColorRole = Qt::UserRole + 1;

    explicit ColorTableModel(const std::shared_ptr<ThemingItem>& theme, QObject* parent = nullptr);
    ~ColorTableModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::shared_ptr<ThemingItem> m_theme;
};

} // namespace orv
