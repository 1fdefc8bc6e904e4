// The panel's operations that add file sources and run imports, feature deletions and
// removals on the global thread pool.

#include <algorithm>
#include <functional>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QtConcurrent/QtConcurrentRun>

#include "DataSources/DataSourceExplorer.h"
#include "DataSources/DataSourcePrompts.h"
#include "DataSources/LoginDialog.h"
#include "DataSources/SelectDataSourceDlg.h"
#include "featuredb/DbPool.h"
#include "svcore/runtime/DataArray.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/Progress.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcoreapi/Import/DataImportConfig.h"
#include "svcoreapi/Import/IDataProvider.h"
#include "svcoreapi/Import/RasterDataProvider.h"
#include "svdata/Database.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/Utils/Async.h"
#include "ui_DataSourceExplorer.h"

namespace orv {

namespace {

// Waiting with the busy cursor, events and user input processed, and the progress window.
constexpr int kDataSourceWaitMode = 16;

} // namespace

// Blocks the caller until `work` has ended, which is what lets callers hand in lambdas that write
// to their own locals by reference. The wait must therefore never return early. The flag is
// switched before each selection update so that the update sees the new state. Calls must not be
// nested: the inner one would clear the flag while the outer work still runs.
void DataSourceExplorer::runInBackground(const std::function<void()>& work, const QString& text) {
    m_busy = true;
    onTreeSelectionChanged();
    QFuture<void> future = QtConcurrent::run(work);
    Async::WatchFuture<void>(future, kDataSourceWaitMode, true, text);
    m_busy = false;
    onTreeSelectionChanged();
}

// ---- adding files ----

void DataSourceExplorer::onAddFileAction(QAction* action) {
    // Input is still processed while a background task runs, so a click can arrive in the middle
    // of one; the flag turns it away.
    if (m_busy || !action)
        return;
    if (action == m_addAnyFile) {
        addFilesOfAnyType();
        return;
    }
    // An action that is not in the map yields a null provider and is ignored.
    const std::shared_ptr<api::IDataProvider> provider = m_providers.value(action);
    if (!provider || !action->isEnabled())
        return;
    // The button's main part repeats the provider chosen last, also after a cancelled
    // choice.
    m_form->btnAddFileDataSource->setDefaultAction(action);
    m_form->btnAddFileDataSource->setMenu(m_addFileMenu);

    QStringList patterns;
    std::vector<std::wstring> extensions;
    EnumerateIntoPushBackContainer<std::wstring, std::vector<std::wstring>> sink(&extensions);
    provider->getExtensions(sink);
    // Extensions carry their leading dot, so ".shp" becomes the pattern "*.shp".
    for (const std::wstring& extension : extensions)
        patterns << QStringLiteral("*") + QString::fromStdWString(extension);
    // Entries are separated by ";;". A provider named "Shape" with .shp and .dbf gives "Shape
    // Files (*.shp *.dbf);;All Files (*.*)". The two-argument form of arg() substitutes in one
    // pass, so a percent sign in the name is not taken for a placeholder.
    const QString filter = tr("%1 Files (%2);;All Files (*.*)")
                               .arg(QString::fromWCharArray(provider->getFriendlyName()),
                                    patterns.join(QLatin1Char(' ')));
    const QStringList files = chooseFiles(filter);
    if (files.isEmpty())
        return;
    // The list is known to have an entry here, which front() requires.
    addChosenFiles({qMakePair(provider, files)}, files.front());
}

QStringList DataSourceExplorer::chooseFiles(const QString& filter) {
    UiPrompt::File request;
    request.kind = UiPrompt::Kind::OpenFiles;
    request.title = tr("Select Files").toStdWString();
    // The dialog starts in the folder that addChosenFiles remembered from an earlier choice.
    request.folder = m_lastFolder.toStdWString();
    request.filter = filter.toStdWString();
    request.parent = static_cast<QWidget*>(this);
    QStringList files;
    for (const std::wstring& path : UiPrompt::Current()->file(request))
        files << QString::fromStdWString(path);
    return files;
}

void DataSourceExplorer::addFilesOfAnyType() {
    // The types in the menu's order; an extension belongs to the first provider that
    // claims it.
    QMap<QString, std::shared_ptr<api::IDataProvider>> byExtension;
    // Holds each extension once, while a provider's own filter lists all of its extensions. If two
    // providers claim .img, both filters show it, but the file goes to the first. The filter
    // picked in the dialog has no say in which provider reads a file.
    QStringList all;
    QStringList filters;
    for (QAction* action : m_addFileMenu->actions()) {
        const std::shared_ptr<api::IDataProvider> provider = m_providers.value(action);
        if (!provider || !action->isEnabled())
            continue;
        std::vector<std::wstring> extensions;
        EnumerateIntoPushBackContainer<std::wstring, std::vector<std::wstring>> sink(&extensions);
        provider->getExtensions(sink);
        QStringList patterns;
        for (const std::wstring& extension : extensions) {
            // Lower case here and for the file's suffix below makes the lookup independent of
            // case: "DEM.TIF" is found under ".tif".
            const QString lower = QString::fromStdWString(extension).toLower();
            patterns << QStringLiteral("*") + lower;
            if (!byExtension.contains(lower)) {
                byExtension.insert(lower, provider);
                all << QStringLiteral("*") + lower;
            }
        }
        if (!patterns.isEmpty())
            filters << tr("%1 Files (%2)").arg(action->text(), patterns.join(QLatin1Char(' ')));
    }
    // Put in front only after the loop, because the joined list is complete only then.
    filters.prepend(tr("All Readable Files (%1)").arg(all.join(QLatin1Char(' '))));
    filters << tr("All Files (*.*)");
    const QStringList files = chooseFiles(filters.join(QStringLiteral(";;")));
    if (files.isEmpty())
        return;
    QList<QPair<std::shared_ptr<api::IDataProvider>, QStringList>> groups;
    for (const QString& file : files) {
        // Only the part after the last dot counts, so "roads.shp.xml" is looked up as ".xml". A
        // file without a suffix gets no provider and is skipped with a log entry, as is one with
        // an unknown suffix.
        const QString suffix = QFileInfo(file).suffix().toLower();
        const std::shared_ptr<api::IDataProvider> provider =
            suffix.isEmpty() ? nullptr : byExtension.value(QStringLiteral(".") + suffix);
        if (!provider) {
            ORV_LOG_WARN(L"No data provider of this system reads the file " << file.toStdWString());
            continue;
        }
        // Groups stand in the order of their first file. Choosing a.shp, b.tif and c.shp with two
        // providers gives one group with a.shp and c.shp and a second with b.tif.
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&provider](const auto& g) { return g.first == provider; });
        if (group == groups.end())
            groups.append(qMakePair(provider, QStringList{file}));
        else
            group->second << file;
    }
    // The groups may be empty when no file had a provider; the call then connects nothing and
    // tells the user that no sources were found.
    addChosenFiles(groups, files.front());
}

