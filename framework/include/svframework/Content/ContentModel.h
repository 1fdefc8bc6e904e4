#pragma once

#include <memory>

#include <QAbstractItemModel>
#include <QIcon>
#include <QModelIndex>
#include <QSet>
#include <QString>
#include <QStringList>

#include "svframework/SvFrameworkExport.h"
#include "townweave/content/Content.h"
#include "townweave/content/IContentManagerCallback.h"

class QMimeData;

namespace orv {

class AContentModelItem;
class IContentManager;
class LibraryItem;

// The content library as a Qt tree of libraries and contents in three columns (name,
// favourite mark, type name). Every change goes to the content library; the rows follow from
// the callbacks it makes during that call, never on the model's own initiative. Indexes of a
// QSortFilterProxyModel placed directly over the model are accepted wherever an index is.
// Lives on the GUI thread.
class SVFRAMEWORK_EXPORT ContentModel : public QAbstractItemModel, public IContentManagerCallback {
    Q_OBJECT

public:
    enum Roles { IdRole = Qt::UserRole + 1, NameRole, TypeRole, FavoriteRole, IsLibraryRole };
    enum UniqueIdFilter { UniqueLibraryId = 1, UniqueContentId = 2 };
    enum ContentFilter {
        StylesFilter = 1,
        TexturesFilter = 2,
        ColorsFilter = 4,
        ModelsFilter = 8,
        FavoritesFilter = 16,
        InUseFilter = 32,
        AllFilter = 255
    };

    static const char* const kContentIdMimeType;

    // The content library may be null (an empty, read-only model); the caller keeps it alive
    // for the model's whole life.
    explicit ContentModel(IContentManager* manager, QObject* parent = nullptr);
    ~ContentModel() override;

    IContentManager* contentManager() const;
    bool isReadOnly() const;
    bool isLibrary(const QModelIndex& index) const;

    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Lookups by id: the column-0 index of the node, or an invalid index.
    QModelIndex index(const QString& id) const;
    QModelIndex childIndex(const QString& id, const QModelIndex& parent) const;
    QString parentId(const QString& id) const;

    // The first free id below the parent: the name, then "name-0" up to "name-998".
    bool generateUniqueId(UniqueIdFilter filter, const QString& parentId, QString& name,
                          QString& id) const;
    // The first name no content of the library has: the name, then "name (1)".. or, with a
    // suffix, "name - suffix", "name - suffix (2)"...
    bool generateUniqueName(const QString& libraryId, const QString& suffix, QString& name) const;
    QModelIndex createLibrary(const QString& id);
    QModelIndex createContent(const Content& content);
    bool remove(const QString& id);

    // Copies or moves the nodes of the indexes into the target library.
    bool copyItems(const QModelIndexList& indexes, const QModelIndex& target);
    bool moveItems(const QModelIndexList& indexes, const QModelIndex& target);

    static QString contentTypeAsString(int type);
    static std::shared_ptr<Content> contentFactory(int type, const QString& id,
                                                   const QString& name);
    // The preview of a content's style in the active document's style model; null when there
    // is none.
    QIcon getItemIcon(const QModelIndex& index, int column) const;

    // IContentManagerCallback
    void contentAdded(const std::wstring& id) override;
    void contentModified(const std::wstring& id) override;
    void contentWillBeRemoved(const std::wstring& id) override;
    void contentRemoved(const std::wstring& id) override;
    void libraryAdded(const std::wstring& id) override;
    void libraryWillBeRemoved(const std::wstring& id) override;
    void libraryRemoved(const std::wstring& id) override;
    void libraryRenamed(const std::wstring& oldId, const std::wstring& newId) override;
    void managerReset() override;

protected:
    AContentModelItem* getItem(const QModelIndex& index) const;
    AContentModelItem* getChildItem(int row, const QModelIndex& parent) const;
    bool saveContent(const Content& content);
    bool copyItems(const QStringList& ids, const QModelIndex& target);
    bool moveItems(const QStringList& ids, const QModelIndex& target);
    bool contentIdIndex(const QString& id, int& row) const;
    void itemAdded(const QString& id);
    void itemRemoved(const QString& id);
    void itemModified(const QString& id);
    void itemIdRenamed(const QString& oldId, const QString& newId);

private:
    // An index of this model, or of a sort-filter proxy directly over it mapped to this model.
    QModelIndex toSource(const QModelIndex& index) const;
    bool writable() const;
    // The names of the contents the library holds.
    QSet<QString> contentNames(const QString& libraryId) const;

    IContentManager* m_manager;
    std::unique_ptr<LibraryItem> m_root;
    QIcon m_libraryIcon;
    QIcon m_noPreviewIcon;
};

} // namespace orv
