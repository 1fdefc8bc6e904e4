#pragma once

#include <cstdint>

#include <QColor>
#include <QList>
#include <QStandardItem>
#include <QString>
#include <QVariant>

#include "svframework/SvFrameworkExport.h"

namespace orv {

// The explorer's own roles; every one is held by the column-0 item of a row.
enum ModelExplorerRole {
    MxClassNameRole = Qt::UserRole + 1,     // text: the feature class of a feature type or subset
    MxColorRole = Qt::UserRole + 2,         // QColor: highlight colour
    MxSelectableRole = Qt::UserRole + 3,    // bool
    MxHighlightRole = Qt::UserRole + 4,     // bool: highlighting on
    MxToolTipRole = Qt::UserRole + 5,       // text: tooltip template of a feature type
    MxProposalRole = Qt::UserRole + 6,      // text: proposal name and creation time of a subset
    MxVisibleRole = Qt::UserRole + 7,       // bool
    MxLODRole = Qt::UserRole + 8,           // bool: adaptive level of detail on
    MxKindRole = Qt::UserRole + 9,          // int, read only: the item's type()
    MxBaseLayerRole = Qt::UserRole + 10,    // bool
    MxSubsetIdRole = Qt::UserRole + 11,     // unsigned 64-bit, 1 or more
    MxLinkRole = Qt::UserRole + 12,         // text: link template of a feature type
    MxProposalNameRole = Qt::UserRole + 13, // text: the proposal a proposal subset was made for
};

// Item kinds, as type() answers them.
enum ModelExplorerItemKind {
    MxFeatureTypeKind = QStandardItem::UserType + 1,
    MxSubsetKind = QStandardItem::UserType + 6,
    MxCategoryKind = QStandardItem::UserType + 8,
};

// The explorer's columns; column 0 holds the explorer items, the others check boxes or plain
// cells mirroring roles of the row's first item.
enum ModelExplorerColumn {
    MxNameColumn = 0,
    MxVisibleColumn = 1,
    MxLODColumn = 2,
    MxSelectableColumn = 3,
    MxHighlightColumn = 4,
    MxSubsetColumn = 5,
    MxColumnCount = 6,
};

// Base of the explorer's tree items: a display text, an icon path and the roles every row
// carries.
class SVFRAMEWORK_EXPORT AModelExplorerItem : public QStandardItem {
public:
    AModelExplorerItem(const QString& text, const QString& iconPath);
    ~AModelExplorerItem() override;

    QVariant data(int role = Qt::UserRole + 1) const override;

    // Clears the row and fills it with the row's six cells, this item first.
    virtual void createRow(QList<QStandardItem*>& row) = 0;

    QString iconPath() const { return m_iconPath; }

    // The cell of a check-box column, checked as the role is.
    static QStandardItem* checkCell(bool checked);

protected:
    void setIconPath(const QString& path);

private:
    QString m_iconPath;
};

class SVFRAMEWORK_EXPORT CategoryItem : public AModelExplorerItem {
public:
    CategoryItem(const QString& name, const QString& iconPath);
    int type() const override { return MxCategoryKind; }
    QVariant data(int role = Qt::UserRole + 1) const override;
    void createRow(QList<QStandardItem*>& row) override;
};

class SVFRAMEWORK_EXPORT FeatureTypeItem : public AModelExplorerItem {
public:
    FeatureTypeItem(const QString& text, int kind, const QString& iconPath);
    int type() const override { return m_kind; }
    void createRow(QList<QStandardItem*>& row) override;

private:
    int m_kind;
};

class SVFRAMEWORK_EXPORT SubTypeItem : public AModelExplorerItem {
public:
    SubTypeItem(const QString& name, const QString& fdoExpression, const QString& iconPath);
    int type() const override { return MxSubsetKind; }
    QVariant data(int role = Qt::UserRole + 1) const override;
    void createRow(QList<QStandardItem*>& row) override;
    // A copy with its sub-subsets; its id is one above the largest of the source and its
    // siblings, its descendants keep theirs (unique among their new siblings as they were).
    QStandardItem* clone() const override;

    QString fdoExpression() const { return m_fdoExpression; }
    void setFdoExpression(const QString& expression) { m_fdoExpression = expression; }
    // The own filter ANDed with those of the parent subsets.
    QString fdoExpressionPath() const;
    // The ids of the parent subsets and this one, each after a "/", such as "/3/1".
    QString subsetPath() const;
    std::uint64_t subsetId() const;

private:
    SubTypeItem* cloneTree() const;

    QString m_fdoExpression;
};

// Whether a proposal subset belongs to the proposal: the name it was made for equals the
// proposal's exactly, as version names compare. A row that carries only a tag (read from an
// older file) belongs to every proposal whose name the tag contains, ignoring case.
SVFRAMEWORK_EXPORT bool MxIsOfProposal(const QString& proposalName, const QString& tag,
                                       const QString& proposal);
SVFRAMEWORK_EXPORT bool MxIsOfProposal(const QStandardItem& item, const QString& proposal);

} // namespace orv