void DataSourceExplorer::addChosenFiles(
    QList<QPair<std::shared_ptr<api::IDataProvider>, QStringList>> groups,
    const QString& firstFile) {
    ConfigsByName found;
    bool several = false;
    // The task works on this copy, which keeps the model alive even if the panel's own pointer
    // changes while events are processed during the wait.
    const std::shared_ptr<ModelCity> model = m_model;
    if (!groups.isEmpty())
        runInBackground([this, groups, model, &found,
                         &several] { connectFileGroups(groups, model, &found, &several); },
                        tr("Connect to Data Sources..."));

    QList<ConfigPtr> chosen;
    // The question is asked only if a single connect call gave more than one source. Three files
    // with one source each are added without asking, since the user already chose them one by one.
    if (several) {
        SelectDataSourceDlg dialog(found, this);
        if (dsprompt::RunDialog(dialog, "orv::SelectDataSourceDlg") == QDialog::Accepted)
            chosen = dialog.selectedConfigs();
    } else {
        for (const QList<ConfigPtr>& list : found)
            chosen += list;
    }
    if (chosen.isEmpty()) {
        dsprompt::Ask(UiPrompt::Icon::Information, tr("No Data Sources"),
                      tr("No data sources found for import."), UiPrompt::Ok, UiPrompt::NoButton,
                      this);
    } else {
        runInBackground([this, chosen] { addDataSources(chosen); }, tr("Adding Data Sources..."));
    }
    // Remembered even if nothing was added, so the next choice starts where the user last looked.
    m_lastFolder = QFileInfo(firstFile).absolutePath();
}

void DataSourceExplorer::connectFileGroups(
    QList<QPair<std::shared_ptr<api::IDataProvider>, QStringList>> groups,
    std::shared_ptr<ModelCity> model, ConfigsByName* configs, bool* several) {
    for (const auto& group : groups) {
        // Each group gets a fresh flag because the raster branch of connectFileDataSources assigns
        // its result instead of only raising it. With a shared flag, a later raster group with one
        // source would wipe out an earlier true.
        bool more = false;
        connectFileDataSources(group.first, model, group.second, configs, &more);
        *several = *several || more;
    }
}

