/*
 * Shows the content tree as columns with a preview pane in which the name and favorite flag of a
 * content can be edited. QColumnView announces the item to preview through updatePreviewWidget;
 * updatePreview then rebuilds the properties and the picture from the model's roles. An edit
 * travels back through the property manager's valueChanged signal to valueChangedPreview, which
 * writes it to the model. The property manager and the editor factory live as long as the view,
 * whereas the properties are made anew for each item.
 */
#include "svframework/Content/ContentColumnView.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QSizePolicy>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

#include "Content/ContentViewModel.h"
#include "propertybrowser/QtProperty.h"
#include "propertybrowser/QtTreePropertyBrowser.h"
#include "propertybrowser/QtVariantEditorFactory.h"
#include "propertybrowser/QtVariantPropertyManager.h"
#include "svframework/Content/ContentModel.h"

namespace orv {

namespace {

// These texts are both the labels on screen and the keys by which valueChangedPreview recognizes a
// property, so both places have to use the same constants.
const char* const kPreviewNameProperty = "Name";
const char* const kPreviewFavoriteProperty = "Favorite";

// The manager owns the property and the browser only displays it; a type the manager does not
// support gives null. A property that is not enabled is shown but cannot be edited.
QtVariantProperty* AddPreviewProperty(QtVariantPropertyManager* manager,
                                      QtTreePropertyBrowser* browser, int type, const char* name,
                                      const QVariant& value, bool enabled) {
    QtVariantProperty* property = manager->addProperty(type, QLatin1String(name));
    if (!property)
        return nullptr;
    property->setValue(value);
    property->setEnabled(enabled);
    browser->addProperty(property);
    return property;
}

} // namespace

ContentColumnView::ContentColumnView(QWidget* parent)
    : QColumnView(parent), m_propertyManager(new QtVariantPropertyManager(this)),
      m_editorFactory(new QtVariantEditorFactory(this)) {
    SetUpContentView(this);

    auto* preview = new QWidget;
    auto* layout = new QVBoxLayout(preview);
    auto* properties = new QtTreePropertyBrowser(preview);
    properties->setObjectName(QStringLiteral("ContentPreviewProperties"));
    properties->setResizeMode(QtTreePropertyBrowser::Interactive);
    properties->setFactoryForManager(m_propertyManager, m_editorFactory);
    layout->addWidget(properties);
    auto* image = new QLabel(tr("No Preview"), preview);
    image->setObjectName(QStringLiteral("ContentPreviewImage"));
    image->setAlignment(Qt::AlignCenter);
    image->setFrameShape(QFrame::Panel);
    image->setFrameShadow(QFrame::Sunken);
    image->setScaledContents(true);
    image->setTextInteractionFlags(Qt::NoTextInteraction);
    layout->addWidget(image);
    layout->addItem(new QSpacerItem(20, 100, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // The preview was made without a parent; the column view takes it over here and deletes it.
    setPreviewWidget(preview);

    connect(this, &QColumnView::updatePreviewWidget, this, &ContentColumnView::updatePreview);
    connect(m_propertyManager, &QtVariantPropertyManager::valueChanged, this,
            &ContentColumnView::valueChangedPreview);
}

// QColumnView creates a view for each level as it is opened, so the drag preference has to be
// applied to every new column.
QAbstractItemView* ContentColumnView::createColumn(const QModelIndex& rootIndex) {
    QAbstractItemView* column = QColumnView::createColumn(rootIndex);
    if (column)
        PreferMoveWithinLibrary(column);
    return column;
}

ContentColumnView::~ContentColumnView() {
    // The manager goes before the preview (its elder sibling): the browser lets go of its
    // properties first.
    if (QWidget* preview = previewWidget()) {
        if (auto* properties = preview->findChild<QtTreePropertyBrowser*>())
            properties->clear();
    }
}

void ContentColumnView::setModel(QAbstractItemModel* newModel) {
    if (newModel == model())
        return;
    // A refused model leaves the previous one in place.
    if (!AcceptContentViewModel(
            newModel,
            L"ContentColumnView::setModel : Invalid model specified.  Not a ContentModel."))
        return;
    QColumnView::setModel(newModel);
    EnableContentDrops(this, newModel);
}

void ContentColumnView::updatePreview(const QModelIndex& index) {
    QWidget* preview = previewWidget();
    if (!preview || !index.isValid())
        return;
    auto* properties = preview->findChild<QtTreePropertyBrowser*>();
    if (!properties)
        return;
    properties->clear();
    m_propertyManager->clear();

    AddPreviewProperty(m_propertyManager, properties, QVariant::String, "ID",
                       index.data(ContentModel::IdRole), false);
    const bool library = index.data(ContentModel::IsLibraryRole).toBool();
    // A library shows its ID only, so its name cannot be changed from the preview.
    if (!library) {
        AddPreviewProperty(m_propertyManager, properties, QVariant::String, kPreviewNameProperty,
                           index.data(ContentModel::NameRole), true);
        AddPreviewProperty(m_propertyManager, properties, QVariant::Bool, kPreviewFavoriteProperty,
                           index.data(ContentModel::FavoriteRole), true);
        AddPreviewProperty(m_propertyManager, properties, QVariant::String, "Type",
                           index.data(ContentModel::TypeRole).toString(), false);
    }

    auto* image = preview->findChild<QLabel*>();
    if (!image)
        return;
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    // Setting a pixmap on a label clears its text and the other way round, so nothing of the
    // previous item remains.
    if (!icon.isNull())
        image->setPixmap(icon.pixmap(image->size()));
    else if (!library)
        image->setPixmap(QPixmap(QStringLiteral(":/Icons/StylePalettes/no_preview_image_128.png")));
    else
        image->setText(tr("No Preview"));
}

void ContentColumnView::valueChangedPreview(QtProperty* property, const QVariant& value) {
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !property || !model())
        return;
    // ID and Type match neither name and leave column at -1, so their changes are not written. The
    // numbers are ContentModel's columns: 0 for the name, 1 for the favorite flag.
    int column = -1;
    if (property->propertyName() == QLatin1String(kPreviewNameProperty))
        column = 0;
    else if (property->propertyName() == QLatin1String(kPreviewFavoriteProperty))
        column = 1;
    if (column < 0)
        return;
    model()->setData(current.sibling(current.row(), column), value, Qt::EditRole);
}

} // namespace orv
