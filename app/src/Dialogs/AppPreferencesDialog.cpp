/*
 * Hosts preference pages supplied from outside and passes the buttons on to their handlers. Each
 * added page gets a place in the stack and a row in the list at the same position, and that shared
 * index is how a selection in the list brings up its page. OK validates all handlers before it
 * saves any, while Cancel closes without calling them.
 */
#include "Dialogs/AppPreferencesDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svframework/Widgets/IAppPreferencesPageHandler.h"

namespace orv {

// Shared by all methods; the list and the stack must grow together, since a row number is used as
// a stack index.
struct AppPreferencesDialog::Private {
    QListWidget* pageList = nullptr;
    QStackedWidget* pageStack = nullptr;
    // Ordered by the pages' addresses: validation, saving and resetting follow this order.
    std::map<QWidget*, IAppPreferencesPageHandler*> handlers;
};

AppPreferencesDialog::AppPreferencesDialog(QWidget* parent) : QDialog(parent), d(new Private) {
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(tr("Application Preferences"));

    d->pageList = new QListWidget(this);
    d->pageList->setViewMode(QListView::ListMode);
    d->pageList->setMovement(QListView::Static);
    d->pageList->setMaximumWidth(128);
    d->pageStack = new QStackedWidget(this);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                             QDialogButtonBox::RestoreDefaults,
                                         Qt::Horizontal, this);

    auto* row = new QHBoxLayout;
    row->addWidget(d->pageList, 0);
    row->addWidget(d->pageStack, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addSpacing(12);
    layout->addWidget(buttons);
    resize(500, 300);

    connect(d->pageList, &QListWidget::currentItemChanged, this, &AppPreferencesDialog::changePage);
    connect(buttons, &QDialogButtonBox::accepted, this, &AppPreferencesDialog::validateAndClose);
    connect(buttons, &QDialogButtonBox::rejected, this, &AppPreferencesDialog::reject);
    // Restore Defaults raises neither accepted nor rejected, so its button is connected directly
    // and the dialog stays open.
    connect(buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this,
            &AppPreferencesDialog::reset);
}

AppPreferencesDialog::~AppPreferencesDialog() {
    // Frees only this record. The widgets and pages go as children of the dialog, and the handlers
    // are not deleted.
    delete d;
}

bool AppPreferencesDialog::addPage(QWidget* page, IAppPreferencesPageHandler* handler) {
    if (!page || !handler)
        return false;
    // Titles must differ because setCurrentPage finds the list row by title.
    if (findPage(page->windowTitle())) {
        ORV_LOG_WARN(L"AppPreferencesDialog : Unable to add preference page with window title "
                     L"of existing page.");
        return false;
    }
    d->handlers[page] = handler;
    d->pageStack->addWidget(page);
    auto* item = new QListWidgetItem(page->windowTitle(), d->pageList);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    // Selecting the first row runs changePage, so the page has to be in the stack by now.
    if (d->pageList->count() == 1)
        d->pageList->setCurrentRow(0);
    handler->load();
    return true;
}

void AppPreferencesDialog::setCurrentPage(QWidget* page) {
    if (d->handlers.find(page) == d->handlers.end())
        return;
    // The rows keep the title a page had when it was added, so a page retitled since then is not
    // found here.
    const QList<QListWidgetItem*> items =
        d->pageList->findItems(page->windowTitle(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (items.isEmpty()) {
        ORV_LOG_WARN(L"AppPreferencesDialog : Unknown preference page.");
        return;
    }
    if (items.size() > 1)
        ORV_LOG_WARN(L"AppPreferencesDialog : More than one preferences page with the same "
                     L"title.");
    // Changing the current row is enough; changePage then switches the stack.
    d->pageList->setCurrentItem(items.first());
}

QWidget* AppPreferencesDialog::findPage(const QString& title) const {
    for (int i = 0; i < d->pageStack->count(); ++i) {
        QWidget* page = d->pageStack->widget(i);
        if (page->windowTitle() == title)
            return page;
    }
    return nullptr;
}

void AppPreferencesDialog::changePage(QListWidgetItem* current, QListWidgetItem* previous) {
    // With no current item the previous page stays in view.
    QListWidgetItem* item = current ? current : previous;
    if (item)
        d->pageStack->setCurrentIndex(d->pageList->row(item));
}

void AppPreferencesDialog::validateAndClose() {
    // Stops at the first page that fails, brings it to the front and leaves the dialog open with
    // nothing saved. Later pages are not checked until the next attempt.
    for (const auto& [page, handler] : d->handlers) {
        QString message;
        if (handler->validate(message))
            continue;
        setCurrentPage(page);
        if (message.isEmpty())
            message = tr("An invalid value has been specified.");
        UiPrompt::Message box;
        box.icon = UiPrompt::Icon::Information;
        box.title = tr("Validation Warning").toStdWString();
        box.text = message.toStdWString();
        box.buttons = UiPrompt::Close;
        box.parent = this;
        UiPrompt::Ask(box);
        return;
    }
    // A page whose saving fails does not keep the others from being saved.
    for (const auto& entry : d->handlers)
        entry.second->save();
    accept();
}

void AppPreferencesDialog::reset() {
    for (const auto& entry : d->handlers)
        entry.second->reset();
}

} // namespace orv
