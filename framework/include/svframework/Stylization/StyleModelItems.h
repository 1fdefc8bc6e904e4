#pragma once

#include <QMetaType>
#include <QModelIndex>
#include <QStandardItem>
#include <QString>
#include <QVariant>

#include "svframework/SvFrameworkExport.h"
#include "townweave/styles/CatalogueManager.h"
#include "townweave/styles/PtrVector.h"
#include "townweave/styles/SP.h"
#include "townweave/styles/StyleBase.h"
#include "townweave/styles/StyleCatalog.h"
#include "townweave/styles/StyleTypes.h"

namespace orv {

class StyleModel;

// The tree under the style model: one root for the catalogue manager, one item per style type,
// one per catalogue, one per style. The items never own a catalogue record or a style; those
// stay with the catalogue manager and the items only point at them.
class SVFRAMEWORK_EXPORT AStylizationItem : public QStandardItem {
public:
    // Item types of the four kinds.
    static constexpr int kRootType = QStandardItem::UserType + 1;
    static constexpr int kCatalogueTypeType = QStandardItem::UserType + 2;
    static constexpr int kCatalogueType = QStandardItem::UserType + 3;
    static constexpr int kStyleType = QStandardItem::UserType + 4;

    // Item data roles of the tree.
    static constexpr int kIdRole = Qt::UserRole + 1;
    static constexpr int kObjectRole = Qt::UserRole + 2;
    static constexpr int kStyleBaseRole = Qt::UserRole + 3;
    static constexpr int kMimeDataRole = Qt::UserRole + 4;

    AStylizationItem();
    ~AStylizationItem() override;

    int type() const override = 0;
    // The item's Townweave::APIStyles::CatalogueType; -1 for the root.
    virtual int catalogueType() const = 0;
    virtual QString typeName() const = 0;
    virtual void writeToFile() = 0;
    // Both answer false and change nothing unless a kind takes children this way.
    virtual bool insertChildItems(int row, int count);
    virtual bool removeChildItems(int row, int count);
    // The first child in column 0 whose id (role 33) is exactly the id; null for an empty id.
    virtual AStylizationItem* child(const QString& id) const;
    // Null for a missing child or one of another class.
    virtual AStylizationItem* child(int row, int column = 0) const;
    // The catalogue manager's style that a style item stands for; null for other kinds.
    virtual const Townweave::APIStyles::StyleBase* styleObject() const;

    // On return the text is used by no child other than `except` (id: role 33, name: role 0);
    // true when it was left unchanged. An empty text becomes the type name, made unique.
    bool isUniqueChildId(QString& id, const AStylizationItem* except) const;
    bool isUniqueChildName(QString& name, const AStylizationItem* except) const;
    // The same checks among the siblings; without a stylization parent: false, and an empty
    // text becomes the type name.
    bool isUniqueSiblingId(QString& id) const;
    bool isUniqueSiblingName(QString& name) const;

protected:
    // The style model that holds the item, or null.
    StyleModel* styleModel() const;

private:
    bool isUniqueChildText(QString& text, int role, const AStylizationItem* except) const;
    bool isUniqueSiblingText(QString& text, bool id) const;
};

class SVFRAMEWORK_EXPORT ACatalogueTypeItem : public AStylizationItem {
public:
    ACatalogueTypeItem();
    ~ACatalogueTypeItem() override;

    // A new catalogue file at a path relative to the catalogue base folder: empty, or a copy of
    // the catalogue at a valid source index.
    virtual bool addNewCatalog(const QString& path, const QModelIndex& source) = 0;
    virtual bool addExistingCatalog(const QString& path) = 0;
    virtual bool removeCatalog(const QString& catalogId) = 0;
};

// The root: the catalogue manager with one catalogue type item per style type in fixed order.
class SVFRAMEWORK_EXPORT CatalogManagerItem : public AStylizationItem {
public:
    static constexpr int kTypeCount = 11;

    explicit CatalogManagerItem(const Townweave::CatalogueManager* manager);
    ~CatalogManagerItem() override;

    // Rebuilds every catalogue and style item from the manager's current lists.
    void refreshCatalogs();

