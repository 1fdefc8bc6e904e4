// The explorer tree's commands, reached through its context menus and filter buttons. They act
// on the selected rows and do nothing while no explorer model is bound.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QAction>
#include <QColor>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStandardItem>

#include "featuredb/Database.h"
#include "featuredb/DatabaseDef.h"
#include "featuredb/DbPool.h"
#include "featuredb/TableDef.h"
#include "svcore/runtime/UiPrompt.h"
#include "svdata/Database.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/Widgets/LinkEditor.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerItems.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerTreeView.h"
#include "svframework/Widgets/ORVExpressionEditor.h"
#include "svframework/Widgets/ToolTipEditor.h"
#include "svframework/Widgets/Visibility/BLVManager.h"

namespace orv {

namespace {

// Option words of the expression editor for explorer filters; the editor reads what it knows
// of them.
constexpr int kFilterOptionsA = 2098167;
constexpr int kFilterOptionsB = 69681;

// Looks the text up in the "QMenu" translation context, so the menu entries find their
// translations there and not under the view's own class name.
QString MenuText(const char* text) {
    return QCoreApplication::translate("QMenu", text);
}

OrvMainWindow* CommandsMainWindow() {
    OrvApplication* app = OrvApplication::Instance();
    return app ? app->MainWindow() : nullptr;
}

// Null without an application or an active document; callers test for it before use.
OrvDocument* CommandsDocument() {
    OrvApplication* app = OrvApplication::Instance();
    return app ? app->ActiveDocument() : nullptr;
}

// Runs one of our own dialogs or menus through the prompt service.
std::intptr_t RunThroughPrompt(QWidget* widget, const char* className, const QPoint& at = {}) {
    // The result is as wide as a pointer because its meaning depends on the widget: the dialogs
    // below compare it with QDialog::Accepted, while contextMenuEvent() reads it as the address of
    // the chosen action. Only the menu passes a position; dialogs leave it at 0, 0.
    UiPrompt::Dialog request;
    request.widget = widget;
    request.className = className;
    request.x = at.x();
    request.y = at.y();
    return UiPrompt::Current()->dialog(request);
}

// Rows survive a dialog's event loop as persistent indexes; what went meanwhile is dropped.
QList<QPersistentModelIndex> Persistent(const QList<QModelIndex>& rows) {
    // Must be called before the event loop starts, while the plain indexes still match the model.
    // From then on Qt moves each persistent index along with its row, or makes it invalid when the
    // row is removed.
    QList<QPersistentModelIndex> out;
    for (const QModelIndex& row : rows)
        out << QPersistentModelIndex(row);
    return out;
}

// Turns the kept indexes back into plain ones for a call to the model. With three rows kept and
// one removed meanwhile, two come back in their old order; the list can also be empty.
QList<QModelIndex> StillThere(const QList<QPersistentModelIndex>& rows) {
    QList<QModelIndex> out;
    for (const QPersistentModelIndex& row : rows)
        if (row.isValid())
            out << QModelIndex(row);
    return out;
}

} // namespace

// --- Menus ------------------------------------------------------------------------------------

class ModelExplorerTreeView::CategoryContextMenu : public QMenu {
public:
    // The entries that every kind of row menu starts from. Each action gets an object name, and
    // those names are how the derived menus and contextMenuEvent() find an entry to move, disable,
    // check or delete, so a renamed entry must be renamed there too. The commands themselves are
    // slots of the view, and the menu holds no state of the selection.
    explicit CategoryContextMenu(ModelExplorerTreeView* view) : QMenu(view), m_view(view) {
        plain(MenuText("Select All"), "SELECT.FEATURES", &ModelExplorerTreeView::onSelect);
        plain(MenuText("Select By Filter..."), "SELECT.ATTRIBUTEFILTER",
              &ModelExplorerTreeView::onStartAttributeFilter);
        addSeparator();
        checkable(MenuText("Visible"), "VISIBILITY", &ModelExplorerTreeView::onVisibilityChanged);
        checkable(MenuText("LOD"), "LOD", &ModelExplorerTreeView::onLODChanged);
        checkable(MenuText("Selectable"), "SELECTABILITY",
                  &ModelExplorerTreeView::onSelectabilityChanged);
    }

protected:
    // The menu is the action's parent, which makes it findable with findChild() and deletes it
    // along with the menu. It is not listed in the menu until the caller adds it.
    QAction* make(const QString& text, const char* name) {
        auto* action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setIconVisibleInMenu(false);
        return action;
    }
    QAction* plain(const QString& text, const char* name, void (ModelExplorerTreeView::*slot)()) {
        QAction* action = make(text, name);
        connect(action, &QAction::triggered, m_view, slot);
        addAction(action);
        return action;
    }
    // The slot receives the state after the click. QAction::triggered is not emitted by
    // setChecked(), so contextMenuEvent() can preset the check mark without running the command.
    QAction* checkable(const QString& text, const char* name,
                       void (ModelExplorerTreeView::*slot)(bool)) {
        QAction* action = make(text, name);
        action->setCheckable(true);
        connect(action, &QAction::triggered, m_view, slot);
        addAction(action);
        return action;
    }
    // A plain addSeparator() has no object name; this one can be looked up later as a place to
    // insert entries.
    QAction* separatorAction(const char* name) {
        QAction* action = make(QString(), name);
        action->setSeparator(true);
        addAction(action);
        return action;
    }

