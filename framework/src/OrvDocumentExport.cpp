// The document's FBX and DXF exports of a region or of the selection, to files or to a peer
// application.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include "ViewLayers.h"

#include "featuredb/Database.h"
#include "featuredb/Table.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/files/File.h"
#include "svcore/runtime/Enumerate.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/Progress.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcoreapi/Data/SelectionSet.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/Layer.h"
#include "svframework/DialogService.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/OrvView.h"
#include "svframework/ProgressDialogEx.h"
#include "svframework/Relaylink/RelaylinkHandler.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/Utils/Async.h"
#include "svframework/Widgets/FBXExport/FBXExportConfig.h"

namespace orv {

namespace {

// Settings key read by the file export for its suggested folder and written once the dialog is
// accepted; both places must use the same key.
const char* const kRecentFbxDir = "RecentlyUsedFbxExportDir";

// Free functions have no tr() of their own, so the translation context is named here and must
// match the one in the translation files.
QString Tr(const char* text) {
    return QCoreApplication::translate("OrvDocument", text);
}

// Hands the layer ids to the model's export, once.
class LayerIds : public IEnumeration<std::uint64_t> {
public:
    // Keeps a reference, not a copy: the vector must live as long as the enumeration. There is no
    // way back to the start, so each export needs its own object.
    explicit LayerIds(const std::vector<std::uint64_t>& ids) : m_ids(ids) {}
    bool Next(std::uint64_t& item) override {
        if (m_at >= m_ids.size())
            return false;
        item = m_ids[m_at++];
        return true;
    }

private:
    const std::vector<std::uint64_t>& m_ids;
    std::size_t m_at = 0;
};

// The user's system when it is projected, else the UTM zone that fits the region best. The
// region is in database coordinates; the zone is looked up with the region in the user's own
// coordinates, which is what the look-up expects.
std::shared_ptr<SRSCoordSys> TargetSystem(const ModelCity& city, const BBox<2, double>& region) {
    // Returns null when the model has no user system. A system in degrees or an arbitrary one is
    // not used as the target and leads to the zone look-up; any other is returned as it is.
    const std::shared_ptr<SRSCoordSys> user = city.getUserCS();
    if (!user)
        return nullptr;
    if (!user->IsGeographic() && !user->IsArbitrary())
        return user;
    // A copy, because the transform changes the box in place and the caller's region must stay in
    // database coordinates. If no transform can be made, the look-up gets the region unchanged.
    BBox<2, double> inUser = region;
    const std::shared_ptr<Database>& db = city.Db();
    if (const std::shared_ptr<SRSTransform> toUser =
            SRSTransform::Create(db ? db->GetCoordinateSystem() : nullptr, user))
        toUser->Transform(inUser);
    return user->GetBestFittingUTM84Projection(inUser);
}

// A new region export record: the region, the model's user system and the target system.
bool PickRegion(ModelCity& city, FBXExportConfig& config) {
    // The record is filled only after the dialog has returned 1, so a cancelled choice leaves it
    // as it was. The extent is stored before TargetSystem reads it back from the record.
    BBox<2, double> extent;
    if (DialogService::Current()->pickExportRegion(extent) != 1)
        return false;
    config.extent = extent;
    config.userCS = city.getUserCS();
    config.targetCRS = TargetSystem(city, config.extent);
    return true;
}

QWidget* MainWindowOf(OrvApplication* app) {
    return app ? app->MainWindow() : nullptr;
}

void Warn(QWidget* parent, const QString& title, const QString& text) {
    UiPrompt::Message box;
    box.icon = UiPrompt::Icon::Warning;
    box.title = title.toStdWString();
    box.text = text.toStdWString();
    box.buttons = UiPrompt::Ok;
    box.parent = parent;
    UiPrompt::Ask(box);
}

// One box for both outcomes: any failed file turns the icon into a warning. With two files written
// and one failed, the text lists the two, then a blank line, then the one. The caller makes sure
// that at least one list has entries.
void ReportExportedFiles(QWidget* parent, const QStringList& written, const QStringList& failed) {
    UiPrompt::Message box;
    box.icon = failed.isEmpty() ? UiPrompt::Icon::Information : UiPrompt::Icon::Warning;
    box.title = Tr("Export to Fbx").toStdWString();
    QString text;
    if (!written.isEmpty())
        text = Tr("The scene was exported to:\n%1").arg(written.join(QLatin1Char('\n')));
    if (!failed.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += Tr("These files could not be written:\n%1").arg(failed.join(QLatin1Char('\n')));
    }
    box.text = text.toStdWString();
    box.buttons = UiPrompt::Ok;
    box.parent = parent;
    UiPrompt::Ask(box);
}

std::wstring NewTempFbx() {
    return File::TempFileName(File::TempPath().c_str(), L"SV_", L"fbx");
}

// The temporary file made for a peer that gets nothing (the write failed or was cancelled):
// nobody else would ever remove it.
void DropTempFbx(const std::wstring& file) {
    if (!file.empty() && File::Exists(file) && !File::Remove(file))
        ORV_LOG_WARN(L"FBX export: the temporary file \"" << file << L"\" could not be removed");
}

} // namespace

// Export of a region to files the user names. The path built here is a suggestion for the dialog:
// the folder last used, or else the user's data folder, with "SV_Export.fbx" added. A path that is
// not empty is what tells the overload below to ask for files.
void OrvDocument::ExportToFBX() {
    if (!m_city)
        return;
    FBXExportConfig config;
    if (!PickRegion(*m_city, config))
        return;
    OrvApplication* app = OrvApplication::Instance();
    QString folder;
    if (QSettings* settings = app ? app->UserSettings() : nullptr)
        folder = settings->value(QLatin1String(kRecentFbxDir)).toString();
    if (folder.isEmpty() && app)
        folder = app->GetUserDataSourcePath();
    const QString path =
        QDir::toNativeSeparators(QDir(folder).absoluteFilePath(QStringLiteral("SV_Export.fbx")));
    ExportToFBX(config, path, QString());
}

// Export of a region to a peer. The empty path makes the overload below skip the file dialog and
// write a temporary file instead.
void OrvDocument::SendToRegion(const QString& peer) {
    OrvApplication* app = OrvApplication::Instance();
    if (!m_city || !app || !app->getRelaylinkHandler())
        return;
    FBXExportConfig config;
    if (!PickRegion(*m_city, config))
        return;
    if (config.extent.isValid()) {
        const BBox<2, double>& r = config.extent;
        // The middle of the region serves as the offset: (100, 200) to (300, 600) gives (200,
        // 400). It is computed in database coordinates and then moved to the target system, in
        // which the offset is given to the export.
        Vec<3, double> centre((r.minimum()[0] + r.maximum()[0]) / 2,
                              (r.minimum()[1] + r.maximum()[1]) / 2, 0.0);
        const std::shared_ptr<Database>& db = m_city->Db();
        if (const std::shared_ptr<SRSTransform> transform =
                SRSTransform::Create(db ? db->GetCoordinateSystem() : nullptr, config.targetCRS))
            transform->Transform(centre);
        // Set again because the transform works on all three coordinates and may have changed the
        // height; the offset is meant to act in the plane only.
        centre[2] = 0.0;
        config.offset = centre;
    }
    ExportToFBX(config, QString(), peer);
}

// Shared body of both region exports: collects the layers, lets the user adjust the record when a
// path is given, then writes one target after the other on a worker thread. Which layers count as
// visible is decided by the application's active view, so without one nothing is exported.
void OrvDocument::ExportToFBX(FBXExportConfig& config, const QString& path, const QString& peer) {
    OrvApplication* app = OrvApplication::Instance();
    OrvView* view = app ? app->ActiveDocumentView() : nullptr;
    VeskGraphicsContext* gc = view ? view->GetGC() : nullptr;
    // Held as shared pointers of its own, so model and database stay alive until the export is
    // over, even if the document lets go of them meanwhile.
    const std::shared_ptr<ModelCity> city = m_city;
    const std::shared_ptr<Database> db = city ? city->Db() : nullptr;
    if (!gc || !db)
        return;
    QWidget* window = MainWindowOf(app);

    // The visible layers that hold data, markups never, in the order of their records.
    std::vector<std::uint64_t> ids;
    {
        // This thread's connection; the model lets go of it when it closes.
        fdo::Database* connection = db->GetPooledConnection();
        Layer layers(db);
        if (connection && layers.querySequential()) {
            while (layers.readNext()) {
                const std::wstring classNames = layers.getClassNames();
                const std::int64_t id = layers.getID();
                if (classNames == Markup::ClassName() || !ViewShowsLayer(gc, id))
                    continue;
                // A layer can name several classes, separated by semicolons. The loop stops at the
                // first one with data, so for "A;B" with both filled the layer is still listed
                // once; it is left out only when no named class has rows.
                for (const QString& name : QString::fromStdWString(classNames)
                                               .split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                    fdo::Table* table = (*connection)[name.toStdWString().c_str()];
                    if (table && !table->IsEmpty(nullptr)) {
                        ids.push_back(static_cast<std::uint64_t>(id));
                        break;
                    }
                }
            }
        }
    }
    if (ids.empty()) {
        Warn(window, Tr("Export to Fbx"),
             Tr("The selected extent is empty.<br>Nothing will be exported."));
        return;
    }
    // An empty path becomes an empty target name, and the loop below reads that as "write a
    // temporary file".
    config.targetFiles.emplace(path.toStdWString(), ids);

    if (!path.isEmpty()) {
        QString recentFolder;
        // The dialog gets the record itself and may change it, so the targets are read only
        // afterwards. The folder is remembered only when the dialog was accepted.
        if (!DialogService::Current()->askFbxExport(config, window, recentFolder))
            return;
        if (QSettings* settings = app->UserSettings())
            settings->setValue(QLatin1String(kRecentFbxDir), recentFolder);
    }

    RelaylinkHandler* peers = app->getRelaylinkHandler();
    if (peers && !peers->isAvailable(peer.toStdWString().c_str()))
        peers = nullptr;

    // Opened before the first progress starts and taken down after the last has finished, so it is
    // gone when the closing report appears.
    auto progressWindow =
        std::make_unique<ProgressDialogEx>(Tr("Exporting scene extent to FBX..."), window, true);
    const std::int64_t count = static_cast<std::int64_t>(config.targetFiles.size());
    // With several targets the bar counts files: for 3 targets the range is 3 and done runs from 1
    // to 3. A single target has nothing to count, so the range is 0 and only the description
    // changes.
    Progress overall(Tr("Exporting to FBX...").toStdWString(), count >= 2 ? count : 0,
                     Progress::AllowCancel, true);
    std::int64_t done = 0;
    QStringList writtenFiles, failedFiles;
    for (const auto& target : config.targetFiles) {
        const std::wstring file = target.first.empty() ? NewTempFbx() : target.first;
        const QString shown = QString::fromStdWString(file);
        std::unique_ptr<Progress> part;
        if (count == 1) {
            overall.updateDescription(
                Tr("Exporting scene content to \"%1\" ...").arg(shown).toStdWString());
        } else {
            part = std::make_unique<Progress>(L"", 0, Progress::AllowCancel, true);
            part->updateDescription(
                Tr("Exporting scene content to\n\"%1\" ...").arg(shown).toStdWString());
        }
        // Copied into locals because the lambda captures by value: the worker thread then has its
        // own layers, extent, system and offset and never reads the record.
        const std::vector<std::uint64_t> layerIds = target.second;
        const BBox<2, double> extent = config.extent;
        const std::shared_ptr<SRSCoordSys> system = config.targetCRS;
        const Vec<3, double> offset = config.offset;
        const bool materials = !config.skipMaterials;
        const QFuture<bool> future = QtConcurrent::run([=] {
            LayerIds feed(layerIds);
            return city->exportModel(file.c_str(), feed, extent, system, offset, materials);
        });
        const bool written = Async::WatchFuture<bool>(future, 16, false, QString());
        // Cancelling the progress of one file has to stop the whole export, so it is passed on to
        // the overall progress, the only one tested below.
        if (part) {
            if (part->isInterrupted())
                overall.interrupt();
            part->finish();
            part.reset();
        }
        const bool temporary = target.first.empty();
        // Tested before the result is sorted into written or failed, so a cancelled target appears
        // in neither list of the report.
        if (overall.isInterrupted()) {
            if (temporary)
                DropTempFbx(file);
            break;
        }
        (written ? writtenFiles : failedFiles) << QDir::toNativeSeparators(shown);
        if (!written) {
            // A file that was not written is never handed to the peer.
            ORV_LOG_WARN(L"FBX export: \"" << file << L"\" could not be written");
            if (temporary)
                DropTempFbx(file);
        } else if (peers) {
            peers->raiseApplicationWindow(peer.toStdWString().c_str());
            // The last argument is true while the overall value is still 0, that is, for the first
            // target. The value must therefore be raised only after the file has been sent.
            peers->sendModel(peer.toStdWString().c_str(), file.c_str(), overall.value() == 0);
        }
        // Failed targets count too, so one that cannot be written does not stop the others and the
        // bar still reaches its end.
        ++done;
        if (!overall.updateValue(done))
            break;
    }
    overall.finish();
    progressWindow.reset();
    // The user named the files: the end of the export says where they are (a peer's temporary
    // file is the peer's business).
    if (!path.isEmpty() && (!writtenFiles.isEmpty() || !failedFiles.isEmpty()))
        ReportExportedFiles(window, writtenFiles, failedFiles);
}

// Sends the selected features instead of a region, without a dialog or progress and on the calling
// thread. Layer visibility plays no part here: the selection alone decides what is written.
void OrvDocument::SendToSelection(const QString& peer) {
    OrvApplication* app = OrvApplication::Instance();
    RelaylinkHandler* peers = app ? app->getRelaylinkHandler() : nullptr;
    if (!m_city || !m_selectionSet || !peers)
        return;
    std::vector<api::SelectionSet::ClassFeatureID> all;
    EnumerateIntoPushBackContainer<api::SelectionSet::ClassFeatureID,
                                   std::vector<api::SelectionSet::ClassFeatureID>>
        sink(&all);
    // The class and the limit are both -1, which asks for the features of all classes without a
    // limit.
    m_selectionSet->queryClassFeatureIDs(sink, -1, -1);
    if (all.empty())
        return;
    // The export takes the features grouped by class: the pairs (3, 10), (5, 7), (3, 11) become 3
    // with 10 and 11, and 5 with 7.
    std::map<std::int16_t, std::vector<std::int64_t>> features;
    for (const api::SelectionSet::ClassFeatureID& id : all)
        features[id.first].push_back(id.second);
    const BBox<2, double> extent = m_selectionSet->queryExtent(-1);
    const std::wstring file = NewTempFbx();
    // Only a completely written file is sent. After a failure it is removed here, and the peer's
    // window is not raised for nothing.
    if (!m_city->exportModel(file.c_str(), features, extent, true)) {
        ORV_LOG_WARN(L"FBX export: \"" << file << L"\" could not be written");
        DropTempFbx(file);
        return;
    }
    peers->raiseApplicationWindow(peer.toStdWString().c_str());
    peers->sendModel(peer.toStdWString().c_str(), file.c_str(), true);
}

} // namespace orv
