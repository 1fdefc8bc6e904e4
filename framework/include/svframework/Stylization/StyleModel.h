#pragma once

#include <memory>

#include <QIcon>
#include <QMimeData>
#include <QModelIndex>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>
#include <QVector>

#include "svframework/SvFrameworkExport.h"
#include "townweave/styles/CatalogueType.h"
#include "townweave/styles/SP.h"

namespace Townweave {
namespace APIStyles {
class StyleBase;
} // namespace APIStyles
} // namespace Townweave

namespace orv {

class CatalogManagerItem;
class ModelCity;

// The drag-and-drop payload of a style item. The pointer is the catalogue manager's own style
// and dies with it, so a receiver resolves the payload through the style model by its type and
// reference (StyleModel::resolveStyle) instead of trusting the pointer.
class SVFRAMEWORK_EXPORT StyleMimeData : public QMimeData {
    Q_OBJECT

public:
    explicit StyleMimeData(const Townweave::APIStyles::StyleBase* reference);
    StyleMimeData(const Townweave::APIStyles::StyleBase* reference, int catalogueType,
                  const QString& styleRef);
    ~StyleMimeData() override;

    const Townweave::APIStyles::StyleBase* reference() const;
    // The style's Townweave::APIStyles::CatalogueType; -1 when the payload names none.
    int catalogueType() const;
    // "catalogue id:style id"; empty when the payload names none.
    const QString& styleRef() const;

private:
    const Townweave::APIStyles::StyleBase* m_reference;
    int m_catalogueType;
    QString m_styleRef;
};

// The style catalogues of one open city model as a tree: the catalogue manager, one item per
// style type, one per catalogue, one per style. The document owns one; it loads the catalogues
// of its city model in the background and answers lookups by type and id or by reference.
class SVFRAMEWORK_EXPORT StyleModel : public QStandardItemModel {
    Q_OBJECT

public:
    using CatalogueType = Townweave::APIStyles::CatalogueType;

    StyleModel();
    ~StyleModel() override;

    // Loads the catalogues of the city when needed (another paths, force, nothing loaded) and
    // builds the tree; the same city again costs a pointer comparison.
    void init(const std::shared_ptr<ModelCity>& city, bool force);
    void reset(bool clearCollection);
    void refreshCatalogs(const QStringList& catalogs);

    // Every lookup misses while there is no tree (before init, after reset, during a load).
    QModelIndex rootIndex() const;
    QModelIndex catalogTypeIndex(CatalogueType type) const;
    QModelIndex catalogIndex(CatalogueType type, const QString& catalogueId) const;
    QModelIndex styleIndex(CatalogueType type, const QString& catalogueId,
                           const QString& styleId) const;
    QModelIndex styleIndex(CatalogueType type, const QString& styleRef) const;
    QModelIndex styleIndex(const QString& catalogueId, const QString& styleId,
                           CatalogueType& type) const;
    QModelIndex styleIndex(const QString& styleRef, CatalogueType& type) const;

    bool isCatalogTypeIndex(const QModelIndex& index) const;
    bool isCatalogIndex(const QModelIndex& index) const;
    bool isStyleIndex(const QModelIndex& index) const;
    // The item's catalogue type; -1 for the root and for an index without a stylization item.
    int getStyleType(const QModelIndex& index) const;

    bool isUniqueChildId(const QModelIndex& parent, QString& id) const;
    bool isUniqueChildName(const QModelIndex& parent, QString& name) const;
    bool isUniqueSiblingId(const QModelIndex& index, QString& id) const;
    bool isUniqueSiblingName(const QModelIndex& index, QString& name) const;

    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool addNewCatalog(const QString& path, const QModelIndex& typeIndex,
                       const QModelIndex& copySource);
    bool addExistingCatalog(const QString& path, const QModelIndex& typeIndex);
    void writeToFile(const QModelIndex& index);

    bool catalogExists(CatalogueType type, const QString& catalogueId) const;
    bool styleExists(CatalogueType type, const QString& catalogueId, const QString& styleId) const;
    bool styleExists(CatalogueType type, const QString& styleRef) const;

    void getStylePreview(CatalogueType type, const QString& styleRef, QIcon& icon) const;
    // The three lists are appended to, never cleared.
    void getCatalogIDs(CatalogueType type, QVector<QString>& ids) const;
    void getStyleIDs(CatalogueType type, QStringList& ids) const;
    void getStyleIDs(CatalogueType type, const QString& catalogueId, QStringList& ids,
                     bool withCatalogueId) const;
    // A new copy of the style that the caller owns, or an empty pointer.
    SP<Townweave::APIStyles::StyleBase> getStyle(CatalogueType type, const QString& styleRef) const;
    SP<Townweave::APIStyles::StyleBase> getStyle(const QModelIndex& index) const;

    // The style a payload names as the catalogues hold it now; null when it is gone.
    const Townweave::APIStyles::StyleBase* resolveStyle(const StyleMimeData* payload) const;

    using QStandardItemModel::index;
    virtual QModelIndex index(int row, int column, QModelIndex parent) const;

private:
    // Splits "catalogue id:style id[;...]"; false when either part is empty.
    static bool SplitReference(const QString& styleRef, QString& catalogueId, QString& styleId);
    void dropTree();

    CatalogManagerItem* m_root = nullptr;
    std::weak_ptr<ModelCity> m_city;
    // Set while init waits for the background load: the event loop turns meanwhile.
    bool m_loading = false;
};

} // namespace orv