    ModelExplorerTreeView* m_view;
};

// Extends the category entries with highlighting, data table, subset, tooltip and link commands.
// The subset group sits between two named separators so that SubTypeContextMenu can add its own
// entries inside it.
class ModelExplorerTreeView::FeatureContextMenu : public CategoryContextMenu {
public:
    explicit FeatureContextMenu(ModelExplorerTreeView* view) : CategoryContextMenu(view) {
        addSeparator();
        checkable(MenuText("Highlight"), "HIGHLIGHT", &ModelExplorerTreeView::onToggleHighlighting)
            ->setChecked(false);
        plain(MenuText("Set Highlighting Color..."), "HIGHLIGHTINGCOLOR",
              &ModelExplorerTreeView::onSetHighlightingColor);
        addSeparator();
        plain(MenuText("View In Data Table"), "VIEWDATAINTABLE",
              &ModelExplorerTreeView::onViewDataTable);
        separatorAction("SUBSET.SEPARATOR.BEGIN");
        plain(MenuText("Create Subset..."), "SUBSET.NEW", &ModelExplorerTreeView::onNewSubset);
        separatorAction("SUBSET.SEPARATOR.END");
        addSeparator();
        plain(MenuText("Set Default Tooltip..."), "TOOLTIP", &ModelExplorerTreeView::onSetToolTip);
        plain(MenuText("Set Default Link..."), "LINK", &ModelExplorerTreeView::onSetLink);
    }
};

class ModelExplorerTreeView::SubTypeContextMenu : public FeatureContextMenu {
public:
    // Starts from the complete feature menu, then adds the commands for an existing subset and
    // takes out those that do not apply to one. The lookup of the end separator relies on the base
    // constructor having run.
    explicit SubTypeContextMenu(ModelExplorerTreeView* view) : FeatureContextMenu(view) {
        QAction* end = findChild<QAction*>(QStringLiteral("SUBSET.SEPARATOR.END"));
        QList<QAction*> added;
        // plain() appends each entry at the bottom of the menu; insertActions() below then moves
        // it, since Qt takes out an action that is already listed before inserting it again.
        added << plain(MenuText("Rename Subset..."), "SUBSET.RENAME",
                       &ModelExplorerTreeView::onRenameSubset);
        added << plain(MenuText("Edit Subset..."), "SUBSET.EDIT",
                       &ModelExplorerTreeView::onEditSubset);
        added << plain(MenuText("Copy Subset"), "SUBSET.COPY",
                       &ModelExplorerTreeView::onCopySubset);
        // This action comes from the view and is not created here, so the menu only lists it. When
        // the view has none, the entry is left out.
        if (QAction* remove = view->removeSubsetAction())
            added << remove;
        // The group now reads Create, Rename, Edit, Copy and then the view's remove action, all
        // before the end separator.
        insertActions(end, added);
        // Deleting a QAction also takes it out of the menu. Later lookups of these names return
        // null, which the helpers in contextMenuEvent() accept.
        for (const char* name : {"SELECTABILITY", "TOOLTIP", "LINK", "VISIBILITY", "LOD"})
            delete findChild<QAction*>(QString::fromLatin1(name));
    }
};

namespace {

// What the menu's entries follow: the kinds of the rows chosen and their switches.
struct MenuRowStates {
    // The "any" flags start false and are joined with or, the "all" flags start true and are
    // joined with and. For an empty list the "all" flags would therefore stay true, which is why
    // contextMenuEvent() leaves before summarising no rows.
    bool anyCategory = false, anyFeature = false, anySubset = false, anyBaseFeature = false;
    bool anySelectable = false, anyVisible = false;
    bool allHighlighted = true, allSelectable = true, allVisible = true, allLOD = true;
};

// Folds the rows into one set of flags. With one highlighted and one plain feature type,
// allHighlighted ends false, the entry shows unchecked, and a click then sends true and highlights
// both.
MenuRowStates SummariseMenuRows(const QList<QModelIndex>& rows) {
    MenuRowStates s;
    for (const QModelIndex& row : rows) {
        const int kind = row.data(MxKindRole).toInt();
        const bool baseFeature = kind == MxFeatureTypeKind && row.data(MxBaseLayerRole).toBool();
        s.anyCategory |= kind == MxCategoryKind;
        s.anyFeature |= kind == MxFeatureTypeKind;
        s.anySubset |= kind == MxSubsetKind;
        s.anyBaseFeature |= baseFeature;
        s.anySelectable |= row.data(MxSelectableRole).toBool();
        // A base-layer feature type is shown or hidden with its category.
        s.anyVisible |= (baseFeature ? row.parent() : row).data(MxVisibleRole).toBool();
        s.allHighlighted &= row.data(MxHighlightRole).toBool();
        // Subsets do not count for these three switches, as their menu has no such entries. A
        // selection of one visible feature type and one subset thus takes its check marks from the
        // feature type alone.
        if (kind != MxSubsetKind) {
            s.allSelectable &= row.data(MxSelectableRole).toBool();
            s.allVisible &= row.data(MxVisibleRole).toBool();
            s.allLOD &= row.data(MxLODRole).toBool();
        }
    }
    return s;
}

} // namespace

// --- Right click ------------------------------------------------------------------------------

void ModelExplorerTreeView::contextMenuEvent(QContextMenuEvent* event) {
    if (!m_model || !model())
        return;
    QModelIndex clicked = indexAt(event->pos());
    if (!clicked.isValid())
        return;
    // A click in another column stands for its row, so the checks that follow look at the item in
    // column 0.
    if (clicked.column() != 0) {
        clicked = clicked.sibling(clicked.row(), 0);
        // Only the current index moves: a right click keeps the rows chosen for the menu.
        selectionModel()->setCurrentIndex(clicked, QItemSelectionModel::NoUpdate);
    }
    if (!(clicked.flags() & Qt::ItemIsEnabled))
        return;
    // These are indexes of m_model, not of the model the view displays, so they can be handed to
    // the model's methods directly.
    QList<QModelIndex> rows;
    getSelectedModelIndexes(rows);
    if (rows.isEmpty())
        return;

    const MenuRowStates r = SummariseMenuRows(rows);

    std::unique_ptr<QMenu> menu;
    const char* className = nullptr;
    // The most general kind in the selection decides. One category among feature types gives the
    // category menu, and a feature type among subsets gives the feature menu; the subset menu
    // appears only when neither of the two is selected.
    if (r.anyCategory) {
        menu = std::make_unique<CategoryContextMenu>(this);
        className = "orv::ModelExplorerTreeView::CategoryContextMenu";
    } else if (r.anyFeature) {
        menu = std::make_unique<FeatureContextMenu>(this);
        className = "orv::ModelExplorerTreeView::FeatureContextMenu";
    } else {
        menu = std::make_unique<SubTypeContextMenu>(this);
        className = "orv::ModelExplorerTreeView::SubTypeContextMenu";
    }
    // Null for an entry the chosen menu does not have or that was deleted below. The two helpers
    // skip such names, so the code can address entries without knowing which menu was built.
    const auto entry = [&menu](const char* name) {
        return menu->findChild<QAction*>(QString::fromLatin1(name));
    };
    const auto enable = [&entry](const char* name, bool on) {
        if (QAction* action = entry(name))
            action->setEnabled(on);
    };
    const auto check = [&entry](const char* name, bool on) {
        if (QAction* action = entry(name))
            action->setChecked(on);
    };
    const bool single = rows.size() == 1;

    // One selectable row and one visible row are enough, and they need not be the same row.
    enable("SELECT.FEATURES", r.anySelectable && r.anyVisible);
    enable("SELECT.ATTRIBUTEFILTER", r.anySelectable && r.anyVisible);
    if (r.anyCategory) {
        if (single && rows.first().data(MxBaseLayerRole).toBool()) {
            auto* manage = new QAction(MenuText("Manage base layer visibility..."), menu.get());
            manage->setObjectName(QStringLiteral("BLV"));
            manage->setIconVisibleInMenu(false);
            connect(manage, &QAction::triggered, this, &ModelExplorerTreeView::onShowBLVManager);
            // Both insertions go before the entry that was first, so the order becomes the new
            // entry, a separator, then the old first entry.
            QAction* first = menu->actions().value(0);
            menu->insertAction(first, manage);
            menu->insertSeparator(first);
        }
    } else {
        // The command behind this entry uses only the first selected row, so it is offered for a
        // single row. The same holds for the subset entries.
        enable("VIEWDATAINTABLE", r.anySelectable && single);
        check("HIGHLIGHT", r.allHighlighted);
        enable("SUBSET.NEW", single);
        if (r.anyFeature) {
            enable("TOOLTIP", !r.anySubset && single);
            enable("LINK", !r.anySubset && single);
        }
    }
    if (r.anyFeature || r.anyCategory) {
        check("SELECTABILITY", r.allSelectable);
        // The visibility of a base-layer feature type follows its category, so a single such row
        // in the selection removes both switches for the whole menu. Deleting a missing entry does
        // nothing.
        if (r.anyBaseFeature) {
            delete entry("VISIBILITY");
            delete entry("LOD");
        } else {
            check("VISIBILITY", r.allVisible);
            check("LOD", r.allLOD);
        }
    } else {
        enable("SUBSET.RENAME", single);
        enable("SUBSET.EDIT", single);
        enable("SUBSET.COPY", single);
    }

    // A prompt that runs the menu triggers the entry itself; one that only answers hands the
    // entry back.
    QAction* picked = nullptr;
    // Records that the menu has already fired an action while it was open. Without this, a prompt
    // that both runs the menu and returns the action would run the command twice.
    connect(menu.get(), &QMenu::triggered, this, [&picked](QAction* action) { picked = action; });
    const std::intptr_t chosen = RunThroughPrompt(menu.get(), className, event->globalPos());
    if (!picked && chosen) {
        auto* action = reinterpret_cast<QAction*>(chosen);
        // The returned value is compared with the menu's own actions before it is used as a
        // pointer; the order of the two tests matters, because isEnabled() already dereferences
        // it.
        if (menu->actions().contains(action) && action->isEnabled())
            action->trigger();
    }
    event->accept();
}

// --- Commands ---------------------------------------------------------------------------------

void ModelExplorerTreeView::runExpressionDialog(const QList<QModelIndex>& rows,
                                                const QString& caption, QString& expression) {
    // Lets the user edit a filter expression over the classes behind the rows. The expression is
    // both input and result: it is the start text, and it stays unchanged when the dialog is
    // cancelled, the query is empty or there is no database. The rows are read only before the
    // dialog opens, so plain indexes are enough here, but callers must keep persistent ones for
    // afterwards and test m_model again.
    OrvDocument* document = CommandsDocument();
    const std::shared_ptr<ModelCity> city = document ? document->City() : nullptr;
    const std::shared_ptr<Database> db = city ? city->Db() : nullptr;
    if (!m_model || !db)
        return;
    // Feature types and subsets give their own class name, while a category stands for its
    // selectable direct children. A category with three children, one of them not selectable, adds
    // two names.
    QStringList classNames;
    for (const QModelIndex& row : rows) {
        if (row.data(MxKindRole).toInt() != MxCategoryKind) {
            classNames << row.data(MxClassNameRole).toString();
            continue;
        }
        const QStandardItem* category = m_model->itemFromIndex(row);
        for (int r = 0; category && r < category->rowCount(); ++r) {
            const QStandardItem* child = category->child(r, 0);
            if (child && child->data(MxSelectableRole).toBool())
                classNames << child->data(MxClassNameRole).toString();
        }
    }
    std::vector<fdo::TableDef> tables;
    // Several rows can share a class name, and each class is to be offered once. For the names A,
    // B, A the second A is skipped and the tables keep the order A, B.
    std::set<std::wstring> seen;
    for (const QString& name : classNames) {
        const std::wstring wide = name.toStdWString();
        if (!seen.insert(wide).second)
            continue;
        // A name the schema does not know is left out without a message.
        if (const fdo::TableDef* table = db->Schema()[wide.c_str()])
            tables.push_back(*table);
    }

    // A hold of our own on the model's pooled connection, given back when the dialog is done.
    fdo::Database* active = ModelCity::GetActiveDBsPooledConnection();
    const fdo::DbHandle connection(active ? fdo::DbPool::GetConnection(active->ConnectionString(),
                                                                       active->ProviderName(),
                                                                       nullptr, true)
                                          : nullptr);
    ORVExpressionEditor editor(connection, kFilterOptionsA, kFilterOptionsB);
    if (!editor.ExecuteDialog(connection, tables, caption.toStdWString(),
                              expression.toStdWString()))
        return;
    // An emptied query counts as no change, so the caller's text survives.
    const QString query = QString::fromStdWString(editor.Query());
    if (!query.isEmpty())
        expression = query;
}

// No dialog runs between reading the rows and using them, so plain indexes suffice.
void ModelExplorerTreeView::onSelect() {
    if (!m_model)
        return;
    QList<QModelIndex> rows;
    getSelectedModelIndexes(rows);
    m_model->select(rows, QString());
}

// The expression starts empty, so an empty text afterwards means there is nothing to apply. The
// rows are made persistent before the dialog, and m_model is tested again because it may have been
// unbound while the dialog was open.
void ModelExplorerTreeView::onStartAttributeFilter() {
    if (!m_model)
        return;
    QList<QModelIndex> selected;
    getSelectedModelIndexes(selected);
    const QList<QPersistentModelIndex> rows = Persistent(selected);
    QString expression;
    runExpressionDialog(selected, tr("Create Attribute Filter"), expression);
    if (m_model && !expression.isEmpty())
        m_model->startAttributeFilter(StillThere(rows), expression);
}

namespace {

// Shared by the visibility, LOD and selectability commands, which differ only in the role they
// set. The model and the selection are read after the queued events have run, since those events
// may change either.
void ApplyToRows(ModelExplorerTreeView& view, bool on, int role) {
    // A check box clicked just before may still have its change queued.
    QCoreApplication::processEvents();
    ModelExplorerModel* model = view.explorerModel();
    if (!model)
        return;
    QList<QModelIndex> selected;
    view.getSelectedModelIndexes(selected);
    // Applying one row may sort or rebuild rows of the model.
    for (const QModelIndex& row : StillThere(Persistent(selected)))
        model->setData(row, on, role);
}

} // namespace

// The argument is the new state of the menu entry. For a mixed selection the entry starts
// unchecked, so the first click switches the role on for the selected rows.
void ModelExplorerTreeView::onVisibilityChanged(bool checked) {
    ApplyToRows(*this, checked, MxVisibleRole);
}

void ModelExplorerTreeView::onLODChanged(bool checked) {
    ApplyToRows(*this, checked, MxLODRole);
}

void ModelExplorerTreeView::onSelectabilityChanged(bool checked) {
    ApplyToRows(*this, checked, MxSelectableRole);
}

// Highlighting goes through the model's own two methods and not through setData(). Pending events
// run first, so m_model and the selection are read in their latest state.
void ModelExplorerTreeView::onToggleHighlighting(bool checked) {
    QCoreApplication::processEvents();
    if (!m_model)
        return;
    QList<QModelIndex> rows;
    getSelectedModelIndexes(rows);
    if (checked)
        m_model->doHighlighting(rows);
    else
        m_model->removeHighlighting(rows);
}

// Offers the rows' common colour as the start value. For red, red and blue rows the colours are
// mixed, so the document's selection highlighting colour is taken; without an active document the
// first row's colour remains.
void ModelExplorerTreeView::onSetHighlightingColor() {
    if (!m_model)
        return;
    QList<QModelIndex> selected;
    getSelectedModelIndexes(selected);
    if (selected.isEmpty())
        return;
    QColor start = selected.first().data(MxColorRole).value<QColor>();
    bool mixed = false;
    for (const QModelIndex& row : selected)
        mixed |= row.data(MxColorRole).value<QColor>() != start;
    if (mixed)
        if (OrvDocument* document = CommandsDocument())
            start = document->HighlightingColor(OrvDocument::HighlightSelection);
    const QList<QPersistentModelIndex> rows = Persistent(selected);
    UiPrompt::Color request;
    // The colour travels as a packed value that includes alpha, matching the alpha option here and
    // fromRgba() below, so transparency is kept both ways.
    request.initial = start.rgba();
    request.alpha = true;
    request.parent = static_cast<QWidget*>(this);
    const UiPrompt::ColorAnswer answer = UiPrompt::Current()->color(request);
    if (answer.accepted && m_model)
        m_model->setHighlightingColor(StillThere(rows), QColor::fromRgba(answer.argb));
}

void ModelExplorerTreeView::onViewDataTable() {
    if (!m_model)
        return;
    QList<QModelIndex> rows;
    getSelectedModelIndexes(rows);
    if (rows.isEmpty())
        return;
    // Making the table visible comes before filling it and may run other code, so the row is held
    // persistently and checked again before it is shown.
    const QPersistentModelIndex first(rows.first());
    if (OrvMainWindow* window = CommandsMainWindow())
        window->SetDataTableVisible(true);
    if (first.isValid())
        showInDataTable(first);
}

void ModelExplorerTreeView::onRenameSubset() {
    if (!m_model)
        return;
    QList<QModelIndex> rows;
    getSelectedModelIndexes(rows);
    if (rows.isEmpty())
        return;
    // The selection holds indexes of m_model, while edit() needs one of the model the view
    // displays, so m2p() converts it. A row without a counterpart there gives an invalid index and
    // no editor opens.
    const QModelIndex shown = m2p(rows.first());
    if (shown.isValid())
        edit(shown);
}

// The subset is created from the first selected row. Nothing happens when the dialog yields no
// expression or when that row or the model went away meanwhile. The index of the created row is
// received but not used.
void ModelExplorerTreeView::onNewSubset() {
    if (!m_model)
        return;
    QList<QModelIndex> rows;
    getSelectedModelIndexes(rows);
    if (rows.isEmpty())
        return;
    const QPersistentModelIndex first(rows.first());
    QString expression;
    runExpressionDialog(rows, tr("Create new subset"), expression);
    if (!m_model || expression.isEmpty() || !first.isValid())
        return;
    QModelIndex created;
    m_model->newSubset(created, first, expression);
}

void ModelExplorerTreeView::onEditSubset() {
    if (!m_model)
        return;
    QList<QModelIndex> rows;
    getSelectedModelIndexes(rows);
    if (rows.isEmpty())
        return;
    const QPersistentModelIndex first(rows.first());
    // Yields null for a row that is not a subset, and the dialog then starts with an empty text.
    const auto* subset = dynamic_cast<const SubTypeItem*>(m_model->itemFromIndex(first));
    QString expression = subset ? subset->fdoExpression() : QString();
    runExpressionDialog(rows, tr("Edit subset expression"), expression);
    if (!m_model || !first.isValid())
        return;
    // Cancelled, the text still holds the subset's own expression, which is applied again.
    if (!expression.isEmpty())
        m_model->editSubset(first, expression);
    // An open data table is loaded again for the edited subset; a hidden one is not brought up.
    // The row is checked once more because editing the subset may have replaced it.
    OrvMainWindow* window = CommandsMainWindow();
    if (window && window->IsDataTableVisible() && first.isValid())
        showInDataTable(first);
}

// Copies the first selected row only, and asks nothing, so no persistent index is needed.
void ModelExplorerTreeView::onCopySubset() {
    if (!m_model)
        return;
    QList<QModelIndex> rows;
    getSelectedModelIndexes(rows);
    if (!rows.isEmpty())
        m_model->copySubset(rows.first());
}

void ModelExplorerTreeView::onRemoveSubset() {
    if (!m_model)
        return;
    QList<QModelIndex> selected;
    getSelectedModelIndexes(selected);
    // One row of another kind stops the whole command before the question is asked: two subsets
    // selected together with a feature type delete nothing.
    for (const QModelIndex& row : selected)
        if (row.data(MxKindRole).toInt() != MxSubsetKind)
            return;
    const QList<QPersistentModelIndex> rows = Persistent(selected);
    UiPrompt::Message question;
    question.icon = UiPrompt::Icon::Question;
    question.title = tr("Delete Subsets").toStdWString();
    question.text = tr("Are you sure you want to delete the selected subset(s)?").toStdWString();
    question.buttons = UiPrompt::Yes | UiPrompt::No;
    question.parent = static_cast<QWidget*>(this);
    // Only a Yes deletes: a box closed without an answer keeps the subsets.
    if (UiPrompt::Ask(question) != UiPrompt::Yes || !m_model)
        return;
    m_model->removeSubset(StillThere(rows));
}

// The first row supplies the class name and the start text, and the accepted text goes to all rows
// that still exist.
void ModelExplorerTreeView::onSetToolTip() {
    if (!m_model)
        return;
    QList<QModelIndex> selected;
    getSelectedModelIndexes(selected);
    if (selected.isEmpty())
        return;
    const QList<QPersistentModelIndex> rows = Persistent(selected);
    ToolTipEditor dialog(selected.first().data(MxClassNameRole).toString(), this);
    dialog.setText(selected.first().data(MxToolTipRole).toString());
    if (RunThroughPrompt(&dialog, "orv::ToolTipEditor") == QDialog::Accepted && m_model)
        m_model->setToolTip(StillThere(rows), dialog.text());
}

// Works like onSetToolTip(), with the link role and its editor.
void ModelExplorerTreeView::onSetLink() {
    if (!m_model)
        return;
    QList<QModelIndex> selected;
    getSelectedModelIndexes(selected);
    if (selected.isEmpty())
        return;
    const QList<QPersistentModelIndex> rows = Persistent(selected);
    LinkEditor dialog(selected.first().data(MxClassNameRole).toString(), this);
    dialog.setText(selected.first().data(MxLinkRole).toString());
    if (RunThroughPrompt(&dialog, "orv::LinkEditor") == QDialog::Accepted && m_model)
        m_model->setLink(StillThere(rows), dialog.text());
}

// The result of the dialog is not read, so nothing is applied here after it closes.
void ModelExplorerTreeView::onShowBLVManager() {
    if (!m_model)
        return;
    BLVManager dialog(this, Qt::WindowFlags());
    RunThroughPrompt(&dialog, "orv::BLVManager");
}

} // namespace orv
