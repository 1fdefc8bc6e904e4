#pragma once

#include <cstdint>
#include <memory>

#include <QModelIndex>
#include <QModelIndexList>
#include <QStandardItemModel>
#include <QString>
#include <QVariant>

#include "svframework/SvFrameworkExport.h"

namespace orv {

class ModelCity;
class ThemingItem;
class ThemingModelItem;
class Themings;

// Roles of the themes model. Theme rows answer the id, priority, class and transparency of
// their theme; the colour cell of a bucket row holds its swatch, the range cell its bounds.
enum ThemingRoles {
    ThemeIdRole = Qt::UserRole + 1,       // signed 64-bit theme id
    PriorityRole = Qt::UserRole + 2,      // unsigned 32-bit, read live; writing sets it
    ClassNameRole = Qt::UserRole + 3,     // text
    StartColorRole = Qt::UserRole + 4,    // unsigned 32-bit 0xAARRGGBB
    EndColorRole = Qt::UserRole + 5,      // unsigned 32-bit 0xAARRGGBB
    ColorCountRole = Qt::UserRole + 6,    // unsigned 32-bit: 1, or the buckets of a summary row
    PaletteTypeRole = Qt::UserRole + 7,   // int, 3 for user-defined colours
    RangeMinRole = Qt::UserRole + 8,      // lower bound of the bucket
    RangeMaxRole = Qt::UserRole + 9,      // upper bound of the bucket
    TransparencyRole = Qt::UserRole + 10, // int, percent
    BucketColorRole = Qt::UserRole + 11,  // written to a colour cell: the bucket's new colour
};

// The themes of the active view over the bound model: one row per theme (check box = enabled,
// editable name) with one row per bucket below it (more than 64 buckets: one summary row).
// Every change goes to the theme list at once and re-colours the theme's class in the active
// view.
class SVFRAMEWORK_EXPORT ThemingModel : public QStandardItemModel {
    Q_OBJECT

public:
    using ClassID = std::int16_t;
    using FeatureID = qint64;

    explicit ThemingModel(const std::shared_ptr<ModelCity>& city, QObject* parent = nullptr);
    ~ThemingModel() override;

    // Binds the model and loads its saved themes into the active view's theme list (emptied
    // first); null empties the model.
    void setCityModel(const std::shared_ptr<ModelCity>& city);
    // A file that binding could not read is first copied aside (see keepThematicsAside); when
    // that fails nothing is written.
    void saveThemes();
    // Whether binding found a theme list to work on (the list may have gone since); without one
    // the model never held themes, so there is nothing it could save.
    bool hasThemeList() const;
    // Whether the model works on that very list (scripts change a list through the model
    // that shows it).
    bool isBoundTo(const Themings* list) const;
    // The themes of the theme rows (all themes for none) into the file.
    void exportThemes(const QModelIndexList& indexes, const QString& fileName);
    // Adds the themes of a file after those in use, or none and a warning.
    void importThemes(const QString& fileName);
    void addTheme(const std::shared_ptr<ThemingItem>& theme);
    // An id no theme has changes nothing.
    void removeThemeById(std::uint32_t id);
    void removeTheme(const QString& name);
    // Theme rows of any model whose ids reach this one (proxy indexes in practice).
    void swapPriorities(const QModelIndex& a, const QModelIndex& b);
    // Recomputes the theme from the database (a subset theme with its subset's current
    // filter); `notify` re-colours its class.
    void updateTheme(std::uint32_t id, bool notify);
    void updateAll();
    // The theme row whose id has these low 32 bits, or null.
    ThemingModelItem* themeItem(std::uint32_t id) const;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

public slots:
    void onFeaturesChanged(ClassID classId);
    void onFeatureChanged(ClassID classId, FeatureID featureId);

private:
    void appendThemeRow(const std::shared_ptr<ThemingItem>& theme);
    bool setBucketColor(const QModelIndex& index, const QVariant& value);
    bool rename(const QModelIndex& index, const QVariant& value, int role);

    std::weak_ptr<ModelCity> m_city;
    std::weak_ptr<Themings> m_themings;
    // The last binding found a themes file it could not read (or none).
    bool m_fileUnread = false;
};

} // namespace orv
