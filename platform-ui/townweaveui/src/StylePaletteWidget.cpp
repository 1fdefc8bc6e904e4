/*
 * Shows the active document's style model as a tree, lets the user add and remove styles or
 * catalogues there, and writes a double-clicked style to the selected features. refresh() binds
 * tree and model together and runs again when another document is activated; the other methods
 * work on m_model and give up when it is null. Applying a style goes from the tree index to the
 * style, from there to the selected classes it can serve, then to the database, and ends with
 * regenerating the touched regions and telling the document's listeners.
 */
#include "townweaveui/StylePaletteWidget.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <QHBoxLayout>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"
#include "svcore/runtime/Enumerate.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcoreapi/Data/SelectionSet.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/Stylization/StyleModel.h"
#include "svframework/Tools/SelectionSet.h"
#include "townweave/styles/StyleBase.h"
#include "townweaveui/CatalogueTypeTable.h"

namespace orv {

namespace {

// Collects the class ids that a selection reports through the enumeration callback. Returning true
// asks for the next id; the set drops duplicates and yields the ids in ascending order.
class ClassIdSet : public IEnumerate<std::int16_t> {
public:
    bool Enumerate(const std::int16_t& id) override {
        ids.insert(id);
        return true;
    }
    std::set<std::int16_t> ids;
};

} // namespace

StylePaletteWidget::StylePaletteWidget(QWidget* parent)
    : QWidget(parent), m_tree(new QTreeView(this)), m_add(new QToolButton(this)),
      m_remove(new QToolButton(this)) {
    setObjectName(QStringLiteral("StylePaletteWidget"));
    setWindowTitle(tr("Style Palette"));
    m_tree->setHeaderHidden(true);
    m_tree->setIconSize(QSize(32, 32));
    m_tree->setUniformRowHeights(true);
    // Styles can be dragged out of the tree, but DragOnly keeps it from accepting drops.
    m_tree->setDragEnabled(true);
    m_tree->setDragDropMode(QAbstractItemView::DragOnly);
    m_tree->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    m_add->setText(tr("Add Style"));
    m_add->setIcon(QIcon(QStringLiteral(":/Icons/StylePalettes/add_material_32.png")));
    m_remove->setText(tr("Remove"));
    m_remove->setIcon(QIcon(QStringLiteral(":/Icons/StylePalettes/remove_material_32.png")));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(buttons);
    layout->addWidget(m_tree);
    connect(m_add, &QToolButton::clicked, this, &StylePaletteWidget::addStyle);
    connect(m_remove, &QToolButton::clicked, this, &StylePaletteWidget::removeCurrent);
    connect(m_tree, &QAbstractItemView::doubleClicked, this, &StylePaletteWidget::onDoubleClicked);
    // Without an application object there is nothing to follow, and the refresh() below leaves the
    // tree empty.
    if (OrvApplication* application = OrvApplication::Instance())
        connect(application, &OrvApplication::DocumentActivated, this,
                &StylePaletteWidget::refresh);
    refresh();
}

// The tree is a child widget, destroyed by the QWidget base only after m_model has been released.
// It is detached here so that it doesn't outlive the model it points to.
StylePaletteWidget::~StylePaletteWidget() {
    m_tree->setModel(nullptr);
}

void StylePaletteWidget::refresh() {
    OrvApplication* application = OrvApplication::Instance();
    OrvDocument* document = application ? application->ActiveDocument() : nullptr;
    std::shared_ptr<StyleModel> model = document ? document->GetStyleModel() : nullptr;
    // The view takes only a raw pointer, so m_model holds the shared ownership. The view switches
    // first and m_model is replaced afterwards, which keeps the old model alive until the tree has
    // let go of it.
    m_tree->setModel(model.get());
    m_model = std::move(model);
    // The root index is set anew for a new model, because setModel() resets it.
    if (m_model)
        m_tree->setRootIndex(m_model->rootIndex());
}

// Adds a style at the end of the catalogue that is current, or of the catalogue that holds the
// current style. Returns false when neither is current or the model refuses the row.
bool StylePaletteWidget::addStyle() {
    if (!m_model)
        return false;
    QModelIndex catalogue = m_tree->currentIndex();
    if (m_model->isStyleIndex(catalogue))
        catalogue = catalogue.parent();
    if (!m_model->isCatalogIndex(catalogue))
        return false;
    // The row count is taken before inserting, so it is also the row of the new style: with 3
    // styles in rows 0 to 2, the new one is row 3 and becomes current below.
    const int row = m_model->rowCount(catalogue);
    if (!m_model->insertRows(row, 1, catalogue))
        return false;
    m_tree->setCurrentIndex(m_model->QStandardItemModel::index(row, 0, catalogue));
    return true;
}

// Removes the current style or catalogue after asking. Returns false when something else is
// current, when the user declines, or when the model doesn't remove the row.
bool StylePaletteWidget::removeCurrent() {
    const QModelIndex current = m_tree->currentIndex();
    if (!m_model || !(m_model->isStyleIndex(current) || m_model->isCatalogIndex(current)))
        return false;
    UiPrompt::Message question;
    question.icon = UiPrompt::Icon::Question;
    question.title = tr("Remove").toStdWString();
    question.text = (m_model->isStyleIndex(current)
                         ? tr("Remove the style \"%1\" from its catalog?")
                         : tr("Remove the catalog \"%1\" from the model? Its file stays on disk."))
                        .arg(current.data().toString())
                        .toStdWString();
    question.buttons = UiPrompt::Yes | UiPrompt::No;
    // No is the default, so confirming the prompt without choosing removes nothing.
    question.defaultButton = UiPrompt::No;
    question.parent = this;
    if (UiPrompt::Ask(question) != UiPrompt::Yes)
        return false;
    return m_model->removeRows(current.row(), 1, current.parent());
}

// Double-clicking a catalogue row applies nothing; only style rows go on to applyStyle().
void StylePaletteWidget::onDoubleClicked(const QModelIndex& index) {
    if (m_model && m_model->isStyleIndex(index))
        applyStyle(index);
}

// Returns the number of feature classes written, not the number of features: 5 streets and 2
// railways changed would give 2 if they are two classes. Zero also stands for a missing style,
// database or selection.
int StylePaletteWidget::applyStyle(const QModelIndex& styleIndex) {
    if (!m_model || !m_model->isStyleIndex(styleIndex))
        return 0;
    const SP<Townweave::APIStyles::StyleBase> style = m_model->getStyle(styleIndex);
    OrvApplication* application = OrvApplication::Instance();
    OrvDocument* document = application ? application->ActiveDocument() : nullptr;
    const std::shared_ptr<ModelCity> city = document ? document->City() : nullptr;
    const std::shared_ptr<Database> db = city ? city->Db() : nullptr;
    const std::shared_ptr<SelectionSet> selection =
        document ? document->GetSelectionSet() : nullptr;
    if (!style || !db || !selection || !selection->GetSelectionSet())
        return 0;
    const std::wstring reference = style->getRefID();
    const auto type = style->catalogueType();
    api::SelectionSet& selected = *selection->GetSelectionSet();

    ClassIdSet used;
    selected.getUsedClassIDs(used);
    ModelCity::Regions regions;
    std::vector<std::int16_t> written;
    // The ids were gathered beforehand, so the loop doesn't write to the database from inside the
    // selection's enumeration.
    for (std::int16_t classId : used.ids) {
        // A mixed selection is allowed: classes whose type can't take this kind of catalogue are
        // passed over silently, as are classes with nothing selected.
        if (!CatalogueTypeTable::Serves(db->GetClassType(classId), type) ||
            selected.queryIsEmpty(classId))
            continue;
        FdoPtr<FdoFilter> filter(selected.getFilter(classId, true));
        if (!filter)
            continue;
        CityFeature features(db, classId);
        // Starts as a failure value, so a class that is invalid or has no manual style property
        // lands in the same error branch as a failed update.
        std::int64_t changed = -1;
        if (features.isValid() && features.hasProperty(CityFeature::_ManualStyle)) {
            features.beginBulk();
            features.setValue(CityFeature::_ManualStyle, reference);
            changed = features.update(filter);
            // Reached for a failed update too, since update() reports failure through its result;
            // the bulk section is thus closed before the result is judged.
            features.endBulk();
        }
        if (changed < 0) {
            ORV_LOG_ERROR("style palette: the style of the selected features of the class "
                          << classId << " could not be written");
            // One failing class doesn't stop the others; its id stays out of both regions and
            // written.
            continue;
        }
        // A filter that matched no feature needs no regeneration and no notification.
        if (changed == 0)
            continue;
        // Only the extent of the selected features is noted, so the regeneration is confined to
        // that area for this class.
        regions[classId] = selected.queryExtent(classId);
        written.push_back(classId);
    }
    if (written.empty())
        return 0;
    // Generated once for the classes together, after the loop has finished writing. Listeners are
    // told afterwards, one signal per written class.
    city->Generate(&regions, false, false);
    for (std::int16_t classId : written)
        emit document->FeaturesChanged(classId);
    return static_cast<int>(written.size());
}

} // namespace orv
