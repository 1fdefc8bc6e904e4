/*
 * Carries dropped files to data sources in two phases, with m_files and m_window as the state
 * passed between them. dragEnterEvent fills m_files and answers whether a provider matches;
 * dropEvent takes no file names from its own event, so it depends on the drag enter before it. It
 * records the window and emits dropped, which runs onDropped later from the event loop. That slot
 * groups the files by provider, has the configurations built and saved, and ends either in the
 * data-source panel or in an error box.
 */
#include "MainWindow/ImportDnDHandler.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "DataSources/DataSourceExplorer.h"
#include "MainWindow/AtriumMainWindow.h"
#include "svcore/files/File.h"
#include "svcore/runtime/DataArray.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcore/text/wexception.h"
#include "svcoreapi/Import/DataImportConfig.h"
#include "svcoreapi/Import/DataProviderRegistry.h"
#include "svcoreapi/Import/IDataProvider.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"

namespace {

using ProviderPtr = std::shared_ptr<orv::api::IDataProvider>;
using ConfigPtr = std::shared_ptr<orv::api::DataImportConfig>;

const QString kUriList = QStringLiteral("text/uri-list");

// The lookup goes by the path's extension alone. The registry hands its matches to the sink, which
// appends them to the local vector; an empty result means that no provider takes the file.
std::vector<ProviderPtr> ProvidersFor(const orv::api::DataProviderRegistry& registry,
                                      const QString& path) {
    std::vector<ProviderPtr> providers;
    orv::EnumerateIntoPushBackContainer<ProviderPtr, std::vector<ProviderPtr>> sink(&providers);
    registry.Enumerate(orv::File::GetExtensionName(path.toStdWString(), true), sink);
    return providers;
}

// Null while there is no application instance, so both callers test the result first.
const orv::api::DataProviderRegistry* Registry() {
    orv::OrvApplication* app = orv::OrvApplication::Instance();
    return app ? &app->getDataProviderRegistry() : nullptr;
}

} // namespace

ImportDnDHandler::ImportDnDHandler() {
    connect(this, &ImportDnDHandler::dropped, this, &ImportDnDHandler::onDropped,
            Qt::QueuedConnection);
}

ImportDnDHandler::~ImportDnDHandler() = default;

bool ImportDnDHandler::dragEnterEvent(QWidget* widget, QDragEnterEvent* event) {
    // Cleared before the checks, so that files of an earlier drag don't survive into this one even
    // when it is refused at once.
    m_files.clear();
    const QMimeData* mime = event ? event->mimeData() : nullptr;
    if (!qobject_cast<AtriumMainWindow*>(widget) || !mime || !mime->hasFormat(kUriList))
        return false;
    for (const QUrl& url : mime->urls()) {
        // A URL that is not a local file gives an empty path and is left out.
        const QString path = url.toLocalFile();
        if (!path.isEmpty())
            m_files << path;
    }
    const orv::api::DataProviderRegistry* registry = Registry();
    if (!registry)
        return false;
    // One match is enough to take the drag. Files without a provider stay in the list and are
    // logged after the drop.
    for (const QString& file : m_files)
        if (!ProvidersFor(*registry, file).empty())
            return true;
    return false;
}

void ImportDnDHandler::dropEvent(QWidget* widget, QDropEvent*) {
    auto* window = qobject_cast<AtriumMainWindow*>(widget);
    if (!window || m_files.isEmpty())
        return;
    // The QPointer turns null if the window is destroyed before the queued slot runs, which
    // onDropped checks.
    m_window = window;
    emit dropped();
}

void ImportDnDHandler::onDropped() {
    const orv::api::DataProviderRegistry* registry = Registry();
    // The shared pointer keeps the model alive while providers work on the raw one. Without a
    // model no ids are collected and the error box appears.
    const std::shared_ptr<orv::ModelCity> model = orv::ModelCity::GetActiveCity();
    AtriumMainWindow* window = m_window;
    if (!registry || !window)
        return;

    // Providers in the order they first accept a file, each with its files in drop order.
    std::vector<std::pair<ProviderPtr, std::vector<std::wstring>>> byProvider;
    for (const QString& file : m_files) {
        const std::vector<ProviderPtr> providers = ProvidersFor(*registry, file);
        if (providers.empty()) {
            ORV_LOG_ERROR(L"No data provider for the given uri ('" << file.toStdWString()
                                                                   << L"') found.");
            continue;
        }
        for (const ProviderPtr& provider : providers) {
            // A linear search keeps the order of first acceptance. If P takes a and b, and Q only
            // b, dropping a, b gives (P: a, b), (Q: b).
            auto entry = byProvider.begin();
            while (entry != byProvider.end() && entry->first != provider)
                ++entry;
            if (entry == byProvider.end())
                entry = byProvider.insert(byProvider.end(), {provider, {}});
            entry->second.push_back(file.toStdWString());
        }
    }

    // A provider or the model may throw while connecting or saving: that drop fails like one
    // that found nothing, and the program goes on.
    std::set<qint64> ids;
    if (model) {
        for (const auto& entry : byProvider) {
            // The try sits inside the loop, so one provider's failure doesn't stop the next, and
            // ids already saved before it still count.
            try {
                std::vector<ConfigPtr> configs;
                orv::EnumerateIntoPushBackContainer<ConfigPtr, std::vector<ConfigPtr>> sink(
                    &configs);
                entry.first->filesConnect(model.get(), sink,
                                          orv::IDataArray<const std::wstring>(entry.second));
                for (const ConfigPtr& config : configs) {
                    if (!config)
                        continue;
                    config->save();
                    ids.insert(config->id);
                }
            } catch (const orv::wexception& e) {
                ORV_LOG_ERROR(L"Connecting the dropped files failed: " << e.message());
            } catch (const std::exception& e) {
                ORV_LOG_ERROR(L"Connecting the dropped files failed: "
                              << QString::fromLocal8Bit(e.what()).toStdWString());
            } catch (...) {
                ORV_LOG_ERROR(L"Connecting the dropped files failed.");
            }
        }
    }

    window->activateWindow();
    window->raise();
    // A single saved configuration is enough to open the panel; failures beside it show only in
    // the log.
    if (!ids.empty()) {
        window->ShowDataSourceExplorerDock(true);
        if (auto* panel = qobject_cast<orv::DataSourceExplorer*>(window->GetDataSourceExplorer())) {
            panel->selectDataSources(ids);
            panel->onConfigureDataSourcesAction();
        }
        return;
    }
    orv::UiPrompt::Message box;
    box.icon = orv::UiPrompt::Icon::Critical;
    box.title = tr("Error").toStdWString();
    box.text = tr("Failed to connect to data source. Please refer to the log window for further "
                  "details.")
                   .toStdWString();
    box.buttons = orv::UiPrompt::Ok;
    box.parent = static_cast<QWidget*>(window);
    orv::UiPrompt::Ask(box);
}