void DataSourceExplorer::connectFileDataSources(std::shared_ptr<api::IDataProvider> provider,
                                                std::shared_ptr<ModelCity> model, QStringList files,
                                                ConfigsByName* configs, bool* several) {
    api::CoreCityModel* core = model.get();
    // A raster provider receives all files in one call and may combine them, so the number of
    // sources need not match the number of files and the results are keyed by source name. Other
    // providers are called once per file and their results are keyed by file name.
    if (dynamic_cast<const api::RasterDataProvider*>(provider.get())) {
        std::vector<std::wstring> paths;
        for (const QString& file : files)
            paths.push_back(file.toStdWString());
        std::vector<ConfigPtr> found;
        EnumerateIntoPushBackContainer<ConfigPtr, std::vector<ConfigPtr>> sink(&found);
        provider->filesConnect(core, sink, IDataArray<const std::wstring>(paths));
        for (const ConfigPtr& config : found)
            if (config)
                configs->insert(QString::fromStdWString(config->name), QList<ConfigPtr>{config});
        *several = found.size() > 1;
        return;
    }
    for (const QString& file : files) {
        std::vector<ConfigPtr> found;
        EnumerateIntoPushBackContainer<ConfigPtr, std::vector<ConfigPtr>> sink(&found);
        provider->fileConnect(core, sink, file.toStdWString());
        QList<ConfigPtr> list;
        for (const ConfigPtr& config : found)
            if (config)
                list << config;
        // Files without a source get no entry, so the map stays empty when nothing was found.
        if (list.isEmpty())
            continue;
        configs->insert(QFileInfo(file).fileName(), list);
        // Only ever raised here; the caller passes in a flag that starts as false.
        if (list.size() > 1)
            *several = true;
    }
}

void DataSourceExplorer::addDataSources(QList<ConfigPtr> configs) {
    // Runs on a pool thread, so it only saves and leaves the tree alone.
    for (const ConfigPtr& config : configs)
        config->save();
}

// ---- credentials ----

bool DataSourceExplorer::ensureConnectionCredentials() {
    // Works through the selection and asks for a login where a source needs one. Sources whose
    // login is cancelled are deselected, so callers must read the selection after this call, not
    // before.
    const QList<QTreeWidgetItem*> items = selectedConfigItems();
    QList<QTreeWidgetItem*> cancelled;
    for (QTreeWidgetItem* item : items) {
        const ConfigPtr config = configOf(item);
        std::wstring user;
        if (!config || !config->needsConnectionCredentials(user))
            continue;
        const QString name = QString::fromStdWString(config->name);
        LoginDialog dialog(this, name, QString::fromStdWString(user));
        // Repeats for the same source until the connection succeeds or the user cancels;
        // cancelling one source still moves on to the next.
        for (;;) {
            if (dsprompt::RunDialog(dialog, "orv::LoginDialog") != QDialog::Accepted) {
                cancelled << item;
                break;
            }
            bool connected = false;
            {
                // The inner scope restores the cursor before the failure message appears.
                dsprompt::WaitCursor wait;
                connected = config->setConnectionCredentials(dialog.getUserName().toStdWString(),
                                                             dialog.getPassword().toStdWString());
            }
            if (connected) {
                // Saved only once the credentials have proved to work.
                config->save();
                break;
            }
            dsprompt::Ask(UiPrompt::Icon::Critical, tr("Connection Failed"),
                          tr("Could not connect to %1 with given credentials.").arg(name),
                          UiPrompt::Ok, UiPrompt::NoButton, this);
        }
    }
    if (!cancelled.isEmpty()) {
        QTreeWidget* tree = m_form->treeDataSources;
        // Without the block, every single deselection would announce a change; one update follows
        // after the previous signal state is restored.
        const bool blocked = tree->blockSignals(true);
        for (QTreeWidgetItem* item : cancelled) {
            item->setSelected(false);
            // A selected group would still bring the item back.
            if (QTreeWidgetItem* group = item->parent())
                if (group->isSelected()) {
                    group->setSelected(false);
                    // The group's selection is replaced by that of its remaining children. If B is
                    // cancelled in a selected group of A, B and C, the group and B end up
                    // unselected, A and C selected.
                    for (int c = 0; c < group->childCount(); ++c)
                        if (!cancelled.contains(group->child(c)))
                            group->child(c)->setSelected(true);
                }
        }
        tree->blockSignals(blocked);
        onTreeSelectionChanged();
    }
    // True if at least one source is left to work on: one cancelled of three gives 1 < 3. An empty
    // selection gives 0 < 0, so callers stop there too.
    return cancelled.size() < items.size();
}

