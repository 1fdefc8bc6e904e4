#pragma once

#include <QIcon>
#include <QItemDelegate>

#include "svframework/SvFrameworkExport.h"

class QAbstractItemModel;
class QModelIndex;
class QPainter;
class QStyleOptionViewItem;
class QWidget;

namespace orv {

// The content views' delegate: the favourite column is a star that is toggled by activation,
// never edited; library names are edited with a line edit that admits only names the content
// library can store as an id component.
class SVFRAMEWORK_EXPORT ContentItemDelegate : public QItemDelegate {
    Q_OBJECT

public:
    explicit ContentItemDelegate(QObject* parent = nullptr);
    ~ContentItemDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

    // The pattern library names must match as a whole.
    static const char* const kLibraryNamePattern;

private:
    QIcon m_favoriteIcon;
};

} // namespace orv
