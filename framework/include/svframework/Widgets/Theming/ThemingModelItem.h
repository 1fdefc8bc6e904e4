#pragma once

#include <memory>

#include <QStandardItem>
#include <QString>
#include <QVariant>

#include "svframework/SvFrameworkExport.h"

namespace orv {

class ThemingItem;
struct ThemingConfig;

// A checkable, selectable row item of the themes model.
class SVFRAMEWORK_EXPORT AThemingModelItem : public QStandardItem {
public:
    explicit AThemingModelItem(const QString& text);
    ~AThemingModelItem() override;
};

// The row of one theme: its name, and a plain check box that switches the theme on and off.
// Its child rows are the theme's buckets.
class SVFRAMEWORK_EXPORT ThemingModelItem : public AThemingModelItem {
public:
    static constexpr int Type = QStandardItem::UserType + 1;

    explicit ThemingModelItem(const std::shared_ptr<ThemingItem>& theme);
    ~ThemingModelItem() override;

    QVariant data(int role = Qt::UserRole + 1) const override;
    void setData(const QVariant& value, int role = Qt::UserRole + 1) override;
    int type() const override { return Type; }

    const std::shared_ptr<ThemingItem>& theme() const { return m_theme; }
    void getConfig(ThemingConfig& config) const;
    void validateBucketNumber();
    bool bucketNumInvalid();
    // Configures and recomputes the theme, then shows its buckets, name and state.
    void configure(const ThemingConfig& config);
    // One child row per bucket, or one summary row beyond 64.
    void rebuildRanges();

private:
    std::shared_ptr<ThemingItem> m_theme;
};

} // namespace orv