// ---- operations ----

QString DataSourceExplorer::runOperation(Operation operation, std::shared_ptr<ModelCity> model,
                                         QList<ConfigPtr> configs) {
    // Collects the changed area per feature class over all sources, so that the model is
    // regenerated once at the end instead of after each source.
    ExtentsByClass extents;
    QString failures;
    {
        Progress progress(tr("Processing Data Sources").toStdWString(), configs.size(),
                          Progress::AllowCancel, true);
        std::int64_t counter = 0;
        for (const ConfigPtr& config : configs) {
            BBox<2, double> box;
            std::uint64_t inserted = 0, updated = 0, removed = 0;
            switch (operation) {
            case Refresh:
                // Refresh is the only operation that reports failures. A failed import does not
                // end the loop, and any changes it counted are still handled below.
                if (!config->import(&box, &inserted, &updated, &removed))
                    failures +=
                        tr("Refresh failed for: %1\n").arg(QString::fromStdWString(config->name));
                break;
            case DeleteFeatures:
                config->removeFeatures(&box, &removed);
                break;
            case Remove:
                config->remove(&box, &removed);
                break;
            }
            // A source that changed nothing adds no extent and sends no signal.
            if (inserted || updated || removed) {
                // Stays -1 without a model or database; such changes are gathered under that key.
                short classId = -1;
                if (model && model->Db())
                    classId = model->Db()->GetClassID(config->targetClassName);
                // The first access creates the entry. Two sources of the same class share one box
                // that covers both.
                extents[classId].extend(box);
                // Emitted on the pool thread, so receivers living in the GUI thread get it queued
                // under Qt's default connection type. A class is announced once for each source
                // that changed it.
                emit featureClassesChanged(classId);
            }
            // Cancelling takes effect between sources: the current one is finished, and the work
            // done so far is kept.
            if (!progress.updateValue(counter++))
                break;
        }
        // Also reached after a cancel, so the model reflects the sources that were processed.
        if (model)
            model->Generate(&extents, false, false);
    }
    return failures;
}

QString DataSourceExplorer::runOperationOnSelection(Operation operation, const QString& text) {
    // What the task works on is taken here: the tree and its map stay on the GUI thread.
    QList<ConfigPtr> configs;
    for (QTreeWidgetItem* item : selectedConfigItems())
        configs << configOf(item);
    const std::shared_ptr<ModelCity> model = m_model;
    QString failures;
    runInBackground([this, operation, model, configs,
                     &failures] { failures = runOperation(operation, model, configs); },
                    text);
    return failures;
}

void DataSourceExplorer::onRefreshDataSourcesAction() {
    // The credentials come first because the import runs on a pool thread, where no login dialog
    // can be shown.
    if (m_busy || !ensureConnectionCredentials())
        return;
    const QString failures = runOperationOnSelection(Refresh, tr("Refreshing..."));
    if (!failures.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, tr("Data Source Failure"),
                        tr("Some of the data source operations failed. Please see details and "
                           "log window for more information."),
                        QMessageBox::Ok, this);
        // One line for each source that failed.
        box.setDetailedText(failures);
        dsprompt::RunDialog(box, "QMessageBox");
    }
    onTreeSelectionChanged();
    // Comes after the background work has ended, whether or not some sources failed.
    fdo::DbPool::CloseAllFreeConnections();
}

void DataSourceExplorer::onDeleteFeaturesAction() {
    if (m_busy)
        return;
    // No is the default button, and any answer but Yes leaves everything as it is.
    if (dsprompt::Ask(
            UiPrompt::Icon::Question, tr("Delete Features"),
            tr("Are you sure you want to delete all features for the selected data source(s)?"),
            UiPrompt::Yes | UiPrompt::No, UiPrompt::No, this) != UiPrompt::Yes)
        return;
    // The returned text is dropped because only a refresh fills it.
    runOperationOnSelection(DeleteFeatures, tr("Deleting Features..."));
    onTreeSelectionChanged();
}

void DataSourceExplorer::onRemoveDataSourcesAction() {
    if (m_busy)
        return;
    if (dsprompt::Ask(
            UiPrompt::Icon::Question, tr("Remove Data Source"),
            tr("Are you sure you want to remove the selected data source(s) and associated "
               "features?"),
            UiPrompt::Yes | UiPrompt::No, UiPrompt::No, this) != UiPrompt::Yes)
        return;
    // The selection is read after the confirmation, inside this call.
    runOperationOnSelection(Remove, tr("Removing..."));
    onTreeSelectionChanged();
}

} // namespace orv
