#pragma once

#include <QAbstractItemModel>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include "svframework/SvFrameworkExport.h"

namespace orv {

// The coordinate-system dictionary as a two-level tree: one row per category (row 0 is "All",
// every distinct code once), under it one row per system with its code and description. The
// tree is rebuilt for a search text and the kinds of systems admitted.
class SVFRAMEWORK_EXPORT CSPickerModel : public QAbstractItemModel {
public:
    explicit CSPickerModel(QObject* parent = nullptr);
    ~CSPickerModel() override;

    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Keeps the systems whose code or description holds the filter (every one for an empty
    // filter), leaving out geographic or arbitrary ones when they are not admitted.
    void rebuild(const QString& filter, Qt::CaseSensitivity sensitivity, bool geographic,
                 bool arbitrary);
    // The number of systems the category holds without filter: for "All" the distinct codes
    // of the whole dictionary; for the top level the number of categories plus one.
    int totalCount(const QModelIndex& category) const;

private:
    QStringList m_categories;
    QVector<QVector<QPair<QString, QString>>> m_systems;
    int m_allTotal = 0;
};

} // namespace orv
