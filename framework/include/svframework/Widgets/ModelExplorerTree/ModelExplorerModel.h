#pragma once

#include <cstdint>
#include <memory>

#include <QColor>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QPersistentModelIndex>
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

    // Subsets: a named filter below a feature type or another subset. `created` is the new
    // subset's index (after sorting); left as it was while no model is bound.
    void newSubset(QModelIndex& created, const QModelIndex& parent, const QString& fdoFilter);
    void editSubset(const QModelIndex& subset, const QString& fdoFilter);
    // A copy beside the source, with its sub-subsets, unhighlighted.
    void copySubset(const QModelIndex& subset);
    // Asks first when themes are limited to a removed subset (or to one below it).
    void removeSubset(const QList<QModelIndex>& subsets);
    // One subset per feature type of each class the map names, inserted first below it.
    void addProposalItems(const QString& proposalName, const QMap<QString, QString>& filters);
    void removeProposalItems(const QString& proposalName);

    // Extra highlight colours of rows in the active view.
    void doHighlighting(const QList<QModelIndex>& rows);
    void removeHighlighting(const QList<QModelIndex>& rows);
    void updateHighlighting();
    void setHighlightingColor(const QList<QModelIndex>& rows, const QColor& colour);
    // The rows highlighted through this model, in the order they were switched on.
    QList<QModelIndex> highlightedItems() const;

    // Replaces the document's selection by the features of the rows, limited by the filter
    // when it is not empty.
    void select(const QList<QModelIndex>& rows, const QString& attributeFilter);
    void startAttributeFilter(const QList<QModelIndex>& rows, const QString& attributeFilter);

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
    void applyMxHighlight(const QString& className, const QString& filter, bool add, int kind,
                          const QColor& colour) const;

    std::weak_ptr<ModelCity> m_city;
    QList<QModelIndex> m_activeItems;
    // Persistent, so that sorting and removing rows keep it naming the right rows.
    QList<QPersistentModelIndex> m_highlightedItems;
};

} // namespace orv
