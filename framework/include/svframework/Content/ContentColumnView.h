#pragma once

#include <QColumnView>
#include <QModelIndex>
#include <QVariant>

#include "svframework/SvFrameworkExport.h"

class QAbstractItemModel;
class QtProperty;
class QtVariantEditorFactory;
class QtVariantPropertyManager;

namespace orv {

// The content model in columns, one per library level, with a preview of the current content:
// its id, and for a content its name and favourite mark (both editable) and type.
class SVFRAMEWORK_EXPORT ContentColumnView : public QColumnView {
    Q_OBJECT

public:
    explicit ContentColumnView(QWidget* parent = nullptr);
    ~ContentColumnView() override;

    void setModel(QAbstractItemModel* model) override;

protected:
    // Drops land in the columns: each moves the library's own items as the other views do.
    QAbstractItemView* createColumn(const QModelIndex& rootIndex) override;

public slots:
    void updatePreview(const QModelIndex& index);
    void valueChangedPreview(QtProperty* property, const QVariant& value);

private:
    QtVariantPropertyManager* m_propertyManager = nullptr;
    QtVariantEditorFactory* m_editorFactory = nullptr;
};

} // namespace orv
