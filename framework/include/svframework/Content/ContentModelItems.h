#pragma once

#include <QList>
#include <QString>

#include "svframework/SvFrameworkExport.h"
#include "townweave/content/Content.h"

namespace orv {

class IContentManager;

// One node of the content browser's tree: a library or a content of the content library,
// known by its id alone. Names, types and favourite marks are read from the content library
// each time; edits go to it at once and come back through its callbacks.
class SVFRAMEWORK_EXPORT AContentModelItem {
public:
    // An id the content library refuses is logged and kept all the same.
    AContentModelItem(IContentManager* manager, const QString& id, AContentModelItem* parent);
    virtual ~AContentModelItem();
    AContentModelItem(const AContentModelItem&) = delete;
    AContentModelItem& operator=(const AContentModelItem&) = delete;

    virtual QString id() const;
    // Refused (logged, old id kept) when the content library refuses the id.
    virtual void setId(const QString& id);
    virtual AContentModelItem* parent() const;
    // The row among the parent's children; 0 without a library parent, -1 when not found.
    virtual int index() const;
    // The content library's own content under the id, or null.
    virtual const Content* content() const;
    virtual void refresh() = 0;
    virtual bool isLibrary() const = 0;
    virtual QString name() const;
    virtual bool setName(const QString& name);
    // The content's type; -1 when there is no content.
    virtual int type() const;
    virtual bool isFavorite() const;
    virtual bool setAsFavorite(bool favorite);

protected:
    IContentManager* m_manager;
    AContentModelItem* m_parent;
    std::wstring m_id;
};

class SVFRAMEWORK_EXPORT ContentItem : public AContentModelItem {
public:
    ContentItem(IContentManager* manager, const QString& id, AContentModelItem* parent);
    ~ContentItem() override;

    void refresh() override;
    bool isLibrary() const override;
};

// A library node: its child libraries first, then its contents, each group in ascending id
// order as the content library lists them. Creating one builds its whole subtree.
class SVFRAMEWORK_EXPORT LibraryItem : public AContentModelItem {
public:
    LibraryItem(IContentManager* manager, const QString& id, AContentModelItem* parent);
    ~LibraryItem() override;

    void refresh() override;
    bool isLibrary() const override;
    // The last component of the id.
    QString name() const override;

    virtual int childCount() const;
    virtual int childLibraryCount() const;
    virtual AContentModelItem* child(int row) const;
    // Null, creating nothing, unless 0 <= row <= childLibraryCount.
    virtual AContentModelItem* insertChildLibrary(int row, const QString& id);
    // Null, creating nothing, unless childLibraryCount <= row <= childCount.
    virtual AContentModelItem* insertChildContent(int row, const QString& id);
    virtual bool removeChild(int row);

protected:
    bool populateChildren();

private:
    void clearChildren();

    QList<AContentModelItem*> m_children;
};

} // namespace orv