    int type() const override;
    int catalogueType() const override;
    QString typeName() const override;
    // Saves the manager's catalogue path collection.
    void writeToFile() override;

private:
    const Townweave::CatalogueManager* m_manager;
    ACatalogueTypeItem* m_typeItems[kTypeCount];
};

template <class T> class CatalogueItem;
template <class T> class StyleItem;

// One style type T; its children are the catalogues of T.
template <class T> class SVFRAMEWORK_EXPORT CatalogueTypeItem : public ACatalogueTypeItem {
public:
    using Record = Townweave::APIStyles::StyleCatalog<T>;
    using RecordList = Townweave::PtrVector<Record>;

    CatalogueTypeItem();
    ~CatalogueTypeItem() override;

    void setCatalogList(const RecordList* list);
    // A new item filled from the record, not inserted anywhere.
    CatalogueItem<T>* createCatalogueItem(Record* record);

    int type() const override;
    int catalogueType() const override;
    QString typeName() const override;
    void writeToFile() override;
    bool removeChildItems(int row, int count) override;
    bool addNewCatalog(const QString& path, const QModelIndex& source) override;
    bool addExistingCatalog(const QString& path) override;
    bool removeCatalog(const QString& catalogId) override;

private:
    void writeModelRoot() const;
};

// One catalogue; its children are the catalogue's styles.
template <class T> class SVFRAMEWORK_EXPORT CatalogueItem : public AStylizationItem {
public:
    using Record = Townweave::APIStyles::StyleCatalog<T>;
    using RecordList = Townweave::PtrVector<Record>;

    CatalogueItem();
    ~CatalogueItem() override;

    void setCatalog(const Record* record);
    // The edit role renames the catalogue; every role then reaches the base storage.
    void setData(const QVariant& value, int role = Qt::UserRole + 1) override;

    int type() const override;
    int catalogueType() const override;
    QString typeName() const override;
    void writeToFile() override;
    // New styles from a template at row .. row + count - 1; true when each was added.
    bool insertChildItems(int row, int count) override;
    // Removes count styles from row on; false at once for a row outside the rows.
    bool removeChildItems(int row, int count) override;

    // Adds a copy of the style (ids made unique) at the row, clamped to the end.
    bool addStyle(const T* style, int row);
    // Removes the style the reference ("catalogue id:style id") names from this catalogue.
    bool removeStyle(const QString& styleRef);
    static StyleItem<T>* createStyleItem(const T* style);
};

// One style of a catalogue.
template <class T> class SVFRAMEWORK_EXPORT StyleItem : public AStylizationItem {
public:
    StyleItem();
    ~StyleItem() override;

    void setStyle(const T* style);
    // Roles 1, 3, 34, 35 and 36 are formed on each request (preview, tooltip, copies, payload).
    QVariant data(int role = Qt::UserRole + 1) const override;
    // Roles 0 and 2 rename, 34 and 35 take an edited copy back, 1 asks for a new preview.
    void setData(const QVariant& value, int role = Qt::UserRole + 1) override;

    int type() const override;
    int catalogueType() const override;
    QString typeName() const override;
    void writeToFile() override;
    AStylizationItem* child(const QString& id) const override;
    using AStylizationItem::child;
    const Townweave::APIStyles::StyleBase* styleObject() const override;

private:
    const T* storedStyle() const;
    // Hands the edited style to the manager and shows what it then holds. False when the item
    // no longer exists afterwards (its catalogue was shown anew), so the caller stops.
    bool update(const SP<T>& edited);

    mutable bool m_refreshPreview = false;
};

} // namespace orv

// The item values under their registered names (Qt 5 spells nested templates "> >").
Q_DECLARE_METATYPE(const Townweave::CatalogueManager*)
Q_DECLARE_METATYPE(SP<Townweave::APIStyles::StyleBase>)

#define SV_STYLE_MODEL_VALUE_TYPES(Class)                                                          \
    Q_DECLARE_METATYPE(const Townweave::PtrVector<                                                 \
                       Townweave::APIStyles::StyleCatalog<Townweave::APIStyles::Class>>*)          \
    Q_DECLARE_METATYPE(const Townweave::APIStyles::StyleCatalog<Townweave::APIStyles::Class>*)     \
    Q_DECLARE_METATYPE(const Townweave::APIStyles::Class*)                                         \
    Q_DECLARE_METATYPE(SP<Townweave::APIStyles::Class>)

SV_STYLE_MODEL_VALUE_TYPES(BarrierStyle)
SV_STYLE_MODEL_VALUE_TYPES(FacadeStyle)
SV_STYLE_MODEL_VALUE_TYPES(Material)
SV_STYLE_MODEL_VALUE_TYPES(MaterialGroupStyle)
SV_STYLE_MODEL_VALUE_TYPES(InstancedModelStyle)
SV_STYLE_MODEL_VALUE_TYPES(PipeConnectorStyle)
SV_STYLE_MODEL_VALUE_TYPES(PipelineStyle)
SV_STYLE_MODEL_VALUE_TYPES(RailwayStyle)
SV_STYLE_MODEL_VALUE_TYPES(StreetStyle)
SV_STYLE_MODEL_VALUE_TYPES(WaterAreaStyle)
SV_STYLE_MODEL_VALUE_TYPES(FacadeTheme)

#undef SV_STYLE_MODEL_VALUE_TYPES
