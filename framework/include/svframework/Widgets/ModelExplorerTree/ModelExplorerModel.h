#pragma once

#include <cstdint>
#include <memory>

#include <QColor>
#include <QList>
#include <QModelIndex>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "svframework/SvFrameworkExport.h"

class QStandardItem;

namespace orv {

class ModelCity;

// The model explorer's tree: categories holding feature types holding subsets, in six columns
// whose check boxes mirror roles of each row's first item. Changes made through the model go to
// the active view, the document's selection set and "ModelExplorer.xml" at once.
class SVFRAMEWORK_EXPORT ModelExplorerModel : public QStandardItemModel {
    Q_OBJECT

public:
    explicit ModelExplorerModel(const std::shared_ptr<ModelCity>& city, QObject* parent = nullptr);
    ~ModelExplorerModel() override;

    // Binds the model and rebuilds the tree from its schema and its explorer file; a null
    // model changes nothing.
    void setModel(std::shared_ptr<ModelCity> city);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    void proposalHasChanged(const QString& proposalName);
    QList<QModelIndex> activeItems() const { return m_activeItems; }
    void setActiveItems(const QList<QModelIndex>& items) { m_activeItems = items; }

    // Store the text in every row (column-0 indexes of explorer items) and write the file.
    void setToolTip(const QList<QModelIndex>& rows, const QString& text);
    void setLink(const QList<QModelIndex>& rows, const QString& text);
    // Append the class names of the feature types that are (not) selectable, once per row.
    void getSelectableFeatures(QStringList& classNames) const;
    void getUnselectableFeatures(QStringList& classNames) const;
    // Pushes visibility and level of detail of every row that has a layer to the active view.
    Q_INVOKABLE void resyncVisualizationSettings() const;
    // The feature type of the class, or the subset reached by the id path ("/3/1" or "3/1")
    // below it; invalid when there is none.
    QModelIndex getModelExplorerItemIndex(const QString& className,
                                          const QString& subsetPath = QString()) const;

    // Rows as the file reader and the default tree make them (the row's six cells).
    static QList<QStandardItem*> createCategoryRow(const QString& name, bool baseLayer,
                                                   bool visible, bool lod);
    static QList<QStandardItem*> createFeatureTypeRow(bool baseLayer, const QString& className,
                                                      const QString& text, const QColor& color,
                                                      bool selectable, bool lod, bool visible,
                                                      const QString& toolTip,
                                                      const QString& iconPath, const QString& link);
    static QList<QStandardItem*> createSubsetRow(std::uint64_t id, const QString& className,
                                                 const QString& name, const QString& proposalTag,
                                                 const QString& fdoExpression, const QColor& color,
                                                 const QString& iconPath);

signals:
    void proposalChanged(const QString& proposalName);
    void modelCreationFinished();

private:
    void updateCity();
    std::int64_t getLayerID(const QModelIndex& index) const;
    void changeVisibility(const QList<QModelIndex>& rows);
    void changeLOD(const QList<QModelIndex>& rows);
    void changeSelectability(const QList<QModelIndex>& rows);
    void saveFile() const;
    bool renameSubset(const QModelIndex& index, const QString& name);
    void collectFeatures(const QStandardItem* item, bool selectable, QStringList& out) const;

    std::weak_ptr<ModelCity> m_city;
    QList<QModelIndex> m_activeItems;
    QList<QModelIndex> m_highlightedItems;
};

} // namespace orv
